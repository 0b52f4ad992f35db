/*
 * Checks the constraint solver on systems of one or two rows whose answers can be worked out by
 * hand. A test allocates rows and body slots, points the bodies at their slots, writes the rows
 * and solves; the multipliers then sit in the solver and the accelerations in the slots the bodies
 * view. Rows and views come after Allocate because they write into storage it sets up. With a step
 * of 0.1, a velocity error of 1 along a row asks for an acceleration of 10.
 */
#include <gtest/gtest.h>

#include "physics/Physics_Engine.h"

using namespace Physics2D;

namespace {

// Solves small systems written by hand into the solver's buffers, with a step of 0.1 s.
class ConstraintSolverTest : public testing::Test {
protected:
    void SetUp() override
    {
        engine.SetMaximumSimulationStep(0.1f);
        engine.Update(0.1f); // sets the engine's step, whose inverse the solves take
    }
    void Solve() { solver.Solve(engine.GetSimulationInverseStep()); }

    Core::SmartPtr<RigidBody> Body(float mass, float inertia = 0.0f)
    {
        return Core::SmartPtr<RigidBody>(
            CORE_NEW RigidBody(MassProperties(mass, inertia, Math::Vector2D()), IntegrationEuler, nullptr, nullptr,
                               nullptr));
    }
    // Row `row` between a and b with the Jacobian (a linear, a angular, b linear, b angular).
    void Row(uint32_t row, RigidBody* a, RigidBody* b, std::initializer_list<float> jacobian, float rhs, float lower,
             float upper)
    {
        // The copy is as long as the list, so the list has to hold six floats; fewer would leave
        // the tail of the row as it was.
        std::copy(jacobian.begin(), jacobian.end(), solver.GetJacobian(row));
        *solver.GetRightHandSide(row) = rhs;
        *solver.GetLowerBound(row) = lower;
        *solver.GetUpperBound(row) = upper;
        solver.GetLinks(row)->firstBody = a;
        solver.GetLinks(row)->secondBody = b;
    }
    // Slots are handed out in list order, one per body, so the list must not be longer than the
    // body count given to Allocate. The solved accelerations are read back through these views.
    void Views(std::initializer_list<RigidBody*> bodies)
    {
        uint32_t k = 0;
        for (RigidBody* body : bodies)
            body->SetConstraintAcceleration(solver.GetBodySlot(k++));
    }

    // inf is read from the engine during construction, so the engine has to come first.
    // Destruction runs the other way: the solver's slots go while the engine's static body still
    // exists, which is why the tests clear that body's view at their end.
    PhysicsEngine engine;
    ConstraintSolver solver;
    const float inf = engine.GetPlusInfinity();
};

} // namespace

