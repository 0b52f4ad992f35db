#pragma once
// Rigid bodies and their mass properties.
#include "core/Core_Object.h"
#include "core/math/Math_Matrix3x3.h"
#include "core/math/Math_Point2D.h"
#include "physics/Physics_Force.h"
#include "physics/Physics_ODESolver.h"

namespace Physics2D {

// A plain record that scripts can hold: pushed as itself, never copied by the push.
class MassProperties final : public Core::Base {
public:
    // Only the centre is defined by the original; the rest is zero here too.
    MassProperties() = default;
    // From a script's stack: mass, inertia, centre point table (when more than 2 values).
    explicit MassProperties(lua_State* L);
    MassProperties(float mass, float inertia, const Math::Vector2D& centerOfMass);
    // Recomputes both inverses from the source's mass and inertia.
    MassProperties(const MassProperties& other);
    // Copies all five values as they are.
    MassProperties& operator=(const MassProperties& other) = default;

    int PushToLua(lua_State* L) override;

    void SetMass(float value);
    void SetInertia(float value);
    void SetCenterOfMass(const Math::Vector2D& centre) { centerOfMass = centre; }
    float GetMass() const { return mass; }
    float GetInverseMass() const { return inverseMass; }
    float GetInertia() const { return inertia; }
    float GetInverseInertia() const { return inverseInertia; }
    Math::Vector2D GetCenterOfMass() const { return centerOfMass; }

    // mass, inverse mass, inertia, inverse inertia, centre x, y; loading recomputes nothing.
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    float mass = 0.0f; // 0: immovable
    float inverseMass = 0.0f;
    float inertia = 0.0f; // 0: does not turn
    float inverseInertia = 0.0f;
    Math::Vector2D centerOfMass; // in the body's frame

    // Script methods.
    int ScriptSetMass(lua_State* L);
    int ScriptGetMass(lua_State* L);
    int ScriptGetInverseMass(lua_State* L);
    int ScriptSetInertia(lua_State* L);
    int ScriptGetInertia(lua_State* L);
    int ScriptGetInverseInertia(lua_State* L);
    int ScriptSetCenterOfMass(lua_State* L);
    int ScriptGetCenterOfMass(lua_State* L);
};

class RigidBody;
class PhysicsEngine;
// Called with the body and its owner when the body moved.
using BodyCallback = void (*)(RigidBody* body, void* owner);

enum IntegrationMethod { IntegrationEuler = 0, IntegrationHeun = 1, IntegrationRungeKutta = 2, IntegrationNone = 3 };

class RigidBody : public Core::Object {
    CORE_OBJECT_NAME(RigidBody, "Physics2D::RigidBody")
public:
    // The class factory's body: no integrators, no callbacks; Load fills it.
    RigidBody();
    // Code 1 Heun, 2 Runge-Kutta, 3 no integrators, any other Euler.
    RigidBody(const MassProperties& massProperties, int integrationCode, BodyCallback moved, BodyCallback corrected,
              void* owner);
    // A copy for a new owner, with clones of the source's forces; integrators are Euler for
    // codes other than 1 and 2.
    RigidBody(const RigidBody& source, void* newOwner);
    RigidBody(const RigidBody&) = delete;
    RigidBody& operator=(const RigidBody&) = delete;
    ~RigidBody() override;

    // Velocities and poses write both the body and its integrators' states.
    void SetVelocity(const Math::Vector2D& v);
    Math::Vector2D GetVelocity() const { return velocity; }
    void SetAngularVelocity(float degreesPerSecond);
    float GetAngularVelocity() const;
    float GetAngularVelocityRadians() const { return angularVelocity; }
    // Neither calls a callback.
    void SetPosition(const Math::Point2D& p);
    Math::Vector2D GetPosition() const { return position; }
    void SetOrientation(float degrees);
    float GetOrientation() const;

    const Math::Matrix3x3& GetMatrix() const { return worldMatrix; }
    const Math::Matrix3x3& GetRotationMatrix() const { return rotationMatrix; }
    const Math::Matrix3x3& GetInverseMatrix() const { return inverseWorldMatrix; }
    Math::Vector2D GetCenterOfMass() const { return worldCenterOfMass; }
    const MassProperties& GetMassProperties() const { return massProperties; }
    void SetMassProperties(const MassProperties& properties) { massProperties = properties; }
    int GetIntegrationCode() const { return integrationCode; }

    // A negative time to live becomes 0; answers the force's index.
    unsigned AddForce(const Core::SmartPtr<Force>& force);
    bool RemoveForce(unsigned index);
    bool RemoveAllForces();
    Forces& GetForces() { return forces; }
    // The forces and torques of the step, times the engine's scale.
    void ComputeForces(float step, const PhysicsEngine& engine);
    Math::Vector2D GetForceAccumulator() const { return forceAccumulator; }
    float GetTorqueAccumulator() const { return torqueAccumulator; }
    void ClearAccumulators();

