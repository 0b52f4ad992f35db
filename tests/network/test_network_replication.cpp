// Replication: object identities, components, the network stream, and objects a host replicates
// to a client that caught up.
#include <gtest/gtest.h>

#include "NetworkSessionFixture.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

TEST(NetObjectID, NewIdentitiesNumberFromOneWhateverTheirOwners)
{
    Plaxen::NetObjectID first(3, Plaxen::NetObjectID::NewNumber{});
    Plaxen::NetObjectID second(8, Plaxen::NetObjectID::NewNumber{});
    EXPECT_EQ(second.GetID(), first.GetID() + 1);
    EXPECT_EQ(first.GetOrigin(), 1);
    Plaxen::NetObjectID rebuilt(8, 77u);
    EXPECT_EQ(rebuilt.GetOwner(), 8u);
    EXPECT_EQ(rebuilt.GetID(), 77u);
    EXPECT_EQ(rebuilt.GetOrigin(), 0);
}

TEST(VekComponent, TracksChangesOfItsBlock)
{
    int block[2] = {1, 2};
    Core::SmartPtr<Plaxen::VekComponent> tracked(CORE_NEW Plaxen::VekComponent(block, sizeof(block), true, 0));
    EXPECT_FALSE(tracked->HasChanged());
    block[1] = 5;
    EXPECT_TRUE(tracked->HasChanged());
    tracked->Commit();
    EXPECT_FALSE(tracked->HasChanged());
    block[0] = 9;
    tracked->Revert(); // back to the committed block; the changed one kept aside
    EXPECT_EQ(block[0], 1);
    tracked->Reapply();
    EXPECT_EQ(block[0], 9);

    Core::SmartPtr<Plaxen::VekComponent> untracked(CORE_NEW Plaxen::VekComponent(block, sizeof(block), false, 0));
    block[0] = 3;
    EXPECT_FALSE(untracked->HasChanged());

    Plaxen::VekComponentManager manager;
    manager.AddComponent(tracked.Get());
    manager.AddComponent(untracked.Get()); // the same block: not added
    ASSERT_EQ(manager.GetComponents().size(), 1u);
    EXPECT_EQ(manager.GetComponents()[0]->GetIndex(), 0);
}

TEST(NetworkFile, ReadsAPayloadInOrder)
{
    const int32_t values[3] = {7, -1, 1234};
    Plaxen::NetworkFile file(values, sizeof(values));
    EXPECT_EQ(file.GetSize(), 12u);
    int32_t a = 0, b = 0, c = 0;
    file >> a >> b >> c;
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 1234);
    EXPECT_FALSE(file.HasError());
}

// ---- Replication -------------------------------------------------------------------------------

