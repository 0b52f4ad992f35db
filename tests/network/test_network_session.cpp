// Network objects in one process over loopback: a host and its clients join, talk, form groups,
// replicate objects and leave; malformed and forged messages change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>

#include "NetworkSessionFixture.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::NetMessage;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

std::vector<std::string> Names(const std::vector<Core::SmartPtr<VekPlayer>>& players)
{
    std::vector<std::string> out;
    for (const auto& p : players)
        out.push_back(p->GetName().ToStd());
    return out;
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

TEST_F(NetworkSession, JoinRefusals)
{
    VekNet& host = Host("secret", 2);
    struct Case {
        const char* name;
        std::string password;
        bool gameAccepts;
        int32_t expected;
    };
    const Case cases[] = {
        {"wrong password", "secrets", true, Plaxen::JoinWrongPassword},
        {"empty password", "", true, Plaxen::JoinWrongPassword},
        {"game refuses", "secret", false, Plaxen::JoinRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogOf(host).acceptPlayers = c.gameAccepts;
        VekNet& client = Client();
        EXPECT_FALSE(Join(client, host, "Nope", c.password));
        auto answers = LogOf(client).OfType(3);
        ASSERT_EQ(answers.size(), 1u);
        int32_t code = 0;
        std::memcpy(&code, answers[0].data.data(), 4);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(host.GetSessionPlayersNumber(), 1u);
        EXPECT_FALSE(client.IsNetworkGame());
        EXPECT_EQ(client.GetLocalPlayer(), nullptr);
        EXPECT_EQ(client.GetSessionPlayersNumber(), 0u);
        client.Shutdown();
    }
    // A full session answers so before the password is looked at.
    LogOf(host).acceptPlayers = true;
    VekNet& first = Client();
    ASSERT_TRUE(Join(first, host, "First"));
    VekNet& second = Client();
    EXPECT_FALSE(Join(second, host, "Second", "wrong"));
    int32_t code = 0;
    std::memcpy(&code, LogOf(second).OfType(3).at(0).data.data(), 4);
    EXPECT_EQ(code, Plaxen::JoinSessionFull);
}

TEST_F(NetworkSession, PlayersLearnOfEachOtherAndOfLeaving)
{
    VekNet& host = Host();
    VekNet& ann = Client();
    VekNet& bob = Client();
    ASSERT_TRUE(Join(ann, host, "Ann"));
    ASSERT_TRUE(Join(bob, host, "Bob"));
    ASSERT_TRUE(RunUntil([&] { return ann.GetSessionPlayersNumber() == 3 && bob.GetSessionPlayersNumber() == 3; }));
    EXPECT_EQ(Names(bob.GetSessionPlayers()), (std::vector<std::string>{"Hostess", "Ann", "Bob"}));
    // Ann was told once about Bob; Bob never about himself from the host.
    EXPECT_EQ(LogOf(ann).OfType(4).back().player, "Bob");

    // Bob leaves: the host hears the connection close, Ann hears it from the host.
    LogOf(ann).told.clear();
    bob.Shutdown();
    ASSERT_TRUE(RunUntil([&] { return host.GetSessionPlayersNumber() == 2 && ann.GetSessionPlayersNumber() == 2; }));
    EXPECT_EQ(LogOf(host).OfType(5).back().player, "Bob");
    EXPECT_EQ(LogOf(ann).OfType(5).at(0).player, "Bob");

    // The host goes: Ann's session ends, and she is back to looking for sessions.
    LogOf(ann).told.clear();
    host.Shutdown();
    ASSERT_TRUE(RunUntil([&] { return !ann.IsNetworkGame(); }));
    EXPECT_EQ(LogOf(ann).OfType(8).size(), 1u);
    EXPECT_EQ(ann.GetLocalPlayer(), nullptr);
    EXPECT_EQ(ann.GetSessionPlayersNumber(), 0u);
    EXPECT_TRUE(ann.GetSession()->HasSocket(1)); // looking for sessions again
    EXPECT_FALSE(ann.ReopenDiscovery());
}

TEST_F(NetworkSession, TheClientFindsTheSessionOnTheLocalNetwork)
{
    VekNet& host = Host();
    const Network::SocketAddress destination =
        Network::GetBroadcastDestination(host.GetSession()->GetHostAddress(), 1, discoveryPort);
    VekNet& client = Client();
    if (!BroadcastLoopsBack(destination))
        GTEST_SKIP() << "broadcasts to " << destination.GetText().c_str() << " do not reach this machine";
    // Other sessions may be heard on the network too: this host's is the one with its address.
    auto find = [&](VekNet& listener) -> const Plaxen::VekBroadcast* {
        for (const Plaxen::VekBroadcast& b : listener.GetBroadcasts())
            if (b.GetAddress() == host.GetHostAddress())
                return &b;
        return nullptr;
    };
    ASSERT_TRUE(RunUntil([&] { return find(client) != nullptr; }));
    const Plaxen::VekBroadcast found = *find(client);
    EXPECT_EQ(found.GetHostName(), "Game Night");
    EXPECT_EQ(found.GetNetworkID(), "TestGame");
    EXPECT_TRUE(found.IsPasswordProtected());
    EXPECT_EQ(found.GetSessionMaxPlayers(), 4u);
    EXPECT_EQ(found.GetSessionPlayersNumber(), 1u);
    // Heard again and again, it stays one entry.
    RunFor(100);
    EXPECT_EQ(std::count_if(client.GetBroadcasts().begin(), client.GetBroadcasts().end(),
                            [&](const Plaxen::VekBroadcast& b) { return b.GetAddress() == host.GetHostAddress(); }),
              1);
    // Joining with what was found works; a joined client keeps no found sessions.
    ASSERT_TRUE(Join(client, host, "Finder", "secret"));
    EXPECT_TRUE(client.GetBroadcasts().empty());

    // The count goes up for the next listener; a session not heard for the time-out is forgotten.
    VekNet& other = Client();
    ASSERT_TRUE(RunUntil([&] { return find(other) && find(other)->GetSessionPlayersNumber() == 2; }));
    host.Shutdown();
    ASSERT_TRUE(RunUntil([&] { return find(other) == nullptr; }));
}

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(NetworkSession, TextAndDataBothWays)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    for (bool reliable : {true, false}) {
        SCOPED_TRACE(reliable);
        LogOf(host).told.clear();
        LogOf(client).told.clear();
        ASSERT_TRUE(client.SendTextMessage(reliable, "hello host", true));
        ASSERT_TRUE(host.SendTextMessage(reliable, "hello guest", false));
        ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty() && LogOf(client).OfType(6).size() >= 2; }));
        EXPECT_EQ(LogOf(host).OfType(6)[0].text, "hello host");
        EXPECT_EQ(LogOf(host).OfType(6)[0].player, "Guest");
        // The client told itself, then heard the host; its own message relayed back is ignored.
        RunFor(30);
        auto heard = LogOf(client).OfType(6);
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].text, "hello host");
        EXPECT_EQ(heard[0].player, "Guest");
        EXPECT_EQ(heard[1].text, "hello guest");
        EXPECT_EQ(heard[1].player, "Hostess");
    }

    const unsigned char bytes[5] = {1, 2, 3, 4, 5};
    LogOf(host).told.clear();
    LogOf(client).told.clear();
    ASSERT_TRUE(client.SendDataMessage(true, -42, sizeof(bytes), bytes, false));
    VekPlayer* guest = host.FindPlayer(client.GetLocalPlayer()->GetID());
    ASSERT_TRUE(host.SendDataMessageToPlayer(true, 7, 0, nullptr, guest, false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(7).empty() && !LogOf(client).OfType(7).empty(); }));
    EXPECT_EQ(LogOf(host).OfType(7)[0].value, -42);
    EXPECT_EQ(LogOf(host).OfType(7)[0].data, std::vector<unsigned char>(bytes, bytes + 5));
    EXPECT_EQ(LogOf(client).OfType(7)[0].value, 7);
    EXPECT_TRUE(LogOf(client).OfType(7)[0].dataNull); // no bytes: a null pointer
}

