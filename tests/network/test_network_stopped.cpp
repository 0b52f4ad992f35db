// A receiver that stops reading is dropped as its engine would drop it, whatever waits for it on
// its path: the host's own messages, or what a departed member left behind.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "RelayMembers.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// A member stops reading (its kernel keeps a small buffer) while the host's game sends 480 KB to
// everybody every 200 ms, or after a member left 10 MiB for it. It is dropped: with the host's
// messages, before more waits for it than its engine's bound and what the host sends within the
// engine's stall window; behind the departed member's data, as its engine drops a peer that takes
// nothing.
TEST_F(Relays, AReceiverThatStopsReadingIsDroppedWhateverWaitsForIt)
{
    constexpr uint32_t DataBytes = 60 * 1000;
    constexpr int DataPerRound = 8;
    constexpr double RoundMs = 200.0;
    constexpr Network::SessionLimits Limits{};
    const struct {
        const char* name;
        bool hostSends;
    } cases[] = {
        {"the host's game sends to everybody", true},
        {"a departed member's data waits", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = QuietHost(5);
        std::unique_ptr<Member> stopped = Joined(host, "Stopped", 64 * 1024);
        const uint32_t number = stopped->GetNumber();
        const Network::SocketAddress address = host.FindPlayer(number)->GetAddress();
        if (!c.hostSends) {
            std::unique_ptr<Member> leaver = Joined(host, "Leaver");
            ASSERT_NO_FATAL_FAILURE(
                LeaveWithData(host, *leaver, Values(10), 1024 * 1024, [&] { host.Update(0.005f); }));
        }
        const std::vector<unsigned char> data(DataBytes, 0x5A);
        std::size_t mostWaiting = 0;
        double nextRound = NowMs();
        PollUntil([&] { return host.FindPlayer(number) == nullptr; },
                  [&] {
                      if (c.hostSends && NowMs() >= nextRound) {
                          for (int i = 0; i < DataPerRound; ++i)
                              host.SendDataMessage(true, i, DataBytes, data.data(), false);
                          nextRound += RoundMs;
                      }
                      host.Update(0.005f);
                      mostWaiting = std::max(mostWaiting, host.GetRelayBacklogBytes(number) +
                                                              host.GetSession()->GetUnsentBytes(2, &address));
                  },
                  30000);
        // What the host sends within the stall window, a round more for the frame that looks.
        const std::size_t sentInWindow =
            c.hostSends ? static_cast<std::size_t>(Limits.stallWindowMs / RoundMs + 2) * DataPerRound * DataBytes : 0;
        std::ostringstream figures;
        figures << "at most " << mostWaiting / 1024 << " KiB waited for it"
                << (host.FindPlayer(number) ? "; it was never dropped" : "");
        RecordProperty(c.name, figures.str());
        EXPECT_EQ(host.FindPlayer(number), nullptr) << figures.str();
        if (c.hostSends) {
            EXPECT_LE(mostWaiting, Limits.maxUnsentBytes + sentInWindow) << figures.str();
        }
    }
}

} // namespace
