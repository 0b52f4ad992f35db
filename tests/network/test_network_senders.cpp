// A receiver behind several members that send at once is judged by its own pace: what a sender
// waits for in it is the sender's one message, after what the host sends before it, however many
// others send; a reader that keeps its pace is kept, and one that stops still goes.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

class SeveralSenders : public Relays {
protected:
    struct Stream {
        const char* name;
        int senders;
        int messagesEach;
        uint32_t bytes;
        double readBytesPerMs;
        int receiveBuffer; // 0: the system's
        std::vector<PacedTaker::Pause> pauses;
        // Each sender to the receiver alone, or to everybody (the senders hear one another).
        bool toEverybody = false;
    };
    // A reader the machine held from reading this long keeps no steady pace.
    static constexpr double SteadyStallMs = 100.0;
    static constexpr int Tries = 5;
    static constexpr int RunMs = 6000;

    // The members stream their data messages as fast as their connections take them for a few
    // seconds (the path holds all the host may hold for the receiver within the first), while the
    // receiver reads at its pace on its own thread; it is kept, and what it got of each sender is
    // whole and in order. A run whose reader the machine held and that lost it builds again; a
    // case held so in every try is named in `notJudged`.
    void ExpectKept(const Stream& c, std::string& notJudged)
    {
        SCOPED_TRACE(c.name);
        for (int attempt = 1; attempt <= Tries; ++attempt) {
            Reset();
            VekNet& host = QuietHost(c.senders + 2);
            std::unique_ptr<Member> receiver = Joined(host, "Receiver", c.receiveBuffer);
            const uint32_t receiverNumber = receiver->GetNumber();
            std::vector<std::unique_ptr<Member>> senders;
            if (c.toEverybody)
                for (int i = 0; i < c.senders; ++i)
                    senders.push_back(Joined(host, "Sender" + std::to_string(i)));
            else
                senders = SendersTo(host, receiverNumber, c.senders);
            ASSERT_EQ(senders.size(), static_cast<std::size_t>(c.senders));
            std::vector<std::vector<int32_t>> values;
            for (int i = 0; i < c.senders; ++i) {
                values.push_back(Values(c.messagesEach));
                for (int32_t& value : values.back())
                    value += i * c.messagesEach;
                senders[static_cast<std::size_t>(i)]->QueueData(values.back(), c.bytes);
            }
            const std::size_t messages = static_cast<std::size_t>(c.senders * c.messagesEach);
            PacedTaker taker(*receiver, c.readBytesPerMs, c.pauses);
            PollUntil([&] { return taker.DataCount() == messages || !host.FindPlayer(receiverNumber); },
                      [&] { HostAndSendersFrame(host, senders); }, RunMs);
            taker.Stop();
            std::ostringstream figures;
            figures << ArrivedFigures(host, receiverNumber, receiver->GetData().size(), messages)
                    << "; the reader held from reading at most " << static_cast<long>(taker.LongestStallMs())
                    << " ms (try " << attempt << ")";
            RecordProperty(c.name, figures.str());
            if (host.FindPlayer(receiverNumber) == nullptr && taker.LongestStallMs() >= SteadyStallMs)
                continue;
            EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
            for (int i = 0; i < c.senders; ++i) {
                std::vector<int32_t> heard;
                for (const Member::Data& data : receiver->DataFrom(senders[static_cast<std::size_t>(i)]->GetNumber())) {
                    heard.push_back(data.value);
                    EXPECT_TRUE(data.intact);
                    EXPECT_EQ(data.count, c.bytes);
                }
                const std::vector<int32_t>& sent = values[static_cast<std::size_t>(i)];
                EXPECT_FALSE(heard.empty()) << figures.str();
                EXPECT_TRUE(heard.size() <= sent.size() && std::equal(heard.begin(), heard.end(), sent.begin()))
                    << figures.str();
            }
            return;
        }
        notJudged += std::string(notJudged.empty() ? "" : "; ") + c.name;
    }
};

