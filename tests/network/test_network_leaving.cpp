// Members that leave while the host still relays what they sent, every way a member leaves: what
// the host took from them reaches everybody it was meant for, in order, before they hear it left;
// and a member whose connection has ended holds up nobody while it is still in the players' list.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// What a network object's game heard from the named sender, in order: the texts' numbers, or
// the data messages' values.
std::vector<int> HeardFrom(const Log& log, const std::string& sender, bool data)
{
    std::vector<int> heard;
    for (const Told& told : log.OfType(data ? 7 : 6))
        if (told.player == sender)
            heard.push_back(data ? told.value : std::stoi(told.text));
    return heard;
}

// Where in the log the game heard the named player left; the log's size when it did not.
std::size_t LeftAt(const Log& log, const std::string& player)
{
    for (std::size_t i = 0; i < log.told.size(); ++i)
        if (log.told[i].type == 5 && log.told[i].player == player)
            return i;
    return log.told.size();
}

// Where in the log the game last heard from the named sender.
std::size_t LastFrom(const Log& log, const std::string& sender)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i < log.told.size(); ++i)
        if ((log.told[i].type == 6 || log.told[i].type == 7) && log.told[i].player == sender)
            last = i;
    return last;
}

// A client of the network object sends a burst and leaves at once, as a game that quits does; the
// other client's frames come every 40 ms. Every message reaches it, in order, then it hears the
// sender left.
TEST_F(Relays, AMembersBurstReachesTheOthersWhenItLeavesAtOnce)
{
    constexpr uint32_t DataBytes = 16 * 1024;
    enum class Leaves { ShutsDown, RemovedByHost };
    const struct {
        const char* name;
        bool data; // data messages of 16 KiB, else texts
        int count;
        bool toGroup; // to a group of the other client alone, else to everybody
        Leaves leaves;
    } cases[] = {
        {"texts to everybody", false, 300, false, Leaves::ShutsDown},
        {"data to everybody", true, 200, false, Leaves::ShutsDown},
        {"texts to the other client", false, 300, true, Leaves::ShutsDown},
        {"data to the other client", true, 200, true, Leaves::ShutsDown},
        // The host's game removes the sender while messages it took wait for their relays.
        {"texts to everybody, the host removes the sender", false, 300, false, Leaves::RemovedByHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host();
        VekNet& sender = Client();
        VekNet& receiver = Client();
        ASSERT_TRUE(Join(sender, host, "Sender"));
        ASSERT_TRUE(Join(receiver, host, "Receiver"));
        ASSERT_TRUE(RunUntil(
            [&] { return sender.GetSessionPlayersNumber() == 3 && receiver.GetSessionPlayersNumber() == 3; }));
        for (VekNet* net : {&host, &sender, &receiver})
            LogOf(*net).keepData = false;
        Core::SmartPtr<Plaxen::VekGroup> group;
        if (c.toGroup) {
            group = CORE_NEW Plaxen::VekGroup("Just you", nullptr);
            group->AddPlayer(sender.FindPlayerByName("Receiver"));
            ASSERT_TRUE(sender.CreateGroup(group.Get()));
            ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 2; }));
        }

        const std::vector<unsigned char> bytes(DataBytes, 0x2C);
        int sentCount = 0;
        auto burst = [&] {
            for (int i = sentCount; i < sentCount + c.count; ++i) {
                bool sent = false;
                if (c.data)
                    sent = group ? sender.SendDataMessage(true, i, DataBytes, bytes.data(), group.Get(), false)
                                 : sender.SendDataMessage(true, i, DataBytes, bytes.data(), false);
                else
                    sent = group ? sender.SendTextMessage(true, std::to_string(i), group.Get(), false)
                                 : sender.SendTextMessage(true, std::to_string(i), false);
                EXPECT_TRUE(sent);
            }
            sentCount += c.count;
        };
        burst();
        std::size_t hostHeardBefore = 0;
        if (c.leaves == Leaves::ShutsDown) {
            sender.Shutdown();
        } else {
            // Once the host stops reading the sender, messages it took wait for their relays. A
            // starved host may take fewer messages in a frame than a member's relays may start, and
            // relay the whole burst without holding the sender: then the burst goes again.
            const Network::SocketAddress address = host.FindPlayerByName("Sender")->GetAddress();
            uint32_t flags = Network::WatchRead;
            auto held = [&] {
                return host.GetSession()->GetConnectionFlags(2, address, flags) && !(flags & Network::WatchRead);
            };
            ASSERT_TRUE(PollUntil(held,
                                  [&] {
                                      host.Update(0.005f);
                                      if (!held() && HeardFrom(LogOf(host), "Sender", c.data).size() ==
                                                         static_cast<std::size_t>(sentCount))
                                          burst();
                                  },
                                  10000));
            hostHeardBefore = HeardFrom(LogOf(host), "Sender", c.data).size();
            host.RemovePlayer(host.FindPlayerByName("Sender"));
        }

        // The host's frames every 5 ms, the receiver's every 40 ms.
        const Log& heard = LogOf(receiver);
        double nextFrame = NowMs();
        const double end = NowMs() + 20000.0;
        while (LeftAt(heard, "Sender") == heard.told.size() && NowMs() < end) {
            host.Update(0.005f);
            if (c.leaves == Leaves::RemovedByHost)
                sender.Update(0.005f);
            if (NowMs() >= nextFrame) {
                receiver.Update(0.04f);
                nextFrame += 40.0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<int> expected(static_cast<std::size_t>(c.count));
        std::iota(expected.begin(), expected.end(), 0);
        if (c.leaves == Leaves::RemovedByHost) {
            // What the host had taken: all its game heard, which goes on past what it heard before
            // the sender was removed.
            expected = HeardFrom(LogOf(host), "Sender", c.data);
            EXPECT_GT(expected.size(), hostHeardBefore);
        } else if (!c.toGroup) {
            EXPECT_EQ(HeardFrom(LogOf(host), "Sender", c.data), expected);
        }
        const std::vector<int> got = HeardFrom(heard, "Sender", c.data);
        std::ostringstream figures;
        figures << got.size() << " of " << expected.size() << " reached the other client";
        RecordProperty(c.name, figures.str());
        EXPECT_EQ(got, expected) << figures.str();
        ASSERT_LT(LeftAt(heard, "Sender"), heard.told.size());
        EXPECT_GT(LeftAt(heard, "Sender"), LastFrom(heard, "Sender"));
    }
}

