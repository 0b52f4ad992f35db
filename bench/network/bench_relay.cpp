// The host's frames while it relays one member's large data message to everybody over loopback:
// the longest frame per relay (manual time) and the frames a relay takes. The members are plain
// sockets joined by hand; the readers take everything as it comes.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchMembers.h"

namespace {

using bench::Member;
using bench::NowMs;

// This thread plays both the sender and the host's game loop, while a second thread drains all
// four sockets and counts the bytes. An iteration ends when each reader's count has grown by the
// size of one message.
void BM_HostFramesAroundALargeRelay(benchmark::State& state)
{
    const auto messageBytes = static_cast<uint32_t>(state.range(0));
    Plaxen::VekNet host;
    if (!host.Start(true, &bench::AcceptEverything, "Bench", "", 5, 0, 60, 23791, 0) ||
        !host.HostSession("Host", 8, 1, 1.0f)) {
        state.SkipWithError("no session");
        return;
    }
    Member sender;
    Member readers[3];
    bool joined = bench::Join(host, sender, "Sender");
    for (int i = 0; i < 3; ++i)
        joined = joined && bench::Join(host, readers[i], "Reader " + std::to_string(i));
    if (!joined) {
        state.SkipWithError("a member did not join");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread reading([&] {
        std::vector<unsigned char> buffer(256 * 1024);
        std::vector<pollfd> fds;
        // The order matters: below, index 0 stands for the sender and index i for readers[i - 1].
        for (Member* m : {&sender, &readers[0], &readers[1], &readers[2]})
            fds.push_back({m->socket, POLLIN, 0});
        while (!stop) {
            // The time-out lets the loop see `stop` within about 5 ms when nothing arrives.
            poll(fds.data(), fds.size(), 5);
            for (std::size_t i = 0; i < fds.size(); ++i) {
                Member& m = i == 0 ? sender : readers[i - 1];
                const ssize_t count = recv(m.socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (count > 0)
                    m.received += static_cast<uint64_t>(count);
            }
        }
    });
    // The sender's message: to everybody, `messageBytes` bytes of data.
    const std::vector<unsigned char> message = bench::DataToEverybody(sender, messageBytes);

    double frames = 0.0;
    for (auto _ : state) {
        // The counts run on over the iterations, so each relay is measured from where the last one
        // left them.
        uint64_t before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = readers[i].received;
        std::size_t written = 0;
        double longest = 0.0;
        int count = 0;
        auto relayed = [&] {
            for (int i = 0; i < 3; ++i)
                if (readers[i].received - before[i] < message.size())
                    return false;
            return true;
        };
        const double end = NowMs() + 30000.0;
        while (!relayed() && NowMs() < end) {
            if (written < message.size()) {
                // Must not block: the same thread runs the host's frames, and a full socket buffer
                // would hold up the next Update. What did not fit is sent from `written` on in a
                // later frame.
                const ssize_t sent = send(sender.socket, message.data() + written, message.size() - written,
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0)
                    written += static_cast<std::size_t>(sent);
            }
            // Only Update is timed, not the send above or the sleep below.
            const double start = NowMs();
            host.Update(0.001f);
            longest = std::max(longest, NowMs() - start);
            ++count;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!relayed())
            state.SkipWithError("the relay did not reach everybody");
        // Manual time is in seconds: a longest frame of 12 ms is reported as 0.012.
        state.SetIterationTime(longest / 1000.0);
        frames += count;
    }
    // The sum divided by the iterations: 400 frames over 10 relays show as 40.
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    stop = true;
    // The thread has to end before its sockets are closed, as it polls and reads them until then.
    reading.join();
    for (Member* m : {&sender, &readers[0], &readers[1], &readers[2]})
        close(m->socket);
    host.Shutdown();
}

} // namespace

BENCHMARK(BM_HostFramesAroundALargeRelay)
    ->Arg(6 * 1024 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