// Three members each stream 1 MiB data messages to a receiver alone that reads a steady 2, 3 or
// 5 MB/s, with the system's receive buffer or 128 KiB: a message takes it 0.2 to 0.5 s, well within
// a sender's patience, however many send at once. The 5 MB/s reader also stops twice for 0.4 s: a
// pause costs it its length, not what it was charged while it read. A reader at 1 MB/s behind two
// members streaming 256 KB messages to everybody takes each in a quarter of a second.
TEST_F(SeveralSenders, SteadyReadersBehindSeveralStreamingMembersKeepTheirPlace)
{
    constexpr uint32_t MiB = 1024 * 1024;
    constexpr int Small = 128 * 1024;
    const std::vector<PacedTaker::Pause> twoPauses{{3 * MiB, 400.0}, {7 * MiB, 400.0}};
    const Stream cases[] = {
        {"three members, 2 MB/s, the system's receive buffer", 3, 40, MiB, 2000.0, 0, {}},
        {"three members, 2 MB/s, a receive buffer of 128 KiB", 3, 40, MiB, 2000.0, Small, {}},
        {"three members, 3 MB/s, the system's receive buffer", 3, 40, MiB, 3000.0, 0, {}},
        {"three members, 3 MB/s, a receive buffer of 128 KiB", 3, 40, MiB, 3000.0, Small, {}},
        {"three members, 5 MB/s, the system's receive buffer", 3, 40, MiB, 5000.0, 0, {}},
        {"three members, 5 MB/s, a receive buffer of 128 KiB", 3, 40, MiB, 5000.0, Small, {}},
        {"three members, 5 MB/s pausing twice for 0.4 s", 3, 40, MiB, 5000.0, 0, twoPauses},
        {"two members of 256 KB to everybody, 1 MB/s", 2, 160, 256 * 1000, 1000.0, 0, {}, true},
    };
    std::string notJudged;
    for (const Stream& c : cases)
        ExpectKept(c, notJudged);
    if (!notJudged.empty())
        GTEST_SKIP() << notJudged << ": the machine held the reader from reading in each of " << Tries
                     << " tries; not judged";
}

