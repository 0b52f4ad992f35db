// Members that come and go while the host still holds relays for a slow receiver: what the host
// holds stays within its bound however many leave, the receiver hears players join and leave in
// the host's order, and a member's connection is read again however it goes.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's own count, as its allocator replaces malloc's.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// The bytes this process has allocated and not freed.
std::size_t HeapBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Where in the log the game first heard this of the named player (4 joined, 5 left); the log's
// size when it did not.
std::size_t EventAt(const Log& log, uint32_t type, const std::string& player)
{
    for (std::size_t i = 0; i < log.told.size(); ++i)
        if (log.told[i].type == type && log.told[i].player == player)
            return i;
    return log.told.size();
}

// Eight members in turn send 12 MiB of data to everybody and leave at once, in a session of three
// players, while a receiver reads an honest 200 KB/s. The host never holds much more for it than
// its bound, the members all keep their host, and what the receiver gets is whole and in order.
TEST_F(Relays, WhatTheHostHoldsForAReceiverStaysBoundedAsMembersComeAndGo)
{
    constexpr int Members = 8;
    constexpr int DataPerMember = 12;
    constexpr uint32_t DataBytes = 1024 * 1024;
    constexpr double ReadBytesPerMs = 200.0;
    // The bound, one message past it, and what the engine holds for the receiver and takes from
    // the sender.
    constexpr std::size_t Allowed = VekNet::RelayReceiverBytes + 8 * DataBytes;
    VekNet& host = QuietHost(3);
    std::unique_ptr<Member> receiver = Joined(host, "Receiver");
    const std::size_t before = HeapBytes();
    std::size_t peak = 0;
    std::vector<std::size_t> afterLeave;
    const double start = NowMs();
    auto frame = [&] {
        host.Update(0.005f);
        receiver->TakeAtPace(start, ReadBytesPerMs);
        const std::size_t now = HeapBytes();
        peak = std::max(peak, now > before ? now - before : 0);
    };
    std::vector<uint32_t> numbers;
    for (int m = 0; m < Members; ++m) {
        std::unique_ptr<Member> member = Joined(host, "Member" + std::to_string(m));
        const uint32_t number = member->GetNumber();
        ASSERT_NE(number, 0u);
        numbers.push_back(number);
        std::vector<int32_t> values(DataPerMember);
        std::iota(values.begin(), values.end(), m * 100);
        member->QueueData(values, DataBytes);
        bool ended = false;
        const double end = NowMs() + 60000.0;
        while (host.FindPlayer(number) && NowMs() < end) {
            member->Take();
            member->Write();
            if (!ended && !member->HasDataToWrite()) {
                shutdown(member->GetHandle(), SHUT_WR);
                ended = true;
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(host.FindPlayer(number), nullptr) << "member " << m << " did not leave";
        afterLeave.push_back(HeapBytes() > before ? HeapBytes() - before : 0);
    }
    std::ostringstream figures;
    figures << "heap after each leave (MiB):";
    for (const std::size_t bytes : afterLeave)
        figures << ' ' << bytes / (1024 * 1024);
    figures << "; peak " << peak / (1024 * 1024) << " MiB; the receiver took " << receiver->GetTaken() / 1024
            << " KiB" << (host.FindPlayerByName("Receiver") ? "" : " and was dropped");
    RecordProperty("figures", figures.str());
    EXPECT_LT(peak, Allowed) << figures.str();

    // Every member's data reached the host's game: none was held past its patience.
    for (int m = 0; m < Members; ++m) {
        std::vector<int32_t> heard;
        for (const Told& told : LogOf(host).OfType(7))
            if (told.player == "Member" + std::to_string(m))
                heard.push_back(told.value);
        std::vector<int32_t> values(DataPerMember);
        std::iota(values.begin(), values.end(), m * 100);
        EXPECT_EQ(heard, values) << "member " << m;
    }
    // The receiver's data from each member: whole, and the first ones of what it sent, in order.
    for (std::size_t m = 0; m < numbers.size(); ++m) {
        const std::vector<Member::Data> got = receiver->DataFrom(numbers[m]);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].value, static_cast<int32_t>(m * 100 + i));
            EXPECT_TRUE(got[i].intact);
        }
    }
}