    // Rebuilds the matrices, then calls the moved callback (corrected false) or else the
    // corrected one.
    void UpdateTransform(bool corrected);
    // Moves the pose fields alone (the integrators keep theirs); UpdateTransform follows.
    void CorrectPose(const Math::Vector2D& displacement, float radians);
    // Velocity first, then the pose from the new velocity, by the engine's scale and epsilon;
    // calls the moved callback.
    virtual void Integrate(float h, const PhysicsEngine& engine);

    // The solver's slot of this body (ax, ay, angular acceleration) during a step.
    void SetConstraintAcceleration(float* view) { constraintAcceleration = view; }
    float* GetConstraintAcceleration() const { return constraintAcceleration; }

    void SetMovedCallback(BodyCallback callback) { movedCallback = callback; }
    BodyCallback GetMovedCallback() const { return movedCallback; }
    void SetCorrectedCallback(BodyCallback callback) { correctedCallback = callback; }
    BodyCallback GetCorrectedCallback() const { return correctedCallback; }
    void SetOwner(void* object) { owner = object; }
    void* GetOwner() const { return owner; }
    ODESolver* GetVelocityIntegrator() const { return velocityIntegrator.Get(); }
    // The immovable body an engine puts on any side of a joint or contact that names no body.
    void MarkAsStaticBody() { staticBodyOfAnEngine = true; }
    bool IsStaticBody() const { return staticBodyOfAnEngine; }
    ODESolver* GetPositionIntegrator() const { return positionIntegrator.Get(); }

    // Class-wide bound of the angular speed, radians per second before the engine's scale.
    static float GetMaximumAngularSpeed() { return maximumAngularSpeed; }
    static void SetMaximumAngularSpeed(float radiansPerSecond) { maximumAngularSpeed = radiansPerSecond; }

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "RigidBody"); }
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Script methods.
    int ScriptSetMassProperties(lua_State* L);
    int ScriptGetMassProperties(lua_State* L);
    int ScriptSetVelocity(lua_State* L);
    int ScriptGetVelocity(lua_State* L);
    int ScriptSetAngularVelocity(lua_State* L);
    int ScriptGetAngularVelocity(lua_State* L);
    int ScriptSetPosition(lua_State* L);
    int ScriptGetPosition(lua_State* L);
    int ScriptSetOrientation(lua_State* L);
    int ScriptGetOrientation(lua_State* L);
    int ScriptGetMatrix(lua_State* L);
    int ScriptGetRotationMatrix(lua_State* L);
    int ScriptGetInverseMatrix(lua_State* L);
    int ScriptGetCenterOfMass(lua_State* L);
    int ScriptSetData(lua_State* L);
    int ScriptGetData(lua_State* L);
    int ScriptAddForce(lua_State* L);
    int ScriptRemoveForce(lua_State* L);
    int ScriptRemoveAllForces(lua_State* L);

private:
    static void VelocityDerivative(float t, const float* state, float* derivative, void* body);
    static void PositionDerivative(float t, const float* state, float* derivative, void* body);
    void CreateIntegrators(int code);
    void RebuildMatrices();
    // Writes entry `index` of an integrator's state when it has one.
    static void SetState(const Core::SmartPtr<ODESolver>& integrator, std::size_t index, float value);

    Core::SmartPtr<ODESolver> velocityIntegrator; // (vx, vy, angular velocity)
    Core::SmartPtr<ODESolver> positionIntegrator; // (x, y, orientation)
    MassProperties massProperties;
    int integrationCode = IntegrationEuler;
    Forces forces;
    Math::Vector2D forceAccumulator;
    float torqueAccumulator = 0.0f;
    float* constraintAcceleration = nullptr;
    Math::Vector2D velocity;
    float angularVelocity = 0.0f; // radians per second
    Math::Vector2D position;
    float orientation = 0.0f; // radians
    Math::Matrix3x3 rotationMatrix;
    Math::Matrix3x3 worldMatrix;
    Math::Matrix3x3 inverseWorldMatrix;
    Math::Vector2D worldCenterOfMass;
    BodyCallback movedCallback = nullptr;
    BodyCallback correctedCallback = nullptr;
    void* owner = nullptr;
    bool staticBodyOfAnEngine = false; // not stored: the engine marks its body again on load

    static float maximumAngularSpeed;
};

} // namespace Physics2D

// Scripts see mass properties under "MassProperties": the record itself, or a copy that lives
// in the userdata and goes with it when Lua collects it.
int PushMassProperties(lua_State* L, Physics2D::MassProperties* properties);
int PushMassPropertiesCopy(lua_State* L, const Physics2D::MassProperties& properties);