// A reader that stops while its senders wait for it (the host holds all it may for it) goes within
// the engine's stall window of its last progress (what its kernel still took after it stopped is
// progress), whether one member or three stream to it: what others send never lets it keep a
// sender waiting longer.
TEST_F(SeveralSenders, AReaderThatStopsIsDroppedWithinTheStallWindowWhoeverSends)
{
    constexpr uint32_t MiB = 1024 * 1024;
    constexpr std::size_t ReadBeforeStop = 2 * MiB;
    // Below what one sender writes on a busy machine under ThreadSanitizer, so that its path
    // reaches the bound before the reader stops, and above what its senders' messages need.
    constexpr double ReadBytesPerMs = 2000.0;
    const double stallWindowMs = Network::SessionLimits{}.stallWindowMs;
    for (const int count : {1, 3}) {
        SCOPED_TRACE(std::to_string(count) + " sender(s)");
        Reset();
        VekNet& host = QuietHost(count + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, count);
        ASSERT_EQ(senders.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            senders[static_cast<std::size_t>(i)]->QueueData(Values(40), MiB);
        const double start = NowMs();
        ASSERT_TRUE(PollUntil(
            [&] {
                return receiver->GetTaken() >= ReadBeforeStop &&
                       host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes;
            },
            [&] {
                HostAndSendersFrame(host, senders);
                receiver->TakeAtPace(start, ReadBytesPerMs);
            },
            30000));
        const double stopped = NowMs();
        const Network::SocketAddress address = receiver->GetAddress();
        uint64_t acknowledged = host.GetSession()->GetAcknowledgedBytes(2, &address);
        // The host is judged at its frames: the last one that kept the receiver began within the
        // stall window of its last progress (how long the test's own frames take is the machine's).
        double progressed = stopped, kept = stopped, dropped = stopped;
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
        RecordProperty(std::to_string(count) + " sender(s)",
                       "dropped " + std::to_string(static_cast<long>(dropped - stopped)) + " ms after it stopped, " +
                           std::to_string(static_cast<long>(dropped - progressed)) +
                           " ms after its last progress; the last frame that kept it began " +
                           std::to_string(static_cast<long>(kept - progressed)) + " ms after it");
        EXPECT_LT(kept - progressed, stallWindowMs);
    }
}

// Three members flood everybody with 6 MB data messages as fast as their sockets take them; an
// honest member says a text to everybody every 200 ms; a receiver reads 30 MB/s with a 128 KiB
// receive buffer, and the host runs 60 frames a second. The receiver is kept and hears every honest
// text in order, behind no more of the flood than a few messages of each flooder (what may wait
// ahead of the text on its path, in the engine and in the kernels) and two more.
TEST_F(SeveralSenders, SeveralFloodersHoldUpNeitherAnHonestReceiverNorAnHonestText)
{
    constexpr uint32_t FloodBytes = 6 * 1000 * 1000;
    constexpr int Flooders = 3;
    constexpr double RunMs = 8000.0;
    constexpr double TextEveryMs = 200.0;
    constexpr double FrameMs = 1000.0 / 60.0;
    constexpr double ReadBytesPerMs = 30 * 1000.0;
    VekNet& host = Host("secret", Flooders + 3);
    VekNet& honest = Client();
    ASSERT_TRUE(Join(honest, host, "Honest"));
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 128 * 1024);
    std::vector<std::unique_ptr<Member>> flooders;
    for (int i = 0; i < Flooders; ++i)
        flooders.push_back(Joined(host, "Flooder" + std::to_string(i)));
    ASSERT_TRUE(RunUntil([&] { return honest.GetSessionPlayersNumber() == Flooders + 3; }));
    for (auto& net : nets)
        LogOf(*net).keepData = false;
    std::atomic<bool> stop{false};
    std::vector<std::atomic<uint64_t>> flooded(Flooders);
    std::vector<std::thread> flooding;
    for (int i = 0; i < Flooders; ++i) {
        Member& flooder = *flooders[static_cast<std::size_t>(i)];
        std::vector<unsigned char> message(8 + 20 + FloodBytes, 0x46);
        const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(message.size()), flooder.GetNumber(),
                                   1, 3, FloodBytes};
        std::memcpy(message.data(), fixed, sizeof(fixed));
        std::memset(message.data() + message.size() - 4, 0, 4);
        flooding.emplace_back([&, i, message] {
            Flood(*flooders[static_cast<std::size_t>(i)], message, stop, flooded[static_cast<std::size_t>(i)]);
        });
    }
    // The honest texts as the receiver hears them, stamped with the flood messages it had heard.
    Stamps texts;
    const uint32_t honestNumber = honest.GetLocalPlayer()->GetID();
    std::size_t seen = 0, textsSeen = 0, floodHeard = 0;
    auto look = [&] {
        const std::vector<Member::Heard>& heard = receiver->GetHeard();
        for (; seen < heard.size(); ++seen)
            if (heard[seen].type == Plaxen::MessageData) {
                ++floodHeard;
            } else if (heard[seen].type == Plaxen::MessageText) {
                const Member::Text& text = receiver->GetTexts()[textsSeen++];
                if (text.sender == honestNumber)
                    texts.Arrived(text.text, static_cast<double>(floodHeard));
            }
    };
    auto frame = [&] {
        for (auto& net : nets)
            net->Update(static_cast<float>(FrameMs / 1000.0));
    };
    const double start = NowMs();
    auto read = [&] {
        receiver->TakeAtPace(start, ReadBytesPerMs);
        look();
    };
    double nextText = start, nextFrame = start;
    while (NowMs() < start + RunMs && host.FindPlayer(receiver->GetNumber())) {
        read();
        if (NowMs() >= nextText) {
            honest.SendTextMessage(true, texts.Next(static_cast<double>(floodHeard)), false);
            nextText = std::max(nextText + TextEveryMs, NowMs());
        }
        if (NowMs() >= nextFrame) {
            frame();
            nextFrame = std::max(nextFrame + FrameMs, NowMs());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PollUntil([&] { return texts.AllArrived() || !host.FindPlayer(receiver->GetNumber()); },
              [&] {
                  frame();
                  read();
                  std::this_thread::sleep_for(std::chrono::milliseconds(15));
              },
              30000);
    stop = true;
    for (std::thread& thread : flooding)
        thread.join();
    std::ostringstream figures;
    figures << "texts " << texts.ArrivedCount() << " of " << texts.Sent() << ", at most "
            << static_cast<long>(texts.LongestWait()) << " flood messages between said and heard; longest wait "
            << static_cast<long>(host.GetLongestRelayHoldMs()) << " ms"
            << (host.FindPlayer(receiver->GetNumber()) ? "" : "; the receiver was dropped");
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiver->GetNumber()), nullptr) << figures.str();
    EXPECT_TRUE(texts.AllArrived()) << figures.str();
    EXPECT_TRUE(texts.InOrder());
    EXPECT_LE(texts.LongestWait(), 3.0 * Flooders + 2.0) << figures.str();
    for (int i = 0; i < Flooders; ++i)
        EXPECT_NE(host.FindPlayerByName("Flooder" + std::to_string(i)), nullptr);
}

