/*
 * Tests the engine as the holder of bodies, contacts and settings. AddRigidBody returns the id by
 * which a body is addressed from then on; 0 means no body or, in joints and contacts, the fixed
 * world. A frame is Update, which steps the bodies, followed by PostCollisionUpdate, which runs
 * the contact callback and renews the contact list. Small helpers build bodies and contacts, and
 * SaveObject turns an engine into bytes for the tests that reload it whole, cut short or with a
 * changed byte. The last test needs no engine and checks the class factory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "core/Core_File.h"
#include "core/math/Math_Utilities.h"
#include "physics/Physics_Engine.h"

using namespace Physics2D;

namespace {

// Builds a body with zero inertia and no corrected callback. Called without arguments it gives a
// mass of 1 and Euler integrators, enough for tests that only care about ids and ownership.
Core::SmartPtr<RigidBody> MakeBody(float mass = 1.0f, int code = IntegrationEuler, BodyCallback moved = nullptr,
                                   void* owner = nullptr)
{
    return Core::SmartPtr<RigidBody>(
        CORE_NEW RigidBody(MassProperties(mass, 0.0f, Math::Vector2D()), code, moved, nullptr, owner));
}

// The normal (0, 2) is deliberately not of unit length, and the two anchors differ, so a test can
// see what the contact and the engine make of them when it is added.
Core::SmartPtr<Contact> MakeContact(float penetration = 0.1f)
{
    return Core::SmartPtr<Contact>(CORE_NEW Contact(Math::Vector2D(1, 1), Math::Vector2D(0, 2), Math::Vector2D(3, 4),
                                                    Math::Vector2D(5, 6), penetration, 0.3f, 0.5f, true));
}

// Returns a copy of the written bytes, because the file that holds them is destroyed on return.
std::vector<unsigned char> SaveObject(Core::Object* object)
{
    Core::MemoryFile file;
    file << object;
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

// Each TEST_F gets its own engine, so ids start at 1 and settings at their defaults in every test
// built on this fixture.
class PhysicsEngineTest : public testing::Test {
protected:
    PhysicsEngine engine;
};

} // namespace

TEST_F(PhysicsEngineTest, BodyIdsStartAtOneAndFreedIdsAreReusedLatestFirst)
{
    EXPECT_EQ(engine.AddRigidBody(nullptr), 0u);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 1u);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 2u);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 3u);
    // Body 2 is freed before body 1. The latest freed id comes back first, so the next bodies get
    // 1, then 2, and only then the new id 4.
    EXPECT_TRUE(engine.RemoveRigidBody(2));
    EXPECT_TRUE(engine.RemoveRigidBody(1));
    EXPECT_FALSE(engine.RemoveRigidBody(1));
    EXPECT_FALSE(engine.RemoveRigidBody(0));
    EXPECT_FALSE(engine.RemoveRigidBody(4));
    // Removal empties the slot but keeps the list's length. A body with id n sits at index n - 1,
    // so the hole at index 0 belongs to id 1.
    EXPECT_EQ(engine.GetRigidBodyList().size(), 3u);
    EXPECT_FALSE(engine.GetRigidBodyList()[0]);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 1u);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 2u);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 4u);
    // A lookup with id 0 or an id past the end gives an empty pointer, so callers must test it
    // before use.
    EXPECT_FALSE(engine.GetRigidBody(0));
    EXPECT_FALSE(engine.GetRigidBody(9));
}

TEST_F(PhysicsEngineTest, AccessorsAnswerFalseForIdsOfNoBody)
{
    unsigned id = engine.AddRigidBody(MakeBody(2.0f));
    Math::Vector2D v;
    float f = 0;
    MassProperties mass;
    unsigned index = 0;
    Core::SmartPtr<Force> force(CORE_NEW ConstantForce(Math::Vector2D(0, 1), 0.0f));
    // With one body in the engine, 0 is the reserved id, 2 the first one past the end and 100 far
    // outside.
    for (unsigned bad : {0u, 2u, 100u}) {
        EXPECT_FALSE(engine.SetRigidBodyPosition(bad, Math::Vector2D(1, 1)));
        EXPECT_FALSE(engine.GetRigidBodyPosition(bad, v));
        EXPECT_FALSE(engine.SetRigidBodyOrientation(bad, 10));
        EXPECT_FALSE(engine.GetRigidBodyVelocity(bad, v));
        EXPECT_FALSE(engine.GetRigidBodyAngularVelocity(bad, f));
        EXPECT_FALSE(engine.GetMassProperties(bad, mass));
        EXPECT_FALSE(engine.GetRigidBodyCenterOfMass(bad, v));
        EXPECT_FALSE(engine.AddRigidBodyForce(bad, force, index));
        EXPECT_FALSE(engine.RemoveRigidBodyForce(bad, 0));
        EXPECT_FALSE(engine.RemoveAllRigidBodyForces(bad));
        // CloneRigidBody reports failure with id 0, not false, since it returns the new body's id.
        EXPECT_EQ(engine.CloneRigidBody(bad, nullptr), 0u);
    }
    EXPECT_TRUE(engine.GetMassProperties(id, mass));
    EXPECT_EQ(mass.GetInverseMass(), 0.5f);
    EXPECT_TRUE(engine.SetRigidBodyOrientation(id, 90));
    EXPECT_TRUE(engine.GetRigidBodyOrientation(id, f));
    // The angle passes through radians on its way in and out, so it is compared with a tolerance.
    EXPECT_NEAR(f, 90.0f, 1e-4f);
}

TEST_F(PhysicsEngineTest, VelocitiesAreScaledInsideTheBody)
{
    engine.SetScale(15);
    // A scale of 0 is ignored and the earlier 15 stays; the velocity getter could not undo a scale
    // of 0.
    engine.SetScale(0);
    EXPECT_EQ(engine.GetScale(), 15.0f);
    unsigned id = engine.AddRigidBody(MakeBody());
    EXPECT_TRUE(engine.SetRigidBodyVelocity(id, Math::Vector2D(1, 2)));
    // The engine multiplies by the scale on the way in and divides on the way out: (1, 2) is held
    // as (15, 30). Code that sets a velocity on the body itself bypasses this.
    EXPECT_EQ(engine.GetRigidBody(id)->GetVelocity(), Math::Vector2D(15, 30));
    Math::Vector2D v;
    EXPECT_TRUE(engine.GetRigidBodyVelocity(id, v));
    EXPECT_EQ(v, Math::Vector2D(1, 2));
}

TEST_F(PhysicsEngineTest, SettingsKeepTheirBounds)
{
    // Accuracy has a floor of 10: 3 is raised to it, while 150 passes unchanged.
    engine.SetAccuracy(3);
    EXPECT_EQ(engine.GetAccuracy(), 10u);
    engine.SetAccuracy(150);
    EXPECT_EQ(engine.GetAccuracy(), 150u);
    // Steps of 0 or less are refused, which leaves the default of 0.02 in force.
    engine.SetMaximumSimulationStep(0);
    engine.SetMaximumSimulationStep(-1);
    EXPECT_EQ(engine.GetMaximumSimulationStep(), 0.02f);
    // The engine's infinities are the largest finite floats, so comparing them with a true
    // infinity would fail.
    EXPECT_EQ(engine.GetPlusInfinity(), std::numeric_limits<float>::max());
    EXPECT_EQ(engine.GetMinusInfinity(), -std::numeric_limits<float>::max());
    EXPECT_EQ(engine.GetEpsilon(), 1e-10f);
    EXPECT_TRUE(engine.GetStaticBody()->IsStaticBody());
    EXPECT_EQ(engine.GetStaticBody()->GetMassProperties().GetInverseMass(), 0.0f);
}

// A body pushed by a force and held by a spring to the fixed world, stepped for a second of
// 50 frames; where it ends.
Math::Vector2D RunSpringWorld(PhysicsEngine& engine, const std::function<void()>& betweenFrames)
{
    engine.SetScale(15);
    // Larger than the 0.02 frame, so no frame is shortened. If the limit were shared between
    // engines, the second engine's 0.001 would cut these frames and change the end position.
    engine.SetMaximumSimulationStep(0.05f);
    Core::SmartPtr<RigidBody> body(
        CORE_NEW RigidBody(MassProperties(1.0f, 1.0f, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr));
    body->SetPosition(Math::Point2D(1, 0));
    unsigned id = engine.AddRigidBody(body);
    unsigned index = 0;
    engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(0, 3), 0.0f)), index);
    engine.AddJoint(id, 0, // the fixed world on side B: the axis stays fixed in the world
                    Core::SmartPtr<Joint>(CORE_NEW JointSpring(Math::Point2D(0, 0), Math::Vector2D(1, 1), 50, 2, 0.5f)));
    for (int frame = 0; frame < 50; ++frame) {
        // The order matters: the bodies are stepped first, then the post-collision pass runs, and
        // the caller's hook comes last, when no step is under way.
        engine.Update(0.02f);
        engine.PostCollisionUpdate(0.02f);
        betweenFrames();
    }
    Math::Vector2D at;
    engine.GetRigidBodyPosition(id, at);
    return at;
}

TEST_F(PhysicsEngineTest, EachEngineStepsWithItsOwnSettings)
{
    // The reference run uses the fixture's engine with nothing between the frames; the second run
    // must end at the same place.
    const Math::Vector2D alone = RunSpringWorld(engine, [] {});

    // The same world while a second engine, as a script might make one, is made, set up
    // otherwise and stepped between its frames.
    PhysicsEngine game;
    Core::SmartPtr<PhysicsEngine> other;
    const Math::Vector2D beside = RunSpringWorld(game, [&] {
        // The other engine is made inside the first hook, when the game is already set up and
        // running, so defaults written by its constructor would show up as changed game settings.
        if (!other) {
            other = CORE_NEW PhysicsEngine();
            other->SetScale(2);
            other->SetMaximumSimulationStep(0.001f);
            other->AddJoint(other->AddRigidBody(Core::SmartPtr<RigidBody>(CORE_NEW RigidBody(
                                MassProperties(1.0f, 1.0f, Math::Vector2D()), IntegrationEuler, nullptr, nullptr, nullptr))),
                            0, Core::SmartPtr<Joint>(CORE_NEW JointNail(Math::Point2D(0, 0), 0.5f)));
        }
        // A step of 0.5 is cut to this engine's own limit of 0.001, as checked below, while the
        // game keeps stepping by 0.02.
        other->Update(0.5f);
        other->PostCollisionUpdate(0.5f);
    });
    EXPECT_EQ(beside, alone);
    EXPECT_EQ(game.GetScale(), 15.0f);
    EXPECT_EQ(game.GetMaximumSimulationStep(), 0.05f);
    EXPECT_EQ(game.GetSimulationStep(), 0.02f);
    EXPECT_EQ(other->GetScale(), 2.0f);
    EXPECT_EQ(other->GetSimulationStep(), 0.001f);
    EXPECT_NE(game.GetStaticBody(), other->GetStaticBody());
}

TEST_F(PhysicsEngineTest, UpdateClampsTheStepAndIntegratesBodies)
{
    int moves = 0;
    auto moved = [](RigidBody*, void* owner) { ++*static_cast<int*>(owner); };
    unsigned id = engine.AddRigidBody(MakeBody(2.0f, IntegrationEuler, moved, &moves));
    EXPECT_EQ(moves, 1); // adding rebuilds the transform with the moved callback
    // Starts at 9 so that reading 0 afterwards proves the call wrote the index.
    unsigned index = 9;
    EXPECT_TRUE(engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(0, 20), 0.0f)),
                                         index));
    EXPECT_EQ(index, 0u);

    // The requested 0.05 exceeds the default limit, so the step becomes 0.02 and its inverse 50.
    // The rest of the time is not made up by a second step: the moved count rises by just one.
    engine.Update(0.05f);
    EXPECT_EQ(engine.GetSimulationStep(), 0.02f);
    EXPECT_FLOAT_EQ(engine.GetSimulationInverseStep(), 50.0f);
    EXPECT_EQ(moves, 2);
    Math::Vector2D v, p;
    engine.GetRigidBodyVelocity(id, v);
    engine.GetRigidBodyPosition(id, p);
    // Euler, velocity first: v = 10 * 0.02, then the position moves with the new velocity.
    EXPECT_FLOAT_EQ(v.y, 0.2f);
    EXPECT_FLOAT_EQ(p.y, 0.004f);

    // A step of 0 is accepted, and its inverse is set to 0 to avoid dividing by zero.
    engine.Update(0.0f);
    EXPECT_EQ(engine.GetSimulationStep(), 0.0f);
    EXPECT_EQ(engine.GetSimulationInverseStep(), 0.0f);
    // The static body is never integrated.
    EXPECT_EQ(engine.GetStaticBody()->GetPosition(), Math::Vector2D());
}

TEST_F(PhysicsEngineTest, ContactsBindTheStaticBodyForIdZero)
{
    unsigned a = engine.AddRigidBody(MakeBody());
    unsigned b = engine.AddRigidBody(MakeBody());
    Core::SmartPtr<Contact> none = MakeContact();
    // A contact needs at least one real body. World against world and an unknown id are both
    // refused with null, and the engine keeps no reference: the count stays at the test's own 1.
    EXPECT_EQ(engine.AddContact(0, 0, none), nullptr);
    EXPECT_EQ(engine.AddContact(7, 0, none), nullptr);
    EXPECT_TRUE(engine.GetContacts().empty());
    EXPECT_EQ(none->GetRefCount(), 1);

    Contact* single = engine.AddContact(a, 0, MakeContact());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetFirstBody(), engine.GetRigidBody(a).Get());
    EXPECT_EQ(single->GetSecondBody(), engine.GetStaticBody());
    // Against the static body the second anchor is reset to (0, 0) instead of the given (5, 6);
    // the first is kept.
    EXPECT_EQ(single->GetAnchorB(), Math::Vector2D(0, 0));
    EXPECT_EQ(single->GetAnchorA(), Math::Vector2D(3, 4));
    // The given (0, 2) is normalized to (0, 1), and the tangent is the normal turned a quarter to
    // the left.
    EXPECT_EQ(single->GetNormal(), Math::Vector2D(0, 1));
    EXPECT_EQ(single->GetTangent(), Math::Vector2D(-1, 0));

    engine.AddContact(a, b, MakeContact());
    engine.AddContact(b, 0, MakeContact());
    // Removing a body also drops its contacts, here a with the world and a with b, leaving one.
    // The test holds no reference to the contact behind single, so that pointer must not be used
    // from here on.
    EXPECT_TRUE(engine.RemoveRigidBody(a));
    ASSERT_EQ(engine.GetContacts().size(), 1u);
    EXPECT_EQ(engine.GetContacts()[0]->GetFirstBody(), engine.GetRigidBody(b).Get());
}

TEST_F(PhysicsEngineTest, PostCollisionUpdateCallsTheContactCallback)
{
    // A captureless lambda serves as the callback, so all it needs to reach comes through this
    // record and the data pointer.
    struct Record {
        PhysicsEngine* engine = nullptr;
        int calls = 0;
        unsigned body = 0;
    } record;
    record.body = engine.AddRigidBody(MakeBody());
    engine.SetContactListUpdate([](PhysicsEngine* e, void* data) {
        auto* r = static_cast<Record*>(data);
        r->engine = e;
        ++r->calls;
        e->AddContact(r->body, 0, MakeContact());
    });
    engine.SetContactListUpdateData(&record);
    EXPECT_EQ(engine.GetContactListUpdateData(), &record);

    // Update alone never calls the contact callback; it belongs to the post-collision pass.
    engine.Update(0.016f);
    EXPECT_EQ(record.calls, 0);
    engine.PostCollisionUpdate(0.016f);
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.engine, &engine);
    // The flag must be cleared again once the call returns, or later contact rows would be filled
    // as corrections.
    EXPECT_FALSE(engine.GetSolver().IsCorrectionPass());
    // The contact of the previous frame shares the body with the new one and is retained.
    engine.PostCollisionUpdate(0.016f);
    EXPECT_EQ(engine.GetContacts().size(), 2u);

    // Without a callback no new contact appears, so none of the old ones finds a match and the
    // list empties.
    engine.SetContactListUpdate(nullptr);
    engine.PostCollisionUpdate(0.016f);
    EXPECT_TRUE(engine.GetContacts().empty());
}

TEST_F(PhysicsEngineTest, RetentionKeepsAtMostTwentyFivePerNewContact)
{
    unsigned body = engine.AddRigidBody(MakeBody());
    unsigned other = engine.AddRigidBody(MakeBody());
    for (int i = 0; i < 30; ++i)
        engine.AddContact(body, 0, MakeContact());
    engine.AddContact(0, other, MakeContact()); // shares only the static body: never matched
    // The callback can't capture and its data pointer is left unused, so the body id reaches it
    // through a static.
    static unsigned newBody;
    newBody = body;
    engine.SetContactListUpdate([](PhysicsEngine* e, void*) { e->AddContact(newBody, 0, MakeContact()); });
    engine.PostCollisionUpdate(0.016f);
    // Of the 30 old contacts on the same body 25 are retained, and the new one makes 26.
    EXPECT_EQ(engine.GetContacts().size(), 26u);
}

TEST_F(PhysicsEngineTest, ResetKeepsTheStaticBodyAndTheCallback)
{
    auto callback = [](PhysicsEngine*, void*) {};
    engine.SetContactListUpdate(callback);
    RigidBody* world = engine.GetStaticBody();
    unsigned id = engine.AddRigidBody(MakeBody());
    engine.AddContact(id, 0, MakeContact());
    // Leaves a freed id behind. If Reset kept the list of free ids, the next body would get 2
    // instead of 1.
    engine.RemoveRigidBody(engine.AddRigidBody(MakeBody()));
    engine.Reset();
    EXPECT_TRUE(engine.GetRigidBodyList().empty());
    EXPECT_TRUE(engine.GetContacts().empty());
    // The static body must be the same object after Reset, so pointers to it stay valid.
    EXPECT_EQ(engine.GetStaticBody(), world);
    EXPECT_EQ(engine.GetContactListUpdate(), callback);
    EXPECT_EQ(engine.AddRigidBody(MakeBody()), 1u);
}

TEST_F(PhysicsEngineTest, CloneRigidBodyCopiesForAnotherOwner)
{
    int ownerA = 0, ownerB = 0;
    unsigned id = engine.AddRigidBody(MakeBody(3.0f, IntegrationNone, nullptr, &ownerA));
    unsigned index = 0;
    engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW ConstantForce(Math::Vector2D(1, 0), 0.0f)), index);
    engine.SetRigidBodyPosition(id, Math::Vector2D(4, 5));
    unsigned copy = engine.CloneRigidBody(id, &ownerB);
    ASSERT_EQ(copy, 2u);
    RigidBody* body = engine.GetRigidBody(copy).Get();
    EXPECT_EQ(body->GetOwner(), &ownerB);
    EXPECT_EQ(body->GetPosition(), Math::Vector2D(4, 5));
    EXPECT_EQ(body->GetMassProperties().GetMass(), 3.0f);
    EXPECT_EQ(body->GetForces().GetForces().size(), 1u);
    // The forces are copied, not shared: a force keeps per-body results and its own time, so two
    // bodies must not hold the same one.
    EXPECT_NE(body->GetForces().GetForces()[0].Get(), engine.GetRigidBody(id)->GetForces().GetForces()[0].Get());
    // A body without integrators is copied with Euler ones.
    EXPECT_NE(dynamic_cast<ODESolverEuler*>(body->GetVelocityIntegrator()), nullptr);
}

TEST_F(PhysicsEngineTest, SavedEngineLoadsByteExact)
{
    engine.SetScale(15);
    engine.SetAccuracy(150);
    engine.SetContactListUpdate([](PhysicsEngine*, void*) {});
    // Covers the integrator codes 0 to 2, each with its own mass and position so that mixed-up
    // records would show.
    for (int code = 0; code < 3; ++code) {
        unsigned id = engine.AddRigidBody(MakeBody(1.0f + static_cast<float>(code), code));
        engine.SetRigidBodyPosition(id, Math::Vector2D(static_cast<float>(code), 2));
        engine.SetRigidBodyAngularVelocity(id, 30);
        unsigned index;
        engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f)), index);
        engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW DragForce(0.5f, 0.1f)), index);
        // Frees slot 0, where gravity was, and leaves drag in slot 1, so the file must carry both
        // the gap and the index of the force behind it.
        engine.RemoveRigidBodyForce(id, 0);
    }
    // Leaves a gap in the body list as well; id 2 has to be free again after loading.
    engine.RemoveRigidBody(2);
    engine.Update(0.016f);
    // Present only to show that contacts aren't saved: the loaded list is empty.
    engine.AddContact(1, 3, MakeContact());
    std::vector<unsigned char> saved = SaveObject(&engine);

    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(in.HasError());
    // Nothing may be left over, or an object written after the engine would be read from the wrong
    // place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(loaded->GetContactListUpdate(), nullptr);
    EXPECT_EQ(loaded->GetContactListUpdateData(), nullptr);
    EXPECT_TRUE(loaded->GetContacts().empty());
    EXPECT_EQ(loaded->GetAccuracy(), 150u);
    EXPECT_EQ(loaded->GetScale(), 15.0f);
    EXPECT_TRUE(loaded->GetStaticBody()->IsStaticBody());
    EXPECT_NE(loaded->GetStaticBody(), engine.GetStaticBody());
    ASSERT_EQ(loaded->GetRigidBodyList().size(), 3u);
    EXPECT_FALSE(loaded->GetRigidBodyList()[1]);
    EXPECT_EQ(loaded->GetRigidBody(3)->GetForces().GetFreeIndices().size(), 1u);
    // A loaded force must point to the loaded body, not to the one it was saved from.
    EXPECT_EQ(loaded->GetRigidBody(3)->GetForces().GetForces()[1]->GetBody(), loaded->GetRigidBody(3).Get());
    // Saving the loaded engine again compares the whole record at once, including fields no
    // accessor above looks at.
    EXPECT_EQ(SaveObject(loaded.Get()), saved);
    // The freed id is handed out again.
    EXPECT_EQ(loaded->AddRigidBody(MakeBody()), 2u);
    // Loaded bodies integrate with their own state.
    loaded->Update(0.016f);
    engine.Update(0.016f);
    Math::Vector2D a, b;
    loaded->GetRigidBodyPosition(3, a);
    engine.GetRigidBodyPosition(3, b);
    EXPECT_EQ(a, b);
}

TEST_F(PhysicsEngineTest, DamagedEngineRecordsLoadSafely)
{
    for (int code = 0; code < 3; ++code)
        engine.AddRigidBody(MakeBody(1.0f, code));
    engine.RemoveRigidBody(2);
    std::vector<unsigned char> saved = SaveObject(&engine);
    // Keeps the number of cut lengths to 200 at most. A record of 1000 bytes gives a stride of 6
    // and the lengths 0, 6, 12 up to 996.
    std::size_t stride = saved.size() / 200 + 1;
    for (std::size_t length = 0; length < saved.size(); length += stride) {
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(length));
        Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
        // Each length is short of the full size, so reading must report an error, even for the
        // empty file. An engine may still come back; if it does, it must step and accept a body.
        EXPECT_TRUE(in.HasError()) << length;
        if (loaded) {
            loaded->Update(0.016f);
            loaded->AddRigidBody(MakeBody());
        }
    }
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    Math::SeedRandom(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> damaged = saved;
        // Scales the random number to an index from 0 to size - 1; the cast comes first so that
        // the product is computed in std::size_t.
        std::size_t at = static_cast<std::size_t>(Math::Rand()) * damaged.size() / (Math::RandMax + 1);
        damaged[at] = static_cast<unsigned char>(Math::Rand() & 0xFF);
        Core::MemoryFile in(damaged.data(), static_cast<uint32_t>(damaged.size()));
        Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
        // The error flag isn't checked here, because a changed byte can still form a valid record,
        // or even equal the old one.
        if (loaded) {
            loaded->Update(0.016f);
            EXPECT_NE(loaded->AddRigidBody(MakeBody()), 0u);
        }
    }
    // Whatever the damaged records held, they were their own engines' settings.
    EXPECT_EQ(engine.GetEpsilon(), 1e-10f);
    EXPECT_EQ(engine.GetScale(), 1.0f);
    EXPECT_EQ(engine.GetMaximumSimulationStep(), 0.02f);
    EXPECT_EQ(engine.GetPlusInfinity(), std::numeric_limits<float>::max());
}

TEST(PhysicsClasses, RegisteredUnderTheirQualifiedNames)
{
    for (const char* name : {"Physics2D::PhysicsEngine", "Physics2D::RigidBody", "Physics2D::Contact",
                             "Physics2D::ConstantForce", "Physics2D::GravityForce", "Physics2D::DragForce",
                             "Physics2D::ODESolverEuler", "Physics2D::ODESolverHeun",
                             "Physics2D::ODESolverRungeKuttaN4"}) {
        Core::SmartPtr<Core::Object> object(Core::ClassFactory::CreateObject(name));
        // Stops at the first name the factory doesn't know, since the next line would use a null
        // object.
        ASSERT_TRUE(object) << name;
        // The object must report the same name it was created by, namespace included.
        EXPECT_STREQ(object->GetClassName(), name);
    }
}