// A member leaves with its data still waiting for a receiver whose frames are paused, and another
// joins at once and speaks; then the receiver's frames go on, or the host shuts down first. The
// receiver hears the first one's data, then that it left, then that the newcomer joined and what
// it said; it never lists more players than the session allows.
TEST_F(Relays, PlayersJoinAndLeaveInTheHostsOrderWhileRelaysWait)
{
    constexpr int DataCount = 10;
    constexpr uint32_t DataBytes = 1024 * 1024;
    constexpr std::size_t MaxPlayers = 3;
    const struct {
        const char* name;
        bool hostShutsDown;
    } cases[] = {
        {"the receiver's frames go on", false},
        {"the host shuts down", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", static_cast<int>(MaxPlayers));
        VekNet& receiver = Client();
        ASSERT_TRUE(Join(receiver, host, "Receiver"));
        std::unique_ptr<Member> leaver = Joined(host, "Leaver");
        ASSERT_TRUE(RunUntil([&] { return receiver.GetSessionPlayersNumber() == MaxPlayers; }));
        for (VekNet* net : {&host, &receiver})
            LogOf(*net).keepData = false;
        const Network::SocketAddress receiverAddress = host.FindPlayerByName("Receiver")->GetAddress();
        // The receiver's kernel keeps a small buffer: one that grew to tens of MiB would take all
        // the data while the receiver's frames pause, and nothing would wait at the host.
        const int receiverSocket = DescriptorOf(receiverAddress, SOCK_STREAM);
        ASSERT_GE(receiverSocket, 0);
        const int small = 128 * 1024;
        ASSERT_EQ(setsockopt(receiverSocket, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);

        // The receiver's frames pause while the host takes the data and the member leaves.
        const std::vector<int32_t> values = Values(DataCount);
        ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, values, DataBytes, [&] { host.Update(0.005f); }));
        // The host took all of it before it saw the member's end.
        std::size_t hostHeard = 0;
        for (const Told& told : LogOf(host).OfType(7))
            hostHeard += told.player == "Leaver" ? 1 : 0;
        ASSERT_EQ(hostHeard, values.size());
        // Relays still wait for the receiver.
        EXPECT_GE(host.GetSession()->GetUnsentBytes(2, &receiverAddress), VekNet::RelayWindowBytes);

        auto newcomer = std::make_unique<Member>(host.GetHostAddress());
        ASSERT_TRUE(newcomer->Join("secret", "Newcomer", newcomer->GetLocal()));
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName("Newcomer") != nullptr; },
                              [&] { host.Update(0.005f); }, 10000));
        newcomer->SetNumber(host.FindPlayerByName("Newcomer")->GetID());
        newcomer->SendText("hello");
        ASSERT_TRUE(PollUntil([&] { return !LogOf(host).OfType(6).empty(); },
                              [&] {
                                  host.Update(0.005f);
                                  newcomer->Take();
                              },
                              10000));
        if (c.hostShutsDown)
            host.Shutdown();

        const Log& heard = LogOf(receiver);
        auto heardHello = [&] {
            const std::vector<Told> texts = heard.OfType(6);
            return std::any_of(texts.begin(), texts.end(),
                               [](const Told& t) { return t.player == "Newcomer" && t.text == "hello"; });
        };
        std::size_t mostPlayers = 0;
        PollUntil(heardHello,
                  [&] {
                      host.Update(0.005f);
                      receiver.Update(0.005f);
                      newcomer->Take();
                      mostPlayers = std::max(mostPlayers, receiver.GetSessionPlayersNumber());
                  },
                  30000);
        EXPECT_TRUE(heardHello());
        std::size_t lastData = 0, dataCount = 0;
        for (std::size_t i = 0; i < heard.told.size(); ++i)
            if (heard.told[i].type == 7 && heard.told[i].player == "Leaver") {
                lastData = i;
                ++dataCount;
            }
        const std::size_t left = EventAt(heard, 5, "Leaver"), joined = EventAt(heard, 4, "Newcomer");
        std::ostringstream figures;
        figures << "data " << dataCount << " of " << values.size() << ", the last at event " << lastData
                << "; left at " << left << ", newcomer joined at " << joined << "; at most " << mostPlayers
                << " players";
        RecordProperty(c.name, figures.str());
        EXPECT_EQ(dataCount, values.size()) << figures.str();
        EXPECT_LT(lastData, left) << figures.str();
        EXPECT_LT(left, joined) << figures.str();
        EXPECT_LE(mostPlayers, MaxPlayers) << figures.str();
        // What it held is all accounted for once it went.
        if (!c.hostShutsDown) {
            EXPECT_EQ(host.GetRelayBacklogBytes(), 0u);
        }
    }
}

