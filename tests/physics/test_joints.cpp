/*
 * Steps a physics engine with various joints between its bodies and compares the motion with
 * mechanics worked out by hand. Bodies are added through a fixture that owns one engine and are
 * then named by id, with id 0 standing for the fixed world when a joint is added. The joints
 * measure error from the pose held when they were added, so a test that wants an error moves a
 * body afterwards. Some tests run hundreds of steps and keep the worst deviation; others read the
 * constraint rows a joint writes into scratch arrays, whose right sides scale with the inverse of
 * the engine's last step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

using namespace Physics2D;

namespace {

constexpr float Pi = 3.14159265f;

// GoogleTest builds a new fixture for each test, so ids and joints never carry over from one test
// to the next.
class JointTest : public testing::Test {
protected:
    // The body is placed before it is added, and the id returned is the engine's choice. Its
    // centre of mass is its own origin, so position and centre of mass coincide. An inertia of 0
    // gives an inverse inertia of 0: a body that no torque turns.
    unsigned Add(float mass, float inertia, const Math::Vector2D& at, int code = IntegrationEuler)
    {
        Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(mass, inertia, Math::Vector2D()), code,
                                                          nullptr, nullptr, nullptr));
        body->SetPosition(Math::Point2D(at));
        return engine.AddRigidBody(body);
    }
    // The id must name a body still in the engine, because the result is dereferenced without a
    // check.
    RigidBody& BodyOf(unsigned id) { return *engine.GetRigidBody(id); }
    // The index that would be needed to remove the force again is dropped, since these tests leave
    // gravity on.
    void Gravity(unsigned id)
    {
        unsigned index = 0;
        engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f)),
                                 index);
    }
    // Where a point fixed in the body's frame now is.
    static Math::Vector2D Follow(const RigidBody& body, const Math::Vector2D& local)
    {
        // The matrix holds the body's position as well as its rotation, so the product is a world
        // location.
        return body.GetMatrix() * Math::Point2D(local);
    }
    // The inverse of Follow. Called before the run, it freezes a world point into the body's
    // frame; following it later shows how far the joint let it slip. For an unturned body at (1,
    // 0), world (0, 0) becomes (-1, 0).
    static Math::Vector2D Local(const RigidBody& body, const Math::Vector2D& world)
    {
        return body.GetInverseMatrix() * Math::Point2D(world);
    }
    // Rows of one constraint written into scratch buffers, as the engine lays them out.
    struct Rows {
        // Three rows of six: x, y and angle of the first body, then the same for the second. Row 2
        // starts at 12, so 14 and 17 are its two angle entries.
        float jacobian[18] = {};
        float rhs[3] = {}, mixing[3] = {}, lower[3] = {}, upper[3] = {};
        RowLink links[3];
    };
    // The order matters: the row count decides whether a limit row is written, and the joint needs
    // its target arrays before it fills them. The engine passed along supplies the inverse step,
    // so a test expecting 50 in a right side must have updated by 0.02 beforehand.
    void Fill(Joint& joint, Rows& rows)
    {
        joint.CountRows();
        joint.SetRows({rows.jacobian, rows.rhs, rows.mixing, rows.lower, rows.upper, rows.links, &engine});
        joint.FillRows();
    }

    PhysicsEngine engine;
};

} // namespace

TEST_F(JointTest, FallingBodyFollowsEachIntegrator)
{
    // Gravity alone: each step sets v += g h, then x += h v (velocity first). The fourth-order
    // method weighs its four equal stages with 0.166667, not exactly a sixth.
    const float g = 9.8f, h = 0.02f;
    const int steps = 50;
    for (int code : {IntegrationEuler, IntegrationHeun, IntegrationRungeKutta}) {
        // A world for each integrator, so that one body's fall cannot mix with another's.
        PhysicsEngine world;
        Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(2, 0, Math::Vector2D()), code, nullptr,
                                                          nullptr, nullptr));
        unsigned id = world.AddRigidBody(body);
        unsigned index;
        world.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), g)), index);
        for (int i = 0; i < steps; ++i)
            world.Update(h);
        // Six times 0.166667 is 1.000002, which scales both the velocity gained and the distance
        // moved in a step, hence the square in y.
        float weight = code == IntegrationRungeKutta ? 0.166667f * 6.0f : 1.0f;
        float n = static_cast<float>(steps);
        float v = -g * n * h * weight;
        // Step i moves the body by i g h^2, and the sum of 1 to n is n (n + 1) / 2. Here that is
        // 9.8 * 0.0004 * 1275 = 4.998 down, against 4.9 for exact free fall over one second. The
        // difference, 0.098, is the g h t / 2 allowed below.
        float y = -g * h * h * weight * weight * n * (n + 1.0f) / 2.0f;
        EXPECT_NEAR(body->GetVelocity().y, v, 1e-5f * std::fabs(v)) << code;
        EXPECT_NEAR(body->GetPosition().y, y, 2e-5f * std::fabs(y)) << code;
        // Within h g t / 2 of the free fall -g t^2 / 2.
        float t = n * h;
        EXPECT_NEAR(body->GetPosition().y, -g * t * t / 2.0f, g * h * t / 2.0f + 1e-3f) << code;
        EXPECT_EQ(body->GetPosition().x, 0.0f);
    }
}

TEST_F(JointTest, NailKeepsThePointFixed)
{
    // A pendulum: a body of the unit square's inertia nailed to the world one unit left of it.
    unsigned id = Add(1.0f, 1.0f / 6.0f, Math::Vector2D(1, 0));
    Gravity(id);
    ASSERT_NE(engine.AddJoint(id, 0, Core::SmartPtr<Joint>(CORE_NEW JointNail(Math::Point2D(0, 0), 0.5f))), nullptr);
    Math::Vector2D pin = Local(BodyOf(id), Math::Vector2D(0, 0));
    float worst = 0.0f, lowest = 0.0f;
    for (int i = 0; i < 500; ++i) {
        engine.Update(0.02f);
        worst = std::max(worst, Follow(BodyOf(id), pin).Length());
        lowest = std::min(lowest, BodyOf(id).GetPosition().y);
    }
    EXPECT_LT(worst, 0.02f);
    // Without this check a body that never moved would pass the other two.
    EXPECT_LT(lowest, -0.9f); // it swung down on its one-unit arm
    EXPECT_NEAR((BodyOf(id).GetPosition() - Math::Vector2D()).Length(), 1.0f, 0.03f);
}

TEST_F(JointTest, HingeKeepsTwoAnchorsTogetherWithinItsLimit)
{
    // The hinge at (1, 0) lies midway between the bodies, so each anchor is one unit from its
    // body's centre.
    unsigned a = Add(1.0f, 0.2f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, 0.2f, Math::Vector2D(2, 0));
    Core::SmartPtr<JointHinge> hinge(CORE_NEW JointHinge(Math::Point2D(1, 0), 30.0f, 0.5f));
    ASSERT_TRUE(engine.AddJoint(a, b, hinge));
    Math::Vector2D onA = Local(BodyOf(a), Math::Vector2D(1, 0));
    Math::Vector2D onB = Local(BodyOf(b), Math::Vector2D(1, 0));
    // Set the pair spinning against each other and drifting.
    engine.SetRigidBodyAngularVelocity(a, 90);
    engine.SetRigidBodyAngularVelocity(b, -90);
    engine.SetRigidBodyVelocity(b, Math::Vector2D(0, 1));
    // The pair must open past 25 degrees to show that the limit was reached, yet stay under 32,
    // which leaves 2 degrees for overshoot before the limit row corrects it.
    float worstGap = 0.0f, widest = 0.0f;
    for (int i = 0; i < 400; ++i) {
        engine.Update(0.02f);
        worstGap = std::max(worstGap, (Follow(BodyOf(a), onA) - Follow(BodyOf(b), onB)).Length());
        widest = std::max(widest, std::fabs(hinge->GetRelativeAngle()));
    }
    EXPECT_LT(worstGap, 0.02f);
    EXPECT_GT(widest, 25.0f);
    EXPECT_LT(widest, 32.0f);
    // Momentum is shared: the pair's centre drifts at half the speed given to one body.
    Math::Vector2D centre = (BodyOf(a).GetPosition() + BodyOf(b).GetPosition()) * 0.5f;
    EXPECT_NEAR(centre.y, 0.5f * 8.0f, 0.1f);
}

TEST_F(JointTest, HingeLimitRowAppearsOnlyPastTheLimit)
{
    unsigned a = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, 1.0f, Math::Vector2D(2, 0));
    Core::SmartPtr<JointHinge> hinge(CORE_NEW JointHinge(Math::Point2D(1, 0), 30.0f, 1.0f));
    engine.AddJoint(a, b, hinge);
    engine.Update(0.0f);
    // Leaves an inverse step of 50, which scales the right side checked below.
    engine.Update(0.02f);
    struct Case {
        float relative;
        int rows;
        float lower, upper;
    };
    const float inf = engine.GetPlusInfinity();
    // The limit row switches on within 0.01 degrees of the limit, a little before it: 29.98 is
    // still 0.02 short and gives two rows, 29.995 gives three. The final 0 shows that the row goes
    // away again once the angle returns.
    for (Case c : {Case{29.98f, 2, 0, 0}, Case{29.995f, 3, 0, inf}, Case{-29.995f, 3, -inf, 0}, Case{0, 2, 0, 0}}) {
        engine.SetRigidBodyOrientation(b, c.relative);
        Rows rows;
        Fill(*hinge, rows);
        EXPECT_EQ(hinge->GetActiveRowCount(), c.rows) << c.relative;
        if (c.rows == 3) {
            // The bounds let the limit push one way. Past +30 the multiplier may not be negative;
            // with +1 for a and -1 for b it can then turn b back but never further out. At -30 the
            // signs swap.
            EXPECT_EQ(rows.lower[2], c.lower);
            EXPECT_EQ(rows.upper[2], c.upper);
            EXPECT_EQ(rows.jacobian[14], 1.0f);
            EXPECT_EQ(rows.jacobian[17], -1.0f);
            // factor 1 over the step, times the excess in radians
            float excess = c.relative > 0 ? c.relative - 30.0f : c.relative + 30.0f;
            EXPECT_NEAR(rows.rhs[2], 50.0f * excess * 0.017453292f, 1e-4f);
        }
    }
    // The nail's default limit of 360 only binds within 0.01 of a full turn.
    Core::SmartPtr<JointNail> nail(CORE_NEW JointNail(Math::Point2D(1, 0), 0.5f));
    engine.SetRigidBodyOrientation(b, 0);
    engine.AddJoint(a, b, nail);
    // The angle has to be kept unwrapped. Folded into one turn, -359.995 would read as 0.005 and
    // the limit would never be met. At -359.9 the gap is 0.1, too wide for the third row.
    engine.SetRigidBodyOrientation(b, -359.995f);
    nail->CountRows();
    EXPECT_EQ(nail->GetActiveRowCount(), 3);
    engine.SetRigidBodyOrientation(b, -359.9f);
    nail->CountRows();
    EXPECT_EQ(nail->GetActiveRowCount(), 2);
}

TEST_F(JointTest, SpringOscillatesWithItsPeriod)
{
    // Mass 1 on a spring of stiffness 100 to the world along x: period 2 pi sqrt(m / k).
    const float k = 100.0f, h = 0.005f;
    unsigned id = Add(1.0f, 0.0f, Math::Vector2D(0, 0));
    Core::SmartPtr<JointSpring> spring(
        CORE_NEW JointSpring(Math::Point2D(0, 0), Math::Vector2D(1, 0), k, 0.0f, 0.5f));
    engine.AddJoint(id, 0, spring);
    // Moving the body after joining stretches the spring by 0.5 and also leaves an error of 0.2
    // across its axis.
    engine.SetRigidBodyPosition(id, Math::Vector2D(0.5f, 0.2f));
    std::vector<float> crossings;
    float previous = BodyOf(id).GetPosition().x;
    // The period is about 0.628 s, or 126 steps. The fourth downward crossing comes after three
    // and a quarter periods, near step 408, so 800 is an ample cap.
    for (int i = 1; i <= 800 && crossings.size() < 4; ++i) {
        engine.Update(h);
        float x = BodyOf(id).GetPosition().x;
        // Counting downward crossings alone gives one per period. The moment is interpolated
        // between two steps: with previous 0.02 and x -0.03, x / (x - previous) is 0.6, so the
        // crossing lies 0.6 steps before step i.
        if (previous > 0.0f && x <= 0.0f)
            crossings.push_back((static_cast<float>(i) - x / (x - previous)) * h);
        previous = x;
        // Across the axis it holds like a nail, correcting the start's offset.
        if (i > 200) {
            EXPECT_NEAR(BodyOf(id).GetPosition().y, 0.0f, 0.01f);
        }
    }
    ASSERT_EQ(crossings.size(), 4u);
    float period = (crossings[3] - crossings[0]) / 3.0f;
    EXPECT_NEAR(period, 2.0f * Pi * std::sqrt(1.0f / k), 0.01f);

    // Row 0 carries the spring's softness, 1 / (h k + c).
    spring->CountRows();
    Rows rows;
    Fill(*spring, rows);
    // With no damping this is 1 / (0.005 * 100) = 2. Row 1, across the axis, stays rigid with no
    // softness at all.
    EXPECT_FLOAT_EQ(rows.mixing[0], 1.0f / (h * k));
    EXPECT_EQ(rows.mixing[1], 0.0f);
}

TEST_F(JointTest, SpringWithoutStepOrDampingStaysFinite)
{
    unsigned id = Add(1.0f, 0.0f, Math::Vector2D(0, 0));
    engine.AddJoint(id, 0, Core::SmartPtr<Joint>(CORE_NEW JointSpring(Math::Point2D(0, 0), Math::Vector2D(1, 0),
                                                                       50.0f, 0.0f, 0.5f)));
    engine.SetRigidBodyPosition(id, Math::Vector2D(0.3f, 0));
    // With a step of 0 and no damping, h k + c is 0 and the softness 1 / (h k + c) has no finite
    // value. The ordinary step that follows must still pull the body back, so nothing infinite may
    // linger from this one.
    engine.Update(0.0f);
    engine.Update(0.02f);
    EXPECT_TRUE(std::isfinite(BodyOf(id).GetPosition().x));
    EXPECT_LT(BodyOf(id).GetPosition().x, 0.3f);
}

TEST_F(JointTest, SpringWithoutStiffnessIsANail)
{
    unsigned a = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, 1.0f, Math::Vector2D(1, 1));
    Core::SmartPtr<JointSpring> spring(CORE_NEW JointSpring(Math::Point2D(0.5f, 0.5f), Math::Vector2D(1, 0), 0, 0, 0.5f));
    Core::SmartPtr<JointNail> nail(CORE_NEW JointNail(Math::Point2D(0.5f, 0.5f), 0.5f));
    engine.AddJoint(a, b, spring);
    engine.AddJoint(a, b, nail);
    // Both joints are already in place, so they see the same displacement and turn and can be
    // compared entry by entry.
    engine.SetRigidBodyPosition(b, Math::Vector2D(1.2f, 0.9f));
    engine.SetRigidBodyOrientation(a, 10);
    engine.Update(0.02f);
    Rows s, n;
    Fill(*spring, s);
    Fill(*nail, n);
    // Twelve entries are the two rows that hold the anchor.
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(s.jacobian[i], n.jacobian[i]);
    EXPECT_FLOAT_EQ(s.rhs[0], n.rhs[0]);
    EXPECT_FLOAT_EQ(s.rhs[1], n.rhs[1]);
    EXPECT_EQ(s.mixing[0], 0.0f);
}

TEST_F(JointTest, SliderKeepsMotionOnItsAxis)
{
    unsigned id = Add(1.0f, 0.5f, Math::Vector2D(2, 3));
    Gravity(id);
    Core::SmartPtr<JointSlider> slider(CORE_NEW JointSlider(Math::Vector2D(1, 1), 0.5f));
    engine.AddJoint(0, id, slider);
    // Partly across the axis on purpose: the slider has to take away the sideways share of this
    // velocity, and the spin set next.
    engine.SetRigidBodyVelocity(id, Math::Vector2D(3, 0));
    engine.SetRigidBodyAngularVelocity(id, 45);
    float worstOff = 0.0f, worstTurn = 0.0f;
    for (int i = 0; i < 300; ++i) {
        engine.Update(0.02f);
        Math::Vector2D moved = BodyOf(id).GetPosition() - Math::Vector2D(2, 3);
        // Distance from the line x = y through the start: a move of (0.1, 0) is 0.07 off it.
        worstOff = std::max(worstOff, std::fabs(moved.x - moved.y) / std::sqrt(2.0f));
        worstTurn = std::max(worstTurn, std::fabs(BodyOf(id).GetOrientation()));
    }
    EXPECT_LT(worstOff, 0.02f);
    EXPECT_LT(worstTurn, 1.0f);
    // Gravity pulls it down the 45 degree axis.
    EXPECT_LT(BodyOf(id).GetPosition().y, 3.0f - 5.0f);

    // A sideways displacement d of B shows as (d . p) factor / h in row 1.
    engine.SetRigidBodyVelocity(id, Math::Vector2D());
    engine.SetRigidBodyOrientation(id, 0);
    Math::Vector2D along = BodyOf(id).GetPosition() + Math::Vector2D(1, 1);
    engine.SetRigidBodyPosition(id, along);
    Rows rows;
    // Makes the present pose the one that offsets are measured from. Drift left by the run,
    // allowed up to 0.02, could otherwise put as much as 0.02 * 0.5 * 50 = 0.5 into row 1, where 0
    // is expected.
    slider->Init();
    Fill(*slider, rows);
    EXPECT_NEAR(rows.rhs[1], 0.0f, 1e-4f);
    engine.SetRigidBodyPosition(id, along + Math::Vector2D(-0.1f, 0.1f));
    Fill(*slider, rows);
    // The axis turned a quarter turn counterclockwise, which fixes the sign of row 1. The shift
    // has length 0.1414, so the row asks for 0.1414 * 0.5 * 50, about 3.54.
    Math::Vector2D p(-std::sqrt(0.5f), std::sqrt(0.5f));
    EXPECT_NEAR(rows.rhs[1], Math::DotProduct(Math::Vector2D(-0.1f, 0.1f), p) * 0.5f * 50.0f, 1e-3f);
}

TEST_F(JointTest, FixedKeepsTheRelativePose)
{
    unsigned a = Add(1.0f, 0.5f, Math::Vector2D(0, 0));
    unsigned b = Add(2.0f, 0.5f, Math::Vector2D(1, 0.5f));
    // Turned before the weld is added, so 20 degrees is the relative angle to be kept.
    engine.SetRigidBodyOrientation(b, 20);
    Core::SmartPtr<JointFixed> weld(CORE_NEW JointFixed(0.7f));
    engine.AddJoint(a, b, weld);
    Math::Vector2D offset = Local(BodyOf(a), BodyOf(b).GetPosition());
    unsigned index;
    // A time to live of 0 does not end the force: a single step of it would carry the pair of mass
    // 3 only about 0.12 units in these 6 s, far below the 1 expected.
    engine.AddRigidBodyForce(b, Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(0, 3), 0.0f)), index);
    engine.SetRigidBodyAngularVelocity(a, 60);
    float worstOffset = 0.0f, worstAngle = 0.0f;
    for (int i = 0; i < 300; ++i) {
        engine.Update(0.02f);
        Math::Vector2D now = Follow(BodyOf(a), offset);
        worstOffset = std::max(worstOffset, (now - BodyOf(b).GetPosition()).Length());
        worstAngle =
            std::max(worstAngle, std::fabs(BodyOf(b).GetOrientation() - BodyOf(a).GetOrientation() - 20.0f));
    }
    EXPECT_LT(worstOffset, 0.05f);
    EXPECT_LT(worstAngle, 2.0f);
    EXPECT_GT(std::fabs(BodyOf(a).GetOrientation()), 30.0f); // it did turn
    EXPECT_GT(BodyOf(a).GetPosition().y, 1.0f);              // and the force carried both

    // A positional error of one unit along x: row 0 asks 0.7 / h.
    unsigned c = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    unsigned d = Add(1.0f, 1.0f, Math::Vector2D(2, 0));
    Core::SmartPtr<JointFixed> probe(CORE_NEW JointFixed(0.7f));
    engine.AddJoint(c, d, probe);
    // The bodies were welded 2 apart and are now 3 apart, and the updates above left an inverse
    // step of 50: 0.7 * 50 = 35.
    engine.SetRigidBodyPosition(d, Math::Vector2D(3, 0));
    Rows rows;
    Fill(*probe, rows);
    EXPECT_NEAR(rows.rhs[0], 0.7f * 50.0f, 1e-3f);
    EXPECT_NEAR(rows.rhs[1], 0.0f, 1e-5f);
}

TEST_F(JointTest, MotorReachesItsSpeedWithABoundedMultiplier)
{
    unsigned id = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    Core::SmartPtr<JointAngularMotor> motor(CORE_NEW JointAngularMotor(2.0f, 5.0f));
    engine.AddJoint(id, 0, motor);
    EXPECT_EQ(motor->GetFactor(), 0.0f);
    // At most 5 units of torque on inertia 1: 0.1 rad/s more per step of 0.02 s.
    for (int i = 0; i < 10; ++i) {
        engine.Update(0.02f);
        // The motor is the engine's only joint here, so row 0 is its row.
        EXPECT_LE(std::fabs(engine.GetSolver().GetMultiplier(0)), 5.0f);
    }
    EXPECT_NEAR(BodyOf(id).GetAngularVelocityRadians(), 1.0f, 1e-4f);
    // The target needs 20 steps at full torque; the rest show that the motor then holds its speed
    // instead of gaining more.
    for (int i = 0; i < 30; ++i)
        engine.Update(0.02f);
    EXPECT_NEAR(BodyOf(id).GetAngularVelocityRadians(), 2.0f, 1e-4f);
    // The motor drives A against B: with the world first it turns the body the other way.
    unsigned other = Add(1.0f, 1.0f, Math::Vector2D(5, 0));
    // A maximum of 100 gives 100 * 0.02 / 1 = 2 rad/s, just enough to reach the speed in one step.
    engine.AddJoint(0, other, Core::SmartPtr<Joint>(CORE_NEW JointAngularMotor(2.0f, 100.0f)));
    engine.Update(0.02f);
    EXPECT_NEAR(BodyOf(other).GetAngularVelocityRadians(), -2.0f, 1e-4f);
}

TEST_F(JointTest, InactiveJointsAreSkippedAndRemovedBodiesGiveWayToTheWorld)
{
    unsigned a = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, 1.0f, Math::Vector2D(2, 0));
    Gravity(b);
    Core::SmartPtr<JointNail> nail(CORE_NEW JointNail(Math::Point2D(1, 0), 0.5f));
    engine.AddJoint(a, b, nail);
    nail->SetActive(false);
    engine.Update(0.02f);
    EXPECT_LT(BodyOf(b).GetVelocity().y, 0.0f); // falls freely
    EXPECT_EQ(BodyOf(a).GetVelocity().y, 0.0f);
    nail->SetActive(true);
    // Undoes the free step, so the nail starts again without error. Body a never moved.
    engine.SetRigidBodyVelocity(b, Math::Vector2D());
    engine.SetRigidBodyPosition(b, Math::Vector2D(2, 0));

    // Without body a, the nail holds b at the world point instead.
    EXPECT_TRUE(engine.RemoveRigidBody(a));
    EXPECT_EQ(nail->GetFirstBody(), engine.GetStaticBody());
    Math::Vector2D pin = Local(BodyOf(b), Math::Vector2D(1, 0));
    float worst = 0.0f, lowest = 0.0f;
    for (int i = 0; i < 200; ++i) {
        engine.Update(0.02f);
        worst = std::max(worst, (Follow(BodyOf(b), pin) - Math::Vector2D(1, 0)).Length());
        lowest = std::min(lowest, BodyOf(b).GetPosition().y);
    }
    EXPECT_LT(worst, 0.02f);
    EXPECT_LT(lowest, -0.9f); // swinging under the pin
}

TEST_F(JointTest, ClassFactoryJoints)
{
    struct Case {
        const char* name;
        int kind, rows;
    };
    for (Case c : {Case{"Physics2D::JointNail", 1, 2}, Case{"Physics2D::JointHinge", 2, 2},
                   Case{"Physics2D::JointSpring", 3, 2}, Case{"Physics2D::JointSlider", 4, 2},
                   Case{"Physics2D::JointFixed", 5, 3}, Case{"Physics2D::JointAngularMotor", 6, 1},
                   Case{"Physics2D::Contact", 7, 2}}) {
        // The cast is unchecked, so every name in the table must belong to a class derived from
        // Joint.
        Core::SmartPtr<Joint> joint(static_cast<Joint*>(Core::ClassFactory::CreateObject(c.name)));
        ASSERT_TRUE(joint) << c.name;
        EXPECT_STREQ(joint->GetClassName(), c.name);
        EXPECT_EQ(joint->GetKind(), c.kind);
        EXPECT_EQ(joint->GetRowCount(), c.rows);
        EXPECT_TRUE(joint->IsActive());
    }
    EXPECT_EQ(JointFixed().GetFactor(), 0.7f);
    // Factors are clamped to the range 0 to 1.
    EXPECT_EQ(JointNail(Math::Point2D(), 3.0f).GetFactor(), 1.0f);
    EXPECT_EQ(JointSlider(Math::Vector2D(1, 0), -1.0f).GetFactor(), 0.0f);
}

// Scripts run while a game is written may remove a body: the save holds the joints on it as they
// were when it began, and the running engine's joints give way to the world once it ends.
TEST_F(JointTest, ASaveWritesTheJointsOnABodyRemovedMeanwhileAsTheyWereWhenItBegan)
{
    unsigned a = Add(1.0f, 1.0f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, 1.0f, Math::Vector2D(2, 0));
    Core::SmartPtr<JointNail> nail(CORE_NEW JointNail(Math::Point2D(1, 0), 0.5f));
    engine.AddJoint(a, b, nail);
    Core::MemoryFile before;
    engine.Save(before);

    // The removal has to fall between BeginSave and EndSave, with the save written before EndSave,
    // for the old joint to appear in it.
    engine.BeginSave();
    EXPECT_TRUE(engine.RemoveRigidBody(a));
    Core::MemoryFile during;
    engine.Save(during);
    engine.EndSave();
    // Comparing whole vectors also catches a difference in length.
    EXPECT_TRUE(std::vector<unsigned char>(during.GetData(), during.GetData() + during.GetSize()) ==
                std::vector<unsigned char>(before.GetData(), before.GetData() + before.GetSize()));
    EXPECT_EQ(nail->GetFirstBody(), engine.GetStaticBody());
    EXPECT_EQ(nail->GetSecondBody(), &BodyOf(b));
}
