// The host's relay of its members' text and data to their groups. A relay goes into a backlog per
// receiver at once, and from there to the engine as that receiver takes it, each sender's relays
// in turn: a slow receiver holds up nobody else, and a sender is read as fast as it sends. Only a
// sender that runs a backlog's bound ahead of a receiver is not read for a while, so TCP slows it;
// that hold ends well inside the sender's own patience with the host, by the receiver's room or
// by dropping a receiver that cannot keep up. Each sender has a share of every frame, so that its
// burst neither holds up the others nor the frame.
// However a member leaves, what the host took from it still goes where it was meant to, its relays
// that wait go on, and each receiver hears it left after them. A receiver that can take nothing
// more (its connection ended, or it is being dropped) holds up nobody: what waits for it goes.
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

// The messages whose order against players joining and leaving a receiver relies on.
bool IsRoster(uint32_t type)
{
    return type == MessagePlayerJoined || type == MessagePlayerLeft || type == MessageGroupCreated ||
           type == MessageGroupDestroyed;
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
        // Members that left have nothing more to come once their last relays went.
        std::erase_if(stream.backlogs, [&](const MemberStream::Backlog& backlog) {
            return backlog.messages.empty() && !m_streams.count(backlog.sender);
        });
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
    DropPendingMembers();
}

void VekNet::ServeReceiver(MemberStream& receiver)
{
    do
        ServeBacklogs(receiver);
    while (ServeNotices(receiver));
}

void VekNet::ServeBacklogs(MemberStream& receiver)
{
    // The engine holds a window of relays ahead of the backlog: it judges the receiver by what it
    // takes of them, and the rest waits here, where the next sender's turn comes soon.
    for (std::size_t passed = 0; receiver.receiving && passed < receiver.backlogs.size();) {
        if (m_session->GetUnsentBytes(SocketServer, &receiver.address) >= RelayWindowBytes)
            return;
        receiver.next %= receiver.backlogs.size();
        MemberStream::Backlog& backlog = receiver.backlogs[receiver.next++];
        const auto sender = m_streams.find(backlog.sender);
        // A player's relays wait until the receiver has heard it joined.
        const auto joining = [&] {
            return std::any_of(receiver.notices.begin(), receiver.notices.end(), [&](const MemberStream::Notice& n) {
                return n.about == backlog.sender && HeaderOf(n.message.get()).type == MessagePlayerJoined;
            });
        };
        if (backlog.messages.empty() ||
            (sender != m_streams.end() && sender->second.handedThisFrame >= RelayBytesPerMemberPerFrame) ||
            joining()) {
            ++passed;
            continue;
        }
        const Network::MessageHeader header = HeaderOf(backlog.messages.front().get());
        // A refused send means its connection has ended or the engine ended it: nothing more reaches
        // it, so nothing waits for it. It leaves when the engine reports the close.
        if (!m_session->Send(SocketServer, backlog.messages.front(), receiver.address)) {
            StopReceiving(receiver);
            return;
        }
        backlog.messages.pop_front();
        backlog.bytes -= header.length;
        const bool wasBehind = receiver.bytes >= RelayReceiverBytes / 2;
        receiver.bytes -= header.length;
        if (wasBehind && receiver.bytes < RelayReceiverBytes / 2)
            for (MemberStream::Backlog& each : receiver.backlogs)
                each.heldMs = 0.0; // caught up: a new burst may hold its sender again
        if (sender != m_streams.end())
            sender->second.handedThisFrame += header.length;
        passed = 0;
    }
}

bool VekNet::ServeNotices(MemberStream& receiver)
{
    bool joined = false;
    while (receiver.receiving && !receiver.notices.empty()) {
        const MemberStream::Notice& notice = receiver.notices.front();
        const Network::MessageHeader header = HeaderOf(notice.message.get());
        if (header.type == MessagePlayerLeft) {
            const auto& backlogs = receiver.backlogs;
            if (std::any_of(backlogs.begin(), backlogs.end(), [&](const MemberStream::Backlog& b) {
                    return b.sender == notice.about && !b.messages.empty();
                }))
                return joined;
        }
        if (!m_session->Send(SocketServer, notice.message, receiver.address)) {
            StopReceiving(receiver);
            return false;
        }
        joined = joined || header.type == MessagePlayerJoined;
        receiver.bytes -= header.length;
        receiver.notices.pop_front();
    }
    return joined;
}

bool VekNet::QueueNotice(VekPlayer* member, uint32_t type, const void* data, uint32_t size)
{
    const auto stream = m_streams.find(member->GetID());
    if (!m_hosting || !IsRoster(type) || stream == m_streams.end() || !stream->second.receiving ||
        stream->second.notices.empty())
        return false;
    MemberStream& receiver = stream->second;
    const uint32_t length = HeaderBytes + size;
    uint32_t about = 0;
    if (size >= 4)
        std::memcpy(&about, data, 4);
    // A player that leaves before the receiver heard it join, with nothing of it waiting, is not
    // heard of at all: players coming and going cost a waiting receiver nothing.
    if (type == MessagePlayerLeft && receiver.notices.size() > 1) {
        const MemberStream::Notice& last = receiver.notices.back();
        const Network::MessageHeader lastHeader = HeaderOf(last.message.get());
        if (lastHeader.type == MessagePlayerJoined && last.about == about &&
            std::none_of(receiver.backlogs.begin(), receiver.backlogs.end(), [&](const MemberStream::Backlog& b) {
                return b.sender == about && !b.messages.empty();
            })) {
            receiver.bytes -= lastHeader.length;
            receiver.notices.pop_back();
            return true;
        }
    }
    if (receiver.notices.size() >= RelayNotices) {
        Overflow(member);
        return true; // it takes nothing more
    }
    std::shared_ptr<unsigned char[]> message(new unsigned char[length]);
    const Network::MessageHeader header{type, length};
    std::memcpy(message.get(), &header, HeaderBytes);
    if (size)
        std::memcpy(message.get() + HeaderBytes, data, size);
    receiver.notices.push_back({about, std::move(message)});
    receiver.bytes += length;
    return true;
}