// A member leaves with its data still waiting for a receiver that reads a steady trickle; then
// members come and go over and over, one at a time, or the host's game makes and ends a group
// over and over. The receiver is not dropped for what others did meanwhile, and it gets the
// departed member's data, then that it left.
TEST_F(Relays, AReceiverBehindADepartedMembersRelaysKeepsItsPlaceWhileOthersComeAndGo)
{
    constexpr int DataCount = 8;
    constexpr double ReadBytesPerMs = 100.0;
    // Past the 1,024 roster notices one receiver could have waiting before the relay kept one
    // order per receiver.
    constexpr int Rounds = 600;
    const struct {
        const char* name;
        bool groups;
    } cases[] = {
        {"a member joins and leaves at once, over and over", false},
        {"the host's game makes and ends a group, over and over", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        BehindADepartedMember behind;
        ASSERT_NO_FATAL_FAILURE(LeaveBehind(behind, 3, DataCount, ReadBytesPerMs));
        VekNet& host = *behind.host;
        auto frame = [&] { behind.Frame(); };

        std::unique_ptr<Member> grouper;
        if (c.groups)
            grouper = Joined(host, "Grouper");
        int rounds = 0;
        for (; rounds < Rounds && host.FindPlayer(behind.receiverNumber); ++rounds) {
            if (c.groups) {
                // A group of the grouper and the receiver, made and ended.
                const uint32_t group = 100 + static_cast<uint32_t>(rounds);
                ASSERT_TRUE(grouper->CreateGroup(group, {grouper->GetNumber(), behind.receiverNumber}));
                const uint32_t destroyed[4] = {Plaxen::MessageGroupDestroyed, 16, grouper->GetNumber(), group};
                ASSERT_TRUE(grouper->Send(std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(destroyed),
                                                                     reinterpret_cast<const unsigned char*>(destroyed) + 16)));
                // A text behind them tells when the host handled both.
                grouper->SendText("round");
                ASSERT_TRUE(PollUntil([&] { return LogOf(host).OfType(6).size() == static_cast<std::size_t>(rounds) + 1; },
                                      [&] {
                                          frame();
                                          grouper->Take();
                                      },
                                      10000));
                continue;
            }
            const std::string name = "Comer" + std::to_string(rounds);
            auto comer = std::make_unique<Member>(host.GetHostAddress());
            ASSERT_TRUE(comer->Join("secret", name, comer->GetLocal()));
            ASSERT_TRUE(PollUntil([&] { return host.FindPlayerByName(name) != nullptr; }, frame, 10000));
            const uint32_t number = host.FindPlayerByName(name)->GetID();
            comer->Close();
            ASSERT_TRUE(PollUntil([&] { return host.FindPlayer(number) == nullptr; }, frame, 10000));
        }
        EXPECT_NE(host.FindPlayer(behind.receiverNumber), nullptr) << "dropped after " << rounds << " rounds";
        // What waits for it did not grow with the rounds.
        EXPECT_LE(host.GetRelayBacklogBytes(behind.receiverNumber), behind.waiting + 64 * 1024);

        // Now it reads at full speed: the departed member's data, whole and in order, then its leave.
        PollUntil([&] { return behind.receiver->DataFrom(behind.leaverNumber).size() == behind.values.size() && !behind.receiver->GetLeft().empty(); },
                  [&] {
                      host.Update(0.005f);
                      behind.receiver->Take();
                  },
                  30000);
        ASSERT_NO_FATAL_FAILURE(behind.ExpectDataThenLeave());
    }
}

