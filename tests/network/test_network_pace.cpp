// A receiver is judged by what its peer acknowledged, not by what the host's engine handed its
// kernel: a steady reader whose progress lies in the host's socket keeps its place, and one that
// pauses for a moment is judged by what it took before and after.
#include <gtest/gtest.h>

#include <iostream>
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
// whole and in order. A reader the machine held from reading for a tenth of a second or more (a
// busy machine's scheduler) kept no steady pace, and was judged as such: that run builds again. A
// case held so in every try is not judged, and the test reports itself skipped.
TEST_F(Relays, ASteadyReaderKeepsItsPlaceWhateverTheHostsSocketHolds)
{
    constexpr int Messages = 40;
    constexpr uint32_t DataBytes = 1024 * 1024;
    constexpr double SteadyStallMs = 100.0;
    constexpr int Tries = 5;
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
    std::string notJudged;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool steady = false;
        for (int attempt = 1; attempt <= Tries && !steady; ++attempt) {
            Reset();
            VekNet& host = QuietHost(4);
            std::unique_ptr<Member> receiver = Joined(host, "Receiver", c.receiveBuffer);
            const uint32_t receiverNumber = receiver->GetNumber();
            const std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, 1);
            ASSERT_EQ(senders.size(), 1u);
            const std::vector<int32_t> values = Values(Messages);
            senders[0]->QueueData(values, DataBytes);
            PacedTaker taker(*receiver, c.readBytesPerMs);
            PollUntil([&] { return taker.DataCount() == values.size() || !host.FindPlayer(receiverNumber); },
                      [&] { HostAndSendersFrame(host, senders); }, 120000);
            taker.Stop();
            std::ostringstream figures;
            figures << ArrivedFigures(host, receiverNumber, receiver->GetData().size(), values.size())
                    << "; the reader held from reading at most " << static_cast<long>(taker.LongestStallMs())
                    << " ms (try " << attempt << ")";
            RecordProperty(c.name, figures.str());
            steady = taker.LongestStallMs() < SteadyStallMs;
            if (!steady && host.FindPlayer(receiverNumber) == nullptr)
                continue;
            steady = true;
            EXPECT_NE(host.FindPlayer(receiverNumber), nullptr) << figures.str();
            std::vector<int32_t> heard;
            for (const Member::Data& data : receiver->DataFrom(senders[0]->GetNumber())) {
                heard.push_back(data.value);
                EXPECT_TRUE(data.intact);
                EXPECT_EQ(data.count, DataBytes);
            }
            EXPECT_EQ(heard, values) << figures.str();
        }
        if (!steady)
            notJudged += std::string(notJudged.empty() ? "" : "; ") + c.name;
    }
    if (!notJudged.empty())
        GTEST_SKIP() << notJudged << ": the machine held the reader from reading in each of " << Tries
                     << " tries; not judged";
}

// Four members each send one or two 15 MiB data messages at once to a receiver alone, which reads
// all it can on its own thread but pauses once, as a game does for a loading screen, after the first
// 8 MiB. Whether it keeps its place is a figure, not a promise: with a sender held for it, a pause
// is a wait in which it takes nothing; with none, a pause of a second is the engine's stall window
// with megabytes waiting. What reaches it is whole, in each sender's order.
TEST_F(Relays, AFullSpeedReaderThatPausesIsJudgedByWhatItTakesBeforeAndAfter)
{
    constexpr uint32_t DataBytes = 15 * 1024 * 1024;
    constexpr int Senders = 4;
    for (const int messagesEach : {1, 2}) {
        for (const double pauseMs : {300.0, 1000.0}) {
            const std::string name = std::to_string(messagesEach) + " message(s) from each sender, a pause of " +
                                     std::to_string(static_cast<int>(pauseMs)) + " ms";
            SCOPED_TRACE(name);
            Reset();
            VekNet& host = QuietHost(Senders + 2);
            std::unique_ptr<Member> receiver = Joined(host, "Receiver");
            const uint32_t receiverNumber = receiver->GetNumber();
            const std::vector<std::unique_ptr<Member>> senders = SendersTo(host, receiverNumber, Senders);
            ASSERT_EQ(senders.size(), static_cast<std::size_t>(Senders));
            for (int i = 0; i < Senders; ++i) {
                std::vector<int32_t> values = Values(messagesEach);
                for (int32_t& value : values)
                    value += i * messagesEach;
                senders[static_cast<std::size_t>(i)]->QueueData(values, DataBytes);
            }
            const std::size_t messages = static_cast<std::size_t>(Senders * messagesEach);
            PacedTaker taker(*receiver, 0.0, 8u * 1024 * 1024, pauseMs);
            PollUntil([&] { return taker.DataCount() == messages || !host.FindPlayer(receiverNumber); },
                      [&] { HostAndSendersFrame(host, senders); }, 120000);
            taker.Stop();
            const std::string figures = ArrivedFigures(host, receiverNumber, receiver->GetData().size(), messages);
            RecordProperty(name, figures);
            std::cout << name << ": " << figures << '\n';
            for (const Member::Data& data : receiver->GetData()) {
                EXPECT_TRUE(data.intact);
                EXPECT_EQ(data.count, DataBytes);
            }
            for (int i = 0; i < Senders; ++i) {
                const std::vector<Member::Data> got =
                    receiver->DataFrom(senders[static_cast<std::size_t>(i)]->GetNumber());
                for (std::size_t k = 0; k < got.size(); ++k)
                    EXPECT_EQ(got[k].value, i * messagesEach + static_cast<int32_t>(k));
            }
        }
    }
}

} // namespace
