// Players and groups: records, members in number order, players learning of each other and of
// leaving, groups that choose who hears and leave with their owner.
#include <gtest/gtest.h>

#include "NetworkSessionFixture.h"
#include "core/Internal_Keyboard.h"
#include "network/Plaxen_Network.h"

using namespace NetTest;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

namespace {

Core::SmartPtr<VekPlayer> Player(const char* name, uint32_t number, bool local = false)
{
    Core::SmartPtr<VekPlayer> p(CORE_NEW VekPlayer(name, local, false, Network::SocketAddress()));
    p->SetID(number);
    return p;
}

TEST(VekGroup, MembersStaySortedAndUniqueByNumber)
{
    Plaxen::VekGroup group("Team", nullptr);
    auto five = Player("ann", 5), two = Player("bob", 2), nine = Player("ann", 9);
    EXPECT_TRUE(group.AddPlayer(five.Get()));
    EXPECT_TRUE(group.AddPlayer(two.Get()));
    EXPECT_TRUE(group.AddPlayer(nine.Get()));
    EXPECT_FALSE(group.AddPlayer(Player("other", 2).Get()));
    EXPECT_FALSE(group.AddPlayer(nullptr));
    auto members = group.GetPlayers();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0]->GetID(), 2u);
    EXPECT_EQ(members[1]->GetID(), 5u);
    EXPECT_EQ(members[2]->GetID(), 9u);
    EXPECT_EQ(group.GetSize(), 3u);

    EXPECT_TRUE(group.RemovePlayer("ann")); // only the first of that name
    EXPECT_EQ(group.FindPlayer(5), nullptr);
    EXPECT_EQ(group.FindPlayerByName("ann"), nine.Get());
    EXPECT_FALSE(group.RemovePlayer(77u));
    EXPECT_TRUE(group.Contains(two.Get()));
}

TEST(VekPlayer, RecordRoundTrip)
{
    Network::SocketAddress address;
    unsigned char bytes[16] = {2, 0, 0x0B, 0xB8, 192, 168, 0, 7};
    address.SetBytes(bytes);
    address.UpdateText();
    EXPECT_EQ(address.ToString(), "192.168.0.7 : 3000");
    EXPECT_EQ(address.GetAddressByte(1), 192);
    EXPECT_EQ(address.GetAddressByte(5), 0);

    VekPlayer sent("abc", true, true, address);
    sent.SetID(42);
    ASSERT_EQ(sent.GetRecordSize(), 25u);
    std::vector<unsigned char> record(sent.GetRecordSize());
    sent.WriteRecord(record.data());
    VekPlayer received;
    received.ReadRecord(record.data());
    EXPECT_EQ(received.GetID(), 42u);
    EXPECT_TRUE(received.IsHost());
    EXPECT_FALSE(received.IsLocal());
    EXPECT_EQ(received.GetName(), "abc");
    EXPECT_TRUE(received.GetAddress() == address);
    EXPECT_EQ(received.GetAddress().GetText(), "192.168.0.7");
}

TEST(VekPlayer, TheHostsOwnPlayerUsesTheGamesDevices)
{
    Core::SmartPtr<Input::Keyboard> live = Input::Keyboard::Create();
    Core::SmartPtr<Input::Keyboard> fed = Input::Keyboard::CreateReplay();
    VekPlayer host("h", true, true, Network::SocketAddress());
    host.SetKeyboard(fed);
    EXPECT_EQ(host.GetKeyboard(), live.Get());
    VekPlayer remote("r", false, false, Network::SocketAddress());
    EXPECT_EQ(remote.GetKeyboard(), nullptr);
    remote.SetKeyboard(fed);
    EXPECT_EQ(remote.GetKeyboard(), fed.Get());
    EXPECT_EQ(remote.GetMouse(), nullptr);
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

} // namespace
