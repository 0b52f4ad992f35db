#pragma once
// Sessions in one process over loopback: a recorder that keeps what a session's handler was
// given, polling helpers with time-outs, and free ports for the discovery socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/Network_Engine.h"

namespace NetTest {

// A copy of one delivered event; its message bytes are copied too.
struct Recorded {
    int kind = -1;
    int socketId = -1;
    bool failed = false;
    uint32_t type = 0;
    std::vector<unsigned char> payload;
    Network::SocketAddress address;
    std::thread::id thread;
};

// Set as a session's user data; the handler appends every event.
class Recorder {
public:
    static bool Handler(Network::SessionEvent* event)
    {
        auto* recorder = event->session ? static_cast<Recorder*>(event->session->GetUserData()) : nullptr;
        if (!recorder)
            return true;
        Recorded r;
        r.kind = event->kind;
        r.socketId = event->socketId;
        r.failed = event->failed != 0;
        r.address = event->address;
        r.thread = std::this_thread::get_id();
        if (event->data) {
            r.type = event->messageType;
            r.payload.assign(event->payload, event->payload + event->payloadSize);
        }
        std::lock_guard<std::mutex> guard(recorder->m_mutex);
        recorder->m_events.push_back(r);
        return true;
    }

    std::vector<Recorded> Events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    std::vector<Recorded> OfKind(int kind)
    {
        std::vector<Recorded> out;
        for (const Recorded& r : Events())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Recorded> m_events;
};

// Polls until done() holds, at most timeoutMs; step() runs between checks.
inline bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Pumps a polled session until done() holds.
inline bool PumpUntil(Network::Vek_Session* session, const std::function<bool()>& done, int timeoutMs = 5000)
{
    return PollUntil(done,
                     [session] {
                         int dispatched = 0, remaining = 0;
                         session->PumpEvents(2, 0, dispatched, remaining);
                     },
                     timeoutMs);
}

// A port that takes both a UDP and a TCP bind now, below 32768 (ports are signed 16-bit).
inline int FreePort()
{
    static int next = 20000 + static_cast<int>((getpid() * 37 + time(nullptr)) % 12000);
    for (int tries = 0; tries < 2000; ++tries) {
        const int port = next;
        next = next >= 32000 ? 20000 : next + 1;
        bool free = true;
        for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
            int s = socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            free = free && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            close(s);
        }
        if (free)
            return port;
    }
    return 0;
}

// Whether a datagram sent to the destination reaches a socket of this machine bound to any
// address on the port: broadcasts to the host's subnet do not loop back everywhere.
inline bool BroadcastLoopsBack(const Network::SocketAddress& destination)
{
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    setsockopt(receiver, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    setsockopt(sender, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = destination.GetSocketAddress().sin_port;
    bool arrived = false;
    if (bind(receiver, reinterpret_cast<sockaddr*>(&any), sizeof(any)) == 0) {
        const sockaddr_in& to = destination.GetSocketAddress();
        const char probe[] = "probe";
        if (sendto(sender, probe, sizeof(probe), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) >= 0) {
            pollfd p{receiver, POLLIN, 0};
            arrived = poll(&p, 1, 500) > 0;
        }
    }
    close(receiver);
    close(sender);
    return arrived;
}

} // namespace NetTest
