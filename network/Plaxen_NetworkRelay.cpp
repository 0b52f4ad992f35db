// The host's relay: one ordered path per receiver for everything the host sends it on its
// connection, a lane per sender served in turn, and a receiver judged by what it takes. The two
// invariants and the bounds are stated once, at the relay's constants in Plaxen_Network.h.
// However a member leaves, what the host took from it still goes where it was meant to, and each
// receiver hears it left after that. A receiver that can take nothing more (its connection ended,
// or it is being dropped) holds up nobody: what waits for it goes.
#include "network/Plaxen_Network.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// A message of the host's own, header and payload, as its paths keep it.
std::shared_ptr<const unsigned char[]> MessageOf(uint32_t type, const void* data, uint32_t size)
{
    const uint32_t length = HeaderBytes + size;
    std::shared_ptr<unsigned char[]> message(Network::AllocateMessageBytes(length), Network::MessageBytesDeleter{});
    const Network::MessageHeader header{type, length};
    std::memcpy(message.get(), &header, HeaderBytes);
    if (size)
        std::memcpy(message.get() + HeaderBytes, data, size);
    return message;
}

// The object a state names (its owner and number, after the count of objects); none when it is
// too short to name one.
std::pair<uint32_t, uint32_t> ObjectOf(const unsigned char* state)
{
    uint32_t owner = 0, number = 0;
    if (HeaderOf(state).length >= HeaderBytes + 12) {
        std::memcpy(&owner, state + HeaderBytes + 4, 4);
        std::memcpy(&number, state + HeaderBytes + 8, 4);
    }
    return {owner, number};
}

// The player a message names first (a player record, a member's text or data), 0 without one.
uint32_t FirstWord(const unsigned char* message)
{
    const Network::MessageHeader header = HeaderOf(message);
    uint32_t word = 0;
    if (header.length >= HeaderBytes + 4)
        std::memcpy(&word, message + HeaderBytes, 4);
    return word;
}

} // namespace

std::size_t VekNet::GetRelayBacklogBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [number, stream] : m_streams)
        bytes += stream.bytes;
    return bytes;
}

std::size_t VekNet::GetRelayBacklogBytes(uint32_t member) const
{
    const auto stream = m_streams.find(member);
    return stream == m_streams.end() ? 0 : stream->second.bytes;
}

std::size_t VekNet::GetRelayWaitingSenders(uint32_t member) const
{
    const auto stream = m_streams.find(member);
    if (stream == m_streams.end())
        return 0;
    return static_cast<std::size_t>(std::count_if(stream->second.lanes.begin(), stream->second.lanes.end(),
                                                  [](const MemberStream::Lane& lane) { return lane.waiting; }));
}

double VekNet::GetLongestRelayHoldMs() const
{
    return m_longestHoldMs;
}

VekNet::MemberStream& VekNet::StreamOf(VekPlayer* member)
{
    MemberStream& stream = m_streams[member->GetID()];
    stream.address = member->GetAddress();
    return stream;
}

VekNet::MemberStream::Lane& VekNet::LaneOf(MemberStream& receiver, uint32_t sender)
{
    auto found = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                              [&](const MemberStream::Lane& lane) { return lane.sender == sender; });
    if (found != receiver.lanes.end())
        return *found;
    receiver.lanes.push_back({});
    receiver.lanes.back().sender = sender;
    return receiver.lanes.back();
}