TEST_F(ConstraintSolverTest, ContactRowStopsAnApproachingBody)
{
    ASSERT_FLOAT_EQ(engine.GetSimulationInverseStep(), 10.0f);
    Core::SmartPtr<RigidBody> body = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    body->SetVelocity(Math::Vector2D(0, -1));
    solver.Allocate(1, 2);
    Views({body.Get(), world});
    Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Solve();
    // The acceleration cancels the approach within the step: v + h a = 0.
    EXPECT_FLOAT_EQ(solver.GetMultiplier(0), 10.0f);
    EXPECT_FLOAT_EQ(body->GetConstraintAcceleration()[1], 10.0f);
    EXPECT_EQ(world->GetConstraintAcceleration()[1], 0.0f);

    // Moving away, the row does not pull.
    body->SetVelocity(Math::Vector2D(0, 1));
    // The views from the first solve are used again, which relies on an Allocate of the same size
    // leaving the slots in place.
    solver.Allocate(1, 2);
    Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Solve();
    // Unbounded, the answer would be -10; the lower bound of 0 holds it at zero.
    EXPECT_EQ(solver.GetMultiplier(0), 0.0f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, GaussSeidelSweepsOfAChainByHand)
{
    // world <- row 0 -> body 1 <- row 1 -> body 2, both rows asking for zero relative velocity.
    Core::SmartPtr<RigidBody> one = Body(1.0f), two = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    one->SetVelocity(Math::Vector2D(1, 0));
    two->SetVelocity(Math::Vector2D(2, 0));
    struct Case {
        uint32_t iterations;
        float lambda0, lambda1;
    };
    // Row 0 has diagonal 1, row 1 has 2, and body 1 couples them with -1. A sweep sets lambda0 =
    // -10 + lambda1 and then lambda1 = (-10 + lambda0) / 2, already using the new lambda0. From
    // zero this gives -10 and -10, then -20 and -15, and settles at -30 and -20.
    for (Case c : {Case{1, -10, -10}, Case{2, -20, -15}, Case{200, -30, -20}}) {
        solver.SetIterations(c.iterations);
        solver.Allocate(2, 3);
        Views({one.Get(), two.Get(), world});
        Row(0, one.Get(), world, {1, 0, 0, -1, 0, 0}, 0.0f, -inf, inf);
        Row(1, two.Get(), one.Get(), {1, 0, 0, -1, 0, 0}, 0.0f, -inf, inf);
        Solve();
        EXPECT_NEAR(solver.GetMultiplier(0), c.lambda0, 1e-3f) << c.iterations;
        EXPECT_NEAR(solver.GetMultiplier(1), c.lambda1, 1e-3f) << c.iterations;
    }
    // Converged: both bodies stop within the step.
    EXPECT_NEAR(one->GetConstraintAcceleration()[0], -10.0f, 1e-3f);
    EXPECT_NEAR(two->GetConstraintAcceleration()[0], -20.0f, 1e-3f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, AnIsolatedRowIsExactAfterOneSweep)
{
    Core::SmartPtr<RigidBody> body = Body(2.0f, 3.0f);
    RigidBody* world = engine.GetStaticBody();
    body->SetVelocity(Math::Vector2D(1, 0));
    body->SetAngularVelocity(Math::RadiansToDegrees(1.0f));
    float first = 0.0f;
    for (uint32_t iterations : {1u, 40u}) {
        solver.SetIterations(iterations);
        solver.Allocate(1, 2);
        Views({body.Get(), world});
        // Jacobian entries 1 and 2 over mass 2 and inertia 3 give a diagonal of 1/2 + 4/3 = 11/6.
        // The multiplier is (0.5 - 3) * 10 / (11/6), about -13.64. With no other row to disturb
        // it, further sweeps add nothing.
        Row(0, body.Get(), world, {1, 0, 2, -1, 0, 0}, 0.5f, -inf, inf);
        Solve();
        if (iterations == 1)
            first = solver.GetMultiplier(0);
    }
    EXPECT_FLOAT_EQ(solver.GetMultiplier(0), first);
    // J (v + h a) equals the right-hand side: 1 + 2 * 1 + h (a.x + 2 a.w) = 0.5.
    const float* a = body->GetConstraintAcceleration();
    EXPECT_NEAR(3.0f + 0.1f * (a[0] + 2.0f * a[2]), 0.5f, 1e-5f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, FrictionFollowsTheNormalMultiplier)
{
    Core::SmartPtr<RigidBody> body = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    // An approach of 0 gives no normal multiplier and so no friction either. At -0.4 the normal
    // multiplier is 4 and friction is bounded by 2; stopping the slide would need -50, so it is
    // held at -2, well past the written -0.5.
    for (float approach : {0.0f, -0.4f}) {
        body->SetVelocity(Math::Vector2D(5, approach)); // sliding along x
        solver.Allocate(2, 2);
        Views({body.Get(), world});
        Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
        Row(1, body.Get(), world, {1, 0, 0, -1, 0, 0}, 0.0f, -0.5f, 0.5f);
        solver.GetLinks(1)->dependentRow = 0;
        solver.GetLinks(1)->coefficient = 0.5f;
        Solve();
        float normal = solver.GetMultiplier(0);
        EXPECT_FLOAT_EQ(normal, -approach * 10.0f);
        // Bounded by 0.5 times the normal multiplier, not by the written bounds.
        EXPECT_FLOAT_EQ(solver.GetMultiplier(1), -0.5f * normal);
    }
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, ZeroDiagonalRowsNeverMove)
{
    RigidBody* world = engine.GetStaticBody();
    solver.Allocate(2, 1);
    Views({world});
    // The static body contributes no inverse mass, so this row's diagonal is 0 in spite of its
    // Jacobian; the next row gets there with an empty Jacobian. Dividing by it would give no
    // finite multiplier, so the right-hand side of 5 must move nothing.
    Row(0, world, world, {1, 0, 0, -1, 0, 0}, 5.0f, -inf, inf);
    Row(1, world, world, {0, 0, 0, 0, 0, 0}, 5.0f, -inf, inf);
    Solve();
    EXPECT_EQ(solver.GetMultiplier(0), 0.0f);
    EXPECT_EQ(solver.GetMultiplier(1), 0.0f);
    EXPECT_EQ(world->GetConstraintAcceleration()[0], 0.0f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, BuffersOnlyGrowAndKeepMultipliers)
{
    Core::SmartPtr<RigidBody> body = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    solver.SetWarmStart(true);
    body->SetVelocity(Math::Vector2D(0, -1));
    solver.Allocate(2, 2);
    Views({body.Get(), world});
    Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Row(1, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Solve();
    float kept = solver.GetMultiplier(0);
    EXPECT_GT(kept, 0.0f);

    // Asking for fewer rows keeps the capacity and the old multipliers, which a warm start needs.
    // Growing past the capacity, further down, starts the multipliers over at zero.
    solver.Allocate(1, 2);
    EXPECT_EQ(solver.GetRowCapacity(), 2u);
    EXPECT_EQ(solver.GetMultiplier(0), kept);
    EXPECT_EQ(*solver.GetLowerBound(0), 0.0f);
    EXPECT_EQ(solver.GetLinks(0)->dependentRow, -1);

    solver.Allocate(3, 2);
    EXPECT_EQ(solver.GetRowCapacity(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(solver.GetMultiplier(i), 0.0f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, WarmStartBeginsFromNineTenthsOfTheLastMultipliers)
{
    Core::SmartPtr<RigidBody> body = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    solver.SetWarmStart(true);
    solver.SetIterations(1);
    body->SetVelocity(Math::Vector2D(0, -1));
    solver.Allocate(1, 2);
    Views({body.Get(), world});
    Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Solve();
    EXPECT_FLOAT_EQ(solver.GetMultiplier(0), 10.0f);
    // The same system again: the warm start already holds 9 of the 10, one sweep adds the rest.
    solver.Allocate(1, 2);
    Row(0, body.Get(), world, {0, 1, 0, 0, -1, 0}, 0.0f, 0.0f, inf);
    Solve();
    // The acceleration has to be seeded along with the multiplier: with both at 9, the sweep adds
    // 1. Had the acceleration started at 0, the sweep would add the full 10 and end at 19.
    EXPECT_FLOAT_EQ(solver.GetMultiplier(0), 10.0f);
    EXPECT_FLOAT_EQ(body->GetConstraintAcceleration()[1], 10.0f);
    world->SetConstraintAcceleration(nullptr);
}

TEST_F(ConstraintSolverTest, CorrectionPassMovesTheBodyByTheError)
{
    // One row with right-hand side c / h on a unit linear direction: acceleration c / h^2, which
    // the engine's h^2 update turns into a displacement of c.
    Core::SmartPtr<RigidBody> body = Body(1.0f);
    RigidBody* world = engine.GetStaticBody();
    const float c = 0.25f;
    solver.SetCorrectionPass(true);
    solver.Allocate(1, 2);
    Views({body.Get(), world});
    // The right-hand side of 2.5 gives an acceleration of 25, so (15, 20), and times 0.01 that is
    // (0.15, 0.2). Were the velocity counted, 7 * 0.6 + 7 * 0.8 = 9.8 would come off the 2.5
    // first.
    Row(0, body.Get(), world, {0.6f, 0.8f, 0, -0.6f, -0.8f, 0}, c * 10.0f, -inf, inf);
    body->SetVelocity(Math::Vector2D(7, 7)); // ignored in the correction pass
    Solve();
    solver.SetCorrectionPass(false);
    const float* a = body->GetConstraintAcceleration();
    EXPECT_NEAR(a[0] * 0.01f, c * 0.6f, 1e-6f);
    EXPECT_NEAR(a[1] * 0.01f, c * 0.8f, 1e-6f);
    EXPECT_FALSE(solver.IsCorrectionPass());
    world->SetConstraintAcceleration(nullptr);
}
