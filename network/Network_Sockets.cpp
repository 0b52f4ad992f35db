// The operations callers use on a session's sockets: open, close, listen, accept, connect, send,
// polled receive, queries and settings.
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network {

namespace Internal {

// Gives the bytes waiting to be read, or -1 when the query fails, so callers can tell a failure
// from an empty socket, which gives 0.
int ReadyBytes(int handle)
{
    int ready = 0;
    if (ioctl(handle, FIONREAD, &ready) != 0)
        return -1;
    return ready;
}

// Waits until the handle is ready for the events; false on time-out or error. Negative
// timeoutMs waits without limit.
bool WaitFor(int handle, short events, int timeoutMs)
{
    pollfd p{handle, events, 0};
    for (;;) {
        int r = poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        // A zero result is the time-out and ends the wait. Of the errors only EINTR, a signal
        // during poll, goes round again; the others end it too. A handle in an error or hang-up
        // state counts as ready, because poll reports POLLERR and POLLHUP even when they were not
        // asked for.
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool SetNonBlocking(int handle, bool on)
{
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
    // Only O_NONBLOCK changes. The flags were read first because F_SETFL replaces the whole set,
    // and writing the bit alone would clear the handle's other status flags, such as O_APPEND.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0;
}

// Reads the socket's bound address into out and refreshes its text.
void ReadLocalAddress(int handle, SocketAddress& out)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        out.SetSocketAddress(address);
        out.UpdateText();
    }
}

// Copies a received whole message into a new buffer; null when the header does not describe
// exactly these bytes.
unsigned char* CopyDatagram(const unsigned char* bytes, std::size_t count)
{
    // The size is checked before the header is copied out, so a datagram shorter than a header is
    // never read past its end. The upper bound works with the receive buffers, which hold one byte
    // more than MaxDatagramSize: a datagram that is too long shows up as too long instead of being
    // cut to a size that could pass.
    if (count < sizeof(MessageHeader) || count > MaxDatagramSize)
        return nullptr;
    MessageHeader header;
    // Copied rather than cast, since the bytes need not be aligned for a MessageHeader.
    std::memcpy(&header, bytes, sizeof(header));
    if (header.length != count)
        return nullptr;
    auto* message = AllocateMessageBytes(count);
    std::memcpy(message, bytes, count);
    return message;
}

// Splits what is left of a message, once its first from bytes are gone, into a header part and a
// data part. With a header of H bytes and 100 bytes of data, from = H + 30 gives headFrom = H and
// dataFrom = 30: no header bytes remain, and 70 data bytes starting at data + 30. The head pointer
// points into the caller's header, which must outlive the result.
MessageRest RestOf(const MessageHeader& header, const void* data, std::size_t from)
{
    constexpr std::size_t HeaderSize = sizeof(MessageHeader);
    const std::size_t headFrom = std::min(from, HeaderSize);
    const std::size_t dataFrom = from - headFrom;
    // Guards the unsigned subtraction: a length below the header size would otherwise wrap to a
    // huge data size.
    const std::size_t dataSize = header.length > HeaderSize ? header.length - HeaderSize : 0;
    return {reinterpret_cast<const unsigned char*>(&header) + headFrom, HeaderSize - headFrom,
            static_cast<const unsigned char*>(data) + std::min(dataFrom, dataSize),
            dataSize > dataFrom ? dataSize - dataFrom : 0};
}

// Makes one attempt to send the message from byte from onwards, header and data gathered into one
// call so that neither has to be copied together first. It can take fewer bytes than offered on a
// stream; the caller goes on from the count it returns. A null to means the socket's connected
// peer.
ssize_t SendMessage(int handle, const MessageHeader& header, const void* data, std::size_t from,
                    const sockaddr_in* to)
{
    const MessageRest rest = RestOf(header, data, from);
    iovec parts[2];
    std::size_t count = 0;
    // Parts that are used up are left out, so a message whose header has already gone starts with
    // its data in the first slot.
    if (rest.headBytes > 0)
        parts[count++] = {const_cast<unsigned char*>(rest.head), rest.headBytes};
    if (rest.dataBytes > 0)
        parts[count++] = {const_cast<unsigned char*>(rest.data), rest.dataBytes};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(to);
    message.msg_namelen = to ? sizeof(*to) : 0;
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed stream into an EPIPE error instead of a SIGPIPE,
        // which would end the process by default. MSG_DONTWAIT keeps the call from waiting for
        // buffer space even on a blocking socket.
        sent = sendmsg(handle, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// Tells errors that mean the connection itself is gone from those that say nothing about it, such
// as EAGAIN.
bool IsConnectionLost(int error)
{
    return error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN || error == EPIPE;
}

// Reads and throws away what has arrived, to learn whether the peer has ended its side. The work
// is bounded: 16 reads of 16384 bytes take in at most 262144 bytes, so a peer that sends without
// pause cannot hold the thread here. Reaching the bound gives Open, as more may still be waiting.
Input DropInput(int handle)
{
    unsigned char dropped[16384];
    for (int reads = 0; reads < 16; ++reads) {
        const ssize_t count = recv(handle, dropped, sizeof(dropped), MSG_DONTWAIT);
        if (count > 0 || (count < 0 && errno == EINTR))
            continue;
        if (count == 0)
            return Input::Ended;
        // An empty socket is still open. Anything else that recv reports here, apart from the
        // interruption handled above, means the stream is broken.
        return errno == EAGAIN || errno == EWOULDBLOCK ? Input::Open : Input::Broken;
    }
    return Input::Open;
}

// Ends the outgoing half only; input can still be read. WriteStream, ServeWritable and JudgePeers
// call it with sendLock held, which keeps another sender from adding to the queue between the
// discard and the flag. Once sendEnded is set, EndStream and RunPass close the stream without
// waiting for its output.
void EndSending(SessionSocket& socket)
{
    socket.outgoing.Discard();
    socket.sendEnded = 1;
    // A peer still there learns that nothing more comes (a message may have been cut short).
    shutdown(socket.handle, SHUT_WR);
}

// Closes the handle for good. For a stream, linger on with zero seconds makes close drop unsent
// data and send a reset; linger off lets close return at once while the kernel delivers what it
// still holds.
void CloseHandle(int handle, bool stream, bool reset)
{
    if (handle < 0)
        return;
    if (stream) {
        // Whatever the linger option asked for: close never waits here, the stream's end did.
        const linger l{reset ? 1 : 0, 0};
        setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }
    close(handle);
}

} // namespace Internal

using namespace Internal;

namespace {

// How long a blocking connect waits for the peer.
constexpr int ConnectTimeoutMs = 10000;
// The least the kernel queues of connections not yet accepted: the most it allows. A queue as small
// as a session (its backlog is the player maximum) turned players away, each for a second or more,
// whenever connections came faster than a few a pass; the session accepts them all, and what it
// keeps of them is bounded by its owner.
constexpr int MinListenBacklog = SOMAXCONN;

} // namespace

// ---- Sockets -----------------------------------------------------------------------------------

void Vek_Session::BoundKernelUnsent(int handle) const
{
    // Zero leaves the system's own setting alone. Otherwise the kernel reports the stream writable
    // only while its unsent bytes are below this mark, so most of a backlog stays in the socket's
    // own queue, where it can be measured and judged.
    const std::size_t bytes = m_kernelUnsentBytes;
    if (bytes == 0)
        return;
    // The option takes an int, so a larger setting is capped rather than turned negative by the
    // conversion.
    const int bound = static_cast<int>(std::min<std::size_t>(bytes, INT32_MAX));
    setsockopt(handle, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bound, sizeof(bound));
}

// Finds a socket the owner opened. Records that are closing are passed over, so for callers an id
// is gone as soon as its close is requested, even though the record stays until the session thread
// removes it. The caller holds m_lock; after releasing it, the pointer may be used only under a
// user reference.
SessionSocket* Vek_Session::FindSocket(int id)
{
    for (SessionSocket& s : m_sockets)
        if (s.id == id && !s.closing)
            return &s;
    return nullptr;
}

// Accepted connections share their listener's id, so the peer's address is what tells them apart.
SessionSocket* Vek_Session::FindConnection(int id, const SocketAddress& peer)
{
    for (SessionSocket& s : m_connections)
        if (s.id == id && s.remoteAddress == peer && !s.closing)
            return &s;
    return nullptr;
}

// Unlike the lookups by id, this one also returns closing records, so RunPass checks closing
// itself. Requests name their record by serial because an id can be opened again while an older
// request still waits. Zero matches nothing; Send uses it for a request that has no record to go
// out on.
SessionSocket* Vek_Session::FindBySerial(uint32_t serial)
{
    if (serial == 0)
        return nullptr;
    for (std::list<SessionSocket>* list : {&m_sockets, &m_connections})
        for (SessionSocket& s : *list)
            if (s.serial == serial)
                return &s;
    return nullptr;
}

// Gives the record its two locks, one for reading and one for writing, so that a long send does
// not hold up receiving. On false, one of them may still exist; callers then pass the record to
// DestroySocketLocks.
bool Vek_Session::CreateSocketLocks(SessionSocket& socket)
{
    socket.receiveLock = m_threadManager->CreateMutex(0);
    socket.sendLock = m_threadManager->CreateMutex(0);
    return socket.receiveLock && socket.sendLock;
}

void Vek_Session::DestroySocketLocks(SessionSocket& socket)
{
    m_threadManager->DestroyMutex(socket.receiveLock);
    m_threadManager->DestroyMutex(socket.sendLock);
    socket.receiveLock = nullptr;
    socket.sendLock = nullptr;
}

namespace {

// The options below OptionNonBlocking, by bit: each a plain on/off socket option.
struct SwitchOption {
    int level;
    int name;
    bool streamOnly;
};
// The position in this table is the option's bit number: bit value 16 has four trailing zeros and
// so picks entry 4, SO_REUSEADDR. Reordering the entries would change what callers' option words
// mean.
constexpr SwitchOption SwitchOptions[] = {
    {SOL_SOCKET, SO_BROADCAST, false},  {SOL_SOCKET, SO_DEBUG, false},    {SOL_SOCKET, SO_DONTROUTE, false},
    {SOL_SOCKET, SO_KEEPALIVE, false},  {SOL_SOCKET, SO_REUSEADDR, false}, {IPPROTO_TCP, TCP_NODELAY, true},
};
// Ties the table to the option bits: with six entries, OptionNonBlocking has to be bit 6 (value
// 64), or ApplyOptions would index past the end or leave an entry unreachable.
static_assert(std::size(SwitchOptions) == std::size_t(std::countr_zero(unsigned(OptionNonBlocking))));

} // namespace

// Walks the option bits from the lowest up to OptionLinger and sets each on the handle. With
// onlySetBits, clear bits are skipped and keep the system default, which suits a new socket;
// without it, clear bits are switched off as well. The first failure stops the walk, and options
// handled before it stay applied.
bool Vek_Session::ApplyOptions(SessionSocket& socket, uint32_t options, bool onlySetBits)
{
    const bool stream = socket.kind == SocketStream;
    for (uint32_t bit = 1; bit <= OptionLinger; bit <<= 1) {
        const bool on = (options & bit) != 0;
        if (onlySetBits && !on)
            continue;
        int result = 0;
        if (bit == OptionNonBlocking) {
            result = SetNonBlocking(socket.handle, on) ? 0 : -1;
        } else if (bit == OptionLinger) {
            // Linger with a limit of one second when on. A datagram socket skips it, as it skips
            // the stream-only switches, and that counts as success.
            linger l{on ? 1 : 0, 1};
            if (stream)
                result = setsockopt(socket.handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        } else {
            const SwitchOption& option = SwitchOptions[std::countr_zero(bit)];
            int value = on ? 1 : 0;
            if (stream || !option.streamOnly)
                result = setsockopt(socket.handle, option.level, option.name, &value, sizeof(value));
        }
        if (result != 0)
            return false;
    }
    return true;
}

// Creates, configures and binds a socket, then adds it to m_sockets. It fails while a socket with
// the same id is open. The SocketOpened event is delivered only after the inner block has released
// the session lock, so handling it cannot run into a lock this call still holds.
SessionSocket* Vek_Session::OpenSocket(int id, int kind, const SocketAddress& bindAddress, uint32_t flags,
                                       uint32_t options)
{
    if (kind != SocketStream && kind != SocketDatagram)
        return nullptr;
    SessionSocket* record = nullptr;
    {
        Call call(*this);
        if (!call)
            return nullptr;
        WriteGuard guard(m_lock);
        if (!guard.Held() || FindSocket(id))
            return nullptr;
        const int handle = socket(AF_INET, (kind == SocketStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        if (handle < 0)
            return nullptr;
        // The record is built in a list of its own and spliced in once complete. Splicing moves
        // the node, not the record, so its address stays the same, and a failure before that
        // leaves the session's lists untouched.
        std::list<SessionSocket> fresh;
        SessionSocket& s = fresh.emplace_back();
        s.handle = handle;
        s.kind = kind;
        s.id = id;
        // Options come before the bind: reusing an address only helps a socket not yet bound.
        const sockaddr_in& address = bindAddress.GetSocketAddress();
        if (!ApplyOptions(s, options, true) ||
            bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || !CreateSocketLocks(s)) {
            close(handle);
            DestroySocketLocks(s);
            return nullptr;
        }
        if (kind == SocketStream)
            BoundKernelUnsent(handle);
        s.localAddress = bindAddress;
        s.flags = flags;
        s.options = options;
        s.serial = ++m_nextSerial;
        m_sockets.splice(m_sockets.end(), fresh);
        record = &m_sockets.back();
    }
    SessionEvent opened = MakeEvent(SocketOpened, id);
    Deliver(opened);
    return record;
}

// Marks the record closing and queues the request RunPass works off. The caller holds the write
// side of m_lock and has checked that the record is not closing yet, so each record gets a single
// request.
void Vek_Session::RequestClose(SessionSocket& socket, std::atomic<uint8_t>* completion)
{
    socket.closing = 1;
    SessionEvent request = MakeEvent(CloseRequest, socket.id);
    request.serial = socket.serial;
    // In a close request this field does not report a failure: RunPass reads it to choose between
    // m_connections and m_sockets when it looks for the record.
    request.failed = socket.isConnection;
    if (socket.isConnection)
        request.address = socket.remoteAddress;
    request.completion = completion;
    m_closeRequests.push_back(request);
}

// Common path of CloseSocket and CloseConnection; a null peer means the socket itself. True means
// the close was queued, and with wait the call normally returns once the handle is closed. A
// stream may take a while, as its queued output goes out first.
bool Vek_Session::QueueClose(int id, const SocketAddress* peer, bool wait)
{
    Call call(*this);
    if (!call)
        return false;
    std::atomic<uint8_t> done{0};
    {
        WriteGuard guard(m_lock);
        if (!guard.Held())
            return false;
        SessionSocket* s = peer ? FindConnection(id, *peer) : FindSocket(id);
        if (!s)
            return false;
        RequestClose(*s, wait ? &done : nullptr);
    }
    if (!wait)
        return true;
    // The session thread itself, or one that outlives it, must not wait for the close.
    while (!done && !m_threadEnded && !IsSessionThread())
        ThreadManager::Sleep(1, nullptr);
    // The wait ended without the close, so the request may still point at done, a local of this
    // call. The pointer is cleared under the write lock before returning; otherwise a later pass
    // would write into a stack frame that is gone.
    if (!done) {
        WriteGuard guard(m_lock);
        for (SessionEvent& request : m_closeRequests)
            if (request.completion == &done)
                request.completion = nullptr;
    }
    return true;
}

// Closes a stream from inside the engine, after its peer ended it or it broke. It takes the write
// side of m_lock, so callers let go of the socket's sendLock or receiveLock first. An abortive end
// also applies to a stream already closing: RunPass then stops waiting for its output and closes
// it with a reset.
void Vek_Session::EndStream(SessionSocket& socket, bool abortive)
{
    WriteGuard guard(m_lock);
    if (!guard.Held())
        return;
    // Nothing is left to send on a stream whose sending ended: it closes at once.
    if (abortive || socket.sendEnded)
        socket.abortive = 1;
    // A record already closing has its request in the queue; a second one would find the record
    // gone.
    if (!socket.closing)
        RequestClose(socket, nullptr);
}

bool Vek_Session::CloseSocket(int id, bool wait) { return QueueClose(id, nullptr, wait); }

bool Vek_Session::CloseConnection(int id, const SocketAddress& peer, bool wait)
{
    return QueueClose(id, &peer, wait);
}

bool Vek_Session::Listen(int id, int backlog)
{
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s || s->kind != SocketStream || listen(s->handle, std::max(backlog, MinListenBacklog)) != 0)
        return false;
    s->listening = 1;
    return true;
}

// Takes one connection from a listener the session thread does not serve. Listeners with WatchRead
// are refused, because AcceptOne takes their connections and the two would compete.
bool Vek_Session::Accept(int id, SocketAddress& outPeer)
{
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* listener = FindSocket(id);
    if (!listener || (listener->flags & WatchRead))
        return false;
    // The reference is taken while the lock is still held. RunPass leaves records in use alone, so
    // the listener stays valid through an accept that may block, without holding up the rest of
    // the session.
    UserRef use(listener);
    guard.Release();

    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    int handle;
    do {
        handle = accept4(listener->handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    BoundKernelUnsent(handle);
    std::list<SessionSocket> fresh;
    SessionSocket& c = fresh.emplace_back();
    c.handle = handle;
    c.kind = SocketStream;
    c.id = listener->id;
    // The connection inherits the listener's flags. As WatchRead is not among them here, the
    // session thread leaves it unread and its messages are fetched with Receive.
    c.flags = listener->flags;
    c.options = listener->options;
    c.localAddress = listener->localAddress;
    c.isConnection = 1;
    c.connected = 1;
    c.remoteAddress.SetSocketAddress(peer);
    c.remoteAddress.UpdateText();
    if (!CreateSocketLocks(c)) {
        close(handle);
        DestroySocketLocks(c);
        return false;
    }
    outPeer = c.remoteAddress;
    // Only joining the list needs the write lock. The serial is drawn under it too, so that two
    // threads adding records never get the same number.
    WriteGuard write(m_lock);
    c.serial = ++m_nextSerial;
    m_connections.splice(m_connections.end(), fresh);
    return true;
}

// Connects in one of two ways. A socket with OptionNonBlocking only queues a request: true then
// means queued, and the outcome arrives later as a ConnectResult event. Any other socket is
// connected on the caller's thread, and true means connected.
bool Vek_Session::Connect(int id, const SocketAddress& address)
{
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s)
        return false;
    UserRef use(s);
    const bool nonBlocking = (s->options & OptionNonBlocking) != 0;
    guard.Release();

    if (nonBlocking) {
        WriteGuard write(m_lock);
        // One pending connect per socket: ServeWritable finishes the first request with the
        // socket's serial, so a second could not be told from it.
        for (const SessionEvent& r : m_connectRequests)
            if (r.serial == s->serial)
                return false;
        SessionEvent request = MakeEvent(ConnectRequest, id);
        request.address = address;
        request.serial = s->serial;
        m_connectRequests.push_back(request);
        return true;
    }
    // A blocking connect, bounded in time so an unreachable host cannot hold the caller.
    if (!SetNonBlocking(s->handle, true))
        return false;
    const sockaddr_in& target = address.GetSocketAddress();
    int result = connect(s->handle, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    // EINPROGRESS means the handshake is under way. The socket turns writable when it ends,
    // whether well or badly, so writability alone proves nothing and SO_ERROR gives the verdict.
    // When the wait times out, result is still nonzero and the branch below makes it a failure.
    if (result != 0 && errno == EINPROGRESS && WaitFor(s->handle, POLLOUT, ConnectTimeoutMs)) {
        int error = 0;
        socklen_t length = sizeof(error);
        result = getsockopt(s->handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
    } else if (result != 0) {
        result = -1;
    }
    // This path runs only for sockets without OptionNonBlocking, so blocking is the mode to
    // restore, after a failure as well.
    SetNonBlocking(s->handle, false);
    if (result != 0)
        return false;
    WriteGuard write(m_lock);
    // The address is stored before the flag, because senders compare against remoteAddress as soon
    // as they see connected.
    s->remoteAddress = address;
    s->connected = 1;
    return true;
}

// Hands one message to the stream's send queue, which writes what the socket takes and may keep
// the rest; Queued therefore counts as success. A broken stream loses only its sending half, while
// a refused message ends the whole stream. With whole given, the queue gets the shared buffer in
// place of header and data.
bool Vek_Session::WriteStream(SessionSocket& socket, const MessageHeader& header, const void* data,
                              const std::shared_ptr<const unsigned char[]>* whole)
{
    const SessionLimits limits = GetLimits();
    SendQueue::Outcome outcome = SendQueue::Outcome::Refused;
    {
        MutexGuard lock(socket.sendLock);
        if (!lock.Held() || socket.sendEnded)
            return false;
        // On an abortive stream nothing is written and the outcome stays Refused, so the call
        // fails through the same path as a refusal.
        if (!socket.abortive)
            outcome = whole ? socket.outgoing.Write(socket.handle, *whole, Core::GetTime(), limits)
                            : socket.outgoing.Write(socket.handle, header, data, Core::GetTime(), limits);
        // The peer went (or the stream broke): what it sent before still comes in, and is read.
        if (outcome == SendQueue::Outcome::Broken) {
            EndSending(socket);
            return false;
        }
    }
    // Part of a message in the stream would garble everything after it, and a peer that takes
    // nothing must not make the sender keep everything: the stream ends.
    const bool accepted = outcome == SendQueue::Outcome::Sent || outcome == SendQueue::Outcome::Queued;
    // The inner block has released sendLock by now. EndStream waits for the session lock, and
    // holding both would stall others that need this stream.
    if (!accepted)
        EndStream(socket, true);
    return accepted;
}

// Sends one message by the route the socket's flags and kind call for: queued for the session
// thread, as a datagram, or straight into a stream. For a queued send true means only that the
// request was accepted; its SendResult event tells the outcome, and outBytesSent is left as it
// was. On the other routes outBytesSent counts the header too.
bool Vek_Session::Send(int id, uint32_t messageType, const void* data, uint32_t size, const SocketAddress& address,
                       uint32_t* outBytesSent, bool)
{
    // The limit is lowered by the header size before comparing, so the sum that forms
    // header.length below can neither pass MaxMessageSize nor wrap around.
    if ((size && !data) || size > MaxMessageSize - sizeof(MessageHeader))
        return false;
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s)
        return false;
    // Keeps the record in place after the lock is released, since a close requested meanwhile
    // waits for its users.
    UserRef use(s);
    const MessageHeader header{messageType, size + static_cast<uint32_t>(sizeof(MessageHeader))};

    if (s->flags & QueueSends) {
        // The record it goes out on: a listening socket's connection to that peer (none: the
        // request fails), else the socket itself.
        uint32_t target = s->serial;
        if (s->kind == SocketStream && !s->connected && !s->connecting) {
            SessionSocket* connection = FindConnection(id, address);
            target = connection ? connection->serial : 0;
        }
        guard.Release();
        // Copied with the lock released, as a large message takes time. From the push below on,
        // the request owns the copy: the session thread frees it once the send is done or refused.
        unsigned char* message = BuildMessage(messageType, data, size);
        if (!message)
            return false;
        WriteGuard write(m_lock);
        SessionEvent request = MakeEvent(SendRequest, id);
        request.address = address;
        request.serial = target;
        request.SetMessage(message);
        m_sendRequests.push_back(request);
        return true;
    }

    if (s->kind == SocketDatagram) {
        guard.Release();
        // A datagram the socket has no room for is lost, as datagrams may be.
        const ssize_t count = SendMessage(s->handle, header, data, 0, &address.GetSocketAddress());
        if (count < 0)
            return false;
        if (outBytesSent)
            *outBytesSent = static_cast<uint32_t>(count);
        return true;
    }

    // A connected stream sends to its peer only; a listening socket sends on its connection to
    // that peer.
    SessionSocket* stream = s;
    std::optional<UserRef> useConnection;
    if (!s->connected) {
        stream = FindConnection(id, address);
        if (!stream)
            return false;
        // The connection needs a reference of its own: the one on the listener does not keep its
        // connections from being removed.
        useConnection.emplace(stream);
    } else if (!(address == s->remoteAddress)) {
        return false;
    }
    guard.Release();
    if (!WriteStream(*stream, header, data))
        return false;
    if (outBytesSent)
        *outBytesSent = header.length;
    return true;
}

// Sends a message already built with its header, so one buffer can go to many peers. The length
// comes from the header, and the buffer must hold that many bytes. On a directly written stream
// the buffer itself is passed down; other sockets go through the copying Send, which looks the
// socket up again.
bool Vek_Session::Send(int id, const std::shared_ptr<const unsigned char[]>& message, const SocketAddress& address)
{
    if (!message)
        return false;
    MessageHeader header;
    std::memcpy(&header, message.get(), sizeof(header));
    // Checked before the header size is subtracted, which would wrap for a shorter length.
    if (header.length < sizeof(header) || header.length > MaxMessageSize)
        return false;
    const unsigned char* data = message.get() + sizeof(header);
    const uint32_t size = header.length - static_cast<uint32_t>(sizeof(header));
    // Only a stream written on the caller's thread keeps what waits; anything else copies.
    {
        Call call(*this);
        if (!call)
            return false;
        ReadGuard guard(m_lock);
        SessionSocket* s = FindSocket(id);
        if (!s)
            return false;
        if (!(s->flags & QueueSends) && s->kind == SocketStream) {
            UserRef use(s);
            SessionSocket* stream = s;
            std::optional<UserRef> useConnection;
            if (!s->connected) {
                stream = FindConnection(id, address);
                if (!stream)
                    return false;
                useConnection.emplace(stream);
            } else if (!(address == s->remoteAddress)) {
                return false;
            }
            guard.Release();
            return WriteStream(*stream, header, data, &message);
        }
    }
    return Send(id, header.type, data, size, address, nullptr);
}

// Polled receive, for sockets without WatchRead. It returns true when at least one message was
// added to outEvents; the caller then owns the messages and releases them with FreeEvents. A
// non-blocking socket ignores timeoutMs and only takes what is there; a negative timeoutMs waits
// without limit.
bool Vek_Session::Receive(int id, std::vector<SessionEvent>& outEvents, int timeoutMs)
{
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s || (s->flags & WatchRead))
        return false;
    UserRef use(s);
    const bool nonBlocking = (s->options & OptionNonBlocking) != 0;
    // The connections the session thread does not read; a stream is read by one side at a time.
    std::vector<SessionSocket*> connections;
    if (s->kind == SocketStream && !s->connected)
        for (SessionSocket& c : m_connections)
            if (c.id == id && !c.closing && !(c.flags & WatchRead))
                connections.push_back(&c);
    // Counted as users while the lock is still held, so none of them can be removed during the
    // wait below. The Release object takes the counts back on every way out.
    for (SessionSocket* c : connections)
        ++c->users;
    guard.Release();
    struct Release {
        std::vector<SessionSocket*>& list;
        ~Release()
        {
            for (SessionSocket* c : list)
                --c->users;
        }
    } release{connections};

    const int wait = nonBlocking ? 0 : timeoutMs;
    PAL::Stopwatch clock;
    clock.Start();
    // What is left of the wait, so several rounds together keep to one limit: with 500 ms allowed
    // and 120 elapsed it gives 380, and after 600 it gives 0, which makes poll look without
    // waiting. Negative stays negative.
    auto remaining = [&]() {
        if (wait < 0)
            return -1;
        const double left = wait - clock.GetElapsed();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    auto addEvents = [&](SessionSocket* from, std::vector<unsigned char*>& messages) {
        for (unsigned char* message : messages) {
            SessionEvent received = MakeEvent(DataReceived, id);
            received.address = from->remoteAddress;
            received.SetMessage(message);
            outEvents.push_back(received);
        }
    };

    if (s->kind == SocketStream && s->connected) {
        // Held through the wait as well. The session thread only tries this lock, so it passes the
        // socket by instead of getting stuck behind this call.
        MutexGuard lock(s->receiveLock);
        bool open = true;
        bool any = false;
        while (open && !any) {
            std::vector<unsigned char*> messages;
            // Whole messages already read into the stream come first: poll knows only about bytes
            // in the kernel and could wait although a message is ready. The loop goes round again
            // when the bytes received do not complete one.
            open = s->stream.TakeMessages(messages);
            if (open && messages.empty()) {
                if (!WaitFor(s->handle, POLLIN, remaining()))
                    return false;
                open = s->stream.Receive(s->handle, messages);
            }
            addEvents(s, messages);
            any = !messages.empty();
        }
        // A stream that ended is closed, as the session thread closes one it reads (SocketClosed
        // follows, after what it brought): nobody else would, once its sending has ended too.
        if (!open) {
            lock.Release();
            EndStream(*s, false);
        }
        return any;
    }
    if (s->kind == SocketStream) {
        // A connection whose stream ended is closed (its ConnectionClosed follows) and passed over;
        // what it brought before its end is returned like the others' messages.
        std::vector<SessionSocket*> open = connections;
        for (;;) {
            if (open.empty())
                return false;
            // Built anew each round, because ended connections leave the list. Entry i of fds
            // belongs to entry i of open, which is why ended ones are gathered first and erased
            // after the loop.
            std::vector<pollfd> fds;
            for (SessionSocket* c : open)
                fds.push_back(pollfd{c->handle, POLLIN, 0});
            int ready = poll(fds.data(), fds.size(), remaining());
            if (ready <= 0)
                return false;
            bool any = false;
            std::vector<SessionSocket*> ended;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                std::vector<unsigned char*> messages;
                MutexGuard lock(open[i]->receiveLock);
                if (!open[i]->stream.Receive(open[i]->handle, messages))
                    ended.push_back(open[i]);
                addEvents(open[i], messages);
                any = any || !messages.empty();
            }
            for (SessionSocket* c : ended) {
                EndStream(*c, false);
                open.erase(std::find(open.begin(), open.end(), c));
            }
            // Bytes that complete no message bring nothing to return, so the next round waits for
            // what remains of the time.
            if (any)
                return true;
        }
    }
    // Datagrams: those waiting, up to what the owner may have undelivered from one socket. An
    // empty one (or a socket that takes nothing more in) ends the call.
    MutexGuard lock(s->receiveLock);
    if (!WaitFor(s->handle, POLLIN, remaining()))
        return false;
    std::vector<unsigned char>& buffer = s->datagramBuffer;
    if (buffer.size() < MaxDatagramSize + 1)
        buffer.resize(MaxDatagramSize + 1);
    const std::size_t maxBytes = GetLimits().maxUndeliveredBytes;
    std::size_t taken = 0;
    bool any = false;
    // Checked before each read, so the total can go over the limit by at most one datagram.
    // Datagrams that CopyDatagram rejects count as well, so a flood of malformed ones cannot keep
    // the loop running.
    while (taken < maxBytes) {
        sockaddr_in sender{};
        socklen_t length = sizeof(sender);
        const ssize_t count = recvfrom(s->handle, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&sender), &length);
        if (count <= 0)
            break;
        taken += static_cast<std::size_t>(count);
        unsigned char* message = CopyDatagram(buffer.data(), static_cast<std::size_t>(count));
        if (!message)
            continue;
        SessionEvent received = MakeEvent(DataReceived, id);
        received.address.SetSocketAddress(sender);
        received.address.UpdateText();
        received.SetMessage(message);
        outEvents.push_back(received);
        any = true;
    }
    return any;
}

void Vek_Session::DispatchEvents(std::vector<SessionEvent>& events)
{
    for (SessionEvent& event : events)
        Dispatch(&event);
}

// Events hold plain pointers to their messages, and copies of an event share them. Each message
// must be freed through one copy only, and clearing the list keeps these from being used again.
void Vek_Session::FreeEvents(std::vector<SessionEvent>& events)
{
    for (SessionEvent& event : events)
        event.FreeMessage();
    events.clear();
}

// Opens the listening socket under the fixed ServerSocketId. WatchRead makes the session thread
// accept its connections and read them, so Accept and Receive refuse this socket. If listening
// fails, the socket is closed again and the server does not count as started.
bool Vek_Session::StartServer(const SocketAddress& address, int backlog)
{
    if (m_serverStarted || !OpenSocket(ServerSocketId, SocketStream, address, WatchRead, OptionNonBlocking))
        return false;
    m_backlog = backlog;
    if (!Listen(ServerSocketId, backlog)) {
        CloseSocket(ServerSocketId, false);
        return false;
    }
    m_serverStarted = 1;
    return true;
}

// Closes the listening socket only; accepted connections are records of their own and stay open
// until they are closed themselves.
bool Vek_Session::StopServer(bool wait)
{
    if (!CloseSocket(ServerSocketId, wait))
        return false;
    m_serverStarted = 0;
    return true;
}

// ---- Queries and settings ----------------------------------------------------------------------

template <bool Write, class Use>
bool Vek_Session::WithSocket(int id, const SocketAddress* peer, Use use)
{
    // Runs use on the record while the lock is held, and returns its result, or false when there
    // is no such record. Write selects the exclusive side, for uses that change the record. The
    // use must be short and must not call methods that take m_lock themselves.
    Call call(*this);
    if (!call)
        return false;
    LockGuard<Write> guard(m_lock);
    SessionSocket* s = peer ? FindConnection(id, *peer) : FindSocket(id);
    return s && use(*s);
}

bool Vek_Session::HasSocket(int id)
{
    return WithSocket<false>(id, nullptr, [](SessionSocket&) { return true; });
}

bool Vek_Session::HasConnection(int id, const SocketAddress& peer)
{
    return WithSocket<false>(id, &peer, [](SessionSocket&) { return true; });
}

// Whether a stream would still accept a message. Closing records are not found at all, so they
// give false too.
bool Vek_Session::TakesMessages(int id, const SocketAddress* peer)
{
    return WithSocket<false>(id, peer, [](SessionSocket& s) {
        return s.kind == SocketStream && s.connected && !s.sendEnded && !s.abortive;
    });
}

// True with an empty list also when nothing has this id; false means the call itself was not
// admitted.
bool Vek_Session::GetConnections(int id, std::vector<SocketAddress>& outAddresses)
{
    outAddresses.clear();
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    for (SessionSocket& c : m_connections)
        if (c.id == id && !c.closing)
            outAddresses.push_back(c.remoteAddress);
    return true;
}

bool Vek_Session::GetSocketKind(int id, int& out)
{
    return WithSocket<false>(id, nullptr, [&](SessionSocket& s) {
        out = s.kind;
        return true;
    });
}

namespace {

// Refreshes the socket's bound address and copies it.
auto LocalAddressInto(SocketAddress& out)
{
    // Asks the system each time, because a socket bound to port 0 learns its real port only from
    // the bind. If that query fails, the address stored before is returned. The record is written
    // to, hence the exclusive lock in both callers.
    return [&out](SessionSocket& s) {
        ReadLocalAddress(s.handle, s.localAddress);
        out = s.localAddress;
        return true;
    };
}

} // namespace

bool Vek_Session::GetLocalAddress(int id, SocketAddress& out)
{
    return WithSocket<true>(id, nullptr, LocalAddressInto(out));
}

bool Vek_Session::GetConnectionLocalAddress(int id, const SocketAddress& peer, SocketAddress& out)
{
    return WithSocket<true>(id, &peer, LocalAddressInto(out));
}

bool Vek_Session::GetRemoteAddress(int id, SocketAddress& out)
{
    return WithSocket<false>(id, nullptr, [&](SessionSocket& s) {
        out = s.remoteAddress;
        return true;
    });
}

bool Vek_Session::SetSocketOptions(int id, uint32_t options) { return SetOptions(id, nullptr, options); }

bool Vek_Session::SetConnectionOptions(int id, const SocketAddress& peer, uint32_t options)
{
    return SetOptions(id, &peer, options);
}

// Replaces the whole option word: bits left out are switched off, unlike when a socket is opened.
bool Vek_Session::SetOptions(int id, const SocketAddress* peer, uint32_t options)
{
    return WithSocket<true>(id, peer, [&](SessionSocket& s) {
        s.options = options;
        return ApplyOptions(s, options, false);
    });
}

bool Vek_Session::GetSocketOptions(int id, uint32_t& out)
{
    return WithSocket<false>(id, nullptr, [&](SessionSocket& s) { return (out = s.options, true); });
}

bool Vek_Session::GetConnectionOptions(int id, const SocketAddress& peer, uint32_t& out)
{
    return WithSocket<false>(id, &peer, [&](SessionSocket& s) { return (out = s.options, true); });
}

bool Vek_Session::SetSocketFlags(int id, uint32_t flags)
{
    // The new word replaces the old one entirely. The session thread reads the flags afresh in
    // every pass, so a change of WatchRead shows from its next look at the socket.
    return WithSocket<true>(id, nullptr, [&](SessionSocket& s) { return (s.flags = flags, true); });
}

bool Vek_Session::SetConnectionFlags(int id, const SocketAddress& peer, uint32_t flags)
{
    return WithSocket<true>(id, &peer, [&](SessionSocket& s) { return (s.flags = flags, true); });
}

bool Vek_Session::GetSocketFlags(int id, uint32_t& out)
{
    return WithSocket<false>(id, nullptr, [&](SessionSocket& s) { return (out = s.flags, true); });
}

bool Vek_Session::GetConnectionFlags(int id, const SocketAddress& peer, uint32_t& out)
{
    return WithSocket<false>(id, &peer, [&](SessionSocket& s) { return (out = s.flags, true); });
}

// Bytes still in the socket's own send queue, not yet given to the kernel. Zero also stands for a
// socket that does not exist.
std::size_t Vek_Session::GetUnsentBytes(int id, const SocketAddress* peer)
{
    std::size_t unsent = 0;
    WithSocket<false>(id, peer, [&](SessionSocket& s) { return (unsent = s.outgoing.GetUnsentBytes(), true); });
    return unsent;
}

// Tells in advance whether adding this many bytes would make the stream count as failed, without
// ending it. False covers every case that cannot be judged now: no such stream, a lock held by
// another thread, or sending already over.
bool Vek_Session::WouldRefuse(int id, const SocketAddress* peer, std::size_t adding)
{
    Call call(*this);
    if (!call)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = peer ? FindConnection(id, *peer) : FindSocket(id);
    if (!s || s->kind != SocketStream)
        return false;
    UserRef use(s);
    guard.Release();
    const SessionLimits limits = GetLimits();
    // Never waits: a stream another thread is writing to is judged at the next look.
    TryMutexGuard lock(s->sendLock);
    if (!lock.Held() || s->sendEnded || s->abortive)
        return false;
    // As the engine judges it: what the socket takes now, and what the peer acknowledged since the
    // last look, is the peer's progress all the same.
    const double now = Core::GetTime();
    // Only a stream that seems to have failed costs the extra system calls: its queue is flushed,
    // acknowledgements are read again, and the second verdict counts. A flush that fails means a
    // broken stream, which is for the sending path to handle.
    if (!SendQueue::HasFailed(s->outgoing.GetState(), adding, now, limits) || !s->outgoing.Flush(s->handle, now))
        return false;
    s->outgoing.Look(s->handle, now, true);
    return SendQueue::HasFailed(s->outgoing.GetState(), adding, now, limits);
}

// Bytes the kernel holds but has not sent for the first time; those sent and awaiting
// acknowledgement are not included. A missing socket, a datagram socket and a failed query all
// give zero.
std::size_t Vek_Session::GetKernelUnsentBytes(int id, const SocketAddress* peer)
{
    int unsent = 0;
    WithSocket<false>(id, peer, [&](SessionSocket& s) {
        return s.kind == SocketStream && ioctl(s.handle, SIOCOUTQNSD, &unsent) == 0;
    });
    return unsent > 0 ? static_cast<std::size_t>(unsent) : 0;
}

// How much the peer has acknowledged on this stream. The count is refreshed first if sendLock is
// free; while another thread is sending, the last known figure is returned instead of waiting.
uint64_t Vek_Session::GetAcknowledgedBytes(int id, const SocketAddress* peer)
{
    Call call(*this);
    if (!call)
        return 0;
    ReadGuard guard(m_lock);
    SessionSocket* s = peer ? FindConnection(id, *peer) : FindSocket(id);
    if (!s || s->kind != SocketStream)
        return 0;
    UserRef use(s);
    guard.Release();
    {
        TryMutexGuard lock(s->sendLock);
        if (lock.Held() && !s->sendEnded)
            s->outgoing.Look(s->handle, Core::GetTime(), true);
    }
    return s->outgoing.GetState().acknowledged;
}

} // namespace Network
