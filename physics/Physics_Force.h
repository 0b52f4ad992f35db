#pragma once
// External pushes on a body: constant forces and torques, gravity and drag, and the per-body
// collection that evaluates them every step.
#include <deque>
#include <vector>

#include "core/Core_Object.h"
#include "core/math/Math_Vector2D.h"

namespace Physics2D {

class RigidBody;

class Force : public Core::Object {
public:
    Force() = default;
    Force(const Math::Vector2D& position, const Math::Vector2D& vector, float timeToLive);
    // Keeps position, vector, time and time to live; the copy starts unbound with no results.
    Force(const Force& other);
    Force& operator=(const Force&) = delete;

    Core::Object* Clone() const override = 0;
    virtual void Evaluate(float step) = 0;

    // Binds the force to a body: its position is kept in the body's frame from now on.
    void Initialize(RigidBody* body);
    // Advances the time, follows the body and evaluates; false once the time to live passed.
    bool Update(float step);

    void SetPosition(const Math::Vector2D& p) { position = p; }
    Math::Vector2D GetPosition() const { return position; }
    Math::Vector2D GetVector() const { return vector; }
    RigidBody* GetBody() const { return body; }
    float GetTime() const { return time; }
    void SetTimeToLive(float seconds) { timeToLive = seconds; }
    float GetTimeToLive() const { return timeToLive; }
    Math::Vector2D GetEvaluatedForce() const { return evaluatedForce; }
    float GetEvaluatedTorque() const { return evaluatedTorque; }

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Force"); }
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Script methods.
    int ScriptInitialize(lua_State* L);
    int ScriptEvaluate(lua_State* L);
    int ScriptUpdate(lua_State* L);
    int ScriptSetPosition(lua_State* L);
    int ScriptGetPosition(lua_State* L);
    int ScriptGetVector(lua_State* L);
    int ScriptGetBody(lua_State* L);
    int ScriptGetTime(lua_State* L);
    int ScriptSetTimeToLive(lua_State* L);
    int ScriptGetTimeToLive(lua_State* L);
    int ScriptGetEvaluatedForce(lua_State* L);
    int ScriptGetEvaluatedTorque(lua_State* L);

protected:
    friend class Forces;
    // From a script's stack: position table, vector table, time to live (when more than 2
    // values).
    explicit Force(lua_State* L);

    Math::Vector2D position;
    Math::Vector2D vector;
    RigidBody* body = nullptr;
    Math::Vector2D localPosition;
    Math::Vector2D arm;
    float time = 0.0f;
    float timeToLive = 0.0f;
    Math::Vector2D evaluatedForce;
    float evaluatedTorque = 0.0f;
};

class ConstantForce : public Force {
    CORE_OBJECT_NAME(ConstantForce, "Physics2D::ConstantForce")
public:
    enum Mode { ThroughCentre = 0, Torque = 1, AtPoint = 2 };

    ConstantForce() = default;
    // At a point of application.
    ConstantForce(const Math::Vector2D& position, const Math::Vector2D& vector, float timeToLive);
    ConstantForce(const Math::Vector2D& position, const Math::Vector2D& direction, float magnitude, float timeToLive);
    ConstantForce(const Math::Vector2D& position, float degrees, float magnitude, float timeToLive);
    // Through the centre.
    ConstantForce(const Math::Vector2D& vector, float timeToLive);
    ConstantForce(const Math::Vector2D& direction, float magnitude, float timeToLive);
    ConstantForce(float degrees, float magnitude, float timeToLive);
    // A pure torque.
    ConstantForce(float torque, float timeToLive);
    // From a script's stack, by the count and kinds of the values.
    explicit ConstantForce(lua_State* L);

    Core::Object* Clone() const override { return CORE_NEW ConstantForce(*this); }
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "ConstantForce"); }
    void Evaluate(float step) override;
    int GetMode() const { return mode; }

    // The Force record, then the mode (i32): a loaded force acts as the saved one did.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    int mode = ThroughCentre;
};

class GravityForce : public Force {
    CORE_OBJECT_NAME(GravityForce, "Physics2D::GravityForce")
public:
    GravityForce() : direction(0.0f, -1.0f), magnitude(9.8f) {}
    GravityForce(const Math::Vector2D& direction, float magnitude);
    // From a script's stack: direction table, magnitude.
    explicit GravityForce(lua_State* L);

    Core::Object* Clone() const override { return CORE_NEW GravityForce(*this); }
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "GravityForce"); }
    void Evaluate(float step) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    Math::Vector2D direction;
    float magnitude;
};

class DragForce : public Force {
    CORE_OBJECT_NAME(DragForce, "Physics2D::DragForce")
public:
    DragForce() = default;
    DragForce(float linearCoefficient, float angularCoefficient);
    // From a script's stack: linear and angular coefficient.
    explicit DragForce(lua_State* L);

    Core::Object* Clone() const override { return CORE_NEW DragForce(*this); }
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "DragForce"); }
    void Evaluate(float step) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    float linearCoefficient = 0.0f;
    float angularCoefficient = 0.0f;
};

// A body's forces by index; freed indices are reused, the most recently freed first.
class Forces final : public Core::Base {
public:
    explicit Forces(RigidBody* owner = nullptr) : body(owner) {}
    Forces(const Forces&) = delete;
    Forces& operator=(const Forces&) = delete;

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Forces"); }

    // Binds the force to the body and answers its index.
    unsigned AddForce(const Core::SmartPtr<Force>& force);
    bool RemoveForce(unsigned index);
    bool RemoveAllForces();
    // Adds every force's result to the sums; expired forces are removed after acting once more.
    void Evaluate(float step, Math::Vector2D& forceSum, float& torqueSum);

    RigidBody* GetBody() const { return body; }
    void SetBody(RigidBody* owner) { body = owner; }
    const std::vector<Core::SmartPtr<Force>>& GetForces() const { return slots; }
    const std::deque<unsigned>& GetFreeIndices() const { return freeIndices; }

    // The free indices from the top of the stack down, then the slots as objects.
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    // Script methods.
    int ScriptSetBody(lua_State* L);
    int ScriptGetBody(lua_State* L);
    int ScriptAddForce(lua_State* L);
    int ScriptRemoveForce(lua_State* L);
    int ScriptRemoveAllForces(lua_State* L);
    int ScriptUpdateForces(lua_State* L);

private:
    std::vector<Core::SmartPtr<Force>> slots;
    std::deque<unsigned> freeIndices; // top at the back
    RigidBody* body;
};

} // namespace Physics2D
