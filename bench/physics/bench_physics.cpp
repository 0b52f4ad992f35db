// One physics frame (the velocity step and the post-collision step) of 200 bodies under
// gravity: rows of bodies strung together by nails, hinges, springs and welds, landing on a
// floor that reports a contact under every body that reached it, as the collision pass would.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Core_Initialize.h"
#include "physics/Physics_Engine.h"

namespace {

using namespace Physics2D;

struct World {
    PhysicsEngine engine;
    std::vector<unsigned> ids;

    explicit World(int bodies, int chain)
    {
        engine.SetScale(1.0f);
        engine.SetAccuracy(150); // as the game sets it
        for (int i = 0; i < bodies; ++i) {
            float x = static_cast<float>(i % 20) * 1.5f;
            float y = 1.0f + static_cast<float>(i / 20) * 1.5f;
            Core::SmartPtr<RigidBody> body(CORE_NEW RigidBody(MassProperties(1.0f, 0.2f, Math::Vector2D()),
                                                              IntegrationEuler, nullptr, &WriteBack, this));
            body->SetPosition(Math::Point2D(x, y));
            unsigned id = engine.AddRigidBody(body);
            ids.push_back(id);
            unsigned index;
            engine.AddRigidBodyForce(id, Core::SmartPtr<Force>(CORE_NEW GravityForce(Math::Vector2D(0, -1), 9.8f)),
                                     index);
            // Every `chain` bodies of a row hang together; the kinds take turns.
            if (i % 20 != 0 && (i % 20) % chain != 0) {
                unsigned left = ids[ids.size() - 2];
                Math::Point2D middle(x - 0.75f, y);
                Core::SmartPtr<Joint> joint;
                switch (i % 4) {
                case 0: joint = CORE_NEW JointNail(middle, 0.5f); break;
                case 1: joint = CORE_NEW JointHinge(middle, 30.0f, 0.5f); break;
                case 2: joint = CORE_NEW JointSpring(middle, Math::Vector2D(1, 0), 50.0f, 1.0f, 0.5f); break;
                default: joint = CORE_NEW JointFixed(0.5f); break;
                }
                engine.AddJoint(left, id, joint);
            }
        }
        engine.SetContactListUpdate(&Floor);
        engine.SetContactListUpdateData(this);
    }

    static void Floor(PhysicsEngine* engine, void* data)
    {
        auto* world = static_cast<World*>(data);
        for (unsigned id : world->ids) {
            Math::Vector2D p;
            engine->GetRigidBodyPosition(id, p);
            if (p.y > 0.01f)
                continue;
            engine->AddContact(id, 0,
                               Core::SmartPtr<Contact>(CORE_NEW Contact(Math::Vector2D(p.x, 0), Math::Vector2D(0, 1), p,
                                                                        Math::Vector2D(), p.y < 0 ? -p.y : 0.0f, 0.3f,
                                                                        0.5f, false)));
        }
    }

    static void WriteBack(RigidBody* body, void* data)
    {
        auto* world = static_cast<World*>(data);
        const auto& list = world->engine.GetRigidBodyList();
        for (unsigned id : world->ids)
            if (list[id - 1].Get() == body) {
                world->engine.SetRigidBodyPosition(id, body->GetPosition());
                world->engine.SetRigidBodyOrientation(id, body->GetOrientation());
                return;
            }
    }

    void Frame()
    {
        engine.Update(0.016f);
        engine.PostCollisionUpdate(0.016f);
    }
};

// A settled pile: the bodies have landed and every frame solves their contacts and joints.
void BM_PhysicsFrame(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)), 5);
    for (int i = 0; i < 200; ++i)
        world.Frame();
    for (auto _ : state)
        world.Frame();
    state.counters["contacts"] = static_cast<double>(world.engine.GetContacts().size());
    state.counters["joints"] = static_cast<double>(world.engine.GetJoints().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhysicsFrame)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The velocity step alone, joints only (no contacts in flight).
void BM_PhysicsVelocityStep(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)), 5);
    world.engine.SetContactListUpdate(nullptr);
    for (auto _ : state)
        world.engine.Update(0.016f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhysicsVelocityStep)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
