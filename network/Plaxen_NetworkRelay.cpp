// The host's relay of its members' text and data to their groups, with flow control. A relay goes
// only where its receivers have room, else the sender's messages wait in order and its connection
// is not read until they can go: memory stays bounded, TCP slows the sender, and no reader is
// dropped for another's burst. A reader that stops reading is still dropped by the engine's
// limits. Each sender has a share of every frame, so that its burst neither holds up the others
// nor the frame.
#include "network/Plaxen_Network.h"

#include <algorithm>

#include "network/Plaxen_NetworkInternal.h"

namespace Plaxen {

using namespace NetworkInternal;

namespace {

constexpr uint32_t HeaderBytes = sizeof(Network::MessageHeader);

Network::MessageHeader HeaderOf(const unsigned char* message)
{
    Network::MessageHeader header;
    std::memcpy(&header, message, HeaderBytes);
    return header;
}

// A sender's mark for one receiver; none before its first relay to it.
template <class Marks>
auto FindMark(Marks& marks, uint32_t receiver)
{
    return std::find_if(marks.begin(), marks.end(), [&](const auto& mark) { return mark.receiver == receiver; });
}

} // namespace

VekNet::MemberStream& VekNet::StreamOf(VekPlayer* member)
{
    MemberStream& stream = m_streams[member->GetID()];
    stream.address = member->GetAddress();
    return stream;
}

bool VekNet::HasStreamRoom(const Network::SocketAddress& peer, uint32_t messageBytes)
{
    // Relays fill a receiver's queue no further than the engine's bound for one stream, so that
    // one sender's fan-out costs the host a bounded amount per receiver. Into an empty queue any
    // message goes.
    const std::size_t unsent = m_session->GetUnsentBytes(SocketServer, &peer);
    return unsent == 0 || unsent + messageBytes <= m_session->GetLimits().maxUnsentBytes;
}

bool VekNet::SendOnStream(VekPlayer* member, uint32_t type, const void* data, uint32_t size)
{
    // Every message on a member's connection is counted, so that a sender's relays can be told
    // apart from what else waits in the receiver's queue.
    MemberStream& stream = StreamOf(member);
    if (!m_session->Send(SocketServer, type, data, size, stream.address, nullptr))
        return false;
    stream.handed += size + HeaderBytes;
    return true;
}

void VekNet::ServeStreams()
{
    for (auto& [number, stream] : m_streams) {
        stream.relaysThisFrame = 0;
        stream.relayBytesThisFrame = 0;
    }
    ReleaseHeldMessages();
}

bool VekNet::RelaysLeft(const MemberStream::Mark& mark, const MemberStream& receiver)
{
    return m_session->GetUnsentBytes(SocketServer, &receiver.address) <= receiver.handed - mark.handed;
}

bool VekNet::HasRelayRoom(const MemberStream& sender, VekPlayer* receiver, uint32_t messageBytes)
{
    const auto stream = m_streams.find(receiver->GetID());
    if (!HasStreamRoom(receiver->GetAddress(), messageBytes))
        return false;
    const auto mark = FindMark(sender.marks, receiver->GetID());
    return mark == sender.marks.end() || stream == m_streams.end() || RelaysLeft(*mark, stream->second) ||
           mark->outstanding + messageBytes <= RelayWindowBytes;
}

bool VekNet::Relay(VekPlayer* from, uint32_t type, const unsigned char* payload, uint32_t size, VekGroup* group,
                   bool mayWait)
{
    const uint32_t bytes = size + HeaderBytes;
    MemberStream& sender = StreamOf(from);
    const bool starting = sender.relayedTo.empty();
    if (starting && sender.relaysThisFrame >= RelaysPerMemberPerFrame)
        return false;
    std::vector<Core::SmartPtr<VekPlayer>> due;
    for (const auto& member : group->GetPlayers())
        if (!member->IsLocal() &&
            std::find(sender.relayedTo.begin(), sender.relayedTo.end(), member->GetID()) == sender.relayedTo.end())
            due.push_back(member);
    if (!mayWait && (!starting || !std::all_of(due.begin(), due.end(), [&](const auto& member) {
                         return HasRelayRoom(sender, member.Get(), bytes);
                     })))
        return false;
    bool reachedAll = true;
    for (const auto& member : due) {
        if (mayWait && sender.relayBytesThisFrame >= RelayBytesPerMemberPerFrame) {
            reachedAll = false;
            break;
        }
        if (!HasRelayRoom(sender, member.Get(), bytes)) {
            reachedAll = false;
            continue;
        }
        // Whether its earlier relays have left the receiver's queue, before this one joins them.
        MemberStream& receiver = StreamOf(member.Get());
        auto mark = FindMark(sender.marks, member->GetID());
        const bool left = mark == sender.marks.end() || RelaysLeft(*mark, receiver);
        SendToMember(type, payload, size, member.Get(), true);
        sender.relayBytesThisFrame += bytes;
        sender.relayedTo.push_back(member->GetID());
        if (mark == sender.marks.end())
            sender.marks.push_back({member->GetID(), receiver.handed, bytes});
        else
            *mark = {member->GetID(), receiver.handed, (left ? 0 : mark->outstanding) + bytes};
    }
    if (!reachedAll)
        return false;
    sender.relayedTo.clear();
    ++sender.relaysThisFrame;
    return true;
}

bool VekNet::TakeMemberMessage(VekPlayer* from, Network::SessionEvent& event)
{
    Core::SmartPtr<VekPlayer> sender(from);
    const uint32_t number = from->GetID();
    const auto stream = m_streams.find(number);
    if ((stream == m_streams.end() || stream->second.held.empty()) &&
        HandleMemberMessage(from, event.messageType, event.payload, event.payloadSize, true)) {
        if (const auto done = m_streams.find(number); done != m_streams.end())
            done->second.relayedTo.clear(); // a relay that was dropped on the way
        return true;
    }
    // Its handling may have ended the session or removed the member.
    if (!m_hosting || FindPlayer(number) != from)
        return true;
    MemberStream& held = StreamOf(from);
    if (held.heldBytes + event.dataSize > MaxHeldBytesPerMember) {
        m_session->CloseConnection(SocketServer, held.address, false);
        return true;
    }
    if (held.held.empty())
        SetReading(held.address, false);
    // The message is this object's now: the event no longer points at it.
    held.held.push_back(event.data);
    held.heldBytes += event.dataSize;
    event.data = nullptr;
    event.dataSize = 0;
    event.payload = nullptr;
    event.payloadSize = 0;
    return false;
}

void VekNet::ReleaseHeldMessages()
{
    std::vector<uint32_t> senders;
    for (const auto& [number, stream] : m_streams)
        if (!stream.held.empty())
            senders.push_back(number);
    for (const uint32_t number : senders) {
        for (;;) {
            // Each message's handling may end the session or remove members, this one too.
            auto stream = m_streams.find(number);
            VekPlayer* from = FindPlayer(number);
            if (!m_hosting || stream == m_streams.end() || stream->second.held.empty() || !from)
                break;
            unsigned char* message = stream->second.held.front();
            stream->second.held.pop_front();
            const Network::MessageHeader header = HeaderOf(message);
            stream->second.heldBytes -= header.length;
            const bool done =
                HandleMemberMessage(from, header.type, message + HeaderBytes, header.length - HeaderBytes, true);
            stream = m_streams.find(number);
            if (!done && stream != m_streams.end() && m_hosting) {
                stream->second.held.push_front(message);
                stream->second.heldBytes += header.length;
                break;
            }
            delete[] message;
            if (!done || stream == m_streams.end())
                break;
            stream->second.relayedTo.clear(); // a relay that was dropped on the way
            if (stream->second.held.empty())
                SetReading(stream->second.address, true);
        }
    }
}

void VekNet::SetReading(const Network::SocketAddress& peer, bool on)
{
    uint32_t flags = 0;
    if (m_session && m_session->GetConnectionFlags(SocketServer, peer, flags))
        m_session->SetConnectionFlags(SocketServer, peer,
                                      on ? flags | Network::WatchRead : flags & ~uint32_t{Network::WatchRead});
}

void VekNet::ForgetStream(uint32_t number)
{
    auto stream = m_streams.find(number);
    if (stream != m_streams.end()) {
        for (unsigned char* message : stream->second.held)
            delete[] message;
        m_streams.erase(stream);
    }
    for (auto& [sender, other] : m_streams)
        other.marks.erase(std::remove_if(other.marks.begin(), other.marks.end(),
                                         [&](const auto& mark) { return mark.receiver == number; }),
                          other.marks.end());
}

void VekNet::ForgetStreams()
{
    for (auto& [number, stream] : m_streams)
        for (unsigned char* message : stream.held)
            delete[] message;
    m_streams.clear();
}

} // namespace Plaxen
