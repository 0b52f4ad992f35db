// The host's relay keeps one order per receiver and judges a receiver by what it takes: members
// the host's game removes, players coming and going, honest bursts of several senders and a
// flooder never get an honest receiver dropped or its other senders' messages held up, and an
// object a newcomer owns reaches a receiver after the newcomer's join.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

constexpr uint32_t LargeBytes = 15 * 1024 * 1024;

// Whether the host stopped reading the member at that address (it holds the member back).
bool HeldBack(VekNet& host, const Network::SocketAddress& address)
{
    uint32_t flags = 0;
    return host.GetSession()->GetConnectionFlags(2, address, flags) && !(flags & Network::WatchRead);
}

// Eight members each send one 15 MiB data message at once to a group of the host and a receiver.
// Once the host holds two of them back for the receiver, or took all eight, its game removes two of
// the senders in one frame, and the receiver reads as fast as its socket gives. What the host took
// still goes: the receiver stays and gets all eight, whole.
TEST_F(Relays, RemovingTwoMembersKeepsAReaderThatTakesEverything)
{
    constexpr int Senders = 8;
    VekNet& host = QuietHost(Senders + 2);
    const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const uint32_t receiverNumber = receiver->GetNumber();
    std::vector<std::unique_ptr<Member>> senders;
    std::vector<Network::SocketAddress> addresses;
    for (int i = 0; i < Senders; ++i) {
        senders.push_back(Joined(host, "Sender" + std::to_string(i)));
        Member& sender = *senders.back();
        ASSERT_TRUE(sender.CreateGroup(50, {hostNumber, receiverNumber}));
        sender.SetGroup(50);
        sender.QueueData({i}, LargeBytes);
        addresses.push_back(host.FindPlayer(sender.GetNumber())->GetAddress());
    }
    ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 1u + Senders; }));
    // Until the removal the receiver takes a trickle, as a player whose game is busy does: one that
    // took nothing for its engine's stall window with a large message waiting would be dropped by
    // the engine itself, however soon the host held two senders on a starved machine.
    bool reading = false;
    double nextTrickle = NowMs();
    auto frame = [&] {
        host.Update(0.005f);
        if (reading) {
            receiver->Take();
        } else if (NowMs() >= nextTrickle) {
            receiver->Take(64 * 1024);
            nextTrickle += 100.0;
        }
        for (auto& sender : senders) {
            sender->Take();
            sender->Write();
        }
    };
    std::vector<std::size_t> held;
    auto heldNow = [&] {
        held.clear();
        for (std::size_t i = 0; i < addresses.size(); ++i)
            if (HeldBack(host, addresses[i]))
                held.push_back(i);
        return held.size();
    };
    ASSERT_TRUE(PollUntil(
        [&] {
            return heldNow() >= 2 || LogOf(host).OfType(7).size() == static_cast<std::size_t>(Senders) ||
                   !host.FindPlayer(receiverNumber);
        },
        frame, 60000));
    const std::size_t heldAtRemoval = held.size();
    if (held.size() < 2)
        held = {0, 1};
    const std::size_t waitingBefore = host.GetRelayBacklogBytes(receiverNumber);
    for (std::size_t i = 0; i < 2; ++i)
        host.RemovePlayer(host.FindPlayer(senders[held[i]]->GetNumber()));
    const std::size_t waitingAfter = host.GetRelayBacklogBytes(receiverNumber);
    reading = true;
    PollUntil([&] { return receiver->GetData().size() == static_cast<std::size_t>(Senders) || !receiver->IsOpen(); },
              frame, 60000);
    std::ostringstream figures;
    figures << heldAtRemoval << " held back at the removal; " << waitingBefore / 1048576 << " MiB waited for the receiver, "
            << waitingAfter / 1048576 << " MiB after; it got " << receiver->GetData().size() << " of " << Senders
            << (host.FindPlayer(receiverNumber) ? "" : " and was dropped");
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_EQ(receiver->GetData().size(), static_cast<std::size_t>(Senders)) << figures.str();
    for (const Member::Data& data : receiver->GetData())
        EXPECT_TRUE(data.intact);
}