void VekNet::Enqueue(MemberStream& receiver, uint32_t sender, uint32_t about, const ReceivedMessage& message)
{
    const Network::MessageHeader header = HeaderOf(message.get());
    MemberStream::Lane& lane = LaneOf(receiver, sender);
    const uint64_t order = ++receiver.order;
    lane.entries.push_back({order, about, header.type, message});
    lane.bytes += header.length;
    receiver.bytes += header.length;
    if (sender != HostLane) {
        // Everything in the host's lane now was made before this message.
        const auto host = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                                       [](const MemberStream::Lane& l) { return l.sender == HostLane; });
        lane.hostBefore = host == receiver.lanes.end() ? 0 : host->bytes;
        // A relay names its sender only.
        if (const auto join = receiver.joins.find(sender); join != receiver.joins.end())
            join->second.touched = true;
    } else if (header.type == MessagePlayerJoined) {
        receiver.joins[about] = {order, false};
    } else if (header.type != MessagePlayerLeft && header.type != MessageText && header.type != MessageData &&
               header.type != MessageObjectState) {
        // Anything else of the host's (an object, the object list) may name any player whose join
        // waits. The host player's texts and data name the host player, a state an object made
        // before it.
        for (auto& [number, join] : receiver.joins)
            join.touched = true;
    }
}

bool VekNet::HasRoom(const MemberStream& receiver, uint32_t sender, uint32_t bytes)
{
    if (receiver.bytes < RelayReceiverBytes)
        return true;
    const auto lane = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                                   [&](const MemberStream::Lane& l) { return l.sender == sender; });
    const std::size_t part = lane == receiver.lanes.end() ? 0 : lane->bytes;
    // Past the bound, a sender adds one message at a time, or small ones within a window: the path
    // stays within the bound plus that per sender, and an honest member's few messages pass a
    // flooder's backlog.
    return part == 0 || part + bytes <= RelayWindowBytes;
}

double VekNet::NeedOf(const MemberStream& receiver, uint32_t sender, uint32_t bytes)
{
    const auto host = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                                   [](const MemberStream::Lane& lane) { return lane.sender == HostLane; });
    const auto own = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                                  [&](const MemberStream::Lane& lane) { return lane.sender == sender; });
    // What the host put on the path after the sender's last message there passes none of it.
    const bool none = own == receiver.lanes.end() || own->entries.empty();
    const std::size_t ahead = none ? (host == receiver.lanes.end() ? 0 : host->bytes) : own->hostBefore;
#ifndef NDEBUG
    // The walk the kept count stands for: a debug build checks one against the other on every use.
    std::size_t walked = 0;
    if (host != receiver.lanes.end())
        for (const MemberStream::Entry& entry : host->entries) {
            if (!none && entry.order > own->entries.back().order)
                break;
            walked += HeaderOf(entry.message.get()).length;
        }
    if (walked != ahead) {
        std::fprintf(stderr, "relay: a lane's count of the host's bytes before it is %zu, not %zu\n", ahead, walked);
        std::abort();
    }
#endif
    return static_cast<double>(std::max<std::size_t>(RelayLeastNeedBytes, bytes + ahead));
}

void VekNet::HostEntryResized(MemberStream& receiver, uint64_t order, std::size_t older, std::size_t newer)
{
    for (MemberStream::Lane& lane : receiver.lanes)
        if (lane.sender != HostLane && !lane.entries.empty() && lane.entries.back().order > order)
            lane.hostBefore = lane.hostBefore - older + newer;
}

bool VekNet::SendOnPath(VekPlayer* member, uint32_t type, const void* data, uint32_t size)
{
    MemberStream& receiver = StreamOf(member);
    if (!receiver.receiving)
        return false;
    const ReceivedMessage message = MessageOf(type, data, size);
    const uint32_t about = type == MessagePlayerJoined || type == MessagePlayerLeft ? FirstWord(message.get()) : 0;
    Enqueue(receiver, HostLane, about, message);
    ServeReceiver(receiver);
    // A receiver whose connection ended meanwhile takes nothing more; it leaves once the close is
    // reported.
    return receiver.receiving;
}