TEST_F(NetworkSession, GroupsChooseWhoHears)
{
    VekNet& host = Host();
    VekNet& ann = Client();
    VekNet& bob = Client();
    ASSERT_TRUE(Join(ann, host, "Ann"));
    ASSERT_TRUE(Join(bob, host, "Bob"));
    ASSERT_TRUE(RunUntil([&] { return ann.GetSessionPlayersNumber() == 3 && bob.GetSessionPlayersNumber() == 3; }));

    // The host's own group of itself and Ann.
    Core::SmartPtr<Plaxen::VekGroup> team(CORE_NEW Plaxen::VekGroup("Team", nullptr));
    team->AddPlayer(host.GetLocalPlayer());
    team->AddPlayer(host.FindPlayerByName("Ann"));
    ASSERT_TRUE(host.CreateGroup(team.Get()));
    ASSERT_TRUE(host.SendTextMessage(true, "team only", team.Get(), false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(ann).OfType(6).empty(); }));
    RunFor(30);
    EXPECT_TRUE(LogOf(bob).OfType(6).empty());

    // A client's group: empty ones are not made; Bob's pair with the host is.
    Core::SmartPtr<Plaxen::VekGroup> empty(CORE_NEW Plaxen::VekGroup("Nobody", nullptr));
    EXPECT_FALSE(bob.CreateGroup(empty.Get()));
    Core::SmartPtr<Plaxen::VekGroup> pair(CORE_NEW Plaxen::VekGroup("Pair", nullptr));
    pair->AddPlayer(bob.GetLocalPlayer());
    pair->AddPlayer(bob.FindPlayerByName("Hostess"));
    ASSERT_TRUE(bob.CreateGroup(pair.Get()));
    EXPECT_EQ(pair->GetOwner(), bob.GetLocalPlayer());
    const std::size_t hostGroups = host.GetGroupCount();
    ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == hostGroups + 1; }));
    LogOf(ann).told.clear();
    ASSERT_TRUE(bob.SendTextMessage(true, "just us", pair.Get(), false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty(); }));
    EXPECT_EQ(LogOf(host).OfType(6).back().text, "just us");
    RunFor(30);
    EXPECT_TRUE(LogOf(ann).OfType(6).empty());

    // Ann cannot use Bob's group: the host drops her message.
    LogOf(host).told.clear();
    Core::SmartPtr<Plaxen::VekGroup> borrowed(CORE_NEW Plaxen::VekGroup("Pair", nullptr));
    borrowed->SetID(pair->GetID());
    ASSERT_TRUE(ann.SendTextMessage(true, "let me in", borrowed.Get(), false));
    RunFor(60);
    EXPECT_TRUE(LogOf(host).OfType(6).empty());
    EXPECT_TRUE(LogOf(bob).OfType(6).empty());

    // Bob drops his group on both sides.
    ASSERT_TRUE(bob.DestroyGroup(pair.Get()));
    ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == hostGroups; }));
}