// A member leaves with 8 MiB still waiting for a receiver that reads an honest 100 KB/s. Then, 600
// times, a player joins, says a word to everybody and leaves; or two do, their stays overlapping.
// The receiver is never dropped, what waits for it grows by no more than those words, and it hears
// every player join, speak and leave in that order, after the departed member's data and leave.
TEST_F(Relays, PlayersComingAndGoingWithAWordNeverDropAnHonestSlowReceiver)
{
    constexpr int DataCount = 8;
    constexpr double ReadBytesPerMs = 100.0;
    constexpr int Rounds = 600;
    const struct {
        const char* name;
        bool overlapping;
    } cases[] = {
        {"one player at a time", false},
        {"two players whose stays overlap", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        BehindADepartedMember behind;
        ASSERT_NO_FATAL_FAILURE(LeaveBehind(behind, 5, DataCount, ReadBytesPerMs));
        VekNet& host = *behind.host;
        auto frame = [&] { behind.Frame(); };

        std::vector<uint32_t> comers;
        std::unique_ptr<Member> staying;
        int rounds = 0;
        for (; rounds < Rounds && host.FindPlayer(behind.receiverNumber); ++rounds) {
            const std::string name = "Comer" + std::to_string(rounds);
            auto comer = std::make_unique<Member>(host.GetHostAddress());
            ASSERT_TRUE(comer->Join("secret", name, comer->GetLocal()));
            ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr; }, frame, 10000));
            comer->SetNumber(host.FindPlayerByName(name)->GetID());
            comers.push_back(comer->GetNumber());
            const std::size_t textsBefore = LogOf(host).OfType(6).size();
            comer->SendText("hi " + name);
            ASSERT_TRUE(PollUntil([&] { return LogOf(host).OfType(6).size() > textsBefore; },
                                  [&] {
                                      frame();
                                      comer->Take();
                                  },
                                  10000));
            // Who leaves now: this one, or the one that came before it.
            std::unique_ptr<Member> going = std::move(comer);
            if (c.overlapping)
                std::swap(going, staying);
            if (!going)
                continue;
            const uint32_t number = going->GetNumber();
            going->Close();
            ASSERT_TRUE(PollUntil([&] { return host.FindPlayer(number) == nullptr; }, frame, 10000));
        }
        if (staying) {
            const uint32_t number = staying->GetNumber();
            staying->Close();
            PollUntil([&] { return host.FindPlayer(number) == nullptr; }, frame, 10000);
        }
        const std::size_t waitingAfter = host.GetRelayBacklogBytes(behind.receiverNumber);
        std::ostringstream figures;
        figures << rounds << " rounds; " << behind.waiting / 1024 << " KiB waited before them, " << waitingAfter / 1024
                << " KiB after" << (host.FindPlayer(behind.receiverNumber) ? "" : "; the receiver was dropped");
        RecordProperty(c.name, figures.str());
        ASSERT_NE(host.FindPlayer(behind.receiverNumber), nullptr) << figures.str();
        // What waits for it grew by the players' words and their comings and goings at most.
        EXPECT_LE(waitingAfter, behind.waiting + 128 * 1024) << figures.str();

        // Now it reads at full speed: the departed member's data, whole and in order, then its leave,
        // then every player's join, word and leave, in that order.
        PollUntil([&] { return behind.receiver->HeardAt(Plaxen::MessagePlayerLeft, comers.back()) != SIZE_MAX; },
                  [&] {
                      host.Update(0.005f);
                      behind.receiver->Take();
                  },
                  60000);
        ASSERT_NO_FATAL_FAILURE(behind.ExpectDataThenLeave());
        int outOfOrder = 0;
        for (const uint32_t number : comers) {
            const std::size_t joined = behind.receiver->HeardAt(Plaxen::MessagePlayerJoined, number);
            const std::size_t said = behind.receiver->HeardAt(Plaxen::MessageText, number);
            const std::size_t left = behind.receiver->HeardAt(Plaxen::MessagePlayerLeft, number);
            outOfOrder += joined < said && said < left && left != SIZE_MAX ? 0 : 1;
        }
        EXPECT_EQ(outOfOrder, 0) << "of " << comers.size() << " players";
    }
}

