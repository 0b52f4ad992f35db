// Object states to a member whose unreliable messages travel on its connection (it sends no
// datagrams, as behind a firewall): one that cannot go at once is not lost, the newest state of
// each object waits on the path in place of the older one, and states keep reaching the member
// while a transfer fills its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// A host frame that ticks: the object states go out in every one.
constexpr float TickingFrame = 0.02f;

// The host at 60 frames a second moves four objects every frame; a member that sends no datagrams
// reads at 1 or 2 MB/s (a 60th of that every host frame) while another member sends it 150 data
// messages of 100 KB (or 15 of 1 MiB) as fast as its connection takes them, the host's player
// silent or saying a text every 10 frames (the states behind a text wait for it). Until the member
// has them all, it gets over half the states the host made meanwhile, and never goes 2 s of the
// host's frames without a state of an object. A state carries the host frame it was made in: the
// counts are in the host's frames, which a busy machine stretches for the host and the readers
// alike.
TEST_F(Relays, ObjectStatesKeepReachingAMemberWithoutDatagramsBesideATransfer)
{
    constexpr int Objects = 4;
    constexpr double FramesPerSecond = 60.0;
    constexpr int LongestGapFrames = 2 * 60;
    const struct {
        const char* name;
        double readBytesPerSecond;
        // How often the host's player says a text to everybody, in host frames (0: never).
        int talkEveryFrames = 0;
        int transfers = 150;
        uint32_t transferBytes = 100 * 1000;
    } cases[] = {
        {"a reader at 1 MB/s", 1000.0 * 1000.0},
        {"a reader at 2 MB/s", 2000.0 * 1000.0},
        {"a reader at 1 MB/s while the host's player speaks every 10 frames", 1000.0 * 1000.0, 10},
        {"a reader at 2 MB/s while the host's player speaks every 10 frames", 2000.0 * 1000.0, 10},
        {"1 MiB messages, a reader at 2 MB/s while the host's player speaks every 10 frames", 2000.0 * 1000.0, 10,
         15, 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(4);
        Core::SmartPtr<Token> prototype(CORE_NEW Token());
        ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        std::unique_ptr<Member> sender = Joined(host, "Sender");
        const uint32_t receiverNumber = receiver->GetNumber();
        ASSERT_TRUE(sender->CreateGroup(60, {receiverNumber}));
        sender->SetGroup(60);
        ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 2; }));
        std::vector<Core::SmartPtr<Token>> objects;
        for (int i = 0; i < Objects; ++i) {
            objects.emplace_back(static_cast<Token*>(prototype->Clone()));
            ASSERT_TRUE(host.AddNetworkObject(objects.back(), 0, nullptr));
        }
        const uint32_t owner = host.GetLocalPlayer()->GetID();
        const uint32_t first = objects.front()->id->GetID();

        int frame = 0;
        double due = 0.0;
        bool fullSpeed = false;
        auto step = [&] {
            ++frame;
            for (auto& object : objects)
                object->x = static_cast<float>(frame);
            if (c.talkEveryFrames > 0 && frame % c.talkEveryFrames == 0)
                host.SendTextMessage(true, "frame " + std::to_string(frame), false);
            host.Update(TickingFrame);
            sender->Take();
            sender->Write();
            due += c.readBytesPerSecond / FramesPerSecond;
            if (fullSpeed)
                receiver->Take();
            else if (due > static_cast<double>(receiver->GetTaken()))
                receiver->Take(static_cast<std::size_t>(due) - receiver->GetTaken());
        };
        sender->QueueData(Values(c.transfers), c.transferBytes);
        const int startFrame = frame + 1;
        double nextFrame = NowMs();
        const auto transfers = static_cast<std::size_t>(c.transfers);
        PollUntil([&] { return receiver->DataFrom(sender->GetNumber()).size() == transfers || !receiver->IsOpen(); },
                  [&] {
                      // The host's frames come 60 times a second, or as fast as a busy machine runs them.
                      const double wait = nextFrame - NowMs();
                      if (wait > 0.0)
                          std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
                      nextFrame = std::max(nextFrame + 1000.0 / FramesPerSecond, NowMs() - 1000.0);
                      step();
                  },
                  120000);
        const int endFrame = frame;
        const std::size_t transferred = receiver->DataFrom(sender->GetNumber()).size();
        // What is on its way arrives.
        fullSpeed = true;
        PollUntil([&] { return host.GetRelayBacklogBytes(receiverNumber) == 0; }, step, 10000);
        for (int i = 0; i < 10; ++i)
            step();

        // The host frames each object's states came from, within the transfer.
        std::map<uint32_t, std::set<int>> madeIn;
        for (const Member::State& state : receiver->GetStates()) {
            const int made = static_cast<int>(state.first);
            if (state.owner == owner && made >= startFrame && made <= endFrame)
                madeIn[state.number].insert(made);
        }
        std::size_t arrived = 0;
        int longestGap = 0;
        for (int i = 0; i < Objects; ++i) {
            const std::set<int>& frames = madeIn[first + static_cast<uint32_t>(i)];
            arrived += frames.size();
            int previous = startFrame - 1;
            for (const int made : frames) {
                longestGap = std::max(longestGap, made - previous);
                previous = made;
            }
            longestGap = std::max(longestGap, endFrame + 1 - previous);
        }
        const std::size_t made = static_cast<std::size_t>(Objects) * static_cast<std::size_t>(endFrame - startFrame + 1);
        std::ostringstream figures;
        figures << transferred << " of " << c.transfers << " transfers in " << endFrame - startFrame + 1
                << " host frames; " << arrived << " of " << made << " states arrived ("
                << 100 * arrived / std::max<std::size_t>(made, 1) << " %), the longest gap " << longestGap
                << " frames" << (host.FindPlayer(receiverNumber) ? "" : "; the receiver was dropped");
        RecordProperty(c.name, figures.str());
        ASSERT_EQ(transferred, transfers) << figures.str();
        EXPECT_GT(2 * arrived, made) << figures.str();
        EXPECT_LE(longestGap, LongestGapFrames) << figures.str();
    }
}

