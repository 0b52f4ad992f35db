#pragma once
// The common base of the constraints between two bodies: joints and contacts write rows for
// the constraint solver.
#include "core/Core_Object.h"
#include "physics/Physics_ConstraintSolver.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

class PhysicsEngine;

// Where a constraint writes its rows in the solver's buffers; each Jacobian row is six floats:
// body A linear x, y, angular, body B linear x, y, angular.
struct JointRows {
    float* jacobian = nullptr;
    float* rightHandSide = nullptr;
    float* mixing = nullptr;
    float* lowerBound = nullptr;
    float* upperBound = nullptr;
    RowLink* links = nullptr;
    // The engine whose step fills the rows: its step, bounds and pass.
    const PhysicsEngine* engine = nullptr;
};

class Joint : public Core::Object {
public:
    enum Kind {
        KindNone = 0,
        KindNail = 1,
        KindHinge = 2,
        KindSpring = 3,
        KindSlider = 4,
        KindFixed = 5,
        KindAngularMotor = 6,
        KindContact = 7,
    };

    Joint() = default;
    Joint(const Joint&) = delete;
    Joint& operator=(const Joint&) = delete;

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Joint"); }

    virtual void Init() {}
    // Sets the active row count; the base takes every row.
    virtual void CountRows() { activeRowCount = rowCount; }
    virtual void FillRows() = 0;

    int GetKind() const { return kind; }
    int GetRowCount() const { return rowCount; }
    int GetActiveRowCount() const { return activeRowCount; }
    void SetActive(bool flag) { active = flag; }
    bool IsActive() const { return active; }
    bool IsContact() const { return contact; }
    float GetFactor() const { return factor; }
    RigidBody* GetFirstBody() const { return firstBody.Get(); }
    RigidBody* GetSecondBody() const { return secondBody.Get(); }
    void SetFirstBody(const Core::SmartPtr<RigidBody>& body) { firstBody = body; }
    void SetSecondBody(const Core::SmartPtr<RigidBody>& body) { secondBody = body; }
    void SetRows(const JointRows& views) { rows = views; }
    const JointRows& GetRows() const { return rows; }

    // kind, row count, active row count (u32), active (u8), factor, the correction-pass flag
    // (u8; 0, as saving happens between steps), contact flag (u8), then both bodies as objects.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Script methods.
    int ScriptSetActive(lua_State* L);
    int ScriptIsActive(lua_State* L);
    int ScriptIsLimit(lua_State* L);
    int ScriptGetBody1(lua_State* L);
    int ScriptGetBody2(lua_State* L);

protected:
    void SetFactor(float value);
    // A stored row count other than the kind's would size the solver's rows wrongly.
    void KeepRowCount(int rows);
    // Whether A or B is an engine's static body.
    bool OnStaticBody() const;
    // Writes one Jacobian row: A linear, A angular, B linear, B angular.
    void SetRow(int row, const Math::Vector2D& linearA, float angularA, const Math::Vector2D& linearB,
                float angularB);

    int kind = KindNone;
    int rowCount = 0;
    int activeRowCount = 0;
    bool active = true;
    JointRows rows;
    float factor = 0.0f;
    bool contact = false;
    Core::SmartPtr<RigidBody> firstBody;
    Core::SmartPtr<RigidBody> secondBody;
};