// A real client whose game takes no events for a while (a loading screen) while the host sends it
// 8 MB privately, as two messages: its engine reads on within its intake bound, and the host's
// engine judges it by that. It is kept and its game gets both messages once it takes events again.
TEST_F(SeveralSenders, AClientWhoseGameTakesNoEventsForAWhileIsKept)
{
    constexpr uint32_t DataBytes = 4 * 1000 * 1000;
    const std::vector<unsigned char> data(DataBytes, 0x5A);
    for (const double pauseMs : {600.0, 1500.0, 3000.0}) {
        const std::string name = "no events for " + std::to_string(static_cast<int>(pauseMs)) + " ms";
        SCOPED_TRACE(name);
        Reset();
        VekNet& host = Host("secret", 4);
        VekNet& client = Client();
        ASSERT_TRUE(Join(client, host, "Loader"));
        LogOf(client).keepData = false;
        Plaxen::VekPlayer* loader = host.FindPlayerByName("Loader");
        ASSERT_NE(loader, nullptr);
        const uint32_t number = loader->GetID();
        for (int32_t value = 0; value < 2; ++value)
            ASSERT_TRUE(host.SendDataMessageToPlayer(true, value, DataBytes, data.data(), loader, false));
        // Only the host's frames run meanwhile.
        const double start = NowMs();
        PollUntil([&] { return NowMs() - start >= pauseMs; }, [&] { host.Update(0.005f); },
                  static_cast<int>(pauseMs) + 1000);
        auto arrived = [&] {
            std::size_t count = 0;
            for (const Told& told : LogOf(client).OfType(7))
                count += told.size == DataBytes ? 1 : 0;
            return count;
        };
        RunUntil([&] { return arrived() == 2 || !host.FindPlayer(number); }, 30000);
        RecordProperty(name, std::to_string(arrived()) + " of 2 arrived" +
                                 (host.FindPlayer(number) ? "" : "; the client was dropped"));
        EXPECT_NE(host.FindPlayer(number), nullptr);
        EXPECT_TRUE(client.IsConnected());
        EXPECT_EQ(arrived(), 2u);
    }
}