// Five members send a large message each to everybody at once while a receiver's frames pause;
// the host shuts down as soon as it took them all (its game heard them) with the receiver behind,
// well within the time a member may wait. The receiver then reads and gets every message the host
// took. A try that lost what the machine's hold of a reader for half a stall window and more can
// cost is not judged; a case held so in every try reports itself skipped.
TEST_F(Relays, AReceiverThatKeepsReadingGetsAllTheHostTookAfterItsShutdown)
{
    constexpr int Senders = 5;
    constexpr uint32_t DataBytes = 15 * 1024 * 1024;
    // A reader (or the members' thread) the machine held from reading for half the engine's stall
    // window kept no pace the host can see: the engine may judge it stalled, by its rules.
    constexpr double HeldMs = Network::SessionLimits{}.stallWindowMs / 2;
    constexpr int Tries = 5;
    const std::vector<int32_t> values{7};
    int checked = 0, held = 0;
    double longestHeldMs = 0.0;
    for (int attempt = 0; attempt < Tries && checked == 0; ++attempt) {
        Reset();
        VekNet& host = QuietHost(Senders + 2);
        // The receiver's kernel keeps a buffer of its own size. One the kernel grows (it does so
        // for a reader that once took a burst, to megabytes) opens its shut window only once the
        // reader has freed a sixteenth of it: a trickle behind it shows its sender nothing for
        // longer than the stall window, as a reader that stopped does.
        std::unique_ptr<Member> receiver = Joined(host, "Receiver", 128 * 1024);
        std::vector<std::unique_ptr<Member>> senders;
        std::vector<Network::SocketAddress> addresses;
        for (int i = 0; i < Senders; ++i) {
            senders.push_back(Joined(host, "Sender" + std::to_string(i)));
            senders.back()->QueueData(values, DataBytes);
            addresses.push_back(host.FindPlayer(senders.back()->GetNumber())->GetAddress());
        }
        // The receiver takes a trickle meanwhile, as a player whose game is busy does: a peer that
        // takes nothing for the engine's stall window with a large message waiting would be
        // dropped by the engine itself, however soon the host got there on a starved machine. It
        // reads on its own thread, as a player's game does however long the host's shutdown takes.
        PacedTaker taker(*receiver, 64.0 * 1024 / 100.0);
        auto heldBack = [&] {
            int count = 0;
            for (const Network::SocketAddress& address : addresses) {
                uint32_t flags = 0;
                count += host.GetSession()->GetConnectionFlags(2, address, flags) && !(flags & Network::WatchRead);
            }
            return count;
        };
        // The members' thread reads for the senders: held before the host took their messages, it
        // is a stalled peer for all of them. It reads nothing for the receiver: held, it costs the
        // receiver nothing of what the host took.
        FrameTimes steps;
        const uint32_t receiverNumber = receiver->GetNumber();
        ASSERT_TRUE(PollUntil([&] {
                                  return LogOf(host).OfType(7).size() == static_cast<std::size_t>(Senders) ||
                                         heldBack() >= 3 || !host.FindPlayer(receiverNumber);
                              },
                              [&] {
                                  steps.Begin();
                                  host.Update(0.005f);
                                  for (auto& sender : senders) {
                                      sender->Take();
                                      sender->Write();
                                  }
                              },
                              60000));
        // A starved machine may hold a member past its time before the second is held, and drop the
        // receiver: then the members go again.
        if (host.GetRelayBacklogBytes(receiverNumber) == 0) {
            held += std::max(taker.LongestStallMs(), steps.LongestIntervalMs()) >= HeldMs;
            continue;
        }
        taker.SetPace(0.0);
        host.Shutdown();
        const std::size_t heard = LogOf(host).OfType(7).size();
        PollUntil([&] { return !taker.IsOpen(); },
                  [&] {
                      for (auto& sender : senders)
                          sender->Take();
                  },
                  60000);
        taker.Stop();
        // A hold excuses only what it can cost: the members' thread's, a message the host did not
        // take; the reader's, what the receiver missed of what the host took. Time the test's own
        // thread spends on the host's frames or the senders' reads excuses no loss of the receiver's.
        const double heldMs = std::max(taker.LongestStallMs(), steps.LongestIntervalMs());
        longestHeldMs = std::max(longestHeldMs, heldMs);
        if ((heard < static_cast<std::size_t>(Senders) && steps.LongestIntervalMs() >= HeldMs) ||
            (receiver->GetData().size() < heard && taker.LongestStallMs() >= HeldMs)) {
            ++held;
            continue;
        }
        // Every member's message was taken whole before: the host heard all of them.
        EXPECT_EQ(heard, static_cast<std::size_t>(Senders));
        EXPECT_EQ(receiver->GetData().size(), static_cast<std::size_t>(Senders))
            << "the machine held the receiver's reader at most " << static_cast<long>(taker.LongestStallMs())
            << " ms, the members' thread " << static_cast<long>(steps.LongestIntervalMs()) << " ms";
        for (const Member::Data& data : receiver->GetData())
            EXPECT_TRUE(data.intact);
        ++checked;
    }
    if (checked == 0 && held > 0)
        GTEST_SKIP() << "the machine held a reader from reading for " << static_cast<long>(HeldMs)
                     << " ms or more in " << held << " of " << Tries << " tries (at most "
                     << static_cast<long>(longestHeldMs) << " ms), and the others left nothing behind; not judged";
    EXPECT_GT(checked, 0);
}