// A receiver trickles behind a departed member's 12 MiB: what the host sends it after the leave
// waits behind it. The host places four objects and moves them over 100 of its frames, then says a
// text. Behind the departed member's data and leave, the receiver gets each object made, then
// exactly one state of it, the newest, and then the text: each newer state took the older one's
// place, and none was lost or passed what the host sent before it.
TEST_F(Relays, AnObjectsNewestStateWaitsOnABusyPathInPlaceOfTheOlderOne)
{
    constexpr int Objects = 4;
    constexpr int Moves = 100;
    VekNet& host = QuietHost(4);
    Core::SmartPtr<Token> prototype(CORE_NEW Token());
    ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 64 * 1024);
    std::unique_ptr<Member> leaver = Joined(host, "Leaver");
    const uint32_t receiverNumber = receiver->GetNumber(), leaverNumber = leaver->GetNumber();
    // A trickle: progress for its engine, far too little to take what waits.
    auto frame = [&] {
        host.Update(TickingFrame);
        receiver->Take(8 * 1024);
    };
    ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, Values(12), 1024 * 1024, frame));
    std::vector<Core::SmartPtr<Token>> objects;
    for (int i = 0; i < Objects; ++i) {
        objects.emplace_back(static_cast<Token*>(prototype->Clone()));
        ASSERT_TRUE(host.AddNetworkObject(objects.back(), 0, nullptr));
    }
    for (int move = 1; move <= Moves; ++move) {
        for (auto& object : objects)
            object->x = static_cast<float>(move);
        frame();
    }
    // The departed member's data still waits: the host's lane waited all along.
    ASSERT_GT(host.GetRelayBacklogBytes(receiverNumber), 2u * 1024 * 1024);
    const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
    ASSERT_TRUE(host.SendTextMessage(true, "moved", false));
    PollUntil([&] { return receiver->HeardAt(Plaxen::MessageText, hostNumber) != SIZE_MAX; },
              [&] {
                  host.Update(TickingFrame);
                  receiver->Take();
              },
              30000);
    const std::size_t leftAt = receiver->HeardAt(Plaxen::MessagePlayerLeft, leaverNumber);
    const std::size_t textAt = receiver->HeardAt(Plaxen::MessageText, hostNumber);
    ASSERT_NE(textAt, SIZE_MAX);
    EXPECT_EQ(receiver->DataFrom(leaverNumber).size(), 12u);
    EXPECT_LT(leftAt, textAt);
    for (int i = 0; i < Objects; ++i) {
        SCOPED_TRACE("object " + std::to_string(i));
        const uint32_t number = objects[static_cast<std::size_t>(i)]->id->GetID();
        const std::size_t madeAt = receiver->HeardAt(Plaxen::MessageObjectCreated, 0, static_cast<std::size_t>(i));
        std::vector<float> before;
        for (const Member::State& state : receiver->GetStates())
            if (state.number == number && state.heardBefore <= textAt) {
                before.push_back(state.first);
                EXPECT_GT(state.heardBefore, madeAt);
            }
        EXPECT_LT(leftAt, madeAt);
        EXPECT_EQ(before, std::vector<float>{static_cast<float>(Moves)});
    }
}

