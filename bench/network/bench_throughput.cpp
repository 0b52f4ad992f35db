// Throughput over loopback, each as a ratio to a plain TCP connection over loopback carrying the
// same messages in the same iteration (ratio: the engine's messages a second over the plain
// connection's; the median over the iterations). Manual time is the engine's part.
// - Tiny messages (4 bytes of data) from one session to another whose owner takes its events as
//   fast as they come, at the poll time-out given.
// - The host's relay of one member's data messages to everybody, three readers besides the sender,
//   at the data size given, while the host runs frames a millisecond apart.
// - Large messages of the size given from one session's stream to a plain reader that takes
//   everything as it comes, the stream's kernel holding what the system lets it or no more than
//   the host's relay lets it (VekNet::RelayWindowBytes) unsent: the session thread then writes the
//   rest in steps; it looks at what the peer acknowledged as the socket lets it.
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchMembers.h"
#include "bench/BenchTiming.h"
#include "network/Network_Engine.h"

namespace {

using bench::NowMs;

// A socket listening on loopback at a port the system chose; its address goes to `address`.
int ListenOnLoopback(sockaddr_in& address)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    return listener;
}

// A plain TCP connection over loopback.
struct PlainPair {
    PlainPair()
    {
        sockaddr_in address;
        const int listener = ListenOnLoopback(address);
        writer = ::socket(AF_INET, SOCK_STREAM, 0);
        connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        reader = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~PlainPair()
    {
        close(writer);
        close(reader);
    }
    // Milliseconds to carry `count` copies of the message, each written by a send of its own and
    // read in large reads, as the engine's sends and reads go.
    double Carry(const std::vector<unsigned char>& message, std::size_t count)
    {
        const double start = NowMs();
        std::thread writing([&] {
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t at = 0; at < message.size();) {
                    const ssize_t sent = send(writer, message.data() + at, message.size() - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    at += static_cast<std::size_t>(sent);
                }
        });
        std::vector<unsigned char> buffer(256 * 1024);
        for (std::size_t left = message.size() * count; left > 0;) {
            const ssize_t got = recv(reader, buffer.data(), std::min(buffer.size(), left), 0);
            if (got <= 0)
                break;
            left -= static_cast<std::size_t>(got);
        }
        writing.join();
        return NowMs() - start;
    }

    int writer = -1;
    int reader = -1;
};

// Counts what a session receives.
struct Counted {
    static bool Handler(Network::SessionEvent* event)
    {
        if (event->kind == Network::DataReceived && event->session->GetUserData())
            ++static_cast<Counted*>(event->session->GetUserData())->messages;
        return true;
    }
    uint64_t messages = 0;
};

void Report(benchmark::State& state, std::vector<double>& ratios, std::vector<double>& perSecond, const char* unit)
{
    state.counters["ratio"] = bench::Median(ratios);
    state.counters[unit] = bench::Median(perSecond);
}

void BM_TinyMessagesBetweenSessions(benchmark::State& state)
{
    constexpr uint32_t Messages = 100000;
    const int pollTimeoutMs = static_cast<int>(state.range(0));
    Counted counted;
    Network::Vek_Session sender, receiver;
    Network::SocketAddress server;
    if (!sender.Start("sender", "", false, &Counted::Handler, 0, false, 0, 0, pollTimeoutMs) ||
        !receiver.Start("receiver", "", false, &Counted::Handler, 0, false, 0, 0, pollTimeoutMs) ||
        !receiver.StartServer(Network::SocketAddress("127.0.0.1", 0), 4) || !receiver.GetLocalAddress(2, server) ||
        !sender.OpenSocket(7, Network::SocketStream, Network::SocketAddress(), 0, 0) || !sender.Connect(7, server)) {
        state.SkipWithError("no connection");
        return;
    }
    receiver.SetUserData(&counted);
    PlainPair plain;
    const std::vector<unsigned char> plainMessage(12, 0x5A);
    std::vector<double> ratios, perSecond;
    for (auto _ : state) {
        const double plainMs = plain.Carry(plainMessage, Messages);
        const uint64_t target = counted.messages + Messages;
        const double start = NowMs();
        std::thread sending([&] {
            for (uint32_t n = 0; n < Messages;) {
                // What a game does: it sends while its peer keeps up.
                if (sender.GetUnsentBytes(7) > 256 * 1024) {
                    std::this_thread::yield();
                    continue;
                }
                if (!sender.Send(7, 1, &n, 4, server, nullptr))
                    return;
                ++n;
            }
        });
        while (counted.messages < target && NowMs() < start + 60000.0) {
            int dispatched = 0, remaining = 0;
            receiver.PumpEvents(1, 0, dispatched, remaining);
        }
        const double engineMs = NowMs() - start;
        sending.join();
        if (counted.messages < target) {
            state.SkipWithError("not everything arrived");
            break;
        }
        state.SetIterationTime(engineMs / 1000.0);
        ratios.push_back(plainMs / engineMs);
        perSecond.push_back(Messages / (engineMs / 1000.0));
    }
    Report(state, ratios, perSecond, "messages/s");
    sender.Stop();
    receiver.Stop();
}

void BM_RelayToThreeReaders(benchmark::State& state)
{
    const auto dataBytes = static_cast<uint32_t>(state.range(0));
    const std::size_t count = (8u << 20) / dataBytes;
    bench::HostedGame game;
    if (const char* failed = game.Open(23792)) {
        state.SkipWithError(failed);
        return;
    }
    const std::vector<unsigned char> message = bench::DataToEverybody(game.sender, dataBytes);
    PlainPair plain;
    std::vector<double> ratios, perSecond, frames;
    for (auto _ : state) {
        const double plainMs = plain.Carry(message, count);
        const std::array<uint64_t, 3> before = game.ReadersReceived();
        auto relayed = [&] { return game.ReadersGot(before, message.size() * count); };
        const double start = NowMs();
        std::size_t iterationFrames = 0;
        std::thread sending([&] {
            for (std::size_t n = 0; n < count; ++n)
                for (std::size_t at = 0; at < message.size();) {
                    const ssize_t sent =
                        send(game.sender.socket, message.data() + at, message.size() - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        return;
                    at += static_cast<std::size_t>(sent);
                }
        });
        while (!relayed() && NowMs() < start + 60000.0) {
            game.host.Update(0.001f);
            ++iterationFrames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double relayMs = NowMs() - start;
        frames.push_back(static_cast<double>(iterationFrames));
        sending.join();
        if (!relayed()) {
            state.SkipWithError("the relay did not reach everybody");
            break;
        }
        state.SetIterationTime(relayMs / 1000.0);
        ratios.push_back(plainMs / relayMs);
        perSecond.push_back(static_cast<double>(count) / (relayMs / 1000.0));
    }
    Report(state, ratios, perSecond, "messages/s");
    state.counters["frames"] = bench::Median(frames);
}

void BM_LargeMessagesToAPlainReader(benchmark::State& state)
{
    const auto dataBytes = static_cast<uint32_t>(state.range(0));
    const std::size_t count = std::max<std::size_t>(1, (64u << 20) / dataBytes);
    Network::Vek_Session sender;
    if (state.range(1))
        sender.SetKernelUnsentBytes(Plaxen::VekNet::RelayWindowBytes);
    sockaddr_in address;
    const int listener = ListenOnLoopback(address);
    Network::SocketAddress to;
    to.SetSocketAddress(address);
    if (!sender.Start("sender", "", false, nullptr, 0, false, 0, 0, 1) ||
        !sender.OpenSocket(7, Network::SocketStream, Network::SocketAddress(), 0, 0) || !sender.Connect(7, to)) {
        close(listener);
        state.SkipWithError("no connection");
        return;
    }
    const int reader = accept(listener, nullptr, nullptr);
    close(listener);
    PlainPair plain;
    const std::vector<unsigned char> data(dataBytes, 0x5A);
    const std::vector<unsigned char> plainMessage(dataBytes + sizeof(Network::MessageHeader), 0x5A);
    std::vector<double> ratios, perSecond;
    for (auto _ : state) {
        const double plainMs = plain.Carry(plainMessage, count);
        const double start = NowMs();
        std::thread reading([&] {
            std::vector<unsigned char> buffer(256 * 1024);
            for (std::size_t left = plainMessage.size() * count; left > 0;) {
                const ssize_t got = recv(reader, buffer.data(), std::min(buffer.size(), left), 0);
                if (got <= 0)
                    return;
                left -= static_cast<std::size_t>(got);
            }
        });
        bool sent = true;
        for (std::size_t n = 0; n < count && sent; ++n) {
            // What a game does: it sends while its peer keeps up.
            while (sender.GetUnsentBytes(7) > dataBytes)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            sent = sender.Send(7, 1, data.data(), dataBytes, to, nullptr);
        }
        reading.join();
        const double engineMs = NowMs() - start;
        if (!sent) {
            state.SkipWithError("a send failed");
            break;
        }
        state.SetIterationTime(engineMs / 1000.0);
        ratios.push_back(plainMs / engineMs);
        perSecond.push_back(static_cast<double>(count) / (engineMs / 1000.0));
    }
    Report(state, ratios, perSecond, "messages/s");
    sender.Stop();
    close(reader);
}

} // namespace

BENCHMARK(BM_TinyMessagesBetweenSessions)
    ->Arg(1)
    ->Arg(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_RelayToThreeReaders)
    ->Arg(1024)
    ->Arg(16 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_LargeMessagesToAPlainReader)
    ->Args({1024 * 1024, 0})
    ->Args({1024 * 1024, 1})
    ->Args({15 * 1024 * 1024, 0})
    ->Args({15 * 1024 * 1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
