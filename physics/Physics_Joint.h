#pragma once
// The common base of the constraints between two bodies: joints and contacts write rows for
// the constraint solver.
#include "core/Core_Object.h"
#include "physics/Physics_ConstraintSolver.h"
#include "physics/Physics_RigidBody.h"

namespace Physics2D {

// Where a constraint writes its rows in the solver's buffers; each Jacobian row is six floats:
// body A linear x, y, angular, body B linear x, y, angular.
struct JointRows {
    float* jacobian = nullptr;
    float* rightHandSide = nullptr;
    float* mixing = nullptr;
    float* lowerBound = nullptr;
    float* upperBound = nullptr;
    RowLink* links = nullptr;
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

    // kind, row count, active row count (u32), active (u8), factor, the process-wide
    // correction flag (u8), contact flag (u8), then both bodies as objects.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

protected:
    void SetFactor(float value);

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

} // namespace Physics2D