TEST_F(NetworkSession, AMembersGroupsAreBoundedAndLeaveWithIt)
{
    VekNet& host = Host();
    VekNet& bob = Client();
    ASSERT_TRUE(Join(bob, host, "Bob"));
    ASSERT_TRUE(RunUntil([&] { return bob.GetSessionPlayersNumber() == 2; }));
    const std::size_t hostGroups = host.GetGroupCount();
    // Bob asks for more groups than a member may have: the host keeps the first ones.
    const std::size_t asked = VekNet::MaxGroupsPerMember + 20;
    for (std::size_t i = 0; i < asked; ++i) {
        Core::SmartPtr<Plaxen::VekGroup> pair(CORE_NEW Plaxen::VekGroup("Pair", nullptr));
        pair->AddPlayer(bob.GetLocalPlayer());
        pair->AddPlayer(bob.FindPlayerByName("Hostess"));
        ASSERT_TRUE(bob.CreateGroup(pair.Get()));
    }
    ASSERT_TRUE(bob.SendTextMessage(true, "all sent", false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty(); }));
    EXPECT_EQ(host.GetGroupCount(), hostGroups + VekNet::MaxGroupsPerMember);
    // Bob leaves: his groups go with him.
    bob.Shutdown();
    ASSERT_TRUE(RunUntil([&] { return host.GetSessionPlayersNumber() == 1; }));
    EXPECT_EQ(host.GetGroupCount(), hostGroups);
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

// ---- Malformed and forged messages -------------------------------------------------------------

