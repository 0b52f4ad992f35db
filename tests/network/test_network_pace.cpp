// A receiver is judged by what its peer acknowledged, not by what the host's engine handed its
// kernel: a steady reader whose progress lies in the host's socket keeps its place, and one that
// pauses for a moment is judged by what it took before and after.
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// One member streams 40 data messages of 1 MiB to a receiver alone, as fast as its connection takes
// them; the receiver reads a steady 2 or 5 MB/s, with the system's receive buffer or 128 KiB. A
// message takes it 0.2 to 0.5 s, well within a sender's patience, while the host's socket holds
// megabytes for it that the kernel frees in steps. It keeps its place and gets every message,
// whole and in order.
TEST_F(Relays, ASteadyReaderKeepsItsPlaceWhateverTheHostsSocketHolds)
{
    constexpr int Messages = 40;
    constexpr uint32_t DataBytes = 1024 * 1024;
    const struct {
        const char* name;
        double readBytesPerMs;
        int receiveBuffer; // 0: the system's
    } cases[] = {
        {"2 MB/s, the system's receive buffer", 2000.0, 0},
        {"2 MB/s, a receive buffer of 128 KiB", 2000.0, 128 * 1024},
        {"5 MB/s, the system's receive buffer", 5000.0, 0},
        {"5 MB/s, a receive buffer of 128 KiB", 5000.0, 128 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(4);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver", c.receiveBuffer);
        std::unique_ptr<Member> sender = Joined(host, "Sender");
        const uint32_t receiverNumber = receiver->GetNumber();
        ASSERT_TRUE(sender->CreateGroup(60, {receiverNumber}));
        sender->SetGroup(60);
        ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 2; }));
        std::vector<int32_t> values(Messages);
        std::iota(values.begin(), values.end(), 0);
        sender->QueueData(values, DataBytes);
        PacedTaker taker(*receiver, c.readBytesPerMs);
        PollUntil([&] { return taker.DataCount() == values.size() || !host.FindPlayer(receiverNumber); },
                  [&] {
                      host.Update(0.005f);
                      sender->Take();
                      sender->Write();
                  },
                  120000);
        const bool kept = host.FindPlayer(receiverNumber) != nullptr;
        taker.Stop();
        std::ostringstream figures;
        figures << std::fixed << std::setprecision(0) << receiver->GetData().size() << " of " << Messages
                << " arrived; the longest wait charged to the receiver " << host.GetLongestRelayHoldMs() << " ms"
                << (kept ? "" : "; the receiver was dropped");
        RecordProperty(c.name, figures.str());
        EXPECT_TRUE(kept) << figures.str();
        std::vector<int32_t> heard;
        for (const Member::Data& data : receiver->DataFrom(sender->GetNumber())) {
            heard.push_back(data.value);
            EXPECT_TRUE(data.intact);
            EXPECT_EQ(data.count, DataBytes);
        }
        EXPECT_EQ(heard, values) << figures.str();
    }
}

// Four members each send a 15 MiB data message at once to a receiver alone, which reads all it
// can on its own thread but pauses once, as a game does for a loading screen, after the first
// 8 MiB. Whether it keeps its place is a figure, not a promise: a pause of a second is as long as
// the engine's stall window, with megabytes waiting. What reaches it is whole, in each sender's order.
TEST_F(Relays, AFullSpeedReaderThatPausesIsJudgedByWhatItTakesBeforeAndAfter)
{
    constexpr uint32_t DataBytes = 15 * 1024 * 1024;
    constexpr int Senders = 4;
    for (const double pauseMs : {300.0, 1000.0}) {
        const std::string name = "a pause of " + std::to_string(static_cast<int>(pauseMs)) + " ms";
        SCOPED_TRACE(name);
        Reset();
        VekNet& host = QuietHost(Senders + 2);
        std::unique_ptr<Member> receiver = Joined(host, "Receiver");
        const uint32_t receiverNumber = receiver->GetNumber();
        std::vector<std::unique_ptr<Member>> senders;
        for (int i = 0; i < Senders; ++i) {
            senders.push_back(Joined(host, "Sender" + std::to_string(i)));
            ASSERT_TRUE(senders.back()->CreateGroup(60, {receiverNumber}));
            senders.back()->SetGroup(60);
        }
        ASSERT_TRUE(RunUntil([&] { return host.GetGroupCount() == 1u + Senders; }));
        for (int i = 0; i < Senders; ++i)
            senders[static_cast<std::size_t>(i)]->QueueData({i}, DataBytes);
        PacedTaker taker(*receiver, 0.0, 8u * 1024 * 1024, pauseMs);
        PollUntil([&] { return taker.DataCount() == Senders || !host.FindPlayer(receiverNumber); },
                  [&] {
                      host.Update(0.005f);
                      for (auto& sender : senders) {
                          sender->Take();
                          sender->Write();
                      }
                  },
                  120000);
        const bool kept = host.FindPlayer(receiverNumber) != nullptr;
        taker.Stop();
        std::ostringstream figures;
        figures << std::fixed << std::setprecision(0) << receiver->GetData().size() << " of " << Senders
                << " arrived; the longest wait charged to the receiver " << host.GetLongestRelayHoldMs() << " ms"
                << (kept ? "; kept" : "; the receiver was dropped");
        RecordProperty(name, figures.str());
        std::cout << name << ": " << figures.str() << '\n';
        for (const Member::Data& data : receiver->GetData()) {
            EXPECT_TRUE(data.intact);
            EXPECT_EQ(data.count, DataBytes);
        }
    }
}

} // namespace
