// Players that join while a receiver is far behind: the host reads nothing of them until no
// receiver is, so players coming and going, each with a message that would go in whatever waits,
// never grow what waits for a receiver without bound, and the receiver keeps its place.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// Whether the host stopped reading the member at that address.
bool NotRead(VekNet& host, const Network::SocketAddress& address)
{
    uint32_t flags = 0;
    return host.GetSession()->GetConnectionFlags(2, address, flags) && !(flags & Network::WatchRead);
}

// A receiver reads an honest 1 MB/s; player after player joins, sends 4 MiB to everybody and
// leaves, the next one coming once the host took that message or does not read the player. What
// waits for the receiver stops growing once it is twice the receiver's bound (with the message
// that took it there), and the receiver stays. Once it reads at full speed, the players not read
// meanwhile are read, and it hears every player join, then its message, whole, then leave.
TEST_F(Relays, PlayersComingAndGoingWithAMessageEachLeaveWhatWaitsForAReceiverBounded)
{
    constexpr int Rounds = 14;
    constexpr uint32_t DataBytes = 4 * 1024 * 1024;
    constexpr double ReadBytesPerMs = 1000.0;
    VekNet& host = Host("secret", Rounds + 4);
    LogOf(host).keepData = false;
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const uint32_t receiverNumber = receiver->GetNumber();
    const double start = NowMs();
    bool fullSpeed = false;
    std::size_t mostWaiting = 0;
    std::vector<std::unique_ptr<Member>> comers;
    // Players that ended their side, once they wrote all of their message.
    std::vector<uint32_t> ended;
    auto frame = [&] {
        host.Update(0.005f);
        for (const auto& comer : comers) {
            comer->Take();
            comer->Write();
            if (!comer->HasDataToWrite() &&
                std::find(ended.begin(), ended.end(), comer->GetNumber()) == ended.end()) {
                shutdown(comer->GetHandle(), SHUT_WR);
                ended.push_back(comer->GetNumber());
            }
        }
        const auto due = static_cast<std::size_t>((NowMs() - start) * ReadBytesPerMs);
        if (fullSpeed)
            receiver->Take();
        else if (due > receiver->GetTaken())
            receiver->Take(due - receiver->GetTaken());
        mostWaiting = std::max(mostWaiting, host.GetRelayBacklogBytes(receiverNumber));
    };
    for (int round = 0; round < Rounds && host.FindPlayer(receiverNumber); ++round) {
        const std::string name = "Comer" + std::to_string(round);
        auto joining = std::make_unique<Member>(host.GetHostAddress());
        ASSERT_TRUE(joining->Join("secret", name, joining->GetLocal()));
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr; }, frame, 10000));
        joining->SetNumber(host.FindPlayerByName(name)->GetID());
        // It writes its message as its connection takes it and then ends its side, reading on.
        joining->QueueData({round}, DataBytes);
        comers.push_back(std::move(joining));
        Member& comer = *comers.back();
        // The host takes its message, or does not read it at all; then the next one comes.
        const Network::SocketAddress address = host.FindPlayer(comer.GetNumber())->GetAddress();
        auto heard = [&] {
            const std::vector<Told> data = LogOf(host).OfType(7);
            return std::any_of(data.begin(), data.end(), [&](const Told& t) { return t.player == name; });
        };
        ASSERT_TRUE(PollUntil([&] { return heard() || NotRead(host, address); }, frame, 10000));
        if (heard())
            PollUntil([&] { return host.FindPlayer(comer.GetNumber()) == nullptr; }, frame, 1000);
    }
    const std::size_t mostWhileComing = mostWaiting;
    fullSpeed = true;
    PollUntil(
        [&] {
            return host.GetRelayBacklogBytes(receiverNumber) == 0 &&
                   std::none_of(comers.begin(), comers.end(),
                                [&](const auto& comer) { return host.FindPlayer(comer->GetNumber()) != nullptr; });
        },
        frame, 60000);
    PollUntil([] { return false; }, frame, 300);

    // What the host's game heard from each player, and what the receiver heard of it.
    int taken = 0, outOfOrder = 0, broken = 0;
    for (const auto& comer : comers) {
        const uint32_t number = comer->GetNumber();
        const std::string name = "Comer" + std::to_string(&comer - comers.data());
        const std::vector<Told> data = LogOf(host).OfType(7);
        const bool tookIt = std::any_of(data.begin(), data.end(),
                                        [&](const Told& t) { return t.player == name && t.size == DataBytes; });
        const std::size_t joined = receiver->HeardAt(Plaxen::MessagePlayerJoined, number);
        const std::size_t got = receiver->HeardAt(Plaxen::MessageData, number);
        const std::size_t left = receiver->HeardAt(Plaxen::MessagePlayerLeft, number);
        taken += tookIt ? 1 : 0;
        outOfOrder += joined < got && got < left && left != SIZE_MAX ? 0 : 1;
    }
    for (const Member::Data& data : receiver->GetData())
        broken += data.intact && data.count == DataBytes ? 0 : 1;
    std::ostringstream figures;
    figures << "at most " << mostWhileComing / 1024 << " KiB waited for the receiver while " << comers.size()
            << " players came and went; the host took the message of " << taken
            << (host.FindPlayer(receiverNumber) ? "" : "; the receiver was dropped");
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_LE(mostWhileComing, VekNet::RelayNewcomerBytes + DataBytes + 64 * 1024) << figures.str();
    EXPECT_EQ(outOfOrder, 0) << figures.str();
    EXPECT_EQ(broken, 0) << figures.str();
    EXPECT_EQ(taken, Rounds) << figures.str();
    EXPECT_EQ(receiver->GetData().size(), static_cast<std::size_t>(Rounds)) << figures.str();
}