TEST_F(NetworkSession, MalformedMessagesChangeNothing)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    ASSERT_TRUE(RunUntil([&] { return client.GetSessionPlayersNumber() == 2; }));
    const uint32_t me = client.GetLocalPlayer()->GetID();
    auto u32 = [](uint32_t v) {
        std::vector<unsigned char> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    auto cat = [](std::vector<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    auto text = [](const std::string& s, bool zero = true) {
        std::vector<unsigned char> b(s.begin(), s.end());
        if (zero)
            b.push_back(0);
        return b;
    };
    const struct {
        const char* name;
        uint32_t type;
        std::vector<unsigned char> payload;
    } cases[] = {
        {"empty text message", Plaxen::MessageText, {}},
        {"text without its zero", Plaxen::MessageText, cat({u32(me), u32(1), text("no end", false)})},
        {"data count beyond the payload", Plaxen::MessageData, cat({u32(me), u32(1), u32(5), u32(0xFFFFFFF0u)})},
        {"data without the last four bytes", Plaxen::MessageData, cat({u32(me), u32(1), u32(5), u32(2), {9, 9}})},
        {"text in another player's name", Plaxen::MessageText, cat({u32(host.GetLocalPlayer()->GetID()), u32(1), text("forged")})},
        {"group with no name end", Plaxen::MessageGroupCreated, cat({u32(me), u32(77), text("Gang", false)})},
        {"dropping everybody's group", Plaxen::MessageGroupDestroyed, cat({u32(me), u32(1)})},
        {"truncated removal", Plaxen::MessageObjectRemoved, u32(me)},
        {"key records for another player", Plaxen::MessageKeyboardState, cat({u32(me + 100), std::vector<unsigned char>(12, 1)})},
        {"mouse block too short", Plaxen::MessageMouseState, cat({u32(me), std::vector<unsigned char>(27, 1)})},
        {"truncated join", Plaxen::MessageJoinRequest, text("secret")},
        {"join record without a name end", Plaxen::MessageJoinRequest, cat({text("secret"), std::vector<unsigned char>(30, 'x')})},
        {"a type beyond the protocol", 99, u32(me)},
    };
    Network::Vek_Session* session = client.GetSession();
    const std::size_t groups = host.GetGroupCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogOf(host).told.clear();
        ASSERT_TRUE(session->Send(3, c.type, c.payload.data(), static_cast<uint32_t>(c.payload.size()),
                                  host.GetHostAddress(), nullptr));
        RunFor(20);
        EXPECT_TRUE(LogOf(host).OfType(6).empty());
        EXPECT_TRUE(LogOf(host).OfType(7).empty());
        EXPECT_TRUE(LogOf(host).OfType(2).empty());
        EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
        EXPECT_EQ(host.GetGroupCount(), groups);
        EXPECT_NE(host.FindGroup(1, nullptr), nullptr);
    }
    // The session still works afterwards.
    ASSERT_TRUE(client.SendTextMessage(true, "still here", false));
    ASSERT_TRUE(RunUntil([&] { return !LogOf(host).OfType(6).empty(); }));

    // Datagrams that are not from the host do not reach a client.
    int raw = socket(AF_INET, SOCK_DGRAM, 0);
    Network::SocketAddress clientAddress = client.GetLocalPlayer()->GetAddress();
    std::vector<unsigned char> forged = cat({u32(Plaxen::MessageLevelName), u32(8 + 5), text("Evil")});
    LogOf(client).told.clear();
    tokens.levels[&client] = "Calm";
    ASSERT_GT(sendto(raw, forged.data(), forged.size(), 0,
                     reinterpret_cast<const sockaddr*>(&clientAddress.GetSocketAddress()), sizeof(sockaddr_in)),
              0);
    RunFor(30);
    EXPECT_TRUE(tokens.switches[&client].empty() || tokens.switches[&client].back() != "Evil");
    close(raw);
}


// ---- A hostile peer ----------------------------------------------------------------------------

