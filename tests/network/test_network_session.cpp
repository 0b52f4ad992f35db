// The network object's life in one process over loopback: idle without a session, hosting, a
// client joining, a client's input reaching its player on the host.
#include <gtest/gtest.h>

#include <cstring>

#include "NetworkSessionFixture.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

TEST(VekNet, WithoutASessionItIsIdle)
{
    Plaxen::VekNet net;
    EXPECT_FALSE(net.IsNetworkGame());
    EXPECT_FALSE(net.IsServer());
    EXPECT_EQ(net.GetLocalPlayer(), nullptr);
    EXPECT_EQ(Plaxen::VekNet::GetCurrent(), nullptr);
    EXPECT_FALSE(net.Shutdown());
    net.ResetRemoteInputs(0.016f);
    net.Update(0.016f);
    net.ClearBaseNetObjects();
    EXPECT_EQ(net.GetBaseNetObjectCount(), 0u);
    EXPECT_EQ(net.GetSessionPlayersNumber(), 0u);
    EXPECT_TRUE(net.GetBroadcasts().empty());
    EXPECT_FLOAT_EQ(net.GetBroadcastTimeOut(), 0.5f);

    // Nothing is replicated or removed outside a network game.
    Core::SmartPtr<Core::Object> object(CORE_NEW Core::Object());
    EXPECT_FALSE(net.AddNetworkObject(object, 0, nullptr));
    EXPECT_FALSE(net.RemoveNetworkObject(object));
    EXPECT_EQ(net.GetReplicatedObjectCount(), 0u);

    ASSERT_NE(net.GetAllPlayers(), nullptr);
    EXPECT_EQ(net.GetAllPlayers()->GetName(), "All_Players");
    EXPECT_EQ(net.FindGroupByName("All_Players", nullptr), net.GetAllPlayers());
    EXPECT_EQ(net.FindGroup(net.GetAllPlayers()->GetID(), nullptr), net.GetAllPlayers());
    EXPECT_EQ(net.FindPlayer(1), nullptr);
}

// ---- Sessions ----------------------------------------------------------------------------------

TEST_F(NetworkSession, StartingAndHostingFollowTheirModes)
{
    VekNet& host = Make();
    EXPECT_FALSE(host.HostSession("h", 2, 1, 0.25f)); // no session
    ASSERT_TRUE(host.Start(true, HandlerOf(host), "S", "", 5, 0, 0, discoveryPort, 0));
    EXPECT_FALSE(host.Start(true, HandlerOf(host), "S", "", 5, 0, 0, discoveryPort, 0));
    EXPECT_EQ(VekNet::GetCurrent(), &host);
    EXPECT_FLOAT_EQ(host.GetSyncInterval(), 1.0f); // rate 0 is one tick a second
    EXPECT_TRUE(host.IsServer());
    EXPECT_FALSE(host.IsNetworkGame()); // started, not hosting
    ASSERT_TRUE(host.HostSession("Hostess", 2, 1, 0.25f));
    EXPECT_FALSE(host.HostSession("Hostess", 2, 1, 0.25f));
    EXPECT_TRUE(host.IsNetworkGame());
    ASSERT_NE(host.GetLocalPlayer(), nullptr);
    EXPECT_TRUE(host.GetLocalPlayer()->IsHost());
    EXPECT_EQ(LogOf(host).told[0].type, 0u); // hosted
    EXPECT_EQ(LogOf(host).told[1].type, 4u); // its own player joined

    // Shutting down: its own player leaves, the session closes, the object is idle.
    LogOf(host).told.clear();
    EXPECT_TRUE(host.Shutdown());
    ASSERT_EQ(LogOf(host).OfType(5).size(), 1u);
    EXPECT_EQ(LogOf(host).OfType(5)[0].player, "Hostess");
    EXPECT_EQ(LogOf(host).OfType(8).size(), 1u);
    EXPECT_FALSE(host.IsNetworkGame());
    EXPECT_EQ(host.GetLocalPlayer(), nullptr);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 0u);
    EXPECT_EQ(VekNet::GetCurrent(), nullptr);
    EXPECT_FALSE(host.Shutdown());
}