void VekNet::SendStateOnPath(MemberStream& receiver, const void* data, uint32_t size)
{
    if (size < 12)
        return; // names no object
    const ReceivedMessage message = MessageOf(MessageObjectState, data, size);
    const auto object = ObjectOf(message.get());
    if (const auto waiting = receiver.states.find(object); waiting != receiver.states.end()) {
        MemberStream::Lane& host = LaneOf(receiver, HostLane);
        const auto entry =
            std::lower_bound(host.entries.begin(), host.entries.end(), waiting->second,
                             [](const MemberStream::Entry& e, uint64_t order) { return e.order < order; });
        if (entry != host.entries.end() && entry->order == waiting->second) {
            const uint32_t older = HeaderOf(entry->message.get()).length;
            const uint32_t newer = HeaderOf(message.get()).length;
            entry->message = message;
            host.bytes = host.bytes - older + newer;
            receiver.bytes = receiver.bytes - older + newer;
            HostEntryResized(receiver, entry->order, older, newer);
            return;
        }
    }
    Enqueue(receiver, HostLane, 0, message);
    receiver.states[object] = receiver.order;
    ServeReceiver(receiver);
}

void VekNet::ServeStreams()
{
    m_handedThisFrame.clear();
    for (auto& [number, stream] : m_streams) {
        stream.hostHandedThisFrame = 0;
        stream.relaysThisFrame = 0;
        stream.relayBytesThisFrame = 0;
        // Lanes of members that left go once empty.
        std::erase_if(stream.lanes, [&](const MemberStream::Lane& lane) {
            return lane.entries.empty() && lane.sender != HostLane && !m_streams.count(lane.sender);
        });
    }
    // Room made since the last frame lets held messages go.
    std::vector<uint32_t> numbers;
    for (const auto& [number, stream] : m_streams)
        numbers.push_back(number);
    // The last receiver may have left while joins were held for it: they are answered now.
    if (numbers.empty()) {
        HearNewcomers();
        return;
    }
    std::rotate(numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(m_streamTurn++ % numbers.size()),
                numbers.end());
    for (const uint32_t number : numbers)
        if (auto stream = m_streams.find(number); stream != m_streams.end()) {
            UnchargeTakenWindow(stream->second);
            ServeReceiver(stream->second);
        }
    HearNewcomers();
    ReleaseHeldMessages(numbers);
    DropPendingMembers();
}

void VekNet::UnchargeTakenWindow(MemberStream& receiver)
{
    if (m_session->GetUnsentBytes(SocketServer, &receiver.address) >= RelayWindowBytes)
        return;
    const double now = Core::GetTime();
    for (MemberStream::Lane& lane : receiver.lanes)
        if (lane.waiting)
            lane.countedTo = std::max(lane.countedTo, now);
}

