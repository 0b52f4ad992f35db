// Many members sending to one receiver at once: what the host holds for it stays within its bound
// plus one message per sender, a receiver that keeps its pace is kept and gets each sender's
// messages in order, one that stops still goes within the stall window, and a shutdown hands a
// receiver that keeps taking everything the host took.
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

constexpr uint32_t MiB = 1024 * 1024;

class Crowd : public Relays {
protected:
    struct Crowding {
        const char* name;
        int senders;
        int messagesEach;
        uint32_t bytes;
        // A pace that takes one message well within a sender's patience.
        double readBytesPerMs = 0.0;
        // Whether a sender comes to wait only well after the reader stopped.
        bool waitsLate = false;
    };

    // Members that each send their data messages to the receiver alone, values numbered per
    // sender from sender * 1000.
    std::vector<std::unique_ptr<Member>> SendersOf(VekNet& host, uint32_t receiverNumber, const Crowding& c,
                                                  std::vector<std::vector<int32_t>>& values)
    {
        std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, c.senders);
        if (senders.size() != static_cast<std::size_t>(c.senders))
            return {};
        values.clear();
        for (int i = 0; i < c.senders; ++i) {
            values.push_back(Values(c.messagesEach));
            for (int32_t& value : values.back())
                value += i * 1000;
            senders[static_cast<std::size_t>(i)]->QueueData(values.back(), c.bytes);
        }
        return senders;
    }
    // What the receiver got of each sender is whole, and the start of what it sent, in order; the
    // count of messages it got.
    static std::size_t ExpectInOrder(const Member& receiver, const std::vector<std::unique_ptr<Member>>& senders,
                                     const std::vector<std::vector<int32_t>>& values, uint32_t bytes,
                                     const std::string& figures)
    {
        std::size_t got = 0;
        for (std::size_t i = 0; i < senders.size(); ++i) {
            std::vector<int32_t> heard;
            for (const Member::Data& data : receiver.DataFrom(senders[i]->GetNumber())) {
                heard.push_back(data.value);
                EXPECT_TRUE(data.intact) << figures;
                EXPECT_EQ(data.count, bytes) << figures;
            }
            EXPECT_TRUE(heard.size() <= values[i].size() && std::equal(heard.begin(), heard.end(), values[i].begin()))
                << "sender " << i << "; " << figures;
            got += heard.size();
        }
        return got;
    }
};