// Two members stream to a receiver whose path is full, so each waits for room in turn, while the
// host's lane holds its own: data of the host's game that waits its turn, object states behind it
// that newer ones of another size replace, and the joins of players that leave before the receiver
// hears of them, taken back. What a waiting sender is charged for counts what the host's lane holds
// from before its last message as the lane changes (a debug build checks that count against the
// lane itself on every use). The receiver keeps its pace and is kept; everything reaches it in order.
TEST_F(Relays, AWaitingSendersNeedFollowsTheHostsLaneAsItChanges)
{
    constexpr int Objects = 4;
    constexpr int Streamed = 24;
    constexpr uint32_t StreamedBytes = 1024 * 1024;
    constexpr uint32_t HostBytes = 600 * 1000;
    constexpr std::size_t HostMessages = 8;
    constexpr int Passers = 8;
    constexpr double ReadBytesPerMs = 5000.0;
    VekNet& host = QuietHost(8);
    Core::SmartPtr<Token> prototype(CORE_NEW Token());
    ASSERT_TRUE(host.AddBaseNetObject(prototype.Get(), "Ball"));
    std::unique_ptr<Member> receiver = Joined(host, "Receiver", 128 * 1024);
    const uint32_t receiverNumber = receiver->GetNumber(), hostNumber = host.GetLocalPlayer()->GetID();
    std::vector<Core::SmartPtr<Token>> objects;
    for (int i = 0; i < Objects; ++i) {
        objects.emplace_back(static_cast<Token*>(prototype->Clone()));
        ASSERT_TRUE(host.AddNetworkObject(objects.back(), 0, nullptr));
    }
    std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, 2);
    ASSERT_EQ(senders.size(), 2u);
    std::vector<std::vector<int32_t>> values;
    for (std::size_t i = 0; i < senders.size(); ++i) {
        values.push_back(Values(Streamed));
        for (int32_t& value : values.back())
            value += static_cast<int32_t>(i) * 1000;
        senders[i]->QueueData(values.back(), StreamedBytes);
    }
    const std::vector<unsigned char> hostData(HostBytes, 0x5A);
    std::vector<int32_t> hostValues;
    int move = 0, passers = 0;
    auto frame = [&] {
        ++move;
        for (auto& object : objects) {
            object->x = static_cast<float>(move);
            object->stateTail = move % 2 ? 3000 : 0;
        }
        if (move % 15 == 0 && hostValues.size() < HostMessages &&
            host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes) {
            hostValues.push_back(move);
            ASSERT_TRUE(host.SendDataMessageToPlayer(true, move, HostBytes, hostData.data(),
                                                     host.FindPlayer(receiverNumber), false));
        }
        HostAndSendersFrame(host, senders);
    };
    PacedTaker taker(*receiver, ReadBytesPerMs);
    const std::size_t expected = senders.size() * Streamed;
    PollUntil(
        [&] {
            return taker.DataCount() >= expected + hostValues.size() || !taker.IsOpen() ||
                   !host.FindPlayer(receiverNumber);
        },
        [&] {
            frame();
            // Now and then a player joins and is gone at once: its join, where it still waits on
            // the receiver's path, is taken back.
            if (move % 25 == 0 && passers < Passers &&
                host.GetRelayBacklogBytes(receiverNumber) >= VekNet::RelayReceiverBytes) {
                const std::string name = "Passer" + std::to_string(++passers);
                std::unique_ptr<Member> passer = Joined(host, name);
                passer.reset();
                RunUntil([&] { return host.FindPlayerByName(name) == nullptr; });
            }
        },
        60000);
    taker.Stop();
    // The newest state of each object reaches it too.
    auto lastStateOf = [&](const Token& object) {
        float last = -1.0f;
        for (const Member::State& state : receiver->GetStates())
            if (state.number == object.id->GetID())
                last = state.first;
        return last;
    };
    PollUntil(
        [&] {
            return std::all_of(objects.begin(), objects.end(),
                               [&](const auto& object) { return lastStateOf(*object) == static_cast<float>(move); });
        },
        [&] {
            host.Update(0.005f);
            receiver->Take();
        },
        10000);
    std::ostringstream figures;
    figures << ArrivedFigures(host, receiverNumber, receiver->GetData().size(), expected + hostValues.size()) << "; "
            << passers << " players came and went; the reader held from reading "
            << static_cast<long>(taker.LongestStallMs()) << " ms";
    RecordProperty("figures", figures.str());
    ASSERT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
    EXPECT_GT(passers, 0) << figures.str();
    for (std::size_t i = 0; i < senders.size(); ++i) {
        std::vector<int32_t> heard;
        for (const Member::Data& data : receiver->DataFrom(senders[i]->GetNumber())) {
            heard.push_back(data.value);
            EXPECT_TRUE(data.intact);
        }
        EXPECT_EQ(heard, values[i]) << "sender " << i << "; " << figures.str();
    }
    std::vector<int32_t> heard;
    for (const Member::Data& data : receiver->DataFrom(hostNumber))
        heard.push_back(data.value);
    EXPECT_EQ(heard, hostValues) << figures.str();
    for (const auto& object : objects)
        EXPECT_EQ(lastStateOf(*object), static_cast<float>(move)) << figures.str();
}

} // namespace