void VekNet::ServeReceiver(MemberStream& receiver, bool everything)
{
    // Lanes are neither made nor dropped while the path is served.
    const auto hostLane = std::find_if(receiver.lanes.begin(), receiver.lanes.end(),
                                       [](const MemberStream::Lane& lane) { return lane.sender == HostLane; });
    // Whether the lane's front may go now: a relay after what the host put on the path before it
    // (a player's join among it), a leave after all the leaving player sent.
    auto ready = [&](const MemberStream::Lane& lane) {
        const MemberStream::Entry& front = lane.entries.front();
        if (lane.sender != HostLane)
            return hostLane == receiver.lanes.end() || hostLane->entries.empty() ||
                   hostLane->entries.front().order > front.order;
        if (front.type == MessagePlayerLeft)
            for (const MemberStream::Lane& other : receiver.lanes)
                if (other.sender == front.about && !other.entries.empty())
                    return false;
        return true;
    };
    // The host's lane passes a full window, within its share: what the host says waits in the
    // engine as it did without a path, and the engine judges the receiver by what it takes of it
    // (a send to one that stalls past the engine's bound is refused, and the receiver goes). But
    // a burst of the host's passes no relay that came on the path before it by more than a window
    // (one larger message goes alone, at the host's turn), each relay counted on its own whoever
    // else's go meanwhile: its texts and the like still go at once, and so do the states behind
    // them; an object's newest state goes at once whatever waits.
    auto hostMayHand = [&](const MemberStream::Lane& lane, bool windowFull) {
        const MemberStream::Entry& first = lane.entries.front();
        if (first.type == MessageObjectState)
            return true;
        const uint32_t length = HeaderOf(first.message.get()).length;
        return std::all_of(receiver.lanes.begin(), receiver.lanes.end(), [&](const MemberStream::Lane& other) {
            if (other.sender == HostLane || other.entries.empty() || other.entries.front().order > first.order)
                return true;
            return other.hostPassed + length <= RelayWindowBytes || (!windowFull && other.hostPassed == 0);
        });
    };
    for (std::size_t passed = 0; receiver.receiving && passed < receiver.lanes.size();) {
        const std::size_t unsent = everything ? 0 : m_session->GetUnsentBytes(SocketServer, &receiver.address);
        const bool windowFull = unsent >= RelayWindowBytes;
        // The host's lane passing a full window is not its turn: the turn stays where it was, or
        // a lane after the host's would go first at each room and the one after it wait for good.
        const bool passing = windowFull && hostLane != receiver.lanes.end() && !hostLane->entries.empty() &&
                             hostMayHand(*hostLane, true) &&
                             (everything || receiver.hostHandedThisFrame < RelayBytesPerMemberPerFrame) &&
                             ready(*hostLane);
        receiver.next %= receiver.lanes.size();
        MemberStream::Lane& lane = passing ? *hostLane : receiver.lanes[receiver.next++];
        std::size_t& handed =
            lane.sender == HostLane ? receiver.hostHandedThisFrame : m_handedThisFrame[lane.sender];
        if (lane.entries.empty() || (windowFull && !passing) ||
            (!everything && handed >= RelayBytesPerMemberPerFrame) || !ready(lane) ||
            (!everything && lane.sender == HostLane && !hostMayHand(lane, windowFull))) {
            ++passed;
            continue;
        }
        const MemberStream::Entry entry = lane.entries.front();
        lane.entries.pop_front();
        passed = 0;
        const uint32_t length = HeaderOf(entry.message.get()).length;
        lane.bytes -= length;
        receiver.bytes -= length;
        if (lane.sender == HostLane)
            HostEntryResized(receiver, entry.order, length, 0);
        if (lane.sender == HostLane && entry.type == MessagePlayerJoined)
            if (const auto join = receiver.joins.find(entry.about);
                join != receiver.joins.end() && join->second.order == entry.order)
                receiver.joins.erase(join);
        if (lane.sender == HostLane && entry.type == MessageObjectState)
            if (const auto state = receiver.states.find(ObjectOf(entry.message.get()));
                state != receiver.states.end() && state->second == entry.order)
                receiver.states.erase(state);
        // A refused send means its connection has ended or the engine ended it: nothing more reaches
        // it, so nothing waits for it. It leaves when the engine reports the close.
        if (!m_session->Send(SocketServer, entry.message, receiver.address)) {
            StopReceiving(receiver);
            return;
        }
        handed += length;
        receiver.handed += length;
        if (lane.sender != HostLane)
            lane.hostPassed = 0;
        else if (entry.type != MessageObjectState)
            for (MemberStream::Lane& other : receiver.lanes)
                if (other.sender != HostLane && !other.entries.empty() && other.entries.front().order < entry.order)
                    other.hostPassed += length;
        // A lane hands all it can at its turn, until the window is full (the host's lane may then
        // pass it, out of turn): a sender's small messages go together, not one per round of the
        // others' large ones. Once it can hand no more the turn is the next lane's, whenever the
        // window has room again.
        bool more = !lane.entries.empty() && ready(lane);
        if (more && !everything) {
            const std::size_t now = m_session->GetUnsentBytes(SocketServer, &receiver.address);
            more = handed < RelayBytesPerMemberPerFrame && now < RelayWindowBytes;
        }
        if (more && !passing)
            --receiver.next;
    }
    // What the host's lane keeps back would wait in the receiver's engine queue but for the path's
    // order (or the lane's share): the engine's limits judge it as they would there, so a receiver
    // that stops is not kept past its stall window for what the host keeps sending it. So do they
    // judge a full path whole while a sender waits for it: a receiver that stops with its path full
    // goes within its stall window whoever sends to it, whether or not that wait is charged yet
    // (not while the host's own kernel still takes what it was handed). While nobody waits for it,
    // its pace costs nobody and a full path alone never drops it: a slow reader's kernel may reopen
    // its window by less than a progress step, more than a stall window apart. One they fail goes
    // as one whose send was refused: nothing more reaches it.
    const bool awaited = std::any_of(receiver.lanes.begin(), receiver.lanes.end(),
                                     [](const MemberStream::Lane& lane) { return lane.waiting; });
    const std::size_t judged = receiver.bytes >= RelayReceiverBytes && awaited ? receiver.bytes
                               : hostLane != receiver.lanes.end()             ? hostLane->bytes
                                                                              : 0;
    if (!everything && receiver.receiving && judged > 0 &&
        m_session->WouldRefuse(SocketServer, &receiver.address, judged)) {
        m_session->CloseConnection(SocketServer, receiver.address, false);
        StopReceiving(receiver);
        for (const auto& [number, stream] : m_streams)
            if (&stream == &receiver)
                m_dropping.push_back(number);
    }
}