// A datagram socket of this machine that counts what reaches it.
class Bystander {
public:
    Bystander() : m_socket(socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        bind(m_socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
        socklen_t length = sizeof(any);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&any), &length);
        m_port = any.sin_port;
    }
    ~Bystander() { close(m_socket); }
    // Its port at the given machine's address.
    sockaddr_in At(const Network::SocketAddress& machine) const
    {
        sockaddr_in address = machine.GetSocketAddress();
        address.sin_port = m_port;
        return address;
    }
    int Received()
    {
        unsigned char buffer[2048];
        while (recv(m_socket, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            ++m_received;
        return m_received;
    }

private:
    int m_socket;
    uint16_t m_port = 0;
    int m_received = 0;
};

TEST_F(NetworkSession, AJoinRecordCannotAimTheHostAtAnotherAddress)
{
    VekNet& host = Host();
    Bystander bystander;
    HandMadePeer peer(host.GetHostAddress());
    ASSERT_TRUE(peer.IsConnected());
    // The record names the bystander's port on this machine as the player's address.
    ASSERT_TRUE(peer.Join("secret", "Mallory", bystander.At(host.GetHostAddress())));
    ASSERT_TRUE(RunUntil([&] { return host.FindPlayerByName("Mallory") != nullptr; }));
    VekPlayer* mallory = host.FindPlayerByName("Mallory");
    EXPECT_EQ(mallory->GetAddress().GetPort(), peer.GetPort());
    EXPECT_EQ(mallory->GetAddress().GetAddress(), host.GetHostAddress().GetAddress());

    // A second join on the same connection makes no second player.
    ASSERT_TRUE(peer.Join("secret", "Mallory's twin", bystander.At(host.GetHostAddress())));
    // Pings every frame and the level name every tick go to the peer only.
    RunFor(300);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
    EXPECT_EQ(host.FindPlayerByName("Mallory's twin"), nullptr);
    EXPECT_EQ(bystander.Received(), 0);

    // The connection closes: its player goes.
    peer.Close();
    ASSERT_TRUE(RunUntil([&] { return host.GetSessionPlayersNumber() == 1; }));
    ASSERT_FALSE(LogOf(host).OfType(5).empty());
    EXPECT_EQ(LogOf(host).OfType(5).back().player, "Mallory");
}

TEST_F(NetworkSession, ARefusedJoinEndsItsConnection)
{
    VekNet& host = Host();
    // One guess: the answer arrives, then the connection ends.
    HandMadePeer guesser(host.GetHostAddress());
    ASSERT_TRUE(guesser.IsConnected());
    ASSERT_TRUE(guesser.Join("guess", "Mallory", guesser.GetLocal()));
    // The host's answers, read while it serves.
    bool closed = false;
    auto answers = [&](HandMadePeer& peer) {
        std::atomic<bool> reading{true};
        std::thread serve([&] {
            while (reading) {
                host.Update(0.001f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::vector<int32_t> replies = peer.JoinReplies(2000, closed);
        reading = false;
        serve.join();
        return replies;
    };
    std::vector<int32_t> replies = answers(guesser);
    EXPECT_EQ(replies, std::vector<int32_t>{Plaxen::JoinWrongPassword});
    EXPECT_TRUE(closed);

    // Guesses sent together: only the first is answered, and the right one among them is never
    // taken.
    HandMadePeer batch(host.GetHostAddress());
    std::vector<unsigned char> guesses;
    for (const char* password : {"guess", "another", "secret"}) {
        const std::vector<unsigned char> request = HandMadePeer::JoinRequest(password, "Mallory", batch.GetLocal());
        guesses.insert(guesses.end(), request.begin(), request.end());
    }
    ASSERT_TRUE(batch.Send(guesses));
    replies = answers(batch);
    EXPECT_EQ(replies, std::vector<int32_t>{Plaxen::JoinWrongPassword});
    EXPECT_TRUE(closed);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 1u);
    EXPECT_TRUE(LogOf(host).OfType(2).empty()); // the game was never asked

    // The engine's client joins on a new connection each time: refused, it hears why, and its
    // next join with the right password holds.
    VekNet& client = Client();
    EXPECT_FALSE(Join(client, host, "Guest", "wrong"));
    ASSERT_EQ(LogOf(client).OfType(3).size(), 1u);
    int32_t code = 0;
    std::memcpy(&code, LogOf(client).OfType(3)[0].data.data(), 4);
    EXPECT_EQ(code, Plaxen::JoinWrongPassword);
    ASSERT_TRUE(Join(client, host, "Guest", "secret"));
    RunFor(200);
    EXPECT_TRUE(client.IsNetworkGame());
    EXPECT_EQ(client.GetSessionPlayersNumber(), 2u);
    EXPECT_EQ(host.GetSessionPlayersNumber(), 2u);
}

// A datagram socket bound to an address of this machine.
int DatagramSocketAt(const sockaddr_in& address)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Key records saying Space went down, in the name of player `number`.
std::vector<unsigned char> SpaceDownFrom(uint32_t number)
{
    std::vector<unsigned char> message(8 + 4 + sizeof(Input::KeyRecord));
    const uint32_t header[2] = {Plaxen::MessageKeyboardState, static_cast<uint32_t>(message.size())};
    std::memcpy(message.data(), header, 8);
    std::memcpy(message.data() + 8, &number, 4);
    Input::KeyRecord record{{1, 1, 0, 1, 0}, {0, 0, 0}, static_cast<uint32_t>(Input::GetVirtualKey(Input::KeySpace))};
    std::memcpy(message.data() + 12, &record, sizeof(record));
    return message;
}

int DatagramsWaiting(int s)
{
    int count = 0;
    unsigned char buffer[2048];
    while (recv(s, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

TEST_F(NetworkSession, AMembersDatagramsComeOnlyFromItsConnectionsAddress)
{
    VekNet& host = Host();
    HandMadePeer peer(host.GetHostAddress());
    ASSERT_TRUE(peer.IsConnected());
    ASSERT_TRUE(peer.Join("secret", "Mallory", peer.GetLocal()));
    ASSERT_TRUE(RunUntil([&] { return host.FindPlayerByName("Mallory") != nullptr; }));
    VekPlayer* member = host.FindPlayerByName("Mallory");
    const uint32_t number = member->GetID();
    const sockaddr_in& to = host.GetHostAddress().GetSocketAddress();

    // Datagrams in the member's name from another program of its machine, and from another
    // machine (another loopback address) on the member's port, arrive before any of its own.
    const sockaddr_in own = peer.GetLocal();
    sockaddr_in samePortElsewhere = own;
    samePortElsewhere.sin_addr.s_addr = htonl(own.sin_addr.s_addr == htonl(0x7F000002) ? 0x7F000003 : 0x7F000002);
    sockaddr_in otherPortHere = own;
    otherPortHere.sin_port = 0;
    for (const sockaddr_in& from : {otherPortHere, samePortElsewhere}) {
        SCOPED_TRACE(ntohs(from.sin_port) ? "another machine" : "another program");
        const int stranger = DatagramSocketAt(from);
        ASSERT_GE(stranger, 0);
        const std::vector<unsigned char> keys = SpaceDownFrom(number);
        ASSERT_GT(sendto(stranger, keys.data(), keys.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
        // The host pings every frame: none of them may reach the stranger.
        RunFor(150);
        EXPECT_FALSE(member->GetKeyboard()->IsPressed(Input::KeySpace));
        EXPECT_FALSE(member->HasSentDatagrams());
        EXPECT_EQ(DatagramsWaiting(stranger), 0);
        close(stranger);
    }

    // The member's own datagrams come from the address of its connection: they count, and the
    // host's datagrams go back there.
    const int socketOfItsOwn = DatagramSocketAt(own);
    ASSERT_GE(socketOfItsOwn, 0);
    const std::vector<unsigned char> keys = SpaceDownFrom(number);
    ASSERT_GT(sendto(socketOfItsOwn, keys.data(), keys.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              0);
    ASSERT_TRUE(RunUntil([&] { return member->GetKeyboard()->IsPressed(Input::KeySpace); }));
    EXPECT_TRUE(member->HasSentDatagrams());
    EXPECT_TRUE(RunUntil([&] { return DatagramsWaiting(socketOfItsOwn) > 0; }));
    close(socketOfItsOwn);
}

TEST_F(NetworkSession, TheClientSendsItsDatagramsFromItsConnectionsAddress)
{
    VekNet& host = Host();
    VekNet& client = Client();
    ASSERT_TRUE(Join(client, host, "Guest"));
    VekPlayer* guest = host.FindPlayer(client.GetLocalPlayer()->GetID());
    ASSERT_NE(guest, nullptr);
    // Its answers to the host's pings travel as datagrams and are taken.
    ASSERT_TRUE(RunUntil([&] { return guest->HasSentDatagrams(); }));
    EXPECT_TRUE(guest->GetAddress() == client.GetLocalPlayer()->GetAddress());
}

} // namespace