// Eight members each send two messages at once to one receiver, the largest a connection carries
// or a few MiB: each may put one on the receiver's path past its bound, so what the host holds for
// it stays within the bound plus one message per sender. The receiver reads a steady pace that
// takes one message well within a sender's patience, and is kept; it gets every message, each
// sender's in order.
TEST_F(Crowd, EightSendersAtOnceCostTheBoundPlusOneMessageEachAndASteadyReaderIsKept)
{
    const Crowding cases[] = {
        {"eight senders of the largest messages", 8, 2, Network::MaxMessageSize - 64},
        {"eight senders of 4 MiB", 8, 2, 4 * MiB},
    };
    // Takes a message of the largest size in about half a sender's patience.
    constexpr double ReadBytesPerMs = 40000.0;
    for (const Crowding& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(c.senders + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<std::vector<int32_t>> values;
        std::vector<std::unique_ptr<Member>> senders = SendersOf(host, receiverNumber, c, values);
        ASSERT_EQ(senders.size(), static_cast<std::size_t>(c.senders));
        const std::size_t messages = static_cast<std::size_t>(c.senders * c.messagesEach);
        const std::size_t bound = VekNet::RelayReceiverBytes + static_cast<std::size_t>(c.senders) * (c.bytes + 28);
        std::size_t most = 0;
        PacedTaker taker(*receiver, ReadBytesPerMs);
        PollUntil([&] { return taker.DataCount() == messages || !host.FindPlayer(receiverNumber); },
                  [&] {
                      HostAndSendersFrame(host, senders);
                      most = std::max(most, host.GetRelayBacklogBytes(receiverNumber));
                  },
                  60000);
        taker.Stop();
        std::ostringstream figures;
        figures << ArrivedFigures(host, receiverNumber, receiver->GetData().size(), messages) << "; at most "
                << most / 1024 << " KiB held for it (bound " << bound / 1024 << " KiB); the reader held from reading "
                << static_cast<long>(taker.LongestStallMs()) << " ms";
        RecordProperty(c.name, figures.str());
        EXPECT_LE(most, bound) << figures.str();
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
        EXPECT_EQ(ExpectInOrder(*receiver, senders, values, c.bytes, figures.str()), messages);
    }
}

// A reader that stops while eight members wait for it (the host holds all it may for it), of
// messages just past the window a sender may keep on a full path, goes within
// the engine's stall window of its last progress (no host frame that began later keeps it),
// however many send.
TEST_F(Crowd, AReaderThatStopsBehindEightSendersIsDroppedWithinTheStallWindow)
{
    const Crowding cases[] = {
        {"eight senders of messages just past the window", 8, 200, 256 * 1024 + 1024, 2000.0},
        {"eight senders of 4 MiB", 8, 8, 4 * MiB, 2000.0},
        {"eight senders of one 6 MiB message each; more come once the reader took nothing for 300 ms", 8, 1,
         6 * MiB, 2000.0, true},
    };
    constexpr std::size_t ReadBeforeStop = 2 * MiB;
    const double stallWindowMs = Network::SessionLimits{}.stallWindowMs;
    for (const Crowding& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(c.senders + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<std::vector<int32_t>> values;
        std::vector<std::unique_ptr<Member>> senders = SendersOf(host, receiverNumber, c, values);
        ASSERT_EQ(senders.size(), static_cast<std::size_t>(c.senders));
        const double start = NowMs();
        ASSERT_TRUE(PollUntil(
            [&] {
                // Stops once a sender waits for it: before, nobody waits on its pace, and one that
                // reads slowly with a full path is kept. Or, where a sender comes to wait late,
                // once every sender's message is on its path.
                const bool sent = std::none_of(senders.begin(), senders.end(),
                                               [](const auto& sender) { return sender->HasDataToWrite(); });
                return receiver->GetTaken() >= ReadBeforeStop &&
                       host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes &&
                       (c.waitsLate ? sent && host.GetRelayWaitingSenders(receiverNumber) == 0
                                    : host.GetRelayWaitingSenders(receiverNumber) > 0);
            },
            [&] {
                HostAndSendersFrame(host, senders);
                receiver->TakeAtPace(start, c.readBytesPerMs);
            },
            30000));
        const double stopped = NowMs();
        const std::size_t held = host.GetRelayBacklogBytes(receiverNumber);
        const Network::SocketAddress address = receiver->GetAddress();
        uint64_t acknowledged = host.GetSession()->GetAcknowledgedBytes(2, &address);
        // The host is judged at its frames: the last one that kept the receiver began within the
        // stall window (the senders' writes between the host's frames are the test's pace).
        double progressed = stopped, kept = stopped, dropped = stopped;
        if (c.waitsLate) {
            // Nobody waits for it yet: its kernel takes what it can, then nothing for 300 ms, and
            // only then does a sender come to wait, with a message past the window.
            ASSERT_TRUE(PollUntil([&] { return NowMs() - progressed >= 300.0; },
                                  [&] {
                                      if (const uint64_t now = host.GetSession()->GetAcknowledgedBytes(2, &address);
                                          now > acknowledged) {
                                          acknowledged = now;
                                          progressed = NowMs();
                                      }
                                      HostAndSendersFrame(host, senders);
                                  },
                                  10000));
            ASSERT_EQ(host.GetRelayWaitingSenders(receiverNumber), 0u);
            ASSERT_GE(host.GetRelayBacklogBytes(receiverNumber), VekNet::RelayReceiverBytes);
            // Two: where the sender's first message has left the path already, the first of them
            // goes on it as any sender's one message past the bound, and the second waits.
            constexpr uint32_t Late = 300 * 1000;
            for (int32_t value = 998; value <= 999; ++value) {
                std::vector<unsigned char> late(28 + Late);
                const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(late.size()),
                                           senders[0]->GetNumber(), 60, static_cast<uint32_t>(value), Late};
                std::memcpy(late.data(), fixed, sizeof(fixed));
                g_pattern.Copy(value, 0, late.data() + 24, Late);
                ASSERT_TRUE(senders[0]->Send(late));
            }
        }
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayer(receiverNumber) == nullptr; },
                              [&] {
                                  if (const uint64_t now = host.GetSession()->GetAcknowledgedBytes(2, &address);
                                      now > acknowledged) {
                                      acknowledged = now;
                                      progressed = NowMs();
                                  }
                                  kept = dropped;
                                  dropped = NowMs();
                                  HostAndSendersFrame(host, senders);
                              },
                              10000));
        RecordProperty(c.name, "dropped " + std::to_string(static_cast<long>(dropped - stopped)) +
                                   " ms after it stopped, " + std::to_string(static_cast<long>(dropped - progressed)) +
                                   " ms after its last progress; " + std::to_string(held / 1024) +
                                   " KiB held for it when it stopped; the longest wait charged to it " +
                                   std::to_string(static_cast<long>(host.GetLongestRelayHoldMs())) + " ms");
        EXPECT_LT(kept - progressed, stallWindowMs) << c.name;
        for (int i = 0; i < c.senders; ++i)
            EXPECT_NE(host.FindPlayerByName("Sender" + std::to_string(i)), nullptr);
    }
}