// Several members each send 15 MiB data messages at once to a group of the receiver alone, which
// reads on its own thread as fast as it can, or at 25 MB/s. However many send at once, the
// receiver stays and gets every message.
TEST_F(Relays, HonestSendersBurstingToOneReaderNeverGetItDropped)
{
    const struct {
        const char* name;
        int senders;
        int messagesEach;
        std::size_t readBytesPerSecond; // 0: as fast as it can
    } cases[] = {
        {"four senders of two messages, a full-speed reader", 4, 2, 0},
        {"eight senders of one message, a full-speed reader", 8, 1, 0},
        {"four senders of one message, a reader at 25 MB/s", 4, 1, 25 * 1000 * 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(c.senders + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        const std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, c.senders);
        ASSERT_EQ(senders.size(), static_cast<std::size_t>(c.senders));
        Reader reader(receiver->GetHandle(), c.readBytesPerSecond);
        for (int i = 0; i < c.senders; ++i) {
            std::vector<int32_t> values(static_cast<std::size_t>(c.messagesEach));
            std::iota(values.begin(), values.end(), i * 10);
            senders[static_cast<std::size_t>(i)]->QueueData(values, LargeBytes);
        }
        const std::size_t expected = static_cast<std::size_t>(c.senders * c.messagesEach);
        auto dataCount = [&] {
            std::size_t count = 0;
            for (const Reader::Message& message : reader.GetMessages())
                count += message.type == Plaxen::MessageData && message.length == 8 + 20 + LargeBytes ? 1 : 0;
            return count;
        };
        PollUntil([&] { return dataCount() == expected || !host.FindPlayer(receiverNumber); },
                  [&] { HostAndSendersFrame(host, senders); }, 120000);
        const std::string figures = ArrivedFigures(host, receiverNumber, dataCount(), expected);
        RecordProperty(c.name, figures);
        EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures;
        EXPECT_EQ(dataCount(), expected) << figures;
        reader.Stop();
    }
}

// Members at 60 frames a second: one floods everybody with 6 MB data messages as fast as its socket
// takes them for 8 s (and reads all it is sent); three honest ones each say a text to everybody
// every 200 ms. The honest texts are held up by the flood by no more than a moment: their worst
// delay beside the flood stays within half a second's frames of the same run without it. Delays are
// counted in the frames all of them ran meanwhile (a frame comes when the last is done and its time
// has come), each frame but for the share of it the most starved session thread on the text's way
// (the host's or the receiver's) spent waiting for a processor: a machine too busy to run the frames
// on time stretches the wall time a text takes, and one that runs the frames while the session
// threads wait stretches the frames, not the ones counted; a relay that holds the texts back
// stretches all of them. Nor does the host's game wait in a frame for anybody: the time its frames
// spent neither running nor waiting for a processor stays under 250 ms, which a starved machine does
// not stretch. Two set-ups:
// - A fifth member only listens, at an honest 30 MB/s, slower than the flood, and the honest members
//   keep small receive buffers, so that their own kernel, which no relay can pass, holds less than
//   a flood message: a text reaches a member behind no more of the flood than may be on the way to
//   it when it is said (what the host's engine holds for it, one message passing its window, and the
//   one the text's turn may come after).
// - Nobody else, and the system's socket buffers, which grow to megabytes on both sides.
TEST_F(Relays, AFlooderOfLargeMessagesHoldsUpNoHonestMembersText)
{
    constexpr uint32_t FloodBytes = 6 * 1000 * 1000;
    constexpr double RunMs = 8000.0;
    constexpr double TextEveryMs = 200.0;
    constexpr double FrameMs = 1000.0 / 60.0;
    constexpr double ListenBytesPerMs = 30 * 1000.0;
    constexpr double BlockedFrameMs = 250.0;
    const struct {
        const char* name;
        bool smallBuffersAndAListener;
    } setups[] = {
        {"small receive buffers and a listener", true},
        {"the system's socket buffers", false},
    };
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        double worst[2] = {0.0, 0.0};
        double worstMs[2] = {0.0, 0.0};
        // The most flood messages a member heard between a text being said and heard.
        double worstFlood[2] = {0.0, 0.0};
        double worstRan[2] = {0.0, 0.0};
        std::size_t flooded[2] = {0, 0};
        // The host's longest frame, and the longest time one spent neither running nor queued to run.
        double longestFrameMs[2] = {0.0, 0.0};
        double longestBlockedMs[2] = {0.0, 0.0};
        for (const bool flood : {false, true}) {
            SCOPED_TRACE(flood ? "with the flood" : "without the flood");
            Reset();
            VekNet* hosting = nullptr;
            const std::vector<int> hostThreads = ThreadsStartedBy([&] { hosting = &Host("secret", 7); });
            VekNet& host = *hosting;
            std::vector<VekNet*> honest;
            std::vector<std::vector<int>> honestThreads;
            const std::vector<std::string> names{"Ann", "Bob", "Cid"};
            for (const std::string& name : names) {
                bool joined = false;
                honestThreads.push_back(ThreadsStartedBy([&] {
                    honest.push_back(&Client());
                    joined = Join(*honest.back(), host, name);
                }));
                ASSERT_TRUE(joined);
            }
            std::unique_ptr<Member> flooder = Joined(host, "Flooder");
            std::unique_ptr<Member> listener;
            if (setup.smallBuffersAndAListener)
                listener = Joined(host, "Listener");
            const std::size_t players = setup.smallBuffersAndAListener ? 6 : 5;
            ASSERT_TRUE(RunUntil([&] {
                return std::all_of(honest.begin(), honest.end(),
                                   [&](VekNet* n) { return n->GetSessionPlayersNumber() == players; });
            }));
            for (auto& net : nets)
                LogOf(*net).keepData = false;
            for (const std::string& name : setup.smallBuffersAndAListener ? names : std::vector<std::string>{}) {
                const int socket = DescriptorOf(host.FindPlayerByName(name)->GetAddress(), SOCK_STREAM);
                ASSERT_GE(socket, 0);
                const int small = 256 * 1024;
                ASSERT_EQ(setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
            }
            // The flooder, on a thread of its own, sends its message round and round as fast as its
            // connection takes it, and reads and drops what it is sent.
            std::atomic<bool> stop{false};
            std::atomic<uint64_t> floodBytes{0};
            std::thread flooding;
            if (flood) {
                std::vector<unsigned char> message(8 + 20 + FloodBytes, 0x46);
                const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(message.size()), flooder->GetNumber(),
                                           1, 3, FloodBytes};
                std::memcpy(message.data(), fixed, sizeof(fixed));
                std::memset(message.data() + message.size() - 4, 0, 4);
                flooding = std::thread([&, message] { Flood(*flooder, message, stop, floodBytes); });
            }
            // Each honest member's texts, as each other honest member hears them.
            std::vector<std::vector<Stamps>> heard(honest.size(), std::vector<Stamps>(honest.size()));
            std::vector<std::vector<Stamps>> heardMs(honest.size(), std::vector<Stamps>(honest.size()));
            // The same, stamped with the flood messages the member had heard, and with the frames
            // counted as the session threads on the text's way had them.
            std::vector<std::vector<Stamps>> heardFlood(honest.size(), std::vector<Stamps>(honest.size()));
            std::vector<std::vector<Stamps>> heardRan(honest.size(), std::vector<Stamps>(honest.size()));
            std::vector<int> floodHeard(honest.size(), 0);
            std::vector<std::size_t> seen(honest.size(), 0);
            int frames = 0;
            // Each text's way: the host's session threads and the receiver's.
            std::vector<std::vector<int>> ways;
            for (const std::vector<int>& threads : honestThreads) {
                ways.push_back(hostThreads);
                ways.back().insert(ways.back().end(), threads.begin(), threads.end());
            }
            FramesRun framesRun(ways);
            auto look = [&] {
                for (std::size_t to = 0; to < honest.size(); ++to) {
                    const std::vector<Told>& told = LogOf(*honest[to]).told;
                    for (std::size_t& at = seen[to]; at < told.size(); ++at)
                        if (told[at].type == 7 && told[at].player == "Flooder")
                            ++floodHeard[to];
                        else if (told[at].type == 6)
                            for (std::size_t from = 0; from < honest.size(); ++from)
                                if (from != to && told[at].player == names[from]) {
                                    heard[to][from].Arrived(told[at].text, frames);
                                    heardMs[to][from].Arrived(told[at].text, NowMs());
                                    heardFlood[to][from].Arrived(told[at].text, floodHeard[to]);
                                    heardRan[to][from].Arrived(told[at].text, framesRun.Count(to));
                                }
                }
            };
            FrameTimes hostFrames;
            auto frame = [&] {
                for (auto& net : nets) {
                    if (net.get() == &host)
                        hostFrames.Begin();
                    net->Update(static_cast<float>(FrameMs / 1000.0));
                    if (net.get() == &host)
                        hostFrames.End();
                }
                ++frames;
                framesRun.Frame();
                look();
            };
            const double start = NowMs();
            auto listen = [&] {
                if (listener)
                    listener->TakeAtPace(start, ListenBytesPerMs);
            };
            // Texts are said while the honest members' games have taken all their engines brought:
            // what reaches a member between a text said and heard is then what was on its way to
            // it, not what its own game had yet to take (a busy machine runs the games late).
            auto caughtUp = [&] {
                return std::all_of(honest.begin(), honest.end(),
                                   [](VekNet* n) { return n->GetSession()->GetQueuedEventCount() == 0; });
            };
            double nextText = start, nextFrame = start;
            while (NowMs() < start + RunMs) {
                listen();
                if (NowMs() >= nextText && caughtUp()) {
                    for (std::size_t i = 0; i < honest.size(); ++i) {
                        std::string text;
                        for (std::size_t to = 0; to < honest.size(); ++to)
                            if (to != i) {
                                text = heard[to][i].Next(frames);
                                heardMs[to][i].Next();
                                heardFlood[to][i].Next(floodHeard[to]);
                                heardRan[to][i].Next(framesRun.Count(to));
                            }
                        honest[i]->SendTextMessage(true, text, false);
                    }
                    nextText = std::max(nextText + TextEveryMs, NowMs());
                }
                if (NowMs() >= nextFrame) {
                    frame();
                    nextFrame = std::max(nextFrame + FrameMs, NowMs());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const bool allArrived = PollUntil(
                [&] {
                    frame();
                    listen();
                    for (std::size_t to = 0; to < honest.size(); ++to)
                        for (std::size_t from = 0; from < honest.size(); ++from)
                            if (from != to && !heard[to][from].AllArrived())
                                return false;
                    return true;
                },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }, 30000);
            stop = true;
            if (flooding.joinable())
                flooding.join();
            EXPECT_TRUE(allArrived);
            for (std::size_t to = 0; to < honest.size(); ++to)
                for (std::size_t from = 0; from < honest.size(); ++from)
                    if (from != to) {
                        EXPECT_TRUE(heard[to][from].InOrder());
                        worst[flood] = std::max(worst[flood], heard[to][from].LongestWait());
                        worstMs[flood] = std::max(worstMs[flood], heardMs[to][from].LongestWait());
                        worstFlood[flood] = std::max(worstFlood[flood], heardFlood[to][from].LongestWait());
                        worstRan[flood] = std::max(worstRan[flood], heardRan[to][from].LongestWait());
                    }
            flooded[flood] = floodBytes;
            longestFrameMs[flood] = hostFrames.LongestMs();
            longestBlockedMs[flood] = hostFrames.LongestBlockedMs();
            for (const char* name : {"Flooder", "Ann", "Bob", "Cid", "Listener"})
                EXPECT_TRUE(host.FindPlayerByName(name) || (!listener && name == std::string("Listener"))) << name;
        }
        std::ostringstream figures;
        figures << std::fixed << std::setprecision(0) << "the honest texts' worst delay " << worst[0] << " frames ("
                << worstMs[0] << " ms) without the flood, " << worst[1] << " frames (" << worstMs[1]
                << " ms) beside it; counting the frames as the session threads on the text's way had them "
                << worstRan[0] << " without, " << worstRan[1] << " beside it (the flooder sent "
                << flooded[1] / 1000000 << " MB); at most " << worstFlood[1]
                << " flood messages reached a member between a text being said and heard; the host's longest frame "
                << longestFrameMs[1] << " ms, " << longestBlockedMs[1] << " ms of it waiting (" << longestFrameMs[0]
                << " ms and " << longestBlockedMs[0] << " ms without the flood)";
        RecordProperty(setup.name, figures.str());
        std::cout << setup.name << ": " << figures.str() << '\n';
        // Ahead of a text: the flood message a member is taking, the one the host's engine holds for
        // it, and the one the text's turn may come after; a relay that kept the text behind its queue
        // of the flood would put more.
        if (setup.smallBuffersAndAListener) {
            EXPECT_LE(worstFlood[1], 3) << figures.str();
        }
        EXPECT_LT(longestBlockedMs[1], BlockedFrameMs) << figures.str();
    #ifndef __SANITIZE_THREAD__
        EXPECT_LT(worstRan[1], worstRan[0] + 30) << figures.str();
    #else
        // Under ThreadSanitizer every copy of a flood message is instrumented, and a member takes the
        // few flood messages ahead of a text in many more frames than elsewhere: there the messages
        // ahead are judged, not the frames.
    #endif
    }
}

// A receiver (a network object) has caught up with the object list; a member sends it 10 MiB and
// leaves while its frames pause; a newcomer joins, and the host's game at once places an object
// the newcomer owns, as a game does when it hears a player joined. When the receiver's frames go
// on, it never holds that object while it does not know its owner.
TEST_F(Relays, AnObjectANewcomerOwnsReachesAReceiverAfterTheNewcomersJoin)
{
    VekNet& host = Host("secret", 5);
    VekNet& receiver = Client();
    Balls balls;
    ASSERT_NO_FATAL_FAILURE(JoinCaughtUp(host, receiver, balls));
    const Core::SmartPtr<Token>& prototype = balls.prototype;
    const uint32_t receiverNumber = receiver.GetLocalPlayer()->GetID();
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    ASSERT_TRUE(RunUntil([&] { return receiver.GetSessionPlayersNumber() == 3; }));
    for (VekNet* net : {&host, &receiver})
        LogOf(*net).keepData = false;

    // The receiver's frames pause from here.
    ASSERT_TRUE(leaver->CreateGroup(70, {receiverNumber}));
    leaver->SetGroup(70);
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(10), 1024 * 1024, [&] { host.Update(0.005f); }));
    auto newcomer = std::make_unique<Member>(host.GetHostAddress());
    ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
    ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName("Newcomer") != nullptr; }, [&] { host.Update(0.005f); },
                          10000));
    Plaxen::VekPlayer* owner = host.FindPlayerByName("Newcomer");
    const uint32_t newcomerNumber = owner->GetID();
    Core::SmartPtr<Token> owned(static_cast<Token*>(prototype->Clone()));
    ASSERT_TRUE(host.AddNetworkObject(owned, 0, owner));
    const uint32_t objectNumber = owned->id->GetID();
    const std::size_t waiting = host.GetRelayBacklogBytes(receiver.GetLocalPlayer()->GetID());

    // Its frames go on.
    int framesWithoutOwner = 0;
    const bool arrived = PollUntil(
        [&] {
            return receiver.FindNetworkObject(newcomerNumber, objectNumber) != nullptr &&
                   receiver.FindPlayer(newcomerNumber) != nullptr;
        },
        [&] {
            host.Update(0.005f);
            receiver.Update(0.005f);
            newcomer->Take();
            if (receiver.FindNetworkObject(newcomerNumber, objectNumber) && !receiver.FindPlayer(newcomerNumber))
                ++framesWithoutOwner;
        },
        30000);
    std::ostringstream figures;
    figures << waiting / 1024 << " KiB waited for the receiver when the object was placed; it held the object "
            << framesWithoutOwner << " frames without knowing its owner";
    RecordProperty("figures", figures.str());
    EXPECT_TRUE(arrived) << figures.str();
    EXPECT_EQ(framesWithoutOwner, 0) << figures.str();
}