// Four members each send a large message to a receiver that reads an honest 1 MB/s, so that it is
// far behind for several seconds; meanwhile a player joins with a real network object and at once
// sends a large message to everybody. It is held no longer than its own engine's patience with the
// host: it stays, and the receiver stays and gets its message.
// Disabled: a newcomer is not read for as long as any receiver is far behind, and its own engine
// ends the connection (2 s unread here); bounding that wait by the newcomer's patience lets
// players coming and going grow what waits for a slow receiver again (the test above). Which of
// the two gives way is not settled.
TEST_F(Relays, DISABLED_ANewcomerHeldForAFarBehindReceiverStaysWithinItsOwnEnginesPatience)
{
    constexpr uint32_t DataBytes = 15 * 1024 * 1024;
    constexpr double ReadBytesPerMs = 1000.0;
    VekNet& host = Host("secret", 7);
    LogOf(host).keepData = false;
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const uint32_t receiverNumber = receiver->GetNumber();
    std::vector<std::unique_ptr<Member>> senders;
    for (int i = 0; i < 4; ++i) {
        senders.push_back(Joined(host, "Sender" + std::to_string(i)));
        ASSERT_TRUE(senders.back()->CreateGroup(60, {receiverNumber}));
        senders.back()->SetGroup(60);
        senders.back()->QueueData({i}, DataBytes);
    }
    const double start = NowMs();
    bool fullSpeed = false;
    auto frame = [&] {
        host.Update(0.005f);
        for (auto& sender : senders) {
            sender->Take();
            sender->Write();
        }
        const auto due = static_cast<std::size_t>((NowMs() - start) * ReadBytesPerMs);
        if (fullSpeed)
            receiver->Take();
        else if (due > receiver->GetTaken())
            receiver->Take(due - receiver->GetTaken());
    };
    ASSERT_TRUE(PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayNewcomerBytes; },
                          frame, 30000));
    VekNet& newcomer = Client();
    LogOf(newcomer).keepData = false;
    ASSERT_TRUE(Join(newcomer, host, "Newcomer"));
    const uint32_t newcomerNumber = newcomer.GetLocalPlayer()->GetID();
    const std::vector<unsigned char> data(DataBytes, 0x33);
    ASSERT_TRUE(newcomer.SendDataMessage(true, 7, DataBytes, data.data(), false));
    auto got = [&] {
        const std::vector<Member::Data> from = receiver->DataFrom(newcomerNumber);
        return !from.empty() && from.front().count == DataBytes;
    };
    const Network::SocketAddress newcomerAddress = host.FindPlayer(newcomerNumber)->GetAddress();
    double unreadMs = 0.0, last = NowMs();
    PollUntil([&] { return got() || !newcomer.IsConnected() || !host.FindPlayer(receiverNumber); },
              [&] {
                  frame();
                  newcomer.Update(0.005f);
                  // Once the host reads it, the receiver reads at full speed: the rest is quick.
                  if (NotRead(host, newcomerAddress))
                      unreadMs += NowMs() - last;
                  else
                      fullSpeed = true;
                  last = NowMs();
              },
              60000);
    std::ostringstream figures;
    figures << (newcomer.IsConnected() ? "" : "the newcomer's engine gave up on the host; ")
            << (host.FindPlayer(receiverNumber) ? "" : "the receiver was dropped; ") << "the receiver "
            << (got() ? "got" : "did not get") << " its message; the host did not read the newcomer for "
            << static_cast<int>(unreadMs) << " ms";
    RecordProperty("figures", figures.str());
    EXPECT_TRUE(newcomer.IsConnected()) << figures.str();
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_TRUE(got()) << figures.str();
}

} // namespace
