// The host's relay of its members' text and data to their groups. A relay goes into a backlog per
// receiver at once, and from there to the engine as that receiver takes it, each sender's relays
// in turn: a slow receiver holds up nobody else, and a sender is read as fast as it sends. Only a
// sender that runs a backlog's bound ahead of a receiver is not read for a while, so TCP slows it;
// that hold ends well inside the sender's own patience with the host, by the receiver's room or
// by dropping a receiver that cannot keep up. Each sender has a share of every frame, so that its
// burst neither holds up the others nor the frame.
#include "network/Plaxen_Network.h"

#include <algorithm>

#include "core/Core_Time.h"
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

} // namespace

VekNet::MemberStream& VekNet::StreamOf(VekPlayer* member)
{
    MemberStream& stream = m_streams[member->GetID()];
    stream.address = member->GetAddress();
    return stream;
}

VekNet::MemberStream::Backlog& VekNet::BacklogOf(MemberStream& receiver, uint32_t sender)
{
    auto found = std::find_if(receiver.backlogs.begin(), receiver.backlogs.end(),
                              [&](const MemberStream::Backlog& backlog) { return backlog.sender == sender; });
    if (found != receiver.backlogs.end())
        return *found;
    receiver.backlogs.push_back({sender, {}, 0, 0.0, 0.0});
    return receiver.backlogs.back();
}

void VekNet::ServeStreams()
{
    for (auto& [number, stream] : m_streams) {
        stream.relaysThisFrame = 0;
        stream.relayBytesThisFrame = 0;
        stream.handedThisFrame = 0;
    }
    // Room made since the last frame lets held messages go.
    std::vector<uint32_t> numbers;
    for (const auto& [number, stream] : m_streams)
        numbers.push_back(number);
    if (numbers.empty())
        return;
    std::rotate(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(m_streamTurn++ % numbers.size()),
                numbers.end());
    for (const uint32_t number : numbers)
        if (auto stream = m_streams.find(number); stream != m_streams.end())
            ServeReceiver(stream->second);
    ReleaseHeldMessages(numbers);
}

void VekNet::ServeReceiver(MemberStream& receiver)
{
    // The engine holds a window of relays ahead of the backlog: it judges the receiver by what it
    // takes of them, and the rest waits here, where the next sender's turn comes soon.
    for (std::size_t passed = 0; passed < receiver.backlogs.size();) {
        if (m_session->GetUnsentBytes(SocketServer, &receiver.address) >= RelayWindowBytes)
            return;
        receiver.next %= receiver.backlogs.size();
        MemberStream::Backlog& backlog = receiver.backlogs[receiver.next++];
        const auto sender = m_streams.find(backlog.sender);
        if (backlog.messages.empty() ||
            (sender != m_streams.end() && sender->second.handedThisFrame >= RelayBytesPerMemberPerFrame)) {
            ++passed;
            continue;
        }
        const unsigned char* message = backlog.messages.front().get();
        const Network::MessageHeader header = HeaderOf(message);
        // A refused send ends the connection, and its close removes the member.
        if (!m_session->Send(SocketServer, header.type, message + HeaderBytes, header.length - HeaderBytes,
                             receiver.address, nullptr))
            return;
        backlog.messages.pop_front();
        backlog.bytes -= header.length;
        if (backlog.bytes < RelayBacklogBytes / 2)
            backlog.heldMs = 0.0; // caught up: a new burst may hold the sender again
        if (sender != m_streams.end())
            sender->second.handedThisFrame += header.length;
        passed = 0;
    }
}