// Four members stream 2 MiB messages to a receiver that reads a steady 8 MB/s; once the path holds
// all the host may hold for it and the senders wait, the host's player says a last word and the
// host shuts down. The receiver, reading on, gets every message that was on its path, each
// sender's in order and whole, and the last word, and its stream ends.
TEST_F(Crowd, TheHostsShutdownWhileSeveralSendersWaitHandsAReceiverThatKeepsTakingEverything)
{
    const Crowding c{"four senders of 2 MiB", 4, 40, 2 * MiB};
    VekNet& host = QuietHost(c.senders + 2);
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const uint32_t receiverNumber = receiver->GetNumber(), hostNumber = host.GetLocalPlayer()->GetID();
    std::vector<std::vector<int32_t>> values;
    std::vector<std::unique_ptr<Member>> senders = SendersOf(host, receiverNumber, c, values);
    ASSERT_EQ(senders.size(), static_cast<std::size_t>(c.senders));
    std::size_t waiting = 0;
    {
        PacedTaker taker(*receiver, 4000.0);
        ASSERT_TRUE(PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes; },
                              [&] { HostAndSendersFrame(host, senders); }, 30000));
        // The senders wait a few frames for room.
        for (int frame = 0; frame < 10; ++frame)
            HostAndSendersFrame(host, senders);
        waiting = host.GetRelayBacklogBytes(receiverNumber);
        ASSERT_NE(host.FindPlayer(receiverNumber), nullptr);
        ASSERT_TRUE(host.SendTextMessage(true, "last word", false));
        ASSERT_TRUE(host.Shutdown());
        PollUntil([&] { return !taker.IsOpen(); },
                  [&] {
                      for (const auto& sender : senders)
                          sender->Take();
                  },
                  60000);
        EXPECT_FALSE(taker.IsOpen());
    }
    std::ostringstream figures;
    figures << waiting / 1024 << " KiB waited for the receiver at the shutdown; it got " << receiver->GetData().size()
            << " messages";
    RecordProperty("figures", figures.str());
    const std::size_t got = ExpectInOrder(*receiver, senders, values, c.bytes, figures.str());
    EXPECT_GE(got * (c.bytes + 28), waiting - 4096) << figures.str();
    EXPECT_NE(receiver->HeardAt(Plaxen::MessageText, hostNumber), SIZE_MAX) << figures.str();
}

} // namespace