TEST_F(NetworkSession, AClientJoinsWithThePassword)
{
    VekNet& host = Host();
    VekNet& client = Client();
    EXPECT_FALSE(client.IsNetworkGame());
    ASSERT_TRUE(Join(client, host, "Guest"));
    EXPECT_TRUE(client.IsNetworkGame());
    EXPECT_FALSE(client.IsServer());

    // The host asked its game, numbered the guest and told its game.
    EXPECT_EQ(LogOf(host).OfType(2).size(), 1u);
    EXPECT_EQ(LogOf(host).OfType(2)[0].player, "Guest");
    const uint32_t guestNumber = client.GetLocalPlayer()->GetID();
    ASSERT_NE(host.FindPlayer(guestNumber), nullptr);
    EXPECT_EQ(host.FindPlayer(guestNumber)->GetName(), "Guest");
    EXPECT_GT(guestNumber, host.GetLocalPlayer()->GetID());

    // The client heard its answer (a player number, positive) and was told it joined.
    auto answers = LogOf(client).OfType(3);
    ASSERT_EQ(answers.size(), 1u);
    int32_t code = 0;
    std::memcpy(&code, answers[0].data.data(), 4);
    EXPECT_EQ(static_cast<uint32_t>(code), guestNumber);
    EXPECT_EQ(LogOf(client).OfType(1).size(), 1u);

    // Both sides end up with both players, in number order; the client learns the host's player
    // with the address it connected to.
    ASSERT_TRUE(RunUntil([&] { return client.GetSessionPlayersNumber() == 2; }));
    EXPECT_EQ(Names(client.GetSessionPlayers()), (std::vector<std::string>{"Hostess", "Guest"}));
    EXPECT_EQ(Names(host.GetSessionPlayers()), (std::vector<std::string>{"Hostess", "Guest"}));
    VekPlayer* hostAsSeen = client.FindPlayerByName("Hostess");
    ASSERT_NE(hostAsSeen, nullptr);
    EXPECT_TRUE(hostAsSeen->IsHost());
    EXPECT_FALSE(hostAsSeen->IsLocal());
    EXPECT_TRUE(hostAsSeen->GetAddress() == host.GetHostAddress());

    // Pings come back and give the guest a ping time on the host.
    EXPECT_TRUE(RunUntil([&] { return host.FindPlayer(guestNumber)->GetPingTime() > 0.0; }));
}

// ---- Input -------------------------------------------------------------------------------------

TEST_F(NetworkSession, ClientInputFeedsItsPlayerOnTheHost)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    const uint32_t number = client.GetLocalPlayer()->GetID();
    VekPlayer* guest = host.FindPlayer(number);
    ASSERT_NE(guest, nullptr);
    ASSERT_NE(guest->GetKeyboard(), nullptr);

    // One key record: the space key held.
    const int key = Input::GetVirtualKey(Input::KeySpace);
    unsigned char keys[16] = {};
    std::memcpy(keys, &number, 4);
    Input::KeyRecord record{{1, 1, 0, 1, 0}, {0, 0, 0}, static_cast<uint32_t>(key)};
    std::memcpy(keys + 4, &record, 12);
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageKeyboardState, keys, sizeof(keys), nullptr, false));
    ASSERT_TRUE(RunUntil([&] { return guest->GetKeyboard()->IsPressed(Input::KeySpace); }));
    // The frame after, the host resets remote keyboards.
    host.ResetRemoteInputs(0.01f);
    EXPECT_FALSE(guest->GetKeyboard()->IsPressed(Input::KeySpace));

    // A mouse block of exactly 28 bytes moves the player's mouse.
    unsigned char mouse[32] = {};
    std::memcpy(mouse, &number, 4);
    Input::MouseSnapshot snapshot{};
    snapshot.x = 17;
    snapshot.y = 23;
    std::memcpy(mouse + 4, &snapshot, 28);
    ASSERT_TRUE(client.SendToGroup(Plaxen::MessageMouseState, mouse, sizeof(mouse), nullptr, false));
    ASSERT_TRUE(RunUntil([&] { return guest->GetMouse()->GetPositionX() == 17; }));
    EXPECT_EQ(guest->GetMouse()->GetPositionY(), 23);
}

} // namespace