void VekNet::StopReceiving(MemberStream& receiver)
{
    receiver.receiving = false;
    receiver.lanes.clear();
    receiver.joins.clear();
    receiver.states.clear();
    receiver.bytes = 0;
    receiver.next = 0;
}

bool VekNet::AReceiverIsFarBehind() const
{
    return std::any_of(m_streams.begin(), m_streams.end(), [](const auto& entry) {
        return entry.second.receiving && entry.second.bytes >= RelayNewcomerBytes;
    });
}

bool VekNet::Relay(VekPlayer* from, const ReceivedMessage& message, VekGroup* group, RelayTurn turn)
{
    const uint32_t number = from->GetID();
    const uint32_t bytes = HeaderOf(message.get()).length;
    if (turn != RelayTurn::Last) {
        const MemberStream& sender = StreamOf(from);
        if (sender.relaysThisFrame >= RelaysPerMemberPerFrame ||
            (turn == RelayTurn::Waits && sender.relayBytesThisFrame >= RelayBytesPerMemberPerFrame))
            return false;
    }
    // The group's remote members that relays still reach.
    std::vector<Core::SmartPtr<VekPlayer>> due;
    for (const auto& member : group->GetPlayers())
        if (!member->IsLocal() && FindPlayer(member->GetID()) == member.Get() && StreamOf(member.Get()).receiving)
            due.push_back(member);
    if (turn != RelayTurn::Last) {
        std::vector<Core::SmartPtr<VekPlayer>> full;
        for (const auto& member : due)
            if (!HasRoom(StreamOf(member.Get()), number, bytes))
                full.push_back(member);
        if (!full.empty()) {
            // Only a message already held holds up its sender. Its wait is charged to each
            // receiver without room while that receiver has a window it has not taken (not while
            // it waits for the host's share, nor while it has taken all the host's kernel had for
            // it: then the host is late, not the receiver), and what the receiver takes pays it
            // back at the pace that takes the sender's message within its patience. One charged
            // the sender's patience goes, whoever else sends to it.
            const MemberStream& sender = StreamOf(from);
            if (turn == RelayTurn::Now || sender.held.empty())
                return false;
            const double now = Core::GetTime();
            bool dropped = false;
            for (const auto& member : full) {
                MemberStream& receiver = StreamOf(member.Get());
                MemberStream::Lane& lane = LaneOf(receiver, number);
                const std::size_t unsent = m_session->GetUnsentBytes(SocketServer, &member->GetAddress());
                const uint64_t taken = m_session->GetAcknowledgedBytes(SocketServer, &member->GetAddress());
                if (!lane.waiting) {
                    lane.waiting = true;
                    lane.waitedMs = 0.0;
                    lane.countedTo = std::max(now, sender.unreadSince);
                    lane.takenSeen = taken;
                }
                const double sinceMs = now - std::max(lane.countedTo, sender.unreadSince);
                lane.countedTo = now;
                const double tookBytes = static_cast<double>(taken - std::min(taken, lane.takenSeen));
                const double paidMs = tookBytes * RelayHoldMs / NeedOf(receiver, number, bytes);
                lane.takenSeen = std::max(lane.takenSeen, taken);
                const bool charged = unsent >= RelayWindowBytes &&
                                     m_session->GetKernelUnsentBytes(SocketServer, &member->GetAddress()) > 0;
                lane.waitedMs = std::max(0.0, lane.waitedMs + (charged ? std::max(0.0, sinceMs) : 0.0) - paidMs);
                m_longestHoldMs = std::max(m_longestHoldMs, lane.waitedMs);
                if (lane.waitedMs >= RelayHoldMs) {
                    // From now on it takes nothing; it leaves once this message is handled.
                    StopReceiving(receiver);
                    m_dropping.push_back(member->GetID());
                    dropped = true;
                }
            }
            if (!dropped)
                return false;
            for (const auto& member : due)
                if (const MemberStream& receiver = StreamOf(member.Get());
                    receiver.receiving && !HasRoom(receiver, number, bytes))
                    return false;
        }
        MemberStream& sender = StreamOf(from);
        ++sender.relaysThisFrame;
        sender.relayBytesThisFrame += bytes;
    }
    // The sender goes on: whatever it waited for, in any receiver, is over.
    for (auto& entry : m_streams)
        for (MemberStream::Lane& lane : entry.second.lanes)
            if (lane.sender == number)
                lane.waiting = false;
    for (const auto& member : due)
        if (MemberStream& receiver = StreamOf(member.Get()); receiver.receiving)
            Enqueue(receiver, number, number, message);
    for (const auto& member : due)
        if (MemberStream& receiver = StreamOf(member.Get()); receiver.receiving)
            ServeReceiver(receiver);
    return true;
}