namespace {

// A receiver reads a steady pace behind a member that streams large messages to it alone (the
// host holds all it may for it, the member waits); another member says a text, and once the host
// read it the host's game sends the receiver 8 MB privately, as two messages or as thousands of
// small ones. The text, on the path before the host's data, is passed by no more than a window of
// the host's messages, or by one message larger than that: thousands of small ones pass it no
// further than a few large ones. The host's burst takes its turn beside the member's stream, and
// is not what the member waits for: the receiver, taking each of the member's messages well within
// its patience, is kept and gets everything, whole and each sender's in order, and the members
// keep their connections.
TEST_F(Crowd, TheHostsBurstPassesNoRelayThatWasOnThePathBeforeIt)
{
    struct Case {
        const char* name;
        int streamed;
        uint32_t bytes;
        double readBytesPerMs;
        // The host's 8 MB in this many messages.
        int hostMessages;
    };
    const Case cases[] = {
        {"1 MiB messages, 2 MB/s", 24, MiB, 2000.0, 2},
        {"4 MiB messages, 8 MB/s", 10, 4 * MiB, 8000.0, 2},
        {"1 MiB messages, 2 MB/s; the host's 2,000 of 4 KB", 24, MiB, 2000.0, 2000},
        {"1 MiB messages, 2 MB/s; the host's 4,000 of 2 KB", 24, MiB, 2000.0, 4000},
    };
    constexpr uint32_t HostTotal = 8 * 1000 * 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const uint32_t hostBytes = HostTotal / static_cast<uint32_t>(c.hostMessages);
        const std::size_t hostMessageLength = hostBytes + 28;
        VekNet& host = QuietHost(5);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver", 128 * 1024);
        const uint32_t receiverNumber = receiver->GetNumber(), hostNumber = host.GetLocalPlayer()->GetID();
        std::unique_ptr<Member> talker = Joined(host, "Talker");
        std::vector<std::unique_ptr<Member>> streamer = SendersTo(host, receiverNumber, 1);
        ASSERT_EQ(streamer.size(), 1u);
        const std::vector<int32_t> values = Values(c.streamed);
        streamer[0]->QueueData(values, c.bytes);
        auto frame = [&] {
            HostAndSendersFrame(host, streamer);
            talker->Take();
        };
        // The receiver reads half its pace until then, at most 1 MB/s (nobody waits for it yet; the
        // member streams faster than that on a busy machine), then its pace, slower than the
        // member streams: its window is full while the text and the host's data come, and the text
        // waits on its path. It reads on its own thread, as a game's reading goes on whatever else
        // runs (one that stopped meanwhile would rightly be dropped once the member waited for it
        // that long), the host's sending loop included.
        PacedTaker taker(*receiver, std::min(c.readBytesPerMs / 2, 1000.0));
        ASSERT_TRUE(PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes; },
                              frame, 30000));
        taker.SetPace(c.readBytesPerMs);
        const Network::SocketAddress address = receiver->GetAddress();
        ASSERT_TRUE(PollUntil(
            [&] { return host.GetSession()->GetUnsentBytes(2, &address) >= VekNet::RelayWindowBytes; }, frame, 10000));
        talker->SendText("before the file");
        ASSERT_TRUE(PollUntil([&] { return !LogOf(host).OfType(6).empty(); }, frame, 10000));
        Plaxen::VekPlayer* player = host.FindPlayer(receiverNumber);
        ASSERT_NE(player, nullptr);
        std::vector<int32_t> hostValues;
        std::vector<unsigned char> data(hostBytes);
        for (int32_t value = 100; value < 100 + c.hostMessages; ++value) {
            g_pattern.Copy(value, 0, data.data(), data.size());
            ASSERT_TRUE(host.SendDataMessageToPlayer(true, value, hostBytes, data.data(), player, false));
            hostValues.push_back(value);
        }
        const std::size_t expected = values.size() + hostValues.size();
        PollUntil([&] { return taker.DataCount() == expected || !taker.IsOpen() || !host.FindPlayer(receiverNumber); },
                  frame, 60000);
        taker.Stop();
        const std::size_t text = receiver->HeardAt(Plaxen::MessageText, talker->GetNumber());
        const std::size_t hostData = receiver->HeardAt(Plaxen::MessageData, hostNumber);
        // The host's lane may pass the text by a window, or by one message larger than that.
        std::size_t hostBefore = 0;
        for (std::size_t i = 0; i < std::min(text, receiver->GetHeard().size()); ++i)
            hostBefore += receiver->GetHeard()[i].type == Plaxen::MessageData &&
                                  receiver->GetHeard()[i].number == hostNumber
                              ? 1
                              : 0;
        std::ostringstream figures;
        auto at = [](std::size_t i) { return i == SIZE_MAX ? std::string("never") : std::to_string(i); };
        figures << "the text heard at " << at(text) << ", the host's first data at " << at(hostData) << ", "
                << hostBefore << " of the host's (" << hostBefore * hostMessageLength / 1024 << " KiB) before it; "
                << ArrivedFigures(host, receiverNumber, receiver->GetData().size(), expected)
                << "; the reader held from reading " << static_cast<long>(taker.LongestStallMs()) << " ms";
        RecordProperty(c.name, figures.str());
        ASSERT_NE(text, SIZE_MAX) << figures.str();
        EXPECT_LE(hostBefore * hostMessageLength, std::max(hostMessageLength, VekNet::RelayWindowBytes))
            << figures.str();
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
        for (const Member* member : {talker.get(), streamer[0].get()})
            EXPECT_NE(host.FindPlayer(member->GetNumber()), nullptr) << figures.str();
        for (const uint32_t sender : {hostNumber, streamer[0]->GetNumber()}) {
            std::vector<int32_t> heard;
            std::size_t whole = 0;
            for (const Member::Data& got : receiver->DataFrom(sender)) {
                heard.push_back(got.value);
                whole += got.intact ? 1 : 0;
            }
            EXPECT_EQ(whole, heard.size()) << "sender " << sender << "; " << figures.str();
            EXPECT_TRUE(heard == (sender == hostNumber ? hostValues : values)) << "sender " << sender << "; "
                                                                               << figures.str();
        }
    }
}

