/*
 * Turns joints into Jacobian rows, target velocities, softness and multiplier bounds for the
 * constraint solver. Init, called once both bodies are set and placed, records the starting axes,
 * offsets and angle; FillRows rebuilds them from the current poses and writes through the pointers
 * in rows. Drift from the recorded placement becomes a corrective velocity, scaled by factor over
 * the time step, while the motor simply asks for its speed. CountRows has to run before FillRows,
 * because the nail decides there whether its angle limit gets a third row.
 */
#include "physics/Physics_Joint.h"

#include <algorithm>
#include <cmath>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

namespace Physics2D {

namespace {
// Pi / 180: body orientations are read in degrees, but the angular rows work in radians.
constexpr float DegreesToRadiansFactor = 0.017453292f;
// How close to the angle limit the limit row starts to act, in degrees.
constexpr float LimitMargin = 0.01f;

Math::Vector2D Perp(const Math::Vector2D& a) { return Math::Vector2D(-a.y, a.x); }

Math::Vector2D TransformPoint(const Math::Matrix3x3& m, const Math::Vector2D& p)
{
    return m * Math::Point2D(p);
}
} // namespace

// Base.

void Joint::SetFactor(float value) { factor = std::clamp(value, 0.0f, 1.0f); }

void Joint::KeepRowCount(int rows) { rowCount = rows; }

bool Joint::OnStaticBody() const
{
    return (firstBody && firstBody->IsStaticBody()) || (secondBody && secondBody->IsStaticBody());
}

void Joint::SetRow(int row, const Math::Vector2D& linearA, float angularA, const Math::Vector2D& linearB,
                   float angularB)
{
    // Rows lie back to back, six floats each, so row 2 starts at float 12.
    float* J = rows.jacobian + row * ConstraintSolver::RowWidth;
    J[0] = linearA.x;
    J[1] = linearA.y;
    J[2] = angularA;
    J[3] = linearB.x;
    J[4] = linearB.y;
    J[5] = angularB;
}

void Joint::Save(Core::File& file)
{
    // The literal false holds the slot that Load reads into correction; without it contact and
    // everything after would be read one field out of place.
    file << static_cast<uint32_t>(kind) << static_cast<uint32_t>(rowCount) << static_cast<uint32_t>(activeRowCount)
         << active << factor << false << contact;
    file << firstBody << secondBody;
}

void Joint::Load(Core::File& file)
{
    uint32_t storedKind = 0, storedRows = 0, storedActiveRows = 0;
    bool correction = false;
    // The stored pass flag is no longer used: each engine sets its own pass as it steps.
    file >> storedKind >> storedRows >> storedActiveRows >> active >> factor >> correction >> contact;
    kind = static_cast<int>(storedKind);
    // A constraint has at most three rows; the engine sizes the solver by these counts.
    rowCount = static_cast<int>(std::min<uint32_t>(storedRows, 3));
    // Clamping comes before the cast: a stored 4294967295 becomes 3, while casting it first would
    // give -1 and slip under the cap.
    activeRowCount = static_cast<int>(std::min<uint32_t>(storedActiveRows, 3));
    file >> firstBody >> secondBody;
}

// Nail, hinge and spring.

JointNail::JointNail() : worldAxis(1.0f, 0.0f)
{
    kind = KindNail;
    rowCount = 2;
}

JointNail::JointNail(const Math::Point2D& point, float jointFactor) : JointNail()
{
    anchorA = point;
    anchorB = point;
    SetFactor(jointFactor);
}

// Needs both bodies at their starting poses, and the anchors and axis still in world space.
// Without both bodies it leaves the local values untouched.
void JointNail::Init()
{
    if (!firstBody || !secondBody)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    // With a static body on either side the axis stays fixed in the world, otherwise it turns with
    // A. FillRows makes the same choice, so the two tests must agree.
    localAxis = OnStaticBody() ? worldAxis : a.GetInverseMatrix() * worldAxis;
    localAxis.Normalize();
    localAnchorA = TransformPoint(a.GetInverseMatrix(), anchorA);
    localAnchorB = TransformPoint(b.GetInverseMatrix(), anchorB);
    referenceAngle = b.GetOrientation() - a.GetOrientation();
}

// fmod keeps the sign of its dividend, so the result lies strictly between -360 and 360: a turn of
// 370 gives 10 and -370 gives -10.
float JointNail::GetRelativeAngle() const
{
    if (!firstBody || !secondBody)
        return 0.0f;
    return std::fmod((secondBody->GetOrientation() - firstBody->GetOrientation()) - referenceAngle, 360.0f);
}

// With a limit of 30 degrees the third row appears below -29.99 or above 29.99, slightly before
// the limit is reached.
void JointNail::CountRows()
{
    float rel = GetRelativeAngle();
    activeRowCount = (rel < LimitMargin - angleLimit || rel > angleLimit - LimitMargin) ? 3 : 2;
}

void JointNail::FillRows()
{
    if (!firstBody || !secondBody || !rows.jacobian || !rows.engine)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    worldAxis = OnStaticBody() ? localAxis : a.GetRotationMatrix() * localAxis;
    anchorA = TransformPoint(a.GetMatrix(), localAnchorA);
    anchorB = TransformPoint(b.GetMatrix(), localAnchorB);
    u = worldAxis;
    v = Perp(u);
    rA = anchorA - a.GetCenterOfMass();
    rB = anchorB - b.GetCenterOfMass();

    float rel = GetRelativeAngle();
    enum { None, Below, Above } limit = None;
    float excess = 0.0f;
    // excess is signed: with a limit of 30, an angle of -31 gives -1 and 32 gives 2.
    if (rel < LimitMargin - angleLimit) {
        limit = Below;
        excess = rel + angleLimit;
    } else if (rel > angleLimit - LimitMargin) {
        limit = Above;
        excess = rel - angleLimit;
    }
    // The limit row exists only when CountRows made room for it.
    if (activeRowCount < 3)
        limit = None;

    // Each row measures the velocity of A's anchor minus that of B's along one axis, hence the
    // opposite signs for B.
    SetRow(0, u, Math::CrossProduct(rA, u), u * -1.0f, -Math::CrossProduct(rB, u));
    SetRow(1, v, Math::CrossProduct(rA, v), v * -1.0f, -Math::CrossProduct(rB, v));
    if (limit != None)
        SetRow(2, Math::Vector2D(), 1.0f, Math::Vector2D(), -1.0f);

    const float h = rows.engine->GetSimulationStep();
    const float inverseStep = rows.engine->GetSimulationInverseStep();
    // With factor 0.2 and an inverse step of 100, e is 20: an error of 0.05 asks for a velocity of
    // 1, which covers 0.01 in that step, a fifth of the error.
    const float e = factor * inverseStep;
    float e0 = e;
    float mixing0 = 0.0f;
    if (stiffness != 0.0f) {
        // A spring-damper along u: error reduction and softness from the stiffness and damping.
        // With no step and no damping there is nothing to soften (and no quotient).
        float hk = h * stiffness;
        // With a step of 0.01, stiffness 100 and damping 4, hk is 1 and the denominator 5, so e0
        // is 100 * 1 / 5 = 20 and the mixing 0.2. The factor then plays no part in row 0, and row
        // 1 stays rigid.
        float denominator = hk + damping;
        e0 = denominator != 0.0f ? inverseStep * hk / denominator : 0.0f;
        mixing0 = denominator != 0.0f ? 1.0f / denominator : 0.0f;
    }

    Math::Vector2D d = anchorB - anchorA;
    const float infinity = rows.engine->GetPlusInfinity();
    rows.rightHandSide[0] = Math::DotProduct(d, u) * e0;
    rows.rightHandSide[1] = Math::DotProduct(d, v) * e;
    rows.mixing[0] = mixing0;
    rows.mixing[1] = 0.0f;
    for (int row = 0; row < 2; ++row) {
        rows.lowerBound[row] = -infinity;
        rows.upperBound[row] = infinity;
    }
    if (limit != None) {
        rows.rightHandSide[2] = e * excess * DegreesToRadiansFactor;
        rows.mixing[2] = 0.0f;
        // The row turns A by +1 and B by -1, so a multiplier of zero or less can only raise the
        // relative angle, pushing it up from the lower limit; the upper limit is the mirror case.
        rows.lowerBound[2] = limit == Below ? -infinity : 0.0f;
        rows.upperBound[2] = limit == Below ? 0.0f : infinity;
    }
}

void JointNail::Save(Core::File& file)
{
    Joint::Save(file);
    file << u << v << localAxis << worldAxis << stiffness << damping << angleLimit << localAnchorA << localAnchorB
         << anchorA << anchorB << rA << rB << referenceAngle;
}

void JointNail::Load(Core::File& file)
{
    Joint::Load(file);
    // Joint::Load has just taken the row count from the file, so the kind's own count is put back
    // here.
    KeepRowCount(2);
    file >> u >> v >> localAxis >> worldAxis >> stiffness >> damping >> angleLimit >> localAnchorA >> localAnchorB >>
        anchorA >> anchorB >> rA >> rB >> referenceAngle;
}

JointHinge::JointHinge() { kind = KindHinge; }

JointHinge::JointHinge(const Math::Point2D& point, float limitDegrees, float jointFactor) : JointNail(point, jointFactor)
{
    kind = KindHinge;
    angleLimit = limitDegrees;
}

JointSpring::JointSpring() { kind = KindSpring; }

JointSpring::JointSpring(const Math::Point2D& point, const Math::Vector2D& axis, float springStiffness,
                         float springDamping, float jointFactor)
    : JointNail(point, jointFactor)
{
    kind = KindSpring;
    // Replaces the default axis (1, 0) before Init derives localAxis from it.
    worldAxis = axis;
    stiffness = springStiffness;
    damping = springDamping;
}

// Slider.

JointSlider::JointSlider() : worldAxis(1.0f, 0.0f)
{
    kind = KindSlider;
    rowCount = 2;
}

JointSlider::JointSlider(const Math::Vector2D& axis, float jointFactor) : JointSlider()
{
    worldAxis = axis;
    SetFactor(jointFactor);
}

void JointSlider::Init()
{
    if (!firstBody || !secondBody)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    localAxis = a.GetInverseMatrix() * worldAxis;
    localAxis.Normalize();
    centreOffset = b.GetCenterOfMass() - a.GetCenterOfMass();
    localOffset = a.GetInverseMatrix() * centreOffset;
    referenceAngle = b.GetOrientation() - a.GetOrientation();
}

void JointSlider::FillRows()
{
    if (!firstBody || !secondBody || !rows.jacobian || !rows.engine)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    Math::Vector2D half = (b.GetCenterOfMass() - a.GetCenterOfMass()) * 0.5f;
    worldAxis = a.GetRotationMatrix() * localAxis;
    Math::Vector2D p = Perp(worldAxis);
    float arm = Math::CrossProduct(half, p);
    SetRow(0, Math::Vector2D(), 1.0f, Math::Vector2D(), -1.0f);
    // The row acts midway between the centres: the lever is half for A and -half for B, and B's
    // sign in the row flips as well, so both angular terms equal arm. Nothing constrains motion
    // along worldAxis.
    SetRow(1, p, arm, p * -1.0f, arm);

    const float e = factor * rows.engine->GetSimulationInverseStep();
    centreOffset = b.GetCenterOfMass() - a.GetCenterOfMass();
    error = centreOffset - a.GetMatrix() * localOffset;
    rows.rightHandSide[0] = e * ((b.GetOrientation() - a.GetOrientation()) - referenceAngle) * DegreesToRadiansFactor;
    // Only drift across the axis is corrected: with worldAxis (1, 0), p is (0, 1) and an error of
    // (3, 0.2) counts as 0.2. The 3 is free travel.
    rows.rightHandSide[1] = Math::DotProduct(error, p) * e;
    const float infinity = rows.engine->GetPlusInfinity();
    for (int row = 0; row < 2; ++row) {
        rows.mixing[row] = 0.0f;
        rows.lowerBound[row] = -infinity;
        rows.upperBound[row] = infinity;
    }
}

void JointSlider::Save(Core::File& file)
{
    Joint::Save(file);
    file << localAxis << worldAxis << localOffset << centreOffset << error << referenceAngle;
}

void JointSlider::Load(Core::File& file)
{
    Joint::Load(file);
    KeepRowCount(2);
    file >> localAxis >> worldAxis >> localOffset >> centreOffset >> error >> referenceAngle;
}

// Fixed.

JointFixed::JointFixed() : JointFixed(0.7f) {}

JointFixed::JointFixed(float jointFactor)
{
    kind = KindFixed;
    rowCount = 3;
    SetFactor(jointFactor);
}

void JointFixed::Init()
{
    if (!firstBody || !secondBody)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    offset = b.GetCenterOfMass() - a.GetCenterOfMass();
    localOffset = a.GetInverseMatrix() * offset;
    referenceAngle = b.GetOrientation() - a.GetOrientation();
}

void JointFixed::FillRows()
{
    if (!firstBody || !secondBody || !rows.jacobian || !rows.engine)
        return;
    const RigidBody& a = *firstBody;
    const RigidBody& b = *secondBody;
    Math::Vector2D o = a.GetRotationMatrix() * localOffset;
    worldOffset = o;
    // The weld acts at A's centre, so A has no lever arm while B's is -o; that gives B the angular
    // terms -o.y and o.x.
    SetRow(0, Math::Vector2D(1, 0), 0.0f, Math::Vector2D(-1, 0), -o.y);
    SetRow(1, Math::Vector2D(0, 1), 0.0f, Math::Vector2D(0, -1), o.x);
    SetRow(2, Math::Vector2D(), 1.0f, Math::Vector2D(), -1.0f);

    const float e = factor * rows.engine->GetSimulationInverseStep();
    offset = b.GetCenterOfMass() - a.GetCenterOfMass();
    Math::Vector2D positional = offset - o;
    rows.rightHandSide[0] = e * positional.x;
    rows.rightHandSide[1] = e * positional.y;
    rows.rightHandSide[2] = e * ((b.GetOrientation() - a.GetOrientation()) - referenceAngle) * DegreesToRadiansFactor;
    const float infinity = rows.engine->GetPlusInfinity();
    for (int row = 0; row < 3; ++row) {
        rows.mixing[row] = 0.0f;
        rows.lowerBound[row] = -infinity;
        rows.upperBound[row] = infinity;
    }
}

void JointFixed::Save(Core::File& file)
{
    Joint::Save(file);
    file << localOffset << offset << worldOffset << referenceAngle;
}

void JointFixed::Load(Core::File& file)
{
    Joint::Load(file);
    KeepRowCount(3);
    file >> localOffset >> offset >> worldOffset >> referenceAngle;
}

// Angular motor.

JointAngularMotor::JointAngularMotor()
{
    kind = KindAngularMotor;
    rowCount = 1;
}

JointAngularMotor::JointAngularMotor(float motorSpeed, float motorMaximum) : JointAngularMotor()
{
    speed = motorSpeed;
    maximum = motorMaximum;
}

// Uses neither the bodies nor the engine, only the buffers, and keeps no reference pose. The goal
// is already a velocity, so unlike the other joints it is not scaled by the inverse step.
void JointAngularMotor::FillRows()
{
    if (!rows.jacobian)
        return;
    SetRow(0, Math::Vector2D(), 1.0f, Math::Vector2D(), -1.0f);
    rows.rightHandSide[0] = speed;
    rows.mixing[0] = 0.0f;
    // The bounds cap how hard the motor drives, so a heavy load can keep it below its speed. A
    // maximum of 0 switches it off, and a negative one would cross the bounds.
    rows.lowerBound[0] = -maximum;
    rows.upperBound[0] = maximum;
}

void JointAngularMotor::Save(Core::File& file)
{
    Joint::Save(file);
    file << speed << maximum;
}

void JointAngularMotor::Load(Core::File& file)
{
    Joint::Load(file);
    KeepRowCount(1);
    file >> speed >> maximum;
}

CORE_REGISTER_CLASS(JointNail)
CORE_REGISTER_CLASS(JointHinge)
CORE_REGISTER_CLASS(JointSpring)
CORE_REGISTER_CLASS(JointSlider)
CORE_REGISTER_CLASS(JointFixed)
CORE_REGISTER_CLASS(JointAngularMotor)

} // namespace Physics2D