void VekNet::Overflow(VekPlayer* member)
{
    const auto stream = m_streams.find(member->GetID());
    if (stream == m_streams.end() || !stream->second.receiving)
        return;
    StopReceiving(stream->second);
    m_dropping.push_back(member->GetID());
}

void VekNet::StopReceiving(MemberStream& receiver)
{
    receiver.receiving = false;
    receiver.backlogs.clear();
    receiver.notices.clear();
    receiver.bytes = 0;
    receiver.next = 0;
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
    // Receivers this sender's relays have run a backlog's bound ahead of.
    auto behind = [&] {
        std::vector<Core::SmartPtr<VekPlayer>> out;
        for (const auto& member : due) {
            MemberStream& receiver = StreamOf(member.Get());
            if (receiver.receiving &&
                (BacklogOf(receiver, number).bytes >= RelayBacklogBytes || receiver.bytes >= RelayReceiverBytes))
                out.push_back(member);
        }
        return out;
    };
    std::vector<Core::SmartPtr<VekPlayer>> late;
    if (turn != RelayTurn::Last)
        late = behind();
    if (!late.empty()) {
        // Only a message already held holds up its sender. Each receiver behind with a full window
        // (not waiting for the host's share) is charged the time since the last look; one that
        // held up the sender a hold's time in all while behind, or with the sender not read for
        // that long, is not keeping up and goes.
        const MemberStream& sender = StreamOf(from);
        if (turn == RelayTurn::Now || sender.held.empty())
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
            m_longestHoldMs = std::max(m_longestHoldMs, backlog.heldMs);
            if (backlog.heldMs >= RelayHoldMs || unreadMs >= RelayHoldMs)
                going.push_back(member);
        }
        if (going.empty())
            return false;
        // From now on they take nothing; they leave once this message is handled.
        for (const auto& member : going) {
            StopReceiving(StreamOf(member.Get()));
            m_dropping.push_back(member->GetID());
        }
        if (!behind().empty())
            return false;
    }
    if (turn != RelayTurn::Last) {
        MemberStream& sender = StreamOf(from);
        ++sender.relaysThisFrame;
        sender.relayBytesThisFrame += bytes;
    }
    for (const auto& member : due) {
        MemberStream& receiver = StreamOf(member.Get());
        if (!receiver.receiving)
            continue;
        // What a leaving member or host leaves behind goes whatever the bounds, up to a limit
        // while more may follow it.
        if (turn == RelayTurn::Last && !m_handingOver && receiver.bytes >= RelayLeavingBytes) {
            Overflow(member.Get());
            continue;
        }
        MemberStream::Backlog& backlog = BacklogOf(receiver, number);
        backlog.messages.push_back(message);
        backlog.bytes += bytes;
        receiver.bytes += bytes;
    }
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
        // Behind its relays that wait for this receiver, and behind what waits before it, else
        // straight after those gone already.
        const auto receiver = m_streams.find(other->GetID());
        if (receiver != m_streams.end() && receiver->second.receiving) {
            MemberStream& stream = receiver->second;
            const auto backlog = std::find_if(stream.backlogs.begin(), stream.backlogs.end(),
                                              [&](const MemberStream::Backlog& b) { return b.sender == number; });
            if (stream.notices.empty() && backlog != stream.backlogs.end() && !backlog->messages.empty()) {
                // The first notice: the ones after it queue behind it.
                const uint32_t length = HeaderBytes + size;
                std::shared_ptr<unsigned char[]> left(new unsigned char[length]);
                const Network::MessageHeader header{MessagePlayerLeft, length};
                std::memcpy(left.get(), &header, HeaderBytes);
                std::memcpy(left.get() + HeaderBytes, record.data(), size);
                stream.notices.push_back({number, std::move(left)});
                stream.bytes += length;
                ServeReceiver(stream);
                continue;
            }
        }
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
    // The engine sends them as each receiver takes them, judging each by its limits as it goes:
    // each departed member's relays before its leave, a joined player's after its join.
    for (auto& entry : m_streams) {
        MemberStream& receiver = entry.second; // a lambda cannot capture a structured binding in clang 14
        // Each message once for all its receivers: their queues share it.
        auto hand = [&](const ReceivedMessage& message) {
            if (receiver.receiving && !m_session->Send(SocketServer, message, receiver.address))
                receiver.receiving = false;
        };
        auto handBacklog = [&](MemberStream::Backlog& backlog) {
            for (const ReceivedMessage& message : backlog.messages)
                hand(message);
            backlog.messages.clear();
        };
        for (const MemberStream::Notice& notice : receiver.notices) {
            if (HeaderOf(notice.message.get()).type == MessagePlayerLeft)
                for (MemberStream::Backlog& backlog : receiver.backlogs)
                    if (backlog.sender == notice.about)
                        handBacklog(backlog);
            hand(notice.message);
        }
        for (MemberStream::Backlog& backlog : receiver.backlogs)
            handBacklog(backlog);
        StopReceiving(receiver);
    }
}

void VekNet::ForgetStreams()
{
    m_streams.clear();
    m_dropping.clear();
}

} // namespace Plaxen
