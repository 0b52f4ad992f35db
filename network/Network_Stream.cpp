// A TCP connection's path in and out: the stream buffer cuts what arrives back into whole
// messages; the send queue keeps what the socket has not taken yet; a closing stream's end lets it
// all go out before the connection closes.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/Core_Memory.h"
#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network {

using namespace Internal;

// ---- In ---------------------------------------------------------------------------------------

StreamBuffer::~StreamBuffer() { FreeMessageBytes(m_large); }

bool StreamBuffer::Receive(int handle, std::vector<unsigned char*>& out, std::size_t maxMessages)
{
    // What was read before goes first; the socket waits while any of it is left.
    const std::size_t before = out.size();
    if (!TakeMessages(out, maxMessages))
        return false;
    const std::size_t taken = out.size() - before;
    if (taken >= maxMessages)
        return true;
    if (!Read(handle, MaxReadBytes))
        return false;
    return TakeMessages(out, maxMessages - taken);
}

bool StreamBuffer::ReadOn(int handle)
{
    const std::size_t wanted = ReadOnBytes();
    if (wanted == 0)
        return true;
    if (!Read(handle, std::min(wanted, MaxReadBytes)))
        return false;
    // The storage that gathered the message's first eighth is not needed once it is apart.
    SetLargeMessageApart();
    GiveBackRoom();
    return true;
}

std::size_t StreamBuffer::ReadOnBytes() const
{
    if (m_large)
        return m_largeLength - m_largeHeld;
    // Its header tells whether the next message is one of them.
    if (m_held < sizeof(MessageHeader))
        return sizeof(MessageHeader) - m_held;
    MessageHeader header;
    std::memcpy(&header, m_storage.data(), sizeof(header));
    if (header.length <= MaxReadBytes || header.length > MaxMessageSize || m_held >= header.length)
        return 0;
    return header.length - m_held;
}