void VekNet::TakeMemberMessage(VekPlayer* from, const ReceivedMessage& message)
{
    Core::SmartPtr<VekPlayer> sender(from);
    const uint32_t number = from->GetID();
    const auto stream = m_streams.find(number);
    if ((stream == m_streams.end() || stream->second.held.empty()) &&
        HandleMemberMessage(from, message, RelayTurn::Waits))
        return;
    // Its handling may have ended the session or removed the member.
    if (!m_hosting || FindPlayer(number) != from)
        return;
    MemberStream& held = StreamOf(from);
    if (held.held.empty()) {
        SetReading(held.address, false);
        held.unread = true;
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
            // In hand: should the member leave meanwhile, its leaving handles only what follows.
            const ReceivedMessage message = stream->second.held.front();
            stream->second.frontInHand = true;
            const bool done = HandleMemberMessage(from, message, RelayTurn::Waits);
            stream = m_streams.find(number);
            if (stream == m_streams.end())
                break;
            stream->second.frontInHand = false;
            if (!done || !m_hosting)
                break;
            stream->second.held.pop_front();
            if (stream->second.held.empty()) {
                SetReading(stream->second.address, true);
                stream->second.unread = false;
            }
        }
    }
}

void VekNet::SetReading(const Network::SocketAddress& peer, bool on)
{
    uint32_t flags = 0;
    if (!m_session || !m_session->GetConnectionFlags(SocketServer, peer, flags))
        return;
    // A member held back is still taken from at its engine's pace: held longer than its
    // patience, it would end its connection to the host.
    m_session->SetConnectionFlags(SocketServer, peer,
                                  on ? (flags | Network::WatchRead) & ~uint32_t{Network::ReadPaced}
                                     : (flags & ~uint32_t{Network::WatchRead}) | Network::ReadPaced);
}

void VekNet::DropMember(VekPlayer* member)
{
    Core::SmartPtr<VekPlayer> held(member);
    m_session->CloseConnection(SocketServer, member->GetAddress(), false);
    RemovePlayer(member);
}

