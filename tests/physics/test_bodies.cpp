/*
 * Exercises single bodies and the parts they are built from: mass properties, forces, ODE solvers
 * and contact rows. A body test typically builds a RigidBody directly, sets its state, then calls
 * ComputeForces to fill the accumulators and Integrate to advance velocity and position, handing
 * an engine to both. Expected values are worked out by hand from small inputs. Two tests also
 * write an object to a Core::MemoryFile and compare the copy read back with the original. The
 * contact test registers its body with the engine, because contacts are bound through body ids.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Core_File.h"
#include "physics/Physics_Engine.h"

using namespace Physics2D;

namespace {

// Google Test builds a new fixture for each TEST_F, so a SetScale in one test can't reach the
// next; a test that sets no scale runs at 1.
class RigidBodyTest : public testing::Test {
protected:
    PhysicsEngine engine; // the settings the bodies step with
};

// Counts calls per callback. Its address travels as the body's owner pointer and is cast back
// without a check, so a body using these callbacks must have a CallbackLog as owner.
struct CallbackLog {
    int moved = 0;
    int corrected = 0;
};

void OnMoved(RigidBody*, void* owner) { ++static_cast<CallbackLog*>(owner)->moved; }
void OnCorrected(RigidBody*, void* owner) { ++static_cast<CallbackLog*>(owner)->corrected; }

} // namespace

TEST(MassProperties, InversesAndCopies)
{
    // An inertia of 0 has to give an inverse of 0, not infinity; the inverse mass is 1 / 2 = 0.5.
    MassProperties m(2, 0, Math::Vector2D(1, 1));
    EXPECT_EQ(m.GetInverseMass(), 0.5f);
    EXPECT_EQ(m.GetInverseInertia(), 0.0f);
    MassProperties odd;
    odd.mass = 4;
    odd.inverseMass = 7; // inconsistent on purpose
    // Copy construction derives the inverse mass from the mass again: 1 / 4 = 0.25, not the stored
    // 7.
    MassProperties copied(odd);
    EXPECT_EQ(copied.GetInverseMass(), 0.25f);
    MassProperties assigned;
    // Assignment takes the stored inverse as it is, so the 7 survives until SetMass(8) derives 1 /
    // 8 = 0.125.
    assigned = odd;
    EXPECT_EQ(assigned.GetInverseMass(), 7.0f);
    assigned.SetInertia(0);
    EXPECT_EQ(assigned.GetInverseInertia(), 0.0f);
    assigned.SetMass(8);
    EXPECT_EQ(assigned.GetInverseMass(), 0.125f);
}

TEST_F(RigidBodyTest, AnglesCrossTheInterfaceInDegrees)
{
    RigidBody body(MassProperties(1, 1, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr);
    // The setters take degrees, but slot 2 of an integrator's state holds radians: 90 becomes
    // about 1.5707963. Code that reads the state directly has to convert.
    body.SetAngularVelocity(90);
    EXPECT_NEAR(body.GetVelocityIntegrator()->GetState()[2], 1.5707963f, 1e-6f);
    EXPECT_NEAR(body.GetAngularVelocity(), 90.0f, 1e-4f);
    body.SetOrientation(90);
    EXPECT_NEAR(body.GetPositionIntegrator()->GetState()[2], 1.5707963f, 1e-6f);
    // The centre of mass sits at the position; local points turn about it.
    RigidBody offset(MassProperties(1, 1, Math::Vector2D(1, 0)), IntegrationEuler, nullptr, nullptr, nullptr);
    offset.SetPosition(Math::Point2D(10, 10));
    offset.SetOrientation(90);
    // Local (2, 0) lies (1, 0) from the centre of mass. A 90 degree turn makes that (0, 1), and
    // adding the position (10, 10) gives (10, 11).
    Math::Point2D p = offset.GetMatrix() * Math::Point2D(2, 0);
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.y, 11.0f, 1e-4f);
    EXPECT_NEAR(offset.GetCenterOfMass().x, 10.0f, 1e-4f);
    Math::Point2D back = offset.GetInverseMatrix() * p;
    EXPECT_NEAR(back.x, 2.0f, 1e-4f);
}

TEST_F(RigidBodyTest, IntegrationClampsTheTurnAndZeroesTinyVelocities)
{
    engine.SetScale(15);
    RigidBody body(MassProperties(1, 1, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr);
    // The limit is one full turn times the scale, 15 * 6.2831855 or about 94.25 rad/s, so 100
    // rad/s is cut back.
    body.SetAngularVelocity(Math::RadiansToDegrees(100));
    body.SetVelocity(Math::Vector2D(5e-11f, 1));
    body.ComputeForces(0.02f, engine);
    body.Integrate(0.02f, engine);
    float bound = 15 * 6.2831855f;
    EXPECT_NEAR(Math::DegreesToRadians(body.GetAngularVelocity()), bound, 1e-3f);
    // The integrator must hold the clamped value as well, or the next step would start again from
    // 100.
    EXPECT_NEAR(body.GetVelocityIntegrator()->GetState()[2], bound, 1e-3f);
    // 5e-11 is below the engine's epsilon of 1e-10, so the body reports 0 while the integrator
    // keeps the raw value. The position advances with the zeroed velocity: x stays exactly 0 and y
    // moves by 1 * 0.02.
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    EXPECT_EQ(body.GetVelocityIntegrator()->GetState()[0], 5e-11f);
    EXPECT_EQ(body.GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(body.GetPosition().y, 0.02f);
}

TEST_F(RigidBodyTest, TransformCallbacks)
{
    CallbackLog log;
    RigidBody both(MassProperties(1, 1, Math::Vector2D()), IntegrationEuler, &OnMoved, &OnCorrected, &log);
    // The flag picks the callback: false reports a move, true a correction, and one call never
    // fires both.
    both.UpdateTransform(false);
    EXPECT_EQ(log.moved, 1);
    EXPECT_EQ(log.corrected, 0);
    both.UpdateTransform(true);
    EXPECT_EQ(log.corrected, 1);
    RigidBody correctedOnly(MassProperties(1, 1, Math::Vector2D()), IntegrationEuler, nullptr, &OnCorrected, &log);
    // With no moved callback set, a plain move falls back to the corrected one.
    correctedOnly.UpdateTransform(false);
    EXPECT_EQ(log.corrected, 2);
    // The setters change state without notifying the owner; Integrate does notify, which raises
    // the count to 2.
    both.SetPosition(Math::Point2D(1, 1));
    both.SetOrientation(5);
    EXPECT_EQ(log.moved, 1);
    both.Integrate(0.01f, engine);
    EXPECT_EQ(log.moved, 2);
}

TEST_F(RigidBodyTest, ABodyWithoutIntegratorsStaysPut)
{
    RigidBody body(MassProperties(1, 1, Math::Vector2D()), IntegrationNone, nullptr, nullptr, nullptr);
    EXPECT_EQ(body.GetVelocityIntegrator(), nullptr);
    body.SetVelocity(Math::Vector2D(1, 0));
    body.Integrate(0.02f, engine);
    EXPECT_EQ(body.GetPosition(), Math::Vector2D());
    // The copy keeps the velocity (1, 0) but gets Euler integrators even though its source has
    // none, so it does move: 1 * 0.5 = 0.5.
    RigidBody copy(body, nullptr);
    ASSERT_NE(dynamic_cast<ODESolverEuler*>(copy.GetPositionIntegrator()), nullptr);
    copy.Integrate(0.5f, engine);
    EXPECT_FLOAT_EQ(copy.GetPosition().x, 0.5f);
}

TEST(ODESolvers, OneStepOfEachMethod)
{
    // For x' = -x from 1 with a step of 0.1, Euler gives 1 - 0.1 = 0.9, Heun adds 0.1 * 0.1 / 2 to
    // reach 0.905, and the fourth-order method comes close to exp(-0.1).
    auto decay = [](float, const float* x, float* dx, void*) { dx[0] = -x[0]; };
    ODESolverEuler euler(decay, {1.0f}, nullptr);
    ODESolverHeun heun(decay, {1.0f}, nullptr);
    ODESolverRungeKuttaN4 rk(decay, {1.0f}, nullptr);
    euler.Step(0.1f);
    heun.Step(0.1f);
    rk.Step(0.1f);
    EXPECT_FLOAT_EQ(euler.GetState()[0], 0.9f);
    EXPECT_FLOAT_EQ(heun.GetState()[0], 0.905f);
    EXPECT_NEAR(rk.GetState()[0], 0.904837f, 2e-6f);

    auto constant = [](float, const float*, float* dx, void*) { dx[0] = 3.0f; };
    ODESolverRungeKuttaN4 steady(constant, {2.0f}, nullptr);
    steady.Step(0.5f);
    steady.Step(0.25f);
    EXPECT_FLOAT_EQ(steady.GetTime(), 0.75f);
    // The expected value uses the rounded weight 0.166667 for 1/6; six of them make 1.000002, so
    // the result is about 4.2500045 instead of 4.25.
    EXPECT_NEAR(steady.GetState()[0], 2.0f + 3.0f * 0.75f * 0.166667f * 6, 1e-5f);

    Core::MemoryFile file;
    file << static_cast<Core::Object*>(&rk);
    Core::SmartPtr<ODESolver> loaded(file.ReadObjectAs<ODESolver>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetState(), rk.GetState());
    EXPECT_EQ(loaded->GetTime(), rk.GetTime());
    // State and time survive the file, but the derivative function doesn't, so a loaded solver
    // needs one set before it can step.
    EXPECT_EQ(loaded->GetDerivativeFunction(), nullptr);
}

TEST_F(RigidBodyTest, ForcesByIndex)
{
    RigidBody body(MassProperties(2, 1, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr);
    unsigned first = body.AddForce(Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(0, 10), 1.0f)));
    unsigned second = body.AddForce(Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(1, 0), 0.0f)));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    EXPECT_TRUE(body.RemoveForce(0));
    // A removed force leaves an empty slot, so other indices stay valid. Removing from an empty
    // slot or past the end answers false, and the next AddForce fills the gap.
    EXPECT_FALSE(body.RemoveForce(0));
    EXPECT_FALSE(body.RemoveForce(7));
    EXPECT_EQ(body.AddForce(Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(0, 10), 1.0f))), 0u);

    // The force with a time to live of 1 acts in every step up to the one its time reaches 1.
    int steps = 0;
    // Four steps of 0.25 reach the time of 1, and the fourth still applies the force. The bound of
    // 10 ends the loop if the force never expires.
    while (body.GetForces().GetForces()[0] && steps < 10) {
        body.ComputeForces(0.25f, engine);
        EXPECT_EQ(body.GetForceAccumulator(), Math::Vector2D(1, 10));
        ++steps;
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(body.AddForce(Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f))), 0u);
    EXPECT_TRUE(body.RemoveAllForces());
    // Slot 1 is read after the removal, so RemoveAllForces has to empty the slots without
    // shrinking the list.
    EXPECT_FALSE(body.GetForces().GetForces()[1]);
    // A negative time to live means no expiry.
    Core::SmartPtr<Force> lasting(CORE_NEW ConstantForce(Math::Vector2D(1, 1), -3.0f));
    body.AddForce(lasting);
    EXPECT_EQ(lasting->GetTimeToLive(), 0.0f);
}

TEST_F(RigidBodyTest, ForceKinds)
{
    engine.SetScale(15);
    RigidBody body(MassProperties(2, 1, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr);
    body.SetPosition(Math::Point2D(5, 5));
    Core::SmartPtr<Force> atPoint(CORE_NEW ConstantForce(Math::Vector2D(7, 5), Math::Vector2D(0, 10), 0.0f));
    body.AddForce(atPoint);
    Core::SmartPtr<Force> torque(CORE_NEW ConstantForce(3.0f, 0.0f));
    body.AddForce(torque);
    Core::SmartPtr<Force> gravity(CORE_NEW GravityForce(Math::Vector2D(0, -3), 9.8f));
    body.AddForce(gravity);
    body.ComputeForces(0.02f, engine);
    // The arm from (5, 5) to (7, 5) is (2, 0), and its cross product with (0, 10) is 2 * 10 = 20.
    EXPECT_FLOAT_EQ(atPoint->GetEvaluatedTorque(), 20.0f);
    EXPECT_FLOAT_EQ(torque->GetEvaluatedTorque(), 3.0f);
    EXPECT_EQ(torque->GetEvaluatedForce(), Math::Vector2D());
    // Gravity normalizes its direction, so (0, -3) acts as (0, -1): 2 * 9.8 = 19.6 downwards.
    EXPECT_FLOAT_EQ(gravity->GetEvaluatedForce().y, -19.6f);
    // Each force keeps its unscaled result; the scale of 15 enters only in the body's
    // accumulators.
    EXPECT_FLOAT_EQ(body.GetForceAccumulator().y, (10 - 19.6f) * 15);
    EXPECT_FLOAT_EQ(body.GetTorqueAccumulator(), 23.0f * 15);

    RigidBody moving(MassProperties(1, 1, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr);
    moving.SetVelocity(Math::Vector2D(4, 0));
    moving.SetAngularVelocity(Math::RadiansToDegrees(1));
    Core::SmartPtr<Force> drag(CORE_NEW DragForce(0.5f, 0.1f));
    moving.AddForce(drag);
    moving.ComputeForces(0.02f, engine);
    EXPECT_EQ(drag->GetEvaluatedForce(), Math::Vector2D(-2, 0));
    // Angular drag works on degrees per second: 1 rad/s is about 57.3, times 0.1 gives 5.73
    // against the turn.
    EXPECT_NEAR(drag->GetEvaluatedTorque(), -5.73f, 0.01f);
}

TEST_F(RigidBodyTest, SavedConstantForcesActAsTheyDidBeforeTheSave)
{
    struct Case {
        const char* what;
        Core::SmartPtr<ConstantForce> force;
    };
    // A force at the origin is a case of its own because (0, 0) must not be read back as "no point
    // given": on a body at (5, 5) it has a torque of -50, while a force through the centre has
    // none.
    const Case cases[] = {
        {"torque", Core::SmartPtr<ConstantForce>(CORE_NEW ConstantForce(3.0f, 0.0f))},
        {"through the centre", Core::SmartPtr<ConstantForce>(CORE_NEW ConstantForce(Math::Vector2D(2, 10), 0.0f))},
        {"at the origin", Core::SmartPtr<ConstantForce>(
                              CORE_NEW ConstantForce(Math::Vector2D(0, 0), Math::Vector2D(0, 10), 0.0f))},
        {"at a point", Core::SmartPtr<ConstantForce>(
                           CORE_NEW ConstantForce(Math::Vector2D(7, 5), Math::Vector2D(0, 10), 0.0f))},
    };
    for (const Case& c : cases) {
        // Covers a force saved before it was ever evaluated and one saved after it has acted and
        // its body has moved.
        for (int stepsBeforeSave : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << stepsBeforeSave << " steps before the save");
            Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(2, 1, Math::Vector2D()),
                                                              IntegrationEuler, nullptr, nullptr, nullptr));
            body->SetPosition(Math::Point2D(5, 5));
            body->UpdateTransform(false);
            // Each run gets a fresh clone, so steps taken in one run don't carry over into the
            // next through the shared case.
            body->AddForce(Core::SmartPtr<Force>(static_cast<Force*>(c.force->Clone())));
            for (int i = 0; i < stepsBeforeSave; ++i) {
                body->ComputeForces(0.02f, engine);
                body->SetPosition(Math::Point2D(6, 3)); // a force the body carries moves with it
                body->UpdateTransform(false);
            }
            Core::MemoryFile file;
            file << static_cast<Core::Object*>(body.Get());
            Core::SmartPtr<RigidBody> loaded(file.ReadObjectAs<RigidBody>());
            ASSERT_TRUE(loaded);
            ASSERT_FALSE(file.HasError());
            auto* saved = static_cast<ConstantForce*>(body->GetForces().GetForces()[0].Get());
            auto* back = dynamic_cast<ConstantForce*>(loaded->GetForces().GetForces()[0].Get());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->GetMode(), c.force->GetMode());
            body->ComputeForces(0.02f, engine);
            loaded->ComputeForces(0.02f, engine);
            EXPECT_EQ(loaded->GetForceAccumulator(), body->GetForceAccumulator());
            EXPECT_EQ(loaded->GetTorqueAccumulator(), body->GetTorqueAccumulator());
            EXPECT_EQ(back->GetEvaluatedTorque(), saved->GetEvaluatedTorque());
        }
    }
}

TEST_F(RigidBodyTest, ContactRows)
{
    Core::SmartPtr<RigidBody> body(
        CORE_NEW RigidBody(MassProperties(1, 0, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr));
    unsigned id = engine.AddRigidBody(body);
    body->SetVelocity(Math::Vector2D(0, -2));
    // Kept here: the engine drops the contact in the next post-collision update.
    Core::SmartPtr<Contact> contact(CORE_NEW Contact(Math::Vector2D(0, 0), Math::Vector2D(0, 1), Math::Vector2D(0, 0),
                                                     Math::Vector2D(9, 9), 0.1f, 0.3f, 0.5f, false));
    ASSERT_EQ(engine.AddContact(id, 0, contact), contact.Get());
    float jacobian[12] = {}, rhs[2] = {}, mixing[2] = {}, lower[2] = {}, upper[2] = {};
    RowLink links[2];
    contact->SetRows({jacobian, rhs, mixing, lower, upper, links, &engine});
    contact->FillRows();
    EXPECT_FLOAT_EQ(jacobian[1], 1.0f);
    EXPECT_FLOAT_EQ(jacobian[4], -1.0f);
    // The body approaches at 2 against the normal, and the restitution of 0.3 asks for 0.3 * 2 =
    // 0.6 back.
    EXPECT_FLOAT_EQ(rhs[0], 0.6f);
    // The normal row can only push, hence 0 to plus infinity. The friction row takes its limit
    // from row 0 through the link, with 0.5 as the factor.
    EXPECT_EQ(lower[0], 0.0f);
    EXPECT_EQ(upper[0], engine.GetPlusInfinity());
    EXPECT_EQ(links[1].dependentRow, 0);
    EXPECT_EQ(links[1].coefficient, 0.5f);

    // In the correction pass the normal row asks for the penetration over the step.
    engine.SetContactListUpdate([](PhysicsEngine* stepping, void* data) {
        auto* c = static_cast<Contact*>(data);
        float j[12] = {}, r[2] = {}, m[2] = {}, lo[2] = {}, up[2] = {};
        RowLink l[2];
        c->SetRows({j, r, m, lo, up, l, stepping});
        c->FillRows();
        // The penetration field carries the result out of the callback: 0.1 / 0.02 = 5. If the
        // callback didn't run, it would still read 0.1.
        c->SetPenetration(r[0]);
    });
    engine.SetContactListUpdateData(contact.Get());
    engine.PostCollisionUpdate(0.02f);
    EXPECT_FLOAT_EQ(contact->GetPenetration(), 5.0f);
}