// A pin at a point; also the implementation of the hinge and the spring. Row 0 holds the
// anchors together along the axis u, row 1 along v = perp(u), and row 2, while the relative
// angle is at the limit, keeps it from passing.
class JointNail : public Joint {
    CORE_OBJECT_NAME(JointNail, "Physics2D::JointNail")
public:
    JointNail();
    JointNail(const Math::Point2D& point, float factor);
    // From a script's stack: point table, factor.
    explicit JointNail(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointNail"); }
    void Init() override;
    void CountRows() override;
    void FillRows() override;

    // fmod((thetaB - thetaA) - reference angle, 360) in degrees.
    float GetRelativeAngle() const;
    float GetAngleLimit() const { return angleLimit; }
    Math::Vector2D GetAnchorA() const { return anchorA; }
    Math::Vector2D GetAnchorB() const { return anchorB; }
    Math::Vector2D GetWorldAxis() const { return worldAxis; }
    float GetStiffness() const { return stiffness; }
    float GetDamping() const { return damping; }

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

protected:
    Math::Vector2D u;
    Math::Vector2D v;
    Math::Vector2D localAxis;
    Math::Vector2D worldAxis;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float angleLimit = 360.0f; // degrees
    Math::Vector2D localAnchorA;
    Math::Vector2D localAnchorB;
    Math::Vector2D anchorA;
    Math::Vector2D anchorB;
    Math::Vector2D rA;
    Math::Vector2D rB;
    float referenceAngle = 0.0f; // degrees
};

// A pin whose relative angle stays within +-limit degrees.
class JointHinge : public JointNail {
    CORE_OBJECT_NAME(JointHinge, "Physics2D::JointHinge")
public:
    JointHinge();
    JointHinge(const Math::Point2D& point, float limitDegrees, float factor);
    // From a script's stack: point table, limit in degrees, factor.
    explicit JointHinge(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointHinge"); }
    int ScriptIsLimit(lua_State* L);
};

// A spring-damper along the axis (row 0), held like a pin across it.
class JointSpring : public JointNail {
    CORE_OBJECT_NAME(JointSpring, "Physics2D::JointSpring")
public:
    JointSpring();
    JointSpring(const Math::Point2D& point, const Math::Vector2D& axis, float stiffness, float damping, float factor);
    // From a script's stack: point table, axis table, stiffness, damping, factor.
    explicit JointSpring(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointSpring"); }
};

// Prismatic: no relative turn, and B's centre moves only along the axis fixed in A.
class JointSlider : public Joint {
    CORE_OBJECT_NAME(JointSlider, "Physics2D::JointSlider")
public:
    JointSlider();
    JointSlider(const Math::Vector2D& axis, float factor);
    // From a script's stack: axis table, factor.
    explicit JointSlider(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointSlider"); }
    void Init() override;
    void FillRows() override;

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    Math::Vector2D localAxis;
    Math::Vector2D worldAxis;
    Math::Vector2D localOffset;
    Math::Vector2D centreOffset;
    Math::Vector2D error;
    float referenceAngle = 0.0f; // degrees
};

// A weld: the relative offset and angle of the centres stay as they were at Init.
class JointFixed : public Joint {
    CORE_OBJECT_NAME(JointFixed, "Physics2D::JointFixed")
public:
    JointFixed();
    explicit JointFixed(float factor);
    // From a script's stack: factor.
    explicit JointFixed(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointFixed"); }
    void Init() override;
    void FillRows() override;

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    Math::Vector2D localOffset;
    Math::Vector2D offset;
    Math::Vector2D worldOffset;
    float referenceAngle = 0.0f; // degrees
};

// Drives the relative angular velocity (A minus B) toward a speed with a bounded multiplier.
class JointAngularMotor : public Joint {
    CORE_OBJECT_NAME(JointAngularMotor, "Physics2D::JointAngularMotor")
public:
    JointAngularMotor();
    // speed in radians per second.
    JointAngularMotor(float speed, float maximum);
    // From a script's stack: speed, maximum.
    explicit JointAngularMotor(lua_State* L);

    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "JointAngularMotor"); }
    void FillRows() override;

    void SetSpeed(float radiansPerSecond) { speed = radiansPerSecond; }
    float GetSpeed() const { return speed; }
    void SetMaximum(float value) { maximum = value; }
    float GetMaximum() const { return maximum; }

    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    int ScriptSetSpeed(lua_State* L);
    int ScriptGetSpeed(lua_State* L);
    int ScriptSetMaximum(lua_State* L);
    int ScriptGetMaximum(lua_State* L);

private:
    float speed = 0.0f;
    float maximum = 0.0f;
};

} // namespace Physics2D