// Five members each send one 4 MiB message to a receiver that reads an honest 100 KB/s, with the
// system's receive buffer or 128 KiB: its path holds all the host may hold for it, and nobody waits
// for it. Its kernel reopens its window less than the engine's progress step at a time, more than
// a stall window apart; what waits for it and how many sent it never drop it. Once it reads at
// full speed it gets every message whole.
TEST_F(Crowd, ASlowReaderWhosePathIsFullWhileNobodyWaitsForItIsKept)
{
    const struct {
        const char* name;
        int receiveBuffer; // 0: the system's
    } cases[] = {
        {"the system's receive buffer", 0},
        {"a receive buffer of 128 KiB", 128 * 1024},
    };
    constexpr double ReadBytesPerMs = 100.0;
    constexpr double WatchMs = 4000.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const Crowding crowd{c.name, 5, 1, 4 * MiB, ReadBytesPerMs};
        VekNet& host = QuietHost(crowd.senders + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver", c.receiveBuffer);
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<std::vector<int32_t>> values;
        std::vector<std::unique_ptr<Member>> senders = SendersOf(host, receiverNumber, crowd, values);
        ASSERT_EQ(senders.size(), static_cast<std::size_t>(crowd.senders));
        PacedTaker taker(*receiver, ReadBytesPerMs);
        auto frame = [&] { HostAndSendersFrame(host, senders); };
        ASSERT_TRUE(PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes; },
                              frame, 10000));
        const double full = NowMs();
        PollUntil([&] { return NowMs() - full >= WatchMs || !host.FindPlayer(receiverNumber); }, frame,
                  static_cast<int>(WatchMs) + 1000);
        const Network::SocketAddress address = receiver->GetAddress();
        std::ostringstream figures;
        figures << "it acknowledged " << host.GetSession()->GetAcknowledgedBytes(2, &address) / 1024 << " KiB; "
                << (host.FindPlayer(receiverNumber) ? "kept " : "dropped ") << static_cast<long>(NowMs() - full)
                << " ms after its path was full; the reader held from reading "
                << static_cast<long>(taker.LongestStallMs()) << " ms";
        RecordProperty(c.name, figures.str());
        ASSERT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
        taker.SetPace(0.0);
        PollUntil([&] { return taker.DataCount() == 5u || !taker.IsOpen(); }, frame, 30000);
        taker.Stop();
        EXPECT_EQ(ExpectInOrder(*receiver, senders, values, crowd.bytes, figures.str()), 5u) << figures.str();
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    }
}

} // namespace