// A receiver that reads steadily, at 1.5 MB/s, slower than the sender sends: the host has taken
// everything of the sender's, and then the sender leaves, one way or another, or the host does. The
// receiver still gets it all, in order and whole, and then hears who left.
TEST_F(Relays, ASlowReceiverGetsEverythingOfASenderThatLeft)
{
    constexpr uint32_t DataBytes = 16 * 1024;
    constexpr double ReadBytesPerMs = 1500.0;
    constexpr uint32_t SendersGroup = 77;
    constexpr uint32_t FloodersGroup = 78;
    enum class Leaves { ShutsDown, IsReset, RemovedByHost, DroppedByHost, HostShutsDown, HostLeaves };
    const struct {
        const char* name;
        int count;
        Leaves leaves;
    } cases[] = {
        {"a client of the network object shuts down", 600, Leaves::ShutsDown},
        {"the sender's connection is reset", 300, Leaves::IsReset},
        {"the host's game removes the sender", 300, Leaves::RemovedByHost},
        // It reads nothing while another member floods it: the host drops it.
        {"the host drops the sender", 600, Leaves::DroppedByHost},
        {"the host shuts down", 300, Leaves::HostShutsDown},
        {"the host's game removes the host's own player", 300, Leaves::HostLeaves},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(8);
        const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");

        // The sender sends to a group of the host and the receiver: the host's game hears when
        // the host has taken everything.
        VekNet* client = nullptr;
        std::unique_ptr<Member> byHand;
        uint32_t senderNumber = 0;
        if (c.leaves == Leaves::ShutsDown) {
            client = &Client();
            ASSERT_TRUE(Join(*client, host, "Sender"));
            ASSERT_TRUE(RunUntil([&] { return client->GetSessionPlayersNumber() == 3; }));
            Core::SmartPtr<Plaxen::VekGroup> group(CORE_NEW Plaxen::VekGroup("Listeners", nullptr));
            group->AddPlayer(client->FindPlayer(hostNumber));
            group->AddPlayer(client->FindPlayer(receiver->GetNumber()));
            ASSERT_TRUE(client->CreateGroup(group.Get()));
            senderNumber = client->GetLocalPlayer()->GetID();
            std::vector<unsigned char> bytes(DataBytes);
            for (int i = 0; i < c.count; ++i) {
                g_pattern.Copy(i, 0, bytes.data(), bytes.size());
                ASSERT_TRUE(client->SendDataMessage(true, i, DataBytes, bytes.data(), group.Get(), false));
            }
        } else {
            byHand = Joined(host, "Sender", c.leaves == Leaves::DroppedByHost ? 4096 : 0);
            senderNumber = byHand->GetNumber();
            ASSERT_TRUE(byHand->CreateGroup(SendersGroup, {hostNumber, receiver->GetNumber()}));
            byHand->SetGroup(SendersGroup);
        }
        ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 2; }));
        std::vector<int32_t> values(static_cast<std::size_t>(c.count));
        std::iota(values.begin(), values.end(), 0);
        if (byHand)
            byHand->QueueData(values, DataBytes);
        std::unique_ptr<Member> flooder;
        if (c.leaves == Leaves::DroppedByHost) {
            flooder = Joined(host, "Flooder");
            ASSERT_TRUE(flooder->CreateGroup(FloodersGroup, {senderNumber}));
            flooder->SetGroup(FloodersGroup);
            ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 3; }));
        }

        // Who the receiver hears left at the end: the sender, or the host.
        const uint32_t leaving = c.leaves == Leaves::HostLeaves ? hostNumber : senderNumber;
        bool gone = false;
        auto done = [&] {
            if (c.leaves == Leaves::HostShutsDown)
                return !receiver->IsOpen();
            const std::vector<Member::Left>& left = receiver->GetLeft();
            return std::any_of(left.begin(), left.end(), [&](const Member::Left& l) { return l.number == leaving; });
        };
        const double start = NowMs();
        while (!done() && NowMs() < start + 40000.0) {
            host.Update(0.005f);
            if (client)
                client->Update(0.005f);
            if (byHand && byHand->IsOpen()) {
                if (c.leaves != Leaves::DroppedByHost)
                    byHand->Take();
                byHand->Write();
            }
            if (flooder) {
                flooder->Take();
                flooder->Write();
            }
            receiver->TakeAtPace(start, ReadBytesPerMs);
            if (!gone && HeardFrom(LogOf(host), "Sender", true).size() == values.size()) {
                gone = true;
                switch (c.leaves) {
                case Leaves::ShutsDown:
                    client->Shutdown();
                    break;
                case Leaves::IsReset:
                    byHand->Reset();
                    break;
                case Leaves::RemovedByHost:
                    host.RemovePlayer(host.FindPlayer(senderNumber));
                    break;
                case Leaves::DroppedByHost:
                    // Past what the host holds for a receiver and what the kernel takes.
                    flooder->QueueData(std::vector<int32_t>(40, 1), 1024 * 1024);
                    break;
                case Leaves::HostShutsDown:
                    host.Shutdown();
                    break;
                case Leaves::HostLeaves:
                    host.RemovePlayer(host.GetLocalPlayer());
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(gone);
        EXPECT_EQ(host.FindPlayer(senderNumber), nullptr);
        std::vector<int32_t> heard;
        for (const Member::Data& data : receiver->DataFrom(senderNumber)) {
            heard.push_back(data.value);
            EXPECT_EQ(data.count, DataBytes);
            EXPECT_TRUE(data.intact);
        }
        std::ostringstream figures;
        figures << heard.size() << " of " << values.size() << " data messages arrived";
        RecordProperty(c.name, figures.str());
        EXPECT_EQ(heard, values) << figures.str();
        EXPECT_TRUE(done());
        if (c.leaves != Leaves::HostShutsDown) {
            for (const Member::Left& left : receiver->GetLeft())
                if (left.number == leaving) {
                    EXPECT_EQ(left.dataBefore, values.size()); // it left after them
                }
        }
    }
}

// A member that reads nothing, with a small buffer, ends its side of the connection once the host
// holds bytes for it, as anybody may on purpose. Until its end reaches the host's game it is still
// in the players' list; meanwhile an honest client sends 128 KiB data to everybody as fast as an
// honest reader takes them. The sender keeps its host and is held up for the member no longer
// than the relay's hold rule allows, the reader hears every message, the host's own sends to
// everybody succeed, and the member goes.
TEST_F(Relays, AMemberThatEndsItsSideAndReadsNothingHoldsNobody)
{
    constexpr uint32_t DataBytes = 128 * 1024;
    constexpr double SendEveryMs = 15.0;
    constexpr double RunMs = 30000.0;
    VekNet& host = Host("secret", 8);
    VekNet& sender = Client();
    VekNet& reader = Client();
    ASSERT_TRUE(Join(sender, host, "Sender"));
    ASSERT_TRUE(Join(reader, host, "Reader"));
    std::unique_ptr<Member> quitter = Joined(host, "Quitter", 4096);
    ASSERT_TRUE(RunUntil([&] { return sender.GetSessionPlayersNumber() == 4 && reader.GetSessionPlayersNumber() == 4; }));
    for (VekNet* net : {&host, &sender, &reader})
        LogOf(*net).keepData = false;
    const Network::SocketAddress quitterAddress = quitter->GetAddress();

    // When each data message was sent, and the longest any took to reach the reader's game.
    std::vector<double> sentAt;
    std::size_t seen = 0, arrived = 0;
    bool inOrder = true;
    double longestWaitMs = 0.0;
    auto look = [&] {
        const std::vector<Told>& told = LogOf(reader).told;
        for (; seen < told.size(); ++seen) {
            if (told[seen].type != 7 || told[seen].player != "Sender")
                continue;
            const auto value = static_cast<std::size_t>(told[seen].value);
            inOrder = inOrder && value == arrived && value < sentAt.size();
            if (value < sentAt.size())
                longestWaitMs = std::max(longestWaitMs, NowMs() - sentAt[value]);
            ++arrived;
        }
        // The reader waits for the next one meanwhile.
        if (arrived < sentAt.size())
            longestWaitMs = std::max(longestWaitMs, NowMs() - sentAt[arrived]);
    };
    const std::vector<unsigned char> bytes(DataBytes, 0x51);
    bool hostSendsSucceeded = true;
    double endedAtMs = -1.0, quitterLeftAtMs = -1.0, senderLostAtMs = -1.0;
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
    double nextSend = start, nextText = start;
    for (double now = start; now < start + RunMs; now = NowMs()) {
        if (now >= nextSend) {
            const double at = NowMs();
            if (sender.SendDataMessage(true, static_cast<int32_t>(sentAt.size()), DataBytes, bytes.data(), false))
                sentAt.push_back(at);
            nextSend += SendEveryMs;
        }
        if (now >= nextText) {
            hostSendsSucceeded = host.SendTextMessage(true, "tick", true) && hostSendsSucceeded;
            nextText += 100.0;
        }
        frame();
        look();
        if (endedAtMs < 0.0 && host.GetSession()->GetUnsentBytes(2, &quitterAddress) > 0) {
            shutdown(quitter->GetHandle(), SHUT_WR);
            endedAtMs = NowMs() - start;
        }
        if (quitterLeftAtMs < 0.0 && !host.FindPlayerByName("Quitter"))
            quitterLeftAtMs = NowMs() - start;
        if (senderLostAtMs < 0.0 && (!sender.IsConnected() || !host.FindPlayerByName("Sender")))
            senderLostAtMs = NowMs() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PollUntil(
        [&] {
            look();
            return arrived == sentAt.size();
        },
        frame);
    std::ostringstream out;
    out << std::fixed << std::setprecision(0) << "the member ended its side at " << endedAtMs << " ms and left at "
        << quitterLeftAtMs << " ms; the sender was lost at " << senderLostAtMs << " ms; the reader heard " << arrived
        << " of " << sentAt.size() << ", the longest after " << longestWaitMs << " ms; the longest hold " << host.GetLongestRelayHoldMs()
        << " ms, the longest interval between the host's frames " << frames.LongestIntervalMs() << " ms";
    const std::string figures = out.str();
    RecordProperty("figures", figures);

    EXPECT_GE(endedAtMs, 0.0);
    EXPECT_LT(senderLostAtMs, 0.0) << figures;
    EXPECT_GE(quitterLeftAtMs, 0.0) << figures;
    EXPECT_EQ(arrived, sentAt.size()) << figures;
    EXPECT_TRUE(inOrder);
    EXPECT_LT(host.GetLongestRelayHoldMs(), frames.HoldAllowedMs()) << figures;
    EXPECT_TRUE(hostSendsSucceeded);
}

} // namespace
