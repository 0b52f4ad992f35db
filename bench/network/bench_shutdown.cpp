// The host's Shutdown while relays wait for its members: the sender's large messages to
// everybody were taken by the host's game and not all handed to the readers yet. Manual time is
// the Shutdown call alone; the readers take everything as it comes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchMembers.h"

namespace {

using bench::NowMs;

void BM_HostShutdownWithRelaysWaiting(benchmark::State& state)
{
    constexpr uint32_t DataBytes = 6 * 1024 * 1024;
    constexpr int Messages = 4;
    for (auto _ : state) {
        auto game = std::make_unique<bench::HostedGame>();
        if (const char* failed = game->Open(23793)) {
            state.SkipWithError(failed);
            return;
        }
        const std::vector<unsigned char> message = bench::DataToEverybody(game->sender, DataBytes);
        std::thread sending([&] {
            for (int n = 0; n < Messages; ++n)
                for (std::size_t at = 0; at < message.size();) {
                    const ssize_t sent =
                        send(game->sender.socket, message.data() + at, message.size() - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    at += static_cast<std::size_t>(sent);
                }
        });
        // Until relays wait for the readers.
        const double end = NowMs() + 10000.0;
        while (game->host.GetRelayBacklogBytes() < DataBytes && NowMs() < end) {
            game->host.Update(0.001f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool waiting = game->host.GetRelayBacklogBytes() >= DataBytes;
        const double start = NowMs();
        game->host.Shutdown();
        state.SetIterationTime((NowMs() - start) / 1000.0);
        // The host may have stopped reading the sender before it wrote everything.
        ::shutdown(game->sender.socket, SHUT_RDWR);
        sending.join();
        if (!waiting) {
            state.SkipWithError("no relays waited");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_HostShutdownWithRelaysWaiting)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