void VekNet::DropPendingMembers()
{
    while (m_hosting && !m_dropping.empty()) {
        const uint32_t number = m_dropping.back();
        m_dropping.pop_back();
        if (VekPlayer* member = FindPlayer(number); member && !member->IsLocal())
            DropMember(member);
    }
}

void VekNet::HandleTakenMessages(uint32_t number)
{
    for (;;) {
        auto stream = m_streams.find(number);
        VekPlayer* from = FindPlayer(number);
        if (!m_hosting || stream == m_streams.end() || !from)
            return;
        // The one in hand is its handler's.
        std::deque<ReceivedMessage>& held = stream->second.held;
        const std::size_t next = stream->second.frontInHand ? 1 : 0;
        if (held.size() <= next)
            return;
        const ReceivedMessage message = held[next];
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(next));
        HandleMemberMessage(from, message, RelayTurn::Last);
    }
}

void VekNet::LeaveStreams(VekPlayer* member)
{
    const uint32_t number = member->GetID();
    // However it leaves, a connection the host stopped reading is read again: its close is seen.
    if (const auto stream = m_streams.find(number); stream != m_streams.end()) {
        if (stream->second.unread)
            SetReading(stream->second.address, true);
        m_streams.erase(stream);
    }
    std::vector<unsigned char> record(member->GetRecordSize());
    member->WriteRecord(record.data());
    const auto size = static_cast<uint32_t>(record.size());
    for (const auto& other : m_allPlayers->GetPlayers()) {
        if (other->IsLocal())
            continue;
        // A player that leaves while its join waits on a receiver's path, with nothing about it
        // behind the join, is taken back whole: that receiver never hears of it, so players coming
        // and going cost a receiver that is behind nothing.
        const auto receiver = m_streams.find(other->GetID());
        if (receiver != m_streams.end() && receiver->second.receiving) {
            MemberStream& stream = receiver->second;
            const auto join = stream.joins.find(number);
            const auto lane = std::find_if(stream.lanes.begin(), stream.lanes.end(),
                                           [&](const MemberStream::Lane& l) { return l.sender == number; });
            if (join != stream.joins.end() && !join->second.touched &&
                (lane == stream.lanes.end() || lane->entries.empty())) {
                MemberStream::Lane& host = LaneOf(stream, HostLane);
                const auto entry = std::lower_bound(
                    host.entries.begin(), host.entries.end(), join->second.order,
                    [](const MemberStream::Entry& e, uint64_t order) { return e.order < order; });
                if (entry != host.entries.end() && entry->order == join->second.order) {
                    const uint32_t length = HeaderOf(entry->message.get()).length;
                    const uint64_t order = entry->order;
                    host.entries.erase(entry);
                    host.bytes -= length;
                    stream.bytes -= length;
                    HostEntryResized(stream, order, length, 0);
                    stream.joins.erase(join);
                    continue;
                }
            }
        }
        // Behind all it sent that waits for this receiver.
        SendToPlayer(MessagePlayerLeft, record.data(), size, other.Get(), true);
    }
}

void VekNet::HandOverRelays()
{
    if (!m_hosting || !m_session || !m_session->HasSocket(SocketServer))
        return;
    std::vector<uint32_t> numbers;
    for (const auto& [number, stream] : m_streams)
        numbers.push_back(number);
    m_handingOver = true;
    for (const uint32_t number : numbers)
        HandleTakenMessages(number);
    m_handingOver = false;
    // The engine sends them as each receiver takes them, judging each by its limits as it goes,
    // in each path's order; each message once for all its receivers: their queues share it.
    for (auto& entry : m_streams) {
        MemberStream& receiver = entry.second; // a lambda cannot capture a structured binding in clang 14
        ServeReceiver(receiver, true);
        StopReceiving(receiver);
    }
}

void VekNet::ForgetStreams()
{
    m_streams.clear();
    m_dropping.clear();
    m_handedThisFrame.clear();
}

} // namespace Plaxen
