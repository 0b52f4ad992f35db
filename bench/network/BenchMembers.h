#pragma once
// Members of a hosted game joined by hand over loopback, for the network benchmarks: plain sockets
// that speak the join request and send data messages to everybody.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace bench
