// The host's frames while it relays one member's large data message to everybody over loopback:
// the longest frame per relay (manual time) and the frames a relay takes. The members are plain
// sockets joined by hand; the readers take everything as it comes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/Plaxen_Network.h"

namespace {

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Accept(Plaxen::NetMessage*) { return true; }

// A member that joined by hand.
struct Member {
    int socket = -1;
    uint32_t number = 0;
    std::atomic<uint64_t> received{0};
};

bool Join(Plaxen::VekNet& host, Member& member, const std::string& name)
{
    member.socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in& to = host.GetHostAddress().GetSocketAddress();
    if (connect(member.socket, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0)
        return false;
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    getsockname(member.socket, reinterpret_cast<sockaddr*>(&local), &length);
    // Password (none), a player record: number 0, not the host, its address, its name.
    std::vector<unsigned char> request(8 + 1 + 5);
    const auto* address = reinterpret_cast<const unsigned char*>(&local);
    request.insert(request.end(), address, address + sizeof(local));
    request.insert(request.end(), name.begin(), name.end());
    request.push_back(0);
    const uint32_t header[2] = {Plaxen::MessageJoinRequest, static_cast<uint32_t>(request.size())};
    std::memcpy(request.data(), header, 8);
    send(member.socket, request.data(), request.size(), MSG_NOSIGNAL);
    const double end = NowMs() + 5000.0;
    while (!host.FindPlayerByName(name) && NowMs() < end) {
        host.Update(0.001f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Plaxen::VekPlayer* player = host.FindPlayerByName(name);
    member.number = player ? player->GetID() : 0;
    return player != nullptr;
}

void BM_HostFramesAroundALargeRelay(benchmark::State& state)
{
    const auto messageBytes = static_cast<uint32_t>(state.range(0));
    Plaxen::VekNet host;
    if (!host.Start(true, &Accept, "Bench", "", 5, 0, 60, 23791, 0) || !host.HostSession("Host", 8, 1, 1.0f)) {
        state.SkipWithError("no session");
        return;
    }
    Member sender;
    Member readers[3];
    bool joined = Join(host, sender, "Sender");
    for (int i = 0; i < 3; ++i)
        joined = joined && Join(host, readers[i], "Reader " + std::to_string(i));
    if (!joined) {
        state.SkipWithError("a member did not join");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread reading([&] {
        std::vector<unsigned char> buffer(256 * 1024);
        std::vector<pollfd> fds;
        for (Member* m : {&sender, &readers[0], &readers[1], &readers[2]})
            fds.push_back({m->socket, POLLIN, 0});
        while (!stop) {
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
    std::vector<unsigned char> message(8 + 16 + messageBytes + 4, 0x5A);
    const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(message.size()), sender.number, 1, 7,
                               messageBytes};
    std::memcpy(message.data(), fixed, sizeof(fixed));

    double frames = 0.0;
    for (auto _ : state) {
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
                const ssize_t sent = send(sender.socket, message.data() + written, message.size() - written,
                                          MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0)
                    written += static_cast<std::size_t>(sent);
            }
            const double start = NowMs();
            host.Update(0.001f);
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
    stop = true;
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