bool StreamBuffer::Read(int handle, std::size_t limit)
{
    const int ready = ReadyBytes(handle);
    if (ready < 0)
        return false;
    // Nothing ready is no end by itself: the other side reading a stream that changes hands may
    // have taken it since the poll. Only recv tells an end (0) from nothing yet (EAGAIN).
    std::size_t wanted = ready > 0 ? std::min(static_cast<std::size_t>(ready), limit) : limit;
    unsigned char* into;
    // Behind a whole large message, bytes gather in the storage (only a held-back stream reads
    // there: the owner's reading takes the message first).
    const bool intoLarge = m_large && m_largeHeld < m_largeLength;
    if (intoLarge) {
        wanted = std::min(wanted, m_largeLength - m_largeHeld);
        into = m_large + m_largeHeld;
    } else {
        if (m_storage.size() - m_held < wanted)
            m_storage.resize(m_held + wanted);
        into = m_storage.data() + m_held;
    }
    ssize_t count;
    do {
        count = recv(handle, into, wanted, MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count == 0)
        return false;
    if (count < 0)
        return !IsConnectionLost(errno);
    (intoLarge ? m_largeHeld : m_held) += static_cast<std::size_t>(count);
    return true;
}

std::size_t StreamBuffer::PacedRoom() const
{
    if (m_large && m_largeHeld < m_largeLength)
        return m_largeLength - m_largeHeld;
    // Up to the end of the second message held (a whole large one apart is the first), as far as
    // the headers here tell: the next header at least.
    std::size_t end = 0;
    for (int messages = m_large ? 1 : 0; messages < 2; ++messages) {
        if (m_held < end + sizeof(MessageHeader)) {
            end += sizeof(MessageHeader);
            break;
        }
        MessageHeader header;
        std::memcpy(&header, m_storage.data() + end, sizeof(header));
        if (header.length < sizeof(MessageHeader) || header.length > MaxMessageSize)
            return 0; // nothing after it can be framed: the owner's reading ends the stream
        end += header.length;
    }
    const std::size_t bound = std::max(KeptBytes, end);
    return bound > m_held ? bound - m_held : 0;
}

bool StreamBuffer::ReadPaced(int handle, std::size_t step)
{
    for (std::size_t left = step; left > 0;) {
        const std::size_t room = PacedRoom();
        if (room == 0)
            break;
        std::size_t want = std::min({left, room, MaxReadBytes});
        // The storage gathers up to a known end (but for a large front message, which goes apart):
        // it fills the room it keeps, then grows once to that end, as doubling would hold up to
        // twice what it may read, and room past what it keeps would be given back at the step's end.
        if (ReadOnBytes() == 0) {
            if (m_held < KeptBytes) {
                m_storage.reserve(KeptBytes);
                want = std::min(want, KeptBytes - m_held);
            } else if (m_held + want > m_storage.capacity()) {
                m_storage.reserve(m_held + room);
            }
        }
        const std::size_t before = GetHeldCount();
        if (!Read(handle, want))
            return false;
        SetLargeMessageApart();
        const std::size_t read = GetHeldCount() - before;
        if (read == 0)
            break;
        left -= std::min(left, read);
    }
    GiveBackRoom();
    return true;
}

bool StreamBuffer::TakeMessages(std::vector<unsigned char*>& out, std::size_t maxMessages)
{
    std::size_t taken = 0;
    if (m_large) {
        if (m_largeHeld < m_largeLength || maxMessages == 0)
            return true;
        out.push_back(m_large);
        m_large = nullptr;
        m_largeHeld = 0;
        m_largeLength = 0;
        ++taken;
    }
    std::size_t start = 0;
    bool intact = true;
    for (; taken < maxMessages && m_held - start >= sizeof(MessageHeader); ++taken) {
        MessageHeader header;
        std::memcpy(&header, m_storage.data() + start, sizeof(header));
        if (header.length < sizeof(MessageHeader) || header.length > MaxMessageSize) {
            intact = false; // nothing after this point can be framed again
            break;
        }
        if (m_held - start < header.length)
            break;
        auto* message = AllocateMessageBytes(header.length);
        std::memcpy(message, m_storage.data() + start, header.length);
        out.push_back(message);
        start += header.length;
    }
    if (!intact) {
        Clear();
        return false;
    }
    if (start) {
        std::memmove(m_storage.data(), m_storage.data() + start, m_held - start);
        m_held -= start;
    }
    SetLargeMessageApart();
    GiveBackRoom();
    return true;
}

void StreamBuffer::SetLargeMessageApart()
{
    if (m_large || m_held < sizeof(MessageHeader))
        return;
    MessageHeader header;
    std::memcpy(&header, m_storage.data(), sizeof(header));
    // A message that is not whole yet holds everything after it back: all bytes held are its own.
    if (header.length <= MaxReadBytes || header.length > MaxMessageSize || m_held >= header.length ||
        m_held < header.length / 8)
        return;
    m_large = AllocateMessageBytes(header.length);
    std::memcpy(m_large, m_storage.data(), m_held);
    m_largeHeld = m_held;
    m_largeLength = header.length;
    m_held = 0;
}

void StreamBuffer::GiveBackRoom()
{
    if (m_storage.capacity() > KeptBytes && m_held < KeptBytes) {
        std::vector<unsigned char> kept(KeptBytes);
        std::memcpy(kept.data(), m_storage.data(), m_held);
        m_storage.swap(kept);
    }
}

bool StreamBuffer::HasWholeMessage() const
{
    if (m_large)
        return m_largeHeld == m_largeLength;
    if (m_held < sizeof(MessageHeader))
        return false;
    MessageHeader header;
    std::memcpy(&header, m_storage.data(), sizeof(header));
    const bool framed = header.length >= sizeof(MessageHeader) && header.length <= MaxMessageSize;
    return !framed || m_held >= header.length;
}

void StreamBuffer::Append(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (m_large) {
        const std::size_t into = std::min(count, m_largeLength - m_largeHeld);
        std::memcpy(m_large + m_largeHeld, bytes, into);
        m_largeHeld += into;
        bytes += into;
        count -= into;
    }
    if (!count)
        return;
    if (m_storage.size() - m_held < count)
        m_storage.resize(m_held + count);
    std::memcpy(m_storage.data() + m_held, bytes, count);
    m_held += count;
}

void StreamBuffer::Clear()
{
    FreeMessageBytes(m_large);
    m_large = nullptr;
    m_largeHeld = 0;
    m_largeLength = 0;
    m_storage.clear();
    m_held = 0;
}

// ---- Out ---------------------------------------------------------------------------------------

SendQueue::Outcome SendQueue::Write(int handle, const MessageHeader& header, const void* data, double now,
                                    const SessionLimits& limits)
{
    return Write(handle, header, data, nullptr, now, limits);
}

SendQueue::Outcome SendQueue::Write(int handle, const std::shared_ptr<const unsigned char[]>& message, double now,
                                    const SessionLimits& limits)
{
    MessageHeader header;
    std::memcpy(&header, message.get(), sizeof(header));
    return Write(handle, header, message.get() + sizeof(header), &message, now, limits);
}

SendQueue::Outcome SendQueue::Write(int handle, const MessageHeader& header, const void* data,
                                    const std::shared_ptr<const unsigned char[]>* whole, double now,
                                    const SessionLimits& limits)
{
    const std::size_t length = header.length;
    if (!m_pending.empty()) {
        const bool intact = WriteFront(handle, now);
        // Progress not looked at yet is the peer's all the same.
        if (intact && HasFailed(State{m_bytes, m_stalledSince}, length, now, limits))
            Look(handle, now, true);
        Publish();
        if (!intact)
            return Outcome::Broken;
        if (HasFailed(State{m_bytes, m_stalledSince}, length, now, limits))
            return Outcome::Refused;
    }
    std::size_t sent = 0;
    if (m_pending.empty()) {
        while (sent < length) {
            const ssize_t count = SendMessage(handle, header, data, sent);
            if (count > 0) {
                sent += static_cast<std::size_t>(count);
                m_written += static_cast<uint64_t>(count);
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            return Outcome::Broken;
        }
        if (sent == length)
            return Outcome::Sent;
    }
    const bool beginsToWait = m_pending.empty();
    // What the socket did not take, header and data in one piece.
    Pending pending;
    if (whole) {
        pending.shared = *whole;
        pending.size = length;
        pending.offset = sent;
    } else {
        const MessageRest rest = RestOf(header, data, sent);
        pending.copy.reset(AllocateMessageBytes(length - sent));
        pending.size = length - sent;
        if (rest.headBytes)
            std::memcpy(pending.copy.get(), rest.head, rest.headBytes);
        if (rest.dataBytes)
            std::memcpy(pending.copy.get() + rest.headBytes, rest.data, rest.dataBytes);
    }
    m_pending.push_back(std::move(pending));
    m_bytes += length - sent;
    // Bytes begin to wait: the peer's time to take them starts now.
    if (beginsToWait)
        RestartProgress(now);
    Publish();
    return Outcome::Queued;
}

void SendQueue::RestartProgress(double now)
{
    m_stalledSince = now;
    m_acknowledgedAtProgress = m_acknowledged;
    m_progressStep = SessionLimits::ProgressStep(m_bytes);
}

void SendQueue::Look(int handle, double now, bool always)
{
    if (!always && now - m_lookedAt < LookEveryMs)
        return;
    m_lookedAt = now;
    // The kernel holds what it took until the peer acknowledges it (its end too, once announced).
    int held = 0;
    if (ioctl(handle, SIOCOUTQ, &held) != 0 || held < 0)
        return;
    m_acknowledged = std::max(m_acknowledged, m_written - std::min<uint64_t>(m_written, static_cast<uint64_t>(held)));
    if (m_bytes > 0 && m_acknowledged - m_acknowledgedAtProgress >= m_progressStep)
        RestartProgress(now);
    Publish();
}

bool SendQueue::WriteFront(int handle, double now)
{
    while (!m_pending.empty()) {
        Pending& front = m_pending.front();
        const ssize_t count = send(handle, front.Data() + front.offset, front.Size() - front.offset,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            front.offset += static_cast<std::size_t>(count);
            m_bytes -= static_cast<std::size_t>(count);
            m_written += static_cast<uint64_t>(count);
            if (front.offset == front.Size())
                m_pending.pop_front();
            // Nothing waits any more: nothing to judge.
            if (m_pending.empty())
                RestartProgress(now);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

bool SendQueue::Flush(int handle, double now)
{
    const bool intact = WriteFront(handle, now);
    Publish();
    return intact;
}

void SendQueue::Discard()
{
    m_pending.clear();
    m_bytes = 0;
    Publish();
}

void SendQueue::Publish()
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    m_state = State{m_bytes, m_stalledSince, m_acknowledged};
}

SendQueue::State SendQueue::GetState() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_state;
}

bool SendQueue::HasFailed(const State& state, std::size_t adding, double now, const SessionLimits& limits)
{
    if (state.unsent == 0)
        return false;
    const double stalledMs = now - state.stalledSince;
    if (stalledMs >= limits.maxUnsentAgeMs)
        return true;
    return stalledMs >= limits.stallWindowMs && state.unsent + adding > limits.maxUnsentBytes;
}

void SendQueue::Swap(SendQueue& other)
{
    std::scoped_lock guard(m_stateLock, other.m_stateLock);
    m_pending.swap(other.m_pending);
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_stalledSince, other.m_stalledSince);
    std::swap(m_written, other.m_written);
    std::swap(m_acknowledged, other.m_acknowledged);
    std::swap(m_acknowledgedAtProgress, other.m_acknowledgedAtProgress);
    std::swap(m_lookedAt, other.m_lookedAt);
    std::swap(m_progressStep, other.m_progressStep);
    std::swap(m_state, other.m_state);
}

// ---- End ---------------------------------------------------------------------------------------

StreamEnd::Step StreamEnd::Advance(int handle, SendQueue& queue, double now, const SessionLimits& limits)
{
    watch = 0;
    if (deadline != 0.0 && now >= deadline)
        return Step::Reset;
    if (queue.GetUnsentBytes() > 0) {
        if (!queue.Flush(handle, now))
            return Step::Reset;
        queue.Look(handle, now);
        const SendQueue::State state = queue.GetState();
        if (state.unsent > 0) {
            if (SendQueue::HasFailed(state, 0, now, limits))
                return Step::Reset;
            watch = POLLOUT;
            return Step::Going;
        }
    }
    if (!announced) {
        // The peer reads the end behind everything sent; a peer already gone fails here.
        if (shutdown(handle, SHUT_WR) != 0)
            return Step::Reset;
        announced = true;
        kernelHeld = -1;
    }
    // Also how a reset shows once the input has ended.
    const Input input = DropInput(handle);
    if (input == Input::Broken)
        return Step::Reset;
    inputEnded = inputEnded || input == Input::Ended;
    // What the kernel holds until the peer acknowledges it, the end included.
    int held = 0;
    if (ioctl(handle, SIOCOUTQ, &held) != 0)
        return Step::Reset;
    if (held == 0)
        return Step::Orderly;
    if (kernelHeld < 0 || kernelHeld - held >= static_cast<int>(SessionLimits::ProgressStep(kernelHeld))) {
        kernelHeld = held;
        kernelProgressAt = now;
    }
    if (now - kernelProgressAt >= limits.maxUnsentAgeMs)
        return Step::Reset;
    watch = inputEnded ? 0 : POLLIN;
    return Step::Going;
}

} // namespace Network