TEST_F(NetworkSession, ObjectsReplicateOnceTheClientCaughtUp)
{
    VekNet& host = Host();
    VekNet& client = Client();
    tokens.levels[&host] = "Arena";
    tokens.levels[&client] = "Menu";
    Core::SmartPtr<Token> prototype(CORE_NEW Token());
    Core::SmartPtr<Token> clientPrototype(CORE_NEW Token());
    ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
    EXPECT_FALSE(host.AddBaseNetObject(CORE_NEW Token(), "Ball"));
    ASSERT_TRUE(client.AddBaseNetObject(clientPrototype.Get(), "Ball"));
    EXPECT_EQ(client.FindBaseNetObject("Ball"), clientPrototype.Get());

    // Nothing is replicated outside a network game.
    Core::SmartPtr<Token> early(CORE_NEW Token());
    early->className = "Ball";
    EXPECT_FALSE(client.AddNetworkObject(early, 0, nullptr));

    ASSERT_TRUE(Join(client, host, "Guest"));
    // The host follows its level; the client is asked to switch to it.
    ASSERT_TRUE(RunUntil([&] { return tokens.levels[&client] == "Arena"; }));
    EXPECT_EQ(tokens.switches[&client], std::vector<std::string>{"Arena"});

    // A client that joined before any object existed asks for the list and gets no answer.
    const uint32_t number = client.GetLocalPlayer()->GetID();
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &number, 4, nullptr, true));
    RunFor(30);
    EXPECT_FALSE(client.GetLocalPlayer()->IsReady());

    Core::SmartPtr<Token> ball(static_cast<Token*>(host.FindBaseNetObject("Ball")->Clone()));
    ball->x = 10.0f;
    ball->layer = 1; // where the host's layer placed it
    ASSERT_TRUE(host.AddNetworkObject(ball, 1, nullptr));
    EXPECT_FALSE(host.AddNetworkObject(ball, 1, nullptr)); // already replicated
    ASSERT_NE(ball->id, nullptr);
    EXPECT_EQ(ball->id->GetOwner(), host.GetLocalPlayer()->GetID());
    EXPECT_FALSE(client.AddNetworkObject(early, 0, nullptr)); // clients do not replicate

    // Not ready: creation and state are ignored.
    RunFor(40);
    EXPECT_EQ(client.GetReplicatedObjectCount(), 0u);

    // Caught up by the list, the client mirrors the object and follows its state.
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &number, 4, nullptr, true));
    ASSERT_TRUE(RunUntil([&] { return client.GetReplicatedObjectCount() == 1; }));
    EXPECT_TRUE(client.GetLocalPlayer()->IsReady());
    auto* copy = static_cast<Token*>(client.FindNetworkObject(ball->id->GetOwner(), ball->id->GetID()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, ball.Get());
    EXPECT_EQ(copy->className, "Ball");
    EXPECT_EQ(copy->layer, 1u);
    EXPECT_FLOAT_EQ(copy->x, 10.0f);
    ball->x = 25.0f;
    ASSERT_TRUE(RunUntil([&] { return copy->x == 25.0f; }));

    // New objects now arrive one by one; one for a layer the level lacks is dropped.
    Core::SmartPtr<Token> second(static_cast<Token*>(prototype->Clone()));
    Core::SmartPtr<Token> nowhere(static_cast<Token*>(prototype->Clone()));
    ASSERT_TRUE(host.AddNetworkObject(second, 0, host.FindPlayer(number)));
    EXPECT_EQ(second->id->GetOwner(), number);
    EXPECT_EQ(second->id->GetID(), ball->id->GetID() + 1);
    ASSERT_TRUE(host.AddNetworkObject(nowhere, 5, nullptr));
    ASSERT_TRUE(RunUntil([&] { return client.GetReplicatedObjectCount() == 2; }));
    RunFor(30);
    EXPECT_EQ(client.GetReplicatedObjectCount(), 2u);

    // Removing on the host removes the copy.
    tokens.placed[&host].push_back(ball);
    ball->placedBy = &host;
    tokens.RemoveFromLayer(ball.Get());
    EXPECT_EQ(host.GetReplicatedObjectCount(), 2u);
    ASSERT_TRUE(RunUntil([&] { return client.GetReplicatedObjectCount() == 1; }));
    EXPECT_EQ(client.FindNetworkObject(ball->id->GetOwner(), ball->id->GetID()), nullptr);
    EXPECT_EQ(tokens.placed[&client].size(), 1u);

    // The session ends on the host: templates and replicated lists go.
    host.Shutdown();
    EXPECT_EQ(host.GetReplicatedObjectCount(), 0u);
    EXPECT_EQ(host.GetBaseNetObjectCount(), 0u);
}

// A client asks for the object list again on the same level (as after two level switches in
// quick succession): the second list replaces the copies of the first in its layers as well as in
// its list, so every object it shows is one the host keeps synchronised and can remove.
TEST_F(NetworkSession, AClientThatAsksForTheListAgainKeepsOneCopyOfEachObject)
{
    VekNet& host = Host();
    VekNet& client = Client();
    tokens.levels[&host] = "Arena";
    tokens.levels[&client] = "Arena";
    ASSERT_TRUE(host.AddBaseNetObject(CORE_NEW Token(), "Ball"));
    ASSERT_TRUE(client.AddBaseNetObject(CORE_NEW Token(), "Ball"));
    ASSERT_TRUE(Join(client, host, "Guest"));
    std::vector<Core::SmartPtr<Token>> balls;
    for (const float x : {1.0f, 2.0f}) {
        balls.emplace_back(static_cast<Token*>(host.FindBaseNetObject("Ball")->Clone()));
        balls.back()->x = x;
        ASSERT_TRUE(host.AddNetworkObject(balls.back(), 0, nullptr));
    }

    const uint32_t number = client.GetLocalPlayer()->GetID();
    for (int asked = 1; asked <= 2; ++asked) {
        ASSERT_TRUE(client.SendToGroup(Plaxen::MessageObjectListRequest, &number, 4, nullptr, true));
        ASSERT_TRUE(RunUntil([&] { return tokens.attached[&client] == 2 * asked; }));
    }
    EXPECT_EQ(client.GetReplicatedObjectCount(), 2u);
    const std::vector<Core::SmartPtr<Core::Object>>& shown = tokens.placed[&client];
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& copy : shown) {
        const Plaxen::NetObjectID* id = static_cast<Token*>(copy.Get())->id.Get();
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(client.FindNetworkObject(id->GetOwner(), id->GetID()), copy.Get());
    }

    // Both copies follow their objects, and go with them.
    balls[0]->x = 11.0f;
    balls[1]->x = 12.0f;
    ASSERT_TRUE(RunUntil([&] {
        return static_cast<Token*>(shown[0].Get())->x + static_cast<Token*>(shown[1].Get())->x == 23.0f;
    }));
    tokens.placed[&host].push_back(balls[0]);
    balls[0]->placedBy = &host;
    tokens.RemoveFromLayer(balls[0].Get());
    ASSERT_TRUE(RunUntil([&] { return client.GetReplicatedObjectCount() == 1; }));
    EXPECT_EQ(tokens.placed[&client].size(), 1u);
}

} // namespace
