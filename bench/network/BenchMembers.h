#pragma once
// Members of a hosted game joined by hand over loopback, for the network benchmarks: plain sockets
// that speak the join request and send data messages to everybody.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/Plaxen_Network.h"

namespace bench {

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline bool AcceptEverything(Plaxen::NetMessage*) { return true; }

// A member that joined by hand.
struct Member {
    int socket = -1;
    uint32_t number = 0;
    std::atomic<uint64_t> received{0};
};

inline bool Join(Plaxen::VekNet& host, Member& member, const std::string& name)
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

// A data message of `dataBytes` bytes from the member to everybody.
inline std::vector<unsigned char> DataToEverybody(const Member& sender, uint32_t dataBytes)
{
    std::vector<unsigned char> message(8 + 16 + dataBytes + 4, 0x5A);
    const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(message.size()), sender.number, 1, 7,
                               dataBytes};
    std::memcpy(message.data(), fixed, sizeof(fixed));
    return message;
}

// A hosted game whose sender and three readers joined by hand; a thread reads every member as fast
// as it delivers, counting the bytes.
class HostedGame {
public:
    // Null once every member joined, else what failed.
    const char* Open(uint16_t discoveryPort)
    {
        if (!host.Start(true, &AcceptEverything, "Bench", "", 5, 0, 60, discoveryPort, 0) ||
            !host.HostSession("Host", 8, 1, 1.0f))
            return "no session";
        bool joined = Join(host, sender, "Sender");
        for (std::size_t i = 0; i < readers.size(); ++i)
            joined = joined && Join(host, readers[i], "Reader " + std::to_string(i));
        if (!joined)
            return "a member did not join";
        m_reading = std::thread([this] { Read(); });
        return nullptr;
    }
    ~HostedGame()
    {
        m_stop = true;
        if (m_reading.joinable())
            m_reading.join();
        for (Member* m : Members())
            if (m->socket >= 0)
                close(m->socket);
        host.Shutdown();
    }
    std::array<uint64_t, 3> ReadersReceived() const
    {
        return {readers[0].received, readers[1].received, readers[2].received};
    }
    // Whether every reader got `bytes` more than it had got at `before`.
    bool ReadersGot(const std::array<uint64_t, 3>& before, std::size_t bytes) const
    {
        for (std::size_t i = 0; i < readers.size(); ++i)
            if (readers[i].received - before[i] < bytes)
                return false;
        return true;
    }

    Plaxen::VekNet host;
    Member sender;
    std::array<Member, 3> readers;

private:
    std::array<Member*, 4> Members() { return {&sender, &readers[0], &readers[1], &readers[2]}; }
    void Read()
    {
        std::vector<unsigned char> buffer(256 * 1024);
        std::vector<pollfd> fds;
        for (Member* m : Members())
            fds.push_back({m->socket, POLLIN, 0});
        while (!m_stop) {
            poll(fds.data(), fds.size(), 5);
            for (Member* m : Members()) {
                const ssize_t got = recv(m->socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got > 0)
                    m->received += static_cast<uint64_t>(got);
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_reading;
};

} // namespace bench