// Six real clients each send one receiver 8 MB chunks, the next once their engine takes it, while
// the receiver reads a steady 12 MB/s: the host holds each sender back for several seconds (its
// chunk waits behind five others' at a sixth of the pace), longer than the sender's own engine
// waits for a host that takes nothing. Every sender keeps its connection and every chunk arrives;
// the receiver, which takes what it is sent at its pace, is kept too.
TEST_F(SeveralSenders, ClientsSendingLargeMessagesToOneSlowReaderKeepTheirConnections)
{
    constexpr uint32_t Bytes = 8 * 1000 * 1000;
    constexpr int Senders = 6;
    const std::vector<unsigned char> data(Bytes, 0x33);
    // Three chunks each; ten, far more than the kernels' buffers take in while a sender is held.
    for (const int each : {3, 10}) {
        SCOPED_TRACE(std::to_string(each) + " chunks each");
        VekNet& host = QuietHost(Senders + 3);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<VekNet*> senders;
        for (int i = 0; i < Senders; ++i) {
            senders.push_back(&Client());
            ASSERT_TRUE(Join(*senders.back(), host, "Sender" + std::to_string(i)));
        }
        ASSERT_TRUE(RunUntil([&] {
            return std::all_of(senders.begin(), senders.end(), [&](VekNet* n) {
                return n->FindPlayer(receiverNumber) != nullptr && n->GetSessionPlayersNumber() == Senders + 2;
            });
        }));
        // A client's data for one player goes to everybody: each sender sends to a group of the
        // receiver alone, or the senders would be receivers of one another's chunks as well.
        std::vector<Core::SmartPtr<Plaxen::VekGroup>> toReceiver;
        for (VekNet* sender : senders) {
            toReceiver.emplace_back(CORE_NEW Plaxen::VekGroup("Receiver", nullptr));
            toReceiver.back()->AddPlayer(sender->FindPlayer(receiverNumber));
            ASSERT_TRUE(sender->CreateGroup(toReceiver.back().Get()));
        }
        ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 1u + static_cast<std::size_t>(Senders); }));
        for (auto& net : nets)
            LogOf(*net).keepData = false;
        std::vector<int32_t> sent(Senders, 0);
        // One chunk a frame, from each sender in turn: making an 8 MB message costs its game a
        // while, and the host's frames (run by this same loop) would otherwise wait for them all.
        std::size_t turn = 0;
        auto send = [&] {
            for (std::size_t tried = 0; tried < senders.size(); ++tried) {
                const std::size_t i = turn++ % senders.size();
                if (sent[i] >= each || !senders[i]->IsConnected())
                    continue;
                if (senders[i]->SendDataMessage(true, sent[i], Bytes, data.data(), toReceiver[i].Get(), false))
                    ++sent[i];
                return;
            }
        };
        PacedTaker taker(*receiver, 12000.0);
        const double start = NowMs();
        // Runs while chunks keep arriving: making and relaying 480 MB takes a slow machine long,
        // but one that moves nothing for half a minute has stopped.
        std::size_t arrived = 0;
        double arrivedAt = start;
        RunUntil(
            [&] {
                send();
                if (const std::size_t now = taker.DataCount(); now != arrived) {
                    arrived = now;
                    arrivedAt = NowMs();
                }
                return arrived == static_cast<std::size_t>(Senders * each) || !host.FindPlayer(receiverNumber) ||
                       std::any_of(senders.begin(), senders.end(), [](VekNet* n) { return !n->IsConnected(); }) ||
                       NowMs() - arrivedAt > 30000.0;
            },
            600000);
        const double ms = NowMs() - start;
        taker.Stop();
        int connected = 0;
        for (VekNet* sender : senders)
            connected += sender->IsConnected() && host.FindPlayer(sender->GetLocalPlayer()->GetID()) ? 1 : 0;
        RecordProperty("chunks" + std::to_string(each),
                       std::to_string(ms) + " ms: " + std::to_string(receiver->GetData().size()) + " arrived; receiver " +
                           (host.FindPlayer(receiverNumber) ? "kept" : "dropped") + "; senders connected " +
                           std::to_string(connected) + "; longest charge " +
                           std::to_string(host.GetLongestRelayHoldMs()) + " ms");
        EXPECT_EQ(connected, Senders);
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
        EXPECT_EQ(receiver->GetData().size(), static_cast<std::size_t>(Senders * each));
        receiver.reset();
        Reset();
    }
}

} // namespace
