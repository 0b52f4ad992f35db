/*
 * Checks the pieces of the network object in one process, without a session, a peer or a frame
 * loop. Players are built by hand and put in a group or passed through their byte record, and a
 * component is followed through commit, revert and reapply on a block the test itself changes. The
 * remaining cases cover what an idle network object answers, which keyboard a player hands out,
 * how identities are numbered and how a payload is read back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "network/Plaxen_Network.h"

namespace {

using Plaxen::VekPlayer;

// The constructor takes no number, so it is set here, before a group sorts and compares the player
// by it. The caller's pointer keeps the player alive while raw pointers to it are in use.
Core::SmartPtr<VekPlayer> Player(const char* name, uint32_t number, bool local = false)
{
    Core::SmartPtr<VekPlayer> p(CORE_NEW VekPlayer(name, local, false, Network::SocketAddress()));
    p->SetID(number);
    return p;
}

TEST(VekNet, WithoutASessionItIsIdle)
{
    Plaxen::VekNet net;
    EXPECT_FALSE(net.IsNetworkGame());
    EXPECT_FALSE(net.IsServer());
    EXPECT_EQ(net.GetLocalPlayer(), nullptr);
    EXPECT_EQ(Plaxen::VekNet::GetCurrent(), nullptr);
    // False, as there is no session to end; the calls after it show that the object stays usable.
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

    // The group of everybody exists even without a session and is found by name or number, but has
    // no members yet.
    ASSERT_NE(net.GetAllPlayers(), nullptr);
    EXPECT_EQ(net.GetAllPlayers()->GetName(), "All_Players");
    EXPECT_EQ(net.FindGroupByName("All_Players", nullptr), net.GetAllPlayers());
    EXPECT_EQ(net.FindGroup(net.GetAllPlayers()->GetID(), nullptr), net.GetAllPlayers());
    EXPECT_EQ(net.FindPlayer(1), nullptr);
}

TEST(VekGroup, MembersStaySortedAndUniqueByNumber)
{
    Plaxen::VekGroup group("Team", nullptr);
    auto five = Player("ann", 5), two = Player("bob", 2), nine = Player("ann", 9);
    EXPECT_TRUE(group.AddPlayer(five.Get()));
    EXPECT_TRUE(group.AddPlayer(two.Get()));
    EXPECT_TRUE(group.AddPlayer(nine.Get()));
    // Number 2 is taken by bob, so a different name does not help; the two players called ann both
    // got in because their numbers differ.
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
    // A socket address as the system lays it out: the family in the first two bytes, then the
    // port, high byte first (0x0B * 256 + 0xB8 = 3000), then the four address bytes.
    unsigned char bytes[16] = {2, 0, 0x0B, 0xB8, 192, 168, 0, 7};
    address.SetBytes(bytes);
    address.UpdateText();
    EXPECT_EQ(address.ToString(), "192.168.0.7 : 3000");
    EXPECT_EQ(address.GetAddressByte(1), 192);
    // Address bytes count from 1 to 4; an index past them gives 0.
    EXPECT_EQ(address.GetAddressByte(5), 0);

    VekPlayer sent("abc", true, true, address);
    sent.SetID(42);
    ASSERT_EQ(sent.GetRecordSize(), 25u);
    // WriteRecord gets only a pointer, so GetRecordSize must cover everything it writes.
    std::vector<unsigned char> record(sent.GetRecordSize());
    sent.WriteRecord(record.data());
    VekPlayer received;
    received.ReadRecord(record.data());
    EXPECT_EQ(received.GetID(), 42u);
    EXPECT_TRUE(received.IsHost());
    // The host flag travels in the record, but being local does not: the sender's own player is
    // remote to whoever reads it.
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
    // For the local host player the keyboard set above is passed over; the remote player below has
    // none until one is set.
    EXPECT_EQ(host.GetKeyboard(), live.Get());
    VekPlayer remote("r", false, false, Network::SocketAddress());
    EXPECT_EQ(remote.GetKeyboard(), nullptr);
    remote.SetKeyboard(fed);
    EXPECT_EQ(remote.GetKeyboard(), fed.Get());
    EXPECT_EQ(remote.GetMouse(), nullptr);
}

TEST(NetObjectID, NewIdentitiesNumberFromOneWhateverTheirOwners)
{
    Plaxen::NetObjectID first(3, Plaxen::NetObjectID::NewNumber{});
    Plaxen::NetObjectID second(8, Plaxen::NetObjectID::NewNumber{});
    // Both owners draw from one running count, so only the step between the two is checked,
    // whatever was numbered before.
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
    // The component watches the caller's memory and compares it with its committed copy, so the
    // block must outlive it.
    Core::SmartPtr<Plaxen::VekComponent> tracked(CORE_NEW Plaxen::VekComponent(block, sizeof(block), true, 0));
    EXPECT_FALSE(tracked->HasChanged());
    block[1] = 5;
    EXPECT_TRUE(tracked->HasChanged());
    // The committed copy is now {1, 5}. Writing 9 makes the block {9, 5}, Revert restores {1, 5},
    // and Reapply brings {9, 5} back.
    tracked->Commit();
    EXPECT_FALSE(tracked->HasChanged());
    block[0] = 9;
    tracked->Revert(); // back to the committed block; the changed one kept aside
    EXPECT_EQ(block[0], 1);
    tracked->Reapply();
    EXPECT_EQ(block[0], 9);

    // With tracking off, a change to the block is never reported.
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
    // Reading exactly to the end of the 12 bytes is no error.
    EXPECT_FALSE(file.HasError());
}

} // namespace