// A receiver is behind a departed member's data; a newcomer joins, the host's game places an object
// the newcomer owns, the newcomer leaves and the game removes the object; then another newcomer
// joins and leaves without a word. The receiver hears the first join, the object made and removed,
// and the leave, in that order (a script that clears a player's objects when it leaves runs for
// it); of the second it hears nothing, or its join and then its leave.
TEST_F(Relays, APlayerWithAnObjectIsHeardToJoinAndLeaveByAReceiverThatIsBehind)
{
    VekNet& host = QuietHost(5);
    Core::SmartPtr<Token> prototype(CORE_NEW Token());
    ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 64 * 1024);
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    const uint32_t receiverNumber = receiver->GetNumber();
    ASSERT_TRUE(leaver->CreateGroup(80, {receiverNumber}));
    leaver->SetGroup(80);
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(8), 1024 * 1024, [&] { host.Update(0.005f); }));
    ASSERT_GT(host.GetRelayBacklogBytes(receiverNumber), 0u);

    auto comeAndGo = [&](const std::string& name, bool withObject) {
        auto comer = std::make_unique<Member>(host.GetHostAddress());
        EXPECT_TRUE(comer->Join("secret", name, comer->GetLocal()));
        EXPECT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr; }, [&] { host.Update(0.005f); },
                              10000));
        Plaxen::VekPlayer* player = host.FindPlayerByName(name);
        if (!player)
            return 0u;
        const uint32_t number = player->GetID();
        Core::SmartPtr<Token> owned(static_cast<Token*>(prototype->Clone()));
        if (withObject) {
            EXPECT_TRUE(host.AddNetworkObject(owned, 0, player));
        }
        comer->Close();
        EXPECT_TRUE(PollUntil([&] { return host.FindPlayer(number) == nullptr; }, [&] { host.Update(0.005f); }, 10000));
        if (withObject) {
            EXPECT_TRUE(host.RemoveNetworkObject(owned));
        }
        return number;
    };
    const uint32_t owner = comeAndGo("Owner", true);
    const uint32_t silent = comeAndGo("Silent", false);

    // Now it reads: the departed member's data, then the rest.
    PollUntil([&] { return receiver->HeardAt(Plaxen::MessageObjectRemoved, 0) != SIZE_MAX; },
              [&] {
                  host.Update(0.005f);
                  receiver->Take();
              },
              30000);
    RunFor(200);
    receiver->Take();
    const std::size_t joined = receiver->HeardAt(Plaxen::MessagePlayerJoined, owner);
    const std::size_t made = receiver->HeardAt(Plaxen::MessageObjectCreated, 0);
    const std::size_t removed = receiver->HeardAt(Plaxen::MessageObjectRemoved, 0);
    const std::size_t left = receiver->HeardAt(Plaxen::MessagePlayerLeft, owner);
    std::ostringstream figures;
    auto at = [](std::size_t i) { return i == SIZE_MAX ? std::string("never") : std::to_string(i); };
    figures << "the owner joined at " << at(joined) << ", its object was made at " << at(made) << " and removed at "
            << at(removed) << ", it left at " << at(left);
    RecordProperty("figures", figures.str());
    EXPECT_NE(host.FindPlayer(receiverNumber), nullptr);
    ASSERT_NE(made, SIZE_MAX) << figures.str();
    EXPECT_LT(joined, made) << figures.str();
    EXPECT_LT(made, removed) << figures.str();
    EXPECT_NE(left, SIZE_MAX) << figures.str();
    const std::size_t silentJoined = receiver->HeardAt(Plaxen::MessagePlayerJoined, silent);
    const std::size_t silentLeft = receiver->HeardAt(Plaxen::MessagePlayerLeft, silent);
    EXPECT_TRUE((silentJoined == SIZE_MAX && silentLeft == SIZE_MAX) || silentJoined < silentLeft);
}

} // namespace
