// The host's frames while it relays one member's large data message to everybody over loopback:
// the longest frame per relay (manual time) and the frames a relay takes. The members are plain
// sockets joined by hand; the readers take everything as it comes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "BenchMembers.h"

namespace {

using bench::NowMs;

void BM_HostFramesAroundALargeRelay(benchmark::State& state)
{
    const auto messageBytes = static_cast<uint32_t>(state.range(0));
    bench::HostedGame game;
    if (const char* failed = game.Open(23791)) {
        state.SkipWithError(failed);
        return;
    }
    // The sender's message: to everybody, `messageBytes` bytes of data.
    const std::vector<unsigned char> message = bench::DataToEverybody(game.sender, messageBytes);

    double frames = 0.0;
    for (auto _ : state) {
        const std::array<uint64_t, 3> before = game.ReadersReceived();
        std::size_t written = 0;
        double longest = 0.0;
        int count = 0;
        auto relayed = [&] { return game.ReadersGot(before, message.size()); };
        const double end = NowMs() + 30000.0;
        while (!relayed() && NowMs() < end) {
            if (written < message.size()) {
                const ssize_t sent = send(game.sender.socket, message.data() + written, message.size() - written,
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0)
                    written += static_cast<std::size_t>(sent);
            }
            const double start = NowMs();
            game.host.Update(0.001f);
            longest = std::max(longest, NowMs() - start);
            ++count;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!relayed())
            state.SkipWithError("the relay did not reach everybody");
        state.SetIterationTime(longest / 1000.0);
        frames += count;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_HostFramesAroundALargeRelay)
    ->Arg(6 * 1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
