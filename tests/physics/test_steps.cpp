/*
 * Drives a whole physics engine through the two halves of a frame: Update integrates and solves
 * for velocities, and PostCollisionUpdate asks the installed callback for contacts and pushes
 * penetrating bodies out. The tests cover how constraints are gathered, resting and corrected
 * contacts, saving and loading, damaged records and a step of zero length. Bodies are known by the
 * id Add returns, with 0 standing for the static world. A corrected pose lands on the body and not
 * in its integrator, so a test that goes on stepping and wants to keep it has to write it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Core_File.h"
#include "core/math/Math_Utilities.h"
#include "physics/Physics_Engine.h"

using namespace Physics2D;

namespace {

// The bytes are copied out because the file is gone on return. Tests compare them to judge whether
// a loaded object equals the saved one, or alter them to imitate a damaged record.
std::vector<unsigned char> SaveObject(Core::Object* object)
{
    Core::MemoryFile file;
    file << object;
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

class EngineStepTest : public testing::Test {
protected:
    unsigned Add(float mass, const Math::Vector2D& at, float inertia = 0.0f)
    {
        Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(mass, inertia, Math::Vector2D()),
                                                          IntegrationEuler, nullptr, nullptr, nullptr));
        body->SetPosition(Math::Point2D(at));
        return engine.AddRigidBody(body);
    }
    RigidBody* BodyOf(unsigned id) { return engine.GetRigidBody(id).Get(); }
    Joint* Nail(unsigned a, unsigned b)
    {
        return engine.AddJoint(a, b, Core::SmartPtr<Joint>(CORE_NEW JointNail(Math::Point2D(0, 0), 0.5f)));
    }

    PhysicsEngine engine;
};

// A floor at y = 0 as the collision pass would report it: one contact under every body whose
// bottom (its centre, here) has reached the floor.
struct Floor {
    PhysicsEngine* engine = nullptr;
    std::vector<unsigned> ids;
    float restitution = 0.0f;
    int contacts = 0;

    static void Report(PhysicsEngine* engine, void* data)
    {
        auto* floor = static_cast<Floor*>(data);
        for (unsigned id : floor->ids) {
            Math::Vector2D p;
            engine->GetRigidBodyPosition(id, p);
            // A body up to 0.001 above the floor still counts as touching, with a penetration of
            // 0; one at -0.05 reports 0.05.
            if (p.y > 0.001f)
                continue;
            engine->AddContact(id, 0,
                               Core::SmartPtr<Contact>(CORE_NEW Contact(Math::Vector2D(p.x, 0), Math::Vector2D(0, 1), p,
                                                                        Math::Vector2D(), std::max(-p.y, 0.0f),
                                                                        floor->restitution, 0.5f, false)));
            ++floor->contacts;
        }
    }
};

// The framework writes the corrected pose back into the engine.
void WriteBack(RigidBody* body, void* engine)
{
    auto* physics = static_cast<PhysicsEngine*>(engine);
    // The callback is given only the body, so its id is found by searching the list: an id is the
    // list index plus one, since 0 is the world. Without this write-back the integrator would
    // bring back the uncorrected pose at the next step.
    const auto& list = physics->GetRigidBodyList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == body) {
            physics->SetRigidBodyPosition(static_cast<unsigned>(i + 1), body->GetPosition());
            physics->SetRigidBodyOrientation(static_cast<unsigned>(i + 1), body->GetOrientation());
        }
}

} // namespace

TEST_F(EngineStepTest, GatheringWithAndWithoutPropagation)
{
    // Index 0 stays unset and unread, so that b[i] is the body at x = i.
    unsigned b[7];
    for (int i = 1; i <= 6; ++i)
        b[i] = Add(1.0f, Math::Vector2D(static_cast<float>(i), 0));
    Joint* j1 = Nail(b[3], b[4]);
    Joint* j2 = Nail(b[1], b[2]);
    Joint* j3 = Nail(b[2], b[3]);
    Joint* j4 = Nail(b[1], b[5]);
    // Being inactive, j4 is skipped by both ways of gathering, which also cuts body 5 off from the
    // contact.
    j4->SetActive(false);
    Joint* j5 = Nail(0, b[6]); // anchored to the world
    Contact* c = engine.AddContact(b[1], 0, Core::SmartPtr<Contact>(CORE_NEW Contact(
                                                 Math::Vector2D(), Math::Vector2D(0, 1), Math::Vector2D(),
                                                 Math::Vector2D(), 0.0f, 0.0f, 0.0f, false)));
    ASSERT_NE(c, nullptr);

    // Without propagation the active joints come in the order they were added, followed by the
    // contact.
    engine.GatherConstraints(false);
    std::vector<Joint*> expected = {j1, j2, j3, j5, c};
    ASSERT_EQ(engine.GetActiveConstraints().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine.GetActiveConstraints()[i].Get(), expected[i]) << i;

    // From the contact's bodies outward; the world pulls in the joint anchored to it.
    engine.GatherConstraints(true);
    // The walk goes deep before it goes wide: body 1 leads over j2 to body 2, over j3 to body 3
    // and over j1 to body 4. Only then comes the contact's second body, the world, with j5. A
    // breadth-first walk would put j5 right after j2.
    expected = {c, j2, j3, j1, j5};
    ASSERT_EQ(engine.GetActiveConstraints().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(engine.GetActiveConstraints()[i].Get(), expected[i]) << i;
    // Bodies are listed once, in the order the constraints first name them, and the world counts
    // as one of the six. Body 5 is not among them.
    EXPECT_EQ(engine.CollectConstrainedBodies(), 6u);
    std::vector<RigidBody*> bodies = {BodyOf(b[1]), engine.GetStaticBody(), BodyOf(b[2]),
                                      BodyOf(b[3]), BodyOf(b[4]),          BodyOf(b[6])};
    for (std::size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(engine.GetConstrainedBodies()[i].Get(), bodies[i]) << i;

    // Without contacts nothing is corrected.
    engine.RemoveContact(c);
    engine.GatherConstraints(true);
    EXPECT_TRUE(engine.GetActiveConstraints().empty());
}

TEST_F(EngineStepTest, RestingContactStopsPenetration)
{
    Floor floor;
    floor.engine = &engine;
    unsigned id = Add(1.0f, Math::Vector2D(0, 1));
    floor.ids = {id};
    BodyOf(id)->SetCorrectedCallback(&WriteBack);
    BodyOf(id)->SetOwner(&engine);
    unsigned index;
    engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f)), index);
    engine.SetContactListUpdate(&Floor::Report);
    engine.SetContactListUpdateData(&floor);

    float deepest = 0.0f, deepestResting = 0.0f;
    for (int frame = 0; frame < 300; ++frame) {
        engine.Update(0.02f);
        // (the collision pass runs here, on the integrated pose)
        float y = BodyOf(id)->GetPosition().y;
        // Measured before the correction below, so this is how far Update alone lets the body
        // sink.
        deepest = std::min(deepest, y);
        // Frame 100 is 2 seconds in. The fall from height 1 takes about 0.45 seconds and the
        // restitution is 0, so the body has settled by then.
        if (frame >= 100)
            deepestResting = std::min(deepestResting, y);
        engine.PostCollisionUpdate(0.02f);
        EXPECT_GE(BodyOf(id)->GetPosition().y, -1e-5f) << frame; // corrected out of the floor
        for (const Core::SmartPtr<Contact>& contact : engine.GetContacts())
            EXPECT_LT(contact->GetPenetration(), 1e-4f) << frame;
    }
    EXPECT_GT(floor.contacts, 100);
    // Landing at about 4.4 units per second sinks it by at most one step's travel; once it
    // rests, by no more than one step's fall from rest.
    EXPECT_GT(deepest, -0.1f);
    EXPECT_GT(deepestResting, -9.8f * 0.02f * 0.02f * 1.01f);
    EXPECT_NEAR(BodyOf(id)->GetPosition().y, 0.0f, 0.005f);
    Math::Vector2D v;
    engine.GetRigidBodyVelocity(id, v);
    // One step of gravity adds 9.8 * 0.02 = 0.196, so the bound leaves room for a step's worth of
    // speed that the contact has yet to cancel.
    EXPECT_LT(std::fabs(v.y), 0.25f);
    EXPECT_TRUE(engine.GetConstrainedBodies().size() >= 1); // kept until the next step
}

TEST_F(EngineStepTest, CorrectionPushesOutByThePenetrationAndRecomputesIt)
{
    int corrected = 0;
    unsigned id = Add(1.0f, Math::Vector2D(0, -0.1f));
    BodyOf(id)->SetCorrectedCallback([](RigidBody*, void* owner) { ++*static_cast<int*>(owner); });
    BodyOf(id)->SetOwner(&corrected);
    // The id travels in a static because the lambda below captures nothing, which lets it serve as
    // a plain function pointer like Floor::Report.
    static unsigned body;
    body = id;
    engine.SetContactListUpdate([](PhysicsEngine* e, void*) {
        Math::Vector2D p;
        e->GetRigidBodyPosition(body, p);
        e->AddContact(body, 0, Core::SmartPtr<Contact>(CORE_NEW Contact(p, Math::Vector2D(0, 1), p, Math::Vector2D(),
                                                                        0.1f, 0.3f, 0.5f, true)));
    });
    // No Update comes first: the correction works alone, on the contact the callback adds during
    // this call. A depth of 0.1 along the upward normal takes the body from -0.1 to 0.
    engine.PostCollisionUpdate(0.02f);
    EXPECT_NEAR(BodyOf(id)->GetPosition().y, 0.0f, 1e-5f);
    EXPECT_EQ(corrected, 1);
    // The integrator still holds the old pose: without a write-back the next step restores it.
    EXPECT_NEAR(BodyOf(id)->GetPositionIntegrator()->GetState()[1], -0.1f, 1e-6f);
    ASSERT_EQ(engine.GetContacts().size(), 1u);
    EXPECT_NEAR(engine.GetContacts()[0]->GetPenetration(), 0.0f, 1e-5f);
    EXPECT_EQ(BodyOf(id)->GetConstraintAcceleration(), nullptr);
    EXPECT_FALSE(engine.IsCorrectionPass());
}

TEST_F(EngineStepTest, PenetrationIsZeroOnceTheBodiesPassedEachOther)
{
    unsigned a = Add(1.0f, Math::Vector2D(0, 0));
    unsigned b = Add(1.0f, Math::Vector2D(0, 1));
    // Point A on body a, point B on body b, the normal pointing from b toward a.
    Core::SmartPtr<Contact> contact(CORE_NEW Contact(Math::Vector2D(0, 0.5f), Math::Vector2D(0, -1),
                                                     Math::Vector2D(0, 0), Math::Vector2D(0, 1), 0.2f, 0, 0, true));
    engine.AddContact(a, b, contact);
    // Room for two rows of six Jacobian floats. The contact writes its rows through pointers to
    // these arrays, which take the place of the solver's buffers and so have to live as long as
    // the contact uses them.
    float jacobian[12], rhs[2], mixing[2], lower[2], upper[2];
    RowLink links[2];
    engine.SetRigidBodyPosition(b, Math::Vector2D(0, 0.8f)); // b sank by 0.2 since the contact
    contact->Init();
    contact->SetRows({jacobian, rhs, mixing, lower, upper, links, &engine});
    contact->FillRows();
    engine.SetRigidBodyPosition(b, Math::Vector2D(0, 0.7f));
    // Init is called again after a move, before the depth is asked for. The depth is how far b has
    // come below its height of 1 at the contact: 1 - 0.7 = 0.3. At 1.1 it would be -0.1, which is
    // reported as 0.
    contact->Init();
    EXPECT_NEAR(contact->ComputePenetration(), 0.3f, 1e-5f);
    engine.SetRigidBodyPosition(b, Math::Vector2D(0, 1.1f));
    contact->Init();
    EXPECT_EQ(contact->ComputePenetration(), 0.0f);
}

TEST_F(EngineStepTest, SavedJointsAndContactsLoadByteExact)
{
    // Scale is moved off its initial 1, so a copy that merely kept its initial value would not
    // match.
    engine.SetScale(15);
    engine.SetAccuracy(150);
    unsigned a = Add(1.0f, Math::Vector2D(0, 0), 1.0f);
    unsigned b = Add(2.0f, Math::Vector2D(2, 0), 1.0f);
    unsigned c = Add(1.0f, Math::Vector2D(4, 1), 0.5f);
    unsigned gone = Add(1.0f, Math::Vector2D(9, 9));
    unsigned index;
    engine.AddRigidBodyForce(c, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f)), index);
    engine.AddJoint(a, b, Core::SmartPtr<Joint>(CORE_NEW JointHinge(Math::Point2D(1, 0), 45, 0.5f)));
    engine.AddJoint(b, c, Core::SmartPtr<Joint>(CORE_NEW JointSpring(Math::Point2D(3, 0.5f), Math::Vector2D(0, 1),
                                                                      40, 2, 0.5f)));
    engine.AddJoint(0, a, Core::SmartPtr<Joint>(CORE_NEW JointNail(Math::Point2D(0, 0), 0.5f)));
    engine.AddJoint(a, c, Core::SmartPtr<Joint>(CORE_NEW JointSlider(Math::Vector2D(1, 0), 0.3f)));
    engine.AddJoint(b, c, Core::SmartPtr<Joint>(CORE_NEW JointFixed(0.7f)))->SetActive(false);
    engine.AddJoint(c, 0, Core::SmartPtr<Joint>(CORE_NEW JointAngularMotor(1.0f, 3.0f)));
    engine.RemoveRigidBody(gone);
    static unsigned touching;
    touching = c;
    engine.SetContactListUpdate([](PhysicsEngine* e, void*) {
        e->AddContact(touching, 0, Core::SmartPtr<Contact>(CORE_NEW Contact(
                                       Math::Vector2D(4, 0.9f), Math::Vector2D(0, 1), Math::Vector2D(4, 1),
                                       Math::Vector2D(), 0.1f, 0.3f, 0.5f, false)));
    });
    for (int frame = 0; frame < 5; ++frame) {
        engine.Update(0.016f);
        engine.PostCollisionUpdate(0.016f);
    }
    ASSERT_EQ(engine.GetJoints().size(), 6u);
    ASSERT_FALSE(engine.GetConstrainedBodies().empty());
    std::vector<unsigned char> saved = SaveObject(&engine);

    // A contact carries its own record.
    Contact* contact = engine.GetContacts()[0].Get();
    std::vector<unsigned char> contactBytes = SaveObject(contact);
    Core::SmartPtr<Contact> keep(contact);
    // Contacts are not stored: the copy starts without them.
    std::vector<Core::SmartPtr<Contact>> touchingNow = engine.GetContacts();
    // The loop runs over a copy of the list because RemoveContact changes the engine's own.
    for (const Core::SmartPtr<Contact>& each : touchingNow)
        engine.RemoveContact(each.Get());
    std::size_t constrained = engine.GetConstrainedBodies().size();

    // The original steps on; the loaded copy (which now owns the process-wide state) must
    // retrace it.
    std::vector<Math::Vector2D> trace;
    // Recorded in full before the copy is loaded, because loading changes the process-wide state
    // the original steps with. Twenty frames of three bodies give 60 positions, which the copy is
    // compared against in the same order.
    for (int frame = 0; frame < 20; ++frame) {
        engine.Update(0.016f);
        for (unsigned id : {a, b, c})
            trace.push_back(engine.GetRigidBody(id)->GetPosition());
    }

    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.GetRemaining(), 0u);
    // Saved again before the copy takes a step, since stepping would change the bytes.
    EXPECT_EQ(SaveObject(loaded.Get()), saved);
    ASSERT_EQ(loaded->GetJoints().size(), 6u);
    EXPECT_FALSE(loaded->GetJoints()[4]->IsActive());
    // This joint was made with body id 0, which after loading has to mean the copy's own static
    // body and not the original's.
    EXPECT_EQ(loaded->GetJoints()[2]->GetFirstBody(), loaded->GetStaticBody());
    EXPECT_EQ(loaded->GetJoints()[0]->GetFirstBody(), loaded->GetRigidBody(a).Get());
    EXPECT_EQ(loaded->GetConstrainedBodies().size(), constrained);
    std::size_t at = 0;
    // Positions are compared for exact equality, so even a rounding difference in the restored
    // state can make the two runs part.
    for (int frame = 0; frame < 20; ++frame) {
        loaded->Update(0.016f);
        for (unsigned id : {a, b, c})
            EXPECT_EQ(loaded->GetRigidBody(id)->GetPosition(), trace[at++]) << frame;
    }

    Core::MemoryFile contactIn(contactBytes.data(), static_cast<uint32_t>(contactBytes.size()));
    Core::SmartPtr<Contact> reloaded(contactIn.ReadObjectAs<Contact>());
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(SaveObject(reloaded.Get()), contactBytes);
    EXPECT_EQ(reloaded->GetFriction(), 0.5f);
    EXPECT_EQ(reloaded->GetKind(), Joint::KindContact);
}

TEST_F(EngineStepTest, DamagedJointRecordsLoadSafely)
{
    unsigned a = Add(1.0f, Math::Vector2D(0, 0), 1.0f);
    unsigned b = Add(1.0f, Math::Vector2D(2, 0), 1.0f);
    engine.AddJoint(a, b, Core::SmartPtr<Joint>(CORE_NEW JointHinge(Math::Point2D(1, 0), 10, 0.5f)));
    engine.AddJoint(a, b, Core::SmartPtr<Joint>(CORE_NEW JointFixed(0.7f)));
    engine.AddJoint(0, b, Core::SmartPtr<Joint>(CORE_NEW JointSlider(Math::Vector2D(0, 1), 0.5f)));
    engine.AddJoint(a, 0, Core::SmartPtr<Joint>(CORE_NEW JointAngularMotor(1, 1)));
    engine.Update(0.016f);
    std::vector<unsigned char> saved = SaveObject(&engine);
    // This stride keeps the loop to at most 150 cut-off lengths. Loading a cut record may give an
    // engine or nothing; an engine that does come back has to get through a full frame.
    std::size_t stride = saved.size() / 150 + 1;
    for (std::size_t length = 0; length < saved.size(); length += stride) {
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(length));
        Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
        if (loaded) {
            loaded->Update(0.016f);
            loaded->PostCollisionUpdate(0.016f);
        }
    }
    // A fixed seed makes a failing round repeatable.
    Math::SeedRandom(5);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> damaged = saved;
        for (int hit = 0; hit < 3; ++hit) {
            // Scales a random number from 0 to RandMax down to an index; dividing by RandMax + 1
            // keeps the largest one below the size. Hits may fall on the same byte, so a round can
            // change fewer than three.
            std::size_t where = static_cast<std::size_t>(Math::Rand()) * damaged.size() / (Math::RandMax + 1);
            damaged[where] = static_cast<unsigned char>(Math::Rand() & 0xFF);
        }
        Core::MemoryFile in(damaged.data(), static_cast<uint32_t>(damaged.size()));
        Core::SmartPtr<PhysicsEngine> loaded(in.ReadObjectAs<PhysicsEngine>());
        if (!loaded)
            continue;
        // A stored solver asking for billions of sweeps is held to a bounded count.
        EXPECT_LE(loaded->GetAccuracy(), ConstraintSolver::MaxLoadedIterations);
        loaded->Update(0.016f);
        loaded->PostCollisionUpdate(0.016f);
        EXPECT_FALSE(loaded->IsCorrectionPass());
    }
    // What the damaged records held stayed with their own engines.
    EXPECT_EQ(engine.GetEpsilon(), 1e-10f);
    EXPECT_EQ(engine.GetScale(), 1.0f);
}

TEST_F(EngineStepTest, NoStepMeansNoMotion)
{
    unsigned id = Add(1.0f, Math::Vector2D(1, 1), 1.0f);
    Nail(id, 0);
    engine.SetRigidBodyVelocity(id, Math::Vector2D(3, 0));
    // A step of 0 has no finite inverse. The body has to keep its place in spite of its velocity
    // of 3, and that velocity has to stay finite although a joint is there to be solved.
    engine.Update(0.0f);
    engine.PostCollisionUpdate(0.0f);
    EXPECT_EQ(BodyOf(id)->GetPosition(), Math::Vector2D(1, 1));
    EXPECT_TRUE(std::isfinite(BodyOf(id)->GetVelocity().x));
}

TEST_F(EngineStepTest, VelocityStepBouncesWithRestitutionWhateverALoadedRecordHeld)
{
    unsigned id = Add(1.0f, Math::Vector2D(0, 0));
    engine.SetRigidBodyVelocity(id, Math::Vector2D(0, -2));
    // Restitution 0.3 turns the approach speed of 2 into 0.6 upward. The depth of 5 must not add
    // to that: pushing out belongs to the correction, which this test does not run.
    engine.AddContact(id, 0, Core::SmartPtr<Contact>(CORE_NEW Contact(Math::Vector2D(), Math::Vector2D(0, 1),
                                                                      Math::Vector2D(), Math::Vector2D(), 5.0f, 0.3f,
                                                                      0.5f, false)));
    // A joint record that says it was stored inside a correction pass turns no engine's pass.
    std::vector<unsigned char> bytes = SaveObject(Core::SmartPtr<JointAngularMotor>(CORE_NEW JointAngularMotor(0, 0)).Get());
    const unsigned char header[8] = {6, 0, 0, 0, 1, 0, 0, 0}; // kind 6, 1 row
    auto at = std::search(bytes.begin(), bytes.end(), header, header + 8);
    ASSERT_NE(at, bytes.end());
    at[17] = 1; // after the active row count, the active flag and the factor
    Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The joint is loaded and held but not added to the engine, so a change in the engine's flag
    // could only come through state shared across the process.
    Core::SmartPtr<JointAngularMotor> loaded(in.ReadObjectAs<JointAngularMotor>());
    ASSERT_TRUE(loaded);
    engine.Update(0.02f);
    EXPECT_FALSE(engine.IsCorrectionPass());
    EXPECT_NEAR(BodyOf(id)->GetVelocity().y, 0.6f, 1e-4f);
}

TEST_F(EngineStepTest, LoadedJointsKeepTheRowCountOfTheirKind)
{
    // A record that claims fewer rows than its kind writes must not size the solver for them.
    Core::SmartPtr<JointFixed> weld(CORE_NEW JointFixed(0.5f));
    std::vector<unsigned char> bytes = SaveObject(weld.Get());
    const unsigned char header[8] = {5, 0, 0, 0, 3, 0, 0, 0}; // kind 5, 3 rows
    auto at = std::search(bytes.begin(), bytes.end(), header, header + 8);
    ASSERT_NE(at, bytes.end());
    // This is the low byte of the stored row count, so 3 becomes 1.
    at[4] = 1;
    Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Core::SmartPtr<JointFixed> loaded(in.ReadObjectAs<JointFixed>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetRowCount(), 3);
    unsigned a = Add(1.0f, Math::Vector2D(0, 0), 1.0f);
    unsigned b = Add(1.0f, Math::Vector2D(1, 0), 1.0f);
    engine.AddJoint(a, b, loaded);
    engine.AddJoint(a, 0, Core::SmartPtr<Joint>(CORE_NEW JointAngularMotor(1, 1)));
    engine.Update(0.02f);
    // Three rows for the weld and one for the motor. Believing the record would give 1 + 1 = 2,
    // and the weld would then write its three rows past its share.
    EXPECT_EQ(engine.GetSolver().GetRowCount(), 4u);
}
