// A member's messages that the host relays to many: large data messages to everybody, and a flood
// of small ones. Every reader stays and hears everything whole and in order, the host's memory
// stays bounded and its frames are not held, and everybody else's messages keep flowing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iomanip>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

TEST_F(Relays, LargeMessagesToEverybodyReachEveryReaderWhole)
{
    constexpr uint32_t MessageBytes = 6 * 1024 * 1024;
    const std::vector<int32_t> values = {1, 2, 3, 4};
    // The readers take 256 KB every 5 ms or less: slower than the host sends.
    constexpr std::size_t ReadBytesPerTurn = 256 * 1024;
    constexpr double StalledAgeMs = 2000.0;
    const struct {
        const char* name;
        bool stalled; // one more member, who reads nothing
    } cases[] = {
        {"every member reads", false},
        {"a member stops reading", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", 8);
        const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
        std::unique_ptr<Member> sender = Joined(host, "Sender");
        std::vector<std::unique_ptr<Member>> readers;
        for (const char* name : {"Ann", "Bob", "Cid"})
            readers.push_back(Joined(host, name));
        // Ann also sends small texts to everybody meanwhile.
        Member& chatty = *readers[0];
        std::unique_ptr<Member> stalled;
        if (c.stalled) {
            stalled = Joined(host, "Stalled", 4096);
            Network::SessionLimits limits;
            limits.maxUnsentAgeMs = StalledAgeMs;
            host.GetSession()->SetLimits(limits);
        }
        const std::size_t heapBefore = HeapInUse();

        // The members' side: the sender writes its messages as its connection takes them and
        // reads what comes back; the readers read at their pace.
        std::atomic<bool> stop{false};
        std::atomic<bool> stamping{true};
        std::atomic<std::size_t> complete{0};
        // The fewest texts any reader has from the host, and from Ann (but Ann herself).
        std::atomic<std::size_t> leastFromHost{0};
        std::atomic<std::size_t> leastFromChatty{0};
        std::atomic<std::size_t> chattySent{0};
        Stamps chattyStamps;
        std::thread members([&] {
            sender->QueueData(values, MessageBytes);
            double nextStamp = NowMs();
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sender->Take(4 * ReadBytesPerTurn);
                sender->Write();
                std::size_t done = 0, fromHost = SIZE_MAX, fromChatty = SIZE_MAX;
                for (const auto& reader : readers) {
                    reader->Take(ReadBytesPerTurn);
                    std::size_t fromSender = 0;
                    for (const Member::Data& data : reader->GetData())
                        fromSender += data.sender == sender->GetNumber() ? 1 : 0;
                    done += fromSender == values.size() ? 1 : 0;
                    std::size_t host = 0, ann = 0;
                    for (const Member::Text& text : reader->GetTexts()) {
                        host += text.sender == hostNumber ? 1 : 0;
                        ann += text.sender == chatty.GetNumber() ? 1 : 0;
                    }
                    fromHost = std::min(fromHost, host);
                    if (reader.get() != &chatty)
                        fromChatty = std::min(fromChatty, ann);
                }
                complete = done;
                leastFromHost = fromHost;
                leastFromChatty = fromChatty;
                if (stamping && NowMs() >= nextStamp) {
                    chatty.SendText(chattyStamps.Next());
                    chattySent = chattyStamps.Sent();
                    nextStamp = NowMs() + 20.0;
                }
            }
        });

        // The host's frames, each with a text of its own to everybody.
        Stamps hostStamps;
        FrameTimes frames;
        std::size_t heapPeak = heapBefore;
        const double end = NowMs() + 60000.0;
        while (complete < readers.size() && NowMs() < end) {
            frames.Begin();
            host.SendTextMessage(true, hostStamps.Next(), false);
            host.Update(0.005f);
            frames.End();
            heapPeak = std::max(heapPeak, HeapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // What was sent meanwhile arrives too, and a member that reads nothing is dropped by the
        // engine's limits.
        stamping = false;
        EXPECT_TRUE(PollUntil(
            [&] {
                return leastFromHost >= hostStamps.Sent() && leastFromChatty >= chattySent &&
                       !host.FindPlayerByName("Stalled");
            },
            [&] {
                frames.Begin();
                host.Update(0.005f);
                frames.End();
            },
            20000));
        stop = true;
        members.join();

        // The readers stay.
        EXPECT_EQ(host.GetSessionPlayersNumber(), 5u);
        EXPECT_EQ(host.FindPlayerByName("Stalled"), nullptr);
        for (const auto& reader : readers) {
            SCOPED_TRACE(reader->GetNumber());
            EXPECT_TRUE(reader->IsOpen());
            std::vector<int32_t> heard;
            for (const Member::Data& data : reader->GetData())
                if (data.sender == sender->GetNumber()) {
                    heard.push_back(data.value);
                    EXPECT_EQ(data.count, MessageBytes);
                    EXPECT_TRUE(data.intact);
                }
            EXPECT_EQ(heard, values);
            // The host's own texts and Ann's kept flowing.
            Stamps fromHost = hostStamps;
            Stamps fromChatty = chattyStamps;
            for (const Member::Text& text : reader->GetTexts()) {
                if (text.sender == hostNumber)
                    fromHost.Arrived(text.text, text.atMs);
                else if (text.sender == chatty.GetNumber())
                    fromChatty.Arrived(text.text, text.atMs);
            }
            for (const Stamps* stamps : {&fromHost, &fromChatty}) {
                if (stamps == &fromChatty && reader.get() == &chatty)
                    continue; // Ann's own texts come back to her too, but she is not asked
                EXPECT_TRUE(stamps->AllArrived());
                EXPECT_TRUE(stamps->InOrder());
            }
        }
        // Nobody's messages waited for a member that stopped reading longer than the relay's hold
        // rule allows: it charged no receiver more than its hold time for holding up a sender.
        EXPECT_LT(host.GetLongestRelayHoldMs(), frames.HoldAllowedMs())
            << "the longest interval between the host's frames " << frames.LongestIntervalMs() << " ms";
        // The host's game heard them too.
        std::vector<int32_t> hostHeard;
        for (const Told& told : LogOf(host).OfType(7))
            if (told.player == "Sender" && told.size == MessageBytes)
                hostHeard.push_back(told.value);
        EXPECT_EQ(hostHeard, values);
        EXPECT_LT(frames.LongestBlockedMs(), WaitedMs) << "the longest frame took " << frames.LongestMs() << " ms";
        // Per receiver the host keeps about two copies of one message (the engine's send buffer
        // and what the socket has not taken), and a few of the sender's (the one being read, the
        // one held, one read behind it), with room to spare: never a copy of every message for
        // every receiver.
        const std::size_t receivers = readers.size() + (c.stalled ? 2 : 1); // the sender hears its own
        EXPECT_LT(heapPeak - heapBefore, (2 * receivers + 5) * MessageBytes)
            << (heapPeak - heapBefore) / (1024 * 1024) << " MB";
    }
}


// Members of a game at their own pace, with default limits on every side: one sends data and a
// text to everybody every round as a game sends what it has, another a text, and one more member
// reads nothing, or only a trickle. Its pace costs only itself: the sender stays a member,
// everybody else hears everything, in order, the sender is held up for it no longer than the
// relay's hold rule allows, and it is dropped before the sender has sent more than the host may
// hold for it.
TEST_F(Relays, OneMembersPaceCostsOnlyThatMember)
{
    constexpr uint32_t DataBytes = 60 * 1000;
    constexpr int DataPerRound = 8;
    constexpr double RoundMs = 200.0;
    const struct {
        const char* name;
        std::size_t trickleBytes; // taken every trickleEveryMs; 0: it reads nothing
        double trickleEveryMs;
    } cases[] = {
        {"a member that reads nothing", 0, 0.0},
        // Enough for the engine to see it take what it is sent, far too little to keep up.
        {"a member that reads a trickle", 70 * 1000, 1000.0},
    };
    // What the host may hold for the slow member, and the sockets between them (loopback buffers
    // on both sides), beside what it took: past that its pace would be the sender's.
    constexpr std::size_t HeldForSlow = VekNet::RelayReceiverBytes + VekNet::RelayWindowBytes + 16 * 1024 * 1024;
    // The sender goes on past that, to show it still goes on once the slow member is gone.
    constexpr std::size_t RunBytes = HeldForSlow + 8 * 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", 8);
        VekNet& sender = Client();
        VekNet& chatty = Client();
        VekNet& listener = Client();
        ASSERT_TRUE(Join(sender, host, "Sender"));
        ASSERT_TRUE(Join(chatty, host, "Chatty"));
        ASSERT_TRUE(Join(listener, host, "Listener"));
        std::unique_ptr<Member> slow = Joined(host, "Slow");
        ASSERT_TRUE(RunUntil([&] {
            return sender.GetSessionPlayersNumber() == 5 && chatty.GetSessionPlayersNumber() == 5 &&
                   listener.GetSessionPlayersNumber() == 5;
        }));
        for (VekNet* net : {&host, &chatty, &listener})
            LogOf(*net).keepData = false;

        // The texts of the sender and of the chatty member, as the listener hears them.
        std::map<std::string, Stamps> texts{{"Sender", {}}, {"Chatty", {}}};
        std::size_t seen = 0;
        auto look = [&] {
            const std::vector<Told>& told = LogOf(listener).told;
            for (; seen < told.size(); ++seen)
                if (told[seen].type == 6 && texts.count(told[seen].player))
                    texts[told[seen].player].Arrived(told[seen].text, NowMs());
        };
        const std::vector<unsigned char> data(DataBytes, 0x6B);
        const std::size_t heapBefore = HeapInUse();
        std::size_t heapPeak = heapBefore;
        int32_t dataSent = 0;
        int rounds = 0;
        double senderLeftMs = -1.0, slowDroppedMs = -1.0;
        // What the sender's game had sent, and the slow member taken, when the slow member went.
        std::size_t sentAtDrop = 0, takenAtDrop = 0;
        auto sentBytes = [&] { return static_cast<std::size_t>(rounds) * DataPerRound * DataBytes; };
        FrameTimes frames;
        auto frame = [&] {
            for (auto& net : nets) {
                if (net.get() == &host)
                    frames.Begin();
                net->Update(0.005f);
                if (net.get() == &host)
                    frames.End();
            }
        };
        const double start = NowMs();
        double nextRound = start, nextTrickle = start;
        for (double now = start; sentBytes() < RunBytes; now = NowMs()) {
            if (now >= nextRound) {
                ++rounds;
                for (int i = 0; i < DataPerRound; ++i)
                    dataSent += sender.SendDataMessage(true, dataSent, DataBytes, data.data(), false) ? 1 : 0;
                sender.SendTextMessage(true, texts["Sender"].Next(), false);
                chatty.SendTextMessage(true, texts["Chatty"].Next(), false);
                nextRound += RoundMs;
            }
            if (c.trickleBytes && now >= nextTrickle) {
                slow->Take(c.trickleBytes);
                nextTrickle += c.trickleEveryMs;
            }
            frame();
            look();
            heapPeak = std::max(heapPeak, HeapInUse());
            if (senderLeftMs < 0.0 && (!sender.IsConnected() || !host.FindPlayerByName("Sender")))
                senderLeftMs = NowMs() - start;
            if (slowDroppedMs < 0.0 && !host.FindPlayerByName("Slow")) {
                slowDroppedMs = NowMs() - start;
                sentAtDrop = sentBytes();
                takenAtDrop = slow->GetTaken();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The sender's data in the order sent, as a member heard it.
        auto heardData = [&](VekNet& member) {
            std::vector<int32_t> values;
            for (const Told& told : LogOf(member).OfType(7))
                if (told.player == "Sender" && told.size == DataBytes)
                    values.push_back(told.value);
            return values;
        };
        std::vector<int32_t> sent(static_cast<std::size_t>(dataSent));
        std::iota(sent.begin(), sent.end(), 0);
        PollUntil(
            [&] {
                look();
                return texts["Sender"].AllArrived() && texts["Chatty"].AllArrived() &&
                       heardData(chatty) == sent && heardData(listener) == sent;
            },
            frame);
        std::ostringstream out;
        out << std::fixed << std::setprecision(0) << "sender left at " << senderLeftMs << " ms, slow member dropped at "
            << slowDroppedMs << " ms after " << sentAtDrop / 1024 << " KB sent, " << takenAtDrop / 1024
            << " KB taken, data " << heardData(listener).size() << " of " << rounds * DataPerRound
            << ", heap +" << (heapPeak - heapBefore) / 1024 << " KB, longest hold " << host.GetLongestRelayHoldMs()
            << " ms, longest interval between the host's frames " << frames.LongestIntervalMs() << " ms";
        for (const auto& [name, stamps] : texts)
            out << ", " << name << " texts " << stamps.ArrivedCount() << " of " << stamps.Sent() << " (longest wait "
                << stamps.LongestWait() << " ms)";
        const std::string figures = out.str();
        RecordProperty(c.name, figures);

        EXPECT_LT(senderLeftMs, 0.0) << figures;
        EXPECT_EQ(dataSent, rounds * DataPerRound);
        EXPECT_EQ(heardData(chatty), sent);
        EXPECT_EQ(heardData(listener), sent);
        for (const auto& [name, stamps] : texts) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(stamps.AllArrived()) << figures;
            EXPECT_TRUE(stamps.InOrder());
        }
        // The sender and so everybody else waited for the slow member no longer than the hold
        // rule allows, and it went before the host held more for it than its bound.
        EXPECT_LT(host.GetLongestRelayHoldMs(), frames.HoldAllowedMs()) << figures;
        EXPECT_GE(slowDroppedMs, 0.0) << figures;
        EXPECT_LT(sentAtDrop, HeldForSlow + takenAtDrop) << figures;
        // At most the receiver's bound waits for the slow member before it goes.
        EXPECT_LT(heapPeak - heapBefore, 2 * VekNet::RelayReceiverBytes) << figures;
    }
}

// A member floods everybody with small texts while another's stamped texts go through the same
// relay.
TEST_F(Relays, AFloodOfSmallMessagesToEverybodyHoldsUpNobodyElse)
{
    VekNet& host = Host();
    VekNet& guest = Client();
    VekNet& other = Client();
    ASSERT_TRUE(Join(guest, host, "Guest"));
    ASSERT_TRUE(Join(other, host, "Other"));
    std::unique_ptr<Member> flooder = Joined(host, "Flooder");
    ASSERT_TRUE(RunUntil([&] { return other.GetSessionPlayersNumber() == 4; }));

    // The flooder sends 256-byte texts to everybody as fast as its connection takes them, and
    // reads what it is sent.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flooded{0};
    std::thread flood([&] {
        std::vector<unsigned char> batch;
        const std::vector<unsigned char> message =
            Member::TextToEverybody(flooder->GetNumber(), std::string(256 - 8 - 1, 'f')); // 256-byte payloads
        for (int i = 0; i < 64; ++i)
            batch.insert(batch.end(), message.begin(), message.end());
        Flood(*flooder, batch, stop, flooded);
    });

    Stamps stamps;
    FrameTimes frames;
    const double end = NowMs() + 4000.0;
    while (NowMs() < end) {
        guest.SendTextMessage(true, stamps.Next(), false);
        frames.Begin();
        host.Update(0.005f);
        frames.End();
        guest.Update(0.005f);
        other.Update(0.005f);
        stamps.Look(LogOf(other));
        // Frames at the game's pace: delivery takes a part of each.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(RunUntil([&] {
        stamps.Look(LogOf(other));
        return stamps.AllArrived();
    }));
    stop = true;
    flood.join();
    std::size_t floodHeard = 0;
    for (const Told& told : LogOf(other).OfType(6))
        floodHeard += told.player == "Flooder" ? 1 : 0;
    EXPECT_TRUE(stamps.InOrder());
    EXPECT_LT(stamps.LongestWait(), HeldUpMs);
    EXPECT_GT(floodHeard, 0u); // the flooder's texts are relayed too
    EXPECT_NE(host.FindPlayerByName("Flooder"), nullptr);
    EXPECT_LT(frames.LongestBlockedMs(), WaitedMs) << "the longest frame took " << frames.LongestMs() << " ms";
}

} // namespace