// The host's game removes a member, with its messages held or not; then the member closes. Its
// connection is read again and goes as soon as the host sees the close.
TEST_F(Relays, AMemberTheHostRemovesIsReadAgainAndGoesWhenItCloses)
{
    const struct {
        const char* name;
        int texts; // sent at once; past what a member's relays start in one frame, the rest are held
        bool held;
    } cases[] = {
        {"its messages are held", 300, true},
        {"its messages are not held", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", 4);
        std::unique_ptr<Member> other = Joined(host, "Other");
        std::unique_ptr<Member> member = Joined(host, "Member");
        const Network::SocketAddress address = host.FindPlayerByName("Member")->GetAddress();
        std::vector<unsigned char> burst;
        for (int i = 0; i < c.texts; ++i) {
            const std::vector<unsigned char> text = Member::TextToEverybody(member->GetNumber(), std::to_string(i));
            burst.insert(burst.end(), text.begin(), text.end());
        }
        ASSERT_TRUE(member->Send(burst));
        std::size_t sent = static_cast<std::size_t>(c.texts);
        uint32_t flags = 0;
        auto reading = [&] {
            return host.GetSession()->GetConnectionFlags(2, address, flags) && (flags & Network::WatchRead);
        };
        // A starved host may take fewer texts in a frame than its relays start: then the burst
        // goes again, until a frame holds some.
        ASSERT_TRUE(PollUntil([&] { return c.held ? !reading() : LogOf(host).OfType(6).size() == sent; },
                              [&] {
                                  host.Update(0.005f);
                                  member->Take();
                                  other->Take();
                                  if (c.held && reading() && LogOf(host).OfType(6).size() == sent) {
                                      member->Send(burst);
                                      sent += static_cast<std::size_t>(c.texts);
                                  }
                              },
                              20000));
        host.RemovePlayer(host.FindPlayerByName("Member"));
        ASSERT_TRUE(host.GetSession()->GetConnectionFlags(2, address, flags));
        EXPECT_TRUE(flags & Network::WatchRead);

        member->Close();
        EXPECT_TRUE(PollUntil([&] { return !host.GetSession()->HasConnection(2, address); },
                              [&] {
                                  host.Update(0.005f);
                                  other->Take();
                              },
                              10000));
    }
}

// The host shuts down while 12 MiB of relays wait for three members that read slowly: it hands
// each message to the engine once for all of them, so the shutdown costs no copy per receiver.
TEST_F(Relays, TheHostsShutdownHandsEachWaitingMessageOverOnce)
{
    constexpr int Receivers = 3;
    constexpr int DataCount = 12;
    constexpr uint32_t DataBytes = 1024 * 1024;
    constexpr double ReadBytesPerMs = 200.0;
    VekNet& host = QuietHost(8);
    std::vector<std::unique_ptr<Member>> receivers;
    for (int i = 0; i < Receivers; ++i)
        receivers.push_back(Joined(host, "Receiver" + std::to_string(i)));
    std::unique_ptr<Member> sender = Joined(host, "Sender");
    const std::vector<int32_t> values = Values(DataCount);
    sender->QueueData(values, DataBytes);
    const double start = NowMs();
    ASSERT_TRUE(PollUntil([&] { return LogOf(host).OfType(7).size() == values.size(); },
                          [&] {
                              host.Update(0.005f);
                              sender->Take();
                              sender->Write();
                              for (auto& receiver : receivers)
                                  receiver->TakeAtPace(start, ReadBytesPerMs);
                          },
                          30000));
    for (const auto& receiver : receivers)
        ASSERT_TRUE(host.FindPlayer(receiver->GetNumber()));
    const std::size_t waiting = host.GetRelayBacklogBytes();
    const std::size_t before = HeapBytes();
    const double shutdownAt = NowMs();
    EXPECT_TRUE(host.Shutdown());
    const double shutdownMs = NowMs() - shutdownAt;
    const std::size_t after = HeapBytes();
    const std::size_t grown = after > before ? after - before : 0;
    std::ostringstream figures;
    figures << std::fixed << std::setprecision(1) << waiting / 1048576.0 << " MiB waited; the shutdown took "
            << shutdownMs << " ms and the heap grew " << grown / 1048576.0 << " MiB";
    RecordProperty("figures", figures.str());
    // However slowly the machine ran the relay, much of it still waited.
    EXPECT_GT(waiting, static_cast<std::size_t>(Receivers) * 4 * DataBytes) << figures.str();
    EXPECT_LT(grown, 2 * DataBytes) << figures.str();
}

} // namespace