bool VekNet::Relay(VekPlayer* from, const ReceivedMessage& message, VekGroup* group, bool mayWait)
{
    const uint32_t number = from->GetID();
    const uint32_t bytes = HeaderOf(message.get()).length;
    {
        const MemberStream& sender = StreamOf(from);
        if (sender.relaysThisFrame >= RelaysPerMemberPerFrame ||
            (mayWait && sender.relayBytesThisFrame >= RelayBytesPerMemberPerFrame))
            return false;
    }
    std::vector<Core::SmartPtr<VekPlayer>> due;
    for (const auto& member : group->GetPlayers())
        if (!member->IsLocal())
            due.push_back(member);
    // Receivers this sender's relays have run a backlog's bound ahead of.
    auto behind = [&] {
        std::vector<Core::SmartPtr<VekPlayer>> out;
        for (const auto& member : due)
            if (FindPlayer(member->GetID()) == member.Get() &&
                BacklogOf(StreamOf(member.Get()), number).bytes >= RelayBacklogBytes)
                out.push_back(member);
        return out;
    };
    std::vector<Core::SmartPtr<VekPlayer>> late = behind();
    if (!late.empty()) {
        // Only a message already held holds up its sender. Each receiver behind with a full window
        // (not waiting for the host's share) is charged the time since the last look; one that
        // held up the sender a hold's time in all while behind, or with the sender not read for
        // that long, is not keeping up and goes.
        const MemberStream& sender = StreamOf(from);
        if (!mayWait || sender.held.empty())
            return false;
        const double now = Core::GetTime();
        const double unreadMs = now - sender.unreadSince;
        std::vector<Core::SmartPtr<VekPlayer>> going;
        for (const auto& member : late) {
            MemberStream::Backlog& backlog = BacklogOf(StreamOf(member.Get()), number);
            const double sinceMs = now - std::max(backlog.countedTo, sender.unreadSince);
            backlog.countedTo = now;
            if (m_session->GetUnsentBytes(SocketServer, &member->GetAddress()) < RelayWindowBytes)
                continue;
            backlog.heldMs += sinceMs;
            if (backlog.heldMs >= RelayHoldMs || unreadMs >= RelayHoldMs)
                going.push_back(member);
        }
        if (going.empty())
            return false;
        for (const auto& member : going)
            if (m_hosting && FindPlayer(member->GetID()) == member.Get())
                DropMember(member.Get());
        // Dropping may have ended the session or removed the sender itself.
        if (!m_hosting || FindPlayer(number) != from)
            return true;
        if (!behind().empty())
            return false;
    }
    MemberStream& sender = StreamOf(from);
    ++sender.relaysThisFrame;
    sender.relayBytesThisFrame += bytes;
    for (const auto& member : due) {
        if (FindPlayer(member->GetID()) != member.Get())
            continue;
        MemberStream::Backlog& backlog = BacklogOf(StreamOf(member.Get()), number);
        backlog.messages.push_back(message);
        backlog.bytes += bytes;
    }
    for (const auto& member : due)
        if (FindPlayer(member->GetID()) == member.Get())
            ServeReceiver(StreamOf(member.Get()));
    return true;
}

void VekNet::TakeMemberMessage(VekPlayer* from, const ReceivedMessage& message)
{
    Core::SmartPtr<VekPlayer> sender(from);
    const uint32_t number = from->GetID();
    const auto stream = m_streams.find(number);
    if ((stream == m_streams.end() || stream->second.held.empty()) && HandleMemberMessage(from, message, true))
        return;
    // Its handling may have ended the session or removed the member.
    if (!m_hosting || FindPlayer(number) != from)
        return;
    MemberStream& held = StreamOf(from);
    if (held.held.empty()) {
        SetReading(held.address, false);
        held.unreadSince = Core::GetTime();
    }
    held.held.push_back(message);
}

void VekNet::ReleaseHeldMessages(const std::vector<uint32_t>& numbers)
{
    for (const uint32_t number : numbers) {
        for (;;) {
            // Each message's handling may end the session or remove members, this one too.
            auto stream = m_streams.find(number);
            VekPlayer* from = FindPlayer(number);
            if (!m_hosting || stream == m_streams.end() || stream->second.held.empty() || !from)
                break;
            const ReceivedMessage message = stream->second.held.front();
            const bool done = HandleMemberMessage(from, message, true);
            stream = m_streams.find(number);
            if (!done || !m_hosting || stream == m_streams.end())
                break;
            stream->second.held.pop_front();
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

void VekNet::DropMember(VekPlayer* member)
{
    Core::SmartPtr<VekPlayer> held(member);
    m_session->CloseConnection(SocketServer, member->GetAddress(), false);
    RemovePlayer(member);
}

void VekNet::ForgetStream(uint32_t number)
{
    m_streams.erase(number);
    for (auto& [receiver, stream] : m_streams)
        stream.backlogs.erase(std::remove_if(stream.backlogs.begin(), stream.backlogs.end(),
                                             [&](const auto& backlog) { return backlog.sender == number; }),
                              stream.backlogs.end());
}

void VekNet::ForgetStreams() { m_streams.clear(); }

} // namespace Plaxen
