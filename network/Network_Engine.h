#pragma once
// The socket engine: sessions of TCP and UDP sockets that callers address by small ids of
// their own, served by one thread per session that watches them with poll. Everything that
// happens comes back as a SessionEvent through the session's event queue, which delivers to
// one handler: polled by the owner, on one worker thread, or on one thread per event. Every
// message on every socket is framed by an 8-byte MessageHeader; TCP streams are cut back into
// whole messages.
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/Core_Time.h"
#include "core/PAL_ThreadManager.h"

namespace Network {

// The prefix of every message: the caller's type and the total length, header included. Both
// travel little-endian, as they lie in memory.
struct MessageHeader {
    uint32_t type;
    uint32_t length;
};
static_assert(sizeof(MessageHeader) == 8);

// The longest message either end takes. A stream announcing more (or less than a header) is
// broken, and its connection is closed.
constexpr uint32_t MaxMessageSize = 16u * 1024u * 1024u;
// The largest datagram a UDP socket carries.
constexpr uint32_t MaxDatagramSize = 65507u;

// Message bytes come from the C heap directly, never through the global allocation operators: those
// hold the process's memory mutex while the system maps or unmaps a block of megabytes, and a
// thread preempted meanwhile would hold up every other thread's allocations, the owner's frames
// among them. A whole message (header included) that the engine hands out is freed with
// FreeMessageBytes.
unsigned char* AllocateMessageBytes(std::size_t size);
void FreeMessageBytes(const unsigned char* bytes);
struct MessageBytesDeleter {
    void operator()(const unsigned char* bytes) const { FreeMessageBytes(bytes); }
};

// An IPv4 address in the sockets API's 16-byte layout, with the text it was built from (or its
// dotted form). Equal when port and address are equal; family and text are ignored.
class SocketAddress {
public:
    SocketAddress();
    // See Set.
    SocketAddress(const Core::String& name, int port);

    // The port is a signed 16-bit value: 0 or less (so also anything above 32767) stores 0.
    // An empty name gives 0.0.0.0 and keeps the text; a dotted address or a host name that
    // resolves gives that address with the name as text; an unknown host gives 0.0.0.0.
    void Set(const Core::String& name, int port);
    void SetPort(int port);

    uint16_t GetPort() const { return ntohs(m_address.sin_port); }
    // The 4-byte address as stored (network byte order).
    uint32_t GetAddress() const { return m_address.sin_addr.s_addr; }
    // Byte n (1 to 4, in address order); any other n yields 0.
    uint8_t GetAddressByte(int n) const;
    void SetAddressByte(int n, uint8_t value);
    const Core::String& GetText() const { return m_text; }
    // "192.168.0.7 : 3000".
    Core::String ToString() const;
    void UpdateText();

    // The 16 bytes as they travel in player and session records.
    static constexpr std::size_t ByteCount = 16;
    void GetBytes(unsigned char out[ByteCount]) const;
    void SetBytes(const unsigned char in[ByteCount]);
    const sockaddr_in& GetSocketAddress() const { return m_address; }
    void SetSocketAddress(const sockaddr_in& address) { m_address = address; }

    friend bool operator==(const SocketAddress& a, const SocketAddress& b)
    {
        return a.m_address.sin_port == b.m_address.sin_port && a.m_address.sin_addr.s_addr == b.m_address.sin_addr.s_addr;
    }

private:
    sockaddr_in m_address;
    Core::String m_text;
};

static_assert(sizeof(sockaddr_in) == SocketAddress::ByteCount, "the record layout is the 16-byte IPv4 form");

// Socket kinds, as the sockets API numbers them.
enum SocketKind : int { SocketNone = -1, SocketStream = 1, SocketDatagram = 2 };

// Who serves a socket.
enum SocketFlag : uint32_t {
    // The session thread accepts and receives on it, reporting events; else the caller polls.
    WatchRead = 1,
    // Send queues the message for the session thread, which reports a SendResult event.
    QueueSends = 2,
    // A connection the owner does not read now (no WatchRead) is still taken from at the pace its
    // peer's engine needs to see progress: a step each quarter stall window, into the stream's buffer
    // and never past its next two messages (or KeptBytes of small ones). Nothing reaches the owner
    // until WatchRead is set again; then what was read comes first, in order. An owner that holds
    // a peer back for longer than that peer's patience so keeps it, at the cost of two messages.
    ReadPaced = 4,
};

// Socket option bits, each one socket option.
enum SocketOption : uint32_t {
    OptionBroadcast = 1,
    OptionDebug = 2,
    OptionDontRoute = 4,
    OptionKeepAlive = 8,
    OptionReuseAddress = 16,
    OptionNoDelay = 32,
    OptionNonBlocking = 64,
    OptionLinger = 128, // stream sockets only
};

// The unread bytes of one TCP connection. Messages always start at the front of the storage. A
// message longer than one read is read straight into a buffer of its own once an eighth of it has
// come (what a peer has sent still pays for what it costs), so that a large message costs the
// reading thread no copy of what it holds at a time: a session thread busy copying takes nothing
// from its peers, who would judge it stalled.
class StreamBuffer {
public:
    // The most one call reads: what a peer sends is taken in slices, so that a fast sender cannot
    // run ahead of the owner taking its messages.
    static constexpr std::size_t MaxReadBytes = 64u * 1024u;
    // Room kept once the messages held are taken; what a larger message needed is given back.
    static constexpr std::size_t KeptBytes = 4 * MaxReadBytes;

    StreamBuffer() = default;
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Appends whole messages to out, at most maxMessages, each in a new buffer (AllocateMessageBytes,
    // header included): first those held; only when none is left, what the socket has
    // ready (up to MaxReadBytes) is read and taken from. What is not taken stays for the next
    // call. False when the connection closed or announced a length no message can have; nothing to
    // read is no end.
    bool Receive(int handle, std::vector<unsigned char*>& out, std::size_t maxMessages = SIZE_MAX);
    // Takes the whole messages among the bytes held, at most maxMessages.
    bool TakeMessages(std::vector<unsigned char*>& out, std::size_t maxMessages = SIZE_MAX);
    // Reads what may come in while the owner has no room for messages (ReadOnBytes), never more;
    // false when the connection closed.
    bool ReadOn(int handle);
    // The bytes that may be read while no message may be taken: the rest of the front message's
    // header, and the rest of a message larger than one read, which reaches the owner only whole.
    std::size_t ReadOnBytes() const;
    // Reads up to `step` bytes while the owner holds the peer back (ReadPaced), never past what
    // PacedRoom allows; false when the connection closed.
    bool ReadPaced(int handle, std::size_t step);
    // What a held-back stream may still read: the rest of a large message it is reading, else up
    // to the end of its second message (a whole large one apart counts), at least KeptBytes of
    // small ones.
    std::size_t PacedRoom() const;
    // Whether a whole message (or a header no message can have) waits to be taken.
    bool HasWholeMessage() const;
    // Adds bytes that arrived by other means.
    void Append(const void* data, std::size_t count);
    std::size_t GetHeldCount() const { return m_held + m_largeHeld; }
    // What the buffers hold allocated: the storage's room and a large message apart.
    std::size_t GetAllocatedBytes() const { return m_storage.capacity() + (m_large ? m_largeLength : 0); }
    void Clear();

private:
    // Reads what the socket has ready, at most limit bytes, behind what is held; false when the
    // connection closed.
    bool Read(int handle, std::size_t limit);
    // Moves the front message into a buffer of its own once an eighth of it is here.
    void SetLargeMessageApart();
    // Cuts the storage back to KeptBytes when what it holds allows.
    void GiveBackRoom();

    std::vector<unsigned char> m_storage;
    std::size_t m_held = 0;
    // The message being read into its own buffer, ahead of everything in the storage.
    unsigned char* m_large = nullptr;
    std::size_t m_largeHeld = 0;
    std::size_t m_largeLength = 0;
};

// What one peer may cost a session, judged by what the peer takes, never by how much is sent to
// it. What a peer takes is what it acknowledged, as the kernel counts it, not what the kernel took
// from the session: a kernel holding megabytes frees room only in large steps, long after the peer
// took their first bytes. A peer makes progress when it acknowledges all that waited, or a step set
// by what waited when its last progress was made (or when bytes began to wait): a quarter of that,
// at least MinProgressBytes and at most ProgressBytes (ProgressStep). So a peer slower than its
// sender stays while it takes a quarter of what it holds back within maxUnsentAgeMs, and a trickle
// is no progress. The session's own pace is never the peer's: a stream a caller is writing to is
// judged once the caller is done.
// - A stream whose bytes wait is ended when its peer has made no progress for maxUnsentAgeMs.
// - One whose unsent bytes pass maxUnsentBytes is ended when its peer has made no progress for
//   stallWindowMs; a message that would take a stream past maxUnsentBytes is refused, and the
//   stream ended, on that same condition (a message to an empty queue always goes).
// So a peer that reads at full speed is never dropped for a burst, however large; one that stops
// costs at most maxUnsentBytes plus what is sent to it within stallWindowMs of its last progress.
// - A socket whose received messages not yet taken by the owner pass maxUndeliveredBytes, or
//   number maxUndeliveredEvents, is not read until the owner takes them (one read may go past the
//   bytes by what it brings, StreamBuffer::MaxReadBytes at most), but for the next header and a
//   message larger than one read: that one is read on to its end, as it cannot reach the owner
//   before, and a sender whose peer's owner takes every message would otherwise be judged by the
//   owner's frames and dropped for a burst of large messages. TCP then slows its sender, and
//   datagrams beyond are dropped. Of what a read brings, no more messages are taken than the count
//   leaves room for; the rest is taken as room comes, before the socket is read again. The count
//   keeps a peer of many small messages from standing thousands of events ahead of everybody
//   else's in the session's one queue; it is large enough that refilling it (a wake of the session
//   thread once the owner has taken half) costs tiny messages nothing beside a plain socket's pace.
// Every close of a stream (its own, or the session's Stop) sends what waits first, then lets the
// kernel's bytes go, judging the peer by these same rules all the while: a peer that keeps taking
// gets all that Send accepted and an orderly end, however long that takes; one that fails them is
// reset, never ended in order after part of a message. A close ends so whatever else the session
// watches. Only the core's last Shutdown cuts it short: what is still going then gets one
// stallWindowMs more.
struct SessionLimits {
    std::size_t maxUnsentBytes = 4u * 1024u * 1024u;
    double maxUnsentAgeMs = 5000.0;
    std::size_t maxUndeliveredBytes = 1024u * 1024u;
    double stallWindowMs = 1000.0;
    std::size_t maxUndeliveredEvents = 256;

    static constexpr std::size_t ProgressBytes = 64u * 1024u;
    static constexpr std::size_t MinProgressBytes = 4u * 1024u;
    // What the peer must take of `waiting` bytes to make progress.
    static constexpr std::size_t ProgressStep(std::size_t waiting)
    {
        return std::clamp(waiting / 4, MinProgressBytes, ProgressBytes);
    }
};

// The bytes of one TCP connection that its socket has not taken yet, and how its peer has been
// taking them. A message goes whole or the connection ends: what a write leaves is kept and
// written as the socket takes it, continuing where the last write stopped. Nothing here waits for
// the peer. Writes and flushes are guarded by the socket's sendLock (or run on the one thread that
// owns the queue); what the limits judge is published under a lock of its own, all at once, so
// that any thread reads one consistent state.
class SendQueue {
public:
    enum class Outcome { Sent, Queued, Refused, Broken };
    struct State {
        std::size_t unsent = 0;
        // Since when the peer has made no progress while bytes waited; only meant with unsent bytes.
        double stalledSince = 0.0;
        // All the peer acknowledged of what the stream carried, at the last look.
        uint64_t acknowledged = 0;
    };
    // How often the session thread looks at what a peer acknowledged while bytes wait for it:
    // acknowledgements wake nobody.
    static constexpr double LookEveryMs = 5.0;

    SendQueue() = default;
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    // Writes what waits as far as the socket takes it, then the message (the header, then
    // header.length - 8 data bytes) behind it, keeping a copy of what the socket does not take.
    // Refused (nothing of the message written) when the peer has failed the limits with it.
    // now: the engine clock in milliseconds.
    Outcome Write(int handle, const MessageHeader& header, const void* data, double now,
                  const SessionLimits& limits);
    // The same for a whole message (header, then data) that its caller shares: what waits refers
    // to it instead of a copy.
    Outcome Write(int handle, const std::shared_ptr<const unsigned char[]>& message, double now,
                  const SessionLimits& limits);
    // Writes waiting bytes while the socket takes them; false when the stream broke.
    bool Flush(int handle, double now);
    // Looks at what the peer has acknowledged (what the kernel still holds of what it took): the
    // peer's progress. At most once every LookEveryMs unless `always`.
    void Look(int handle, double now, bool always = false);
    // Lets go of everything that waits: nothing more can reach the peer.
    void Discard();
    State GetState() const;
    std::size_t GetUnsentBytes() const { return GetState().unsent; }
    // Whether a peer in this state has failed the limits, were `adding` more bytes queued.
    static bool HasFailed(const State& state, std::size_t adding, double now, const SessionLimits& limits);
    void Swap(SendQueue& other);

private:
    struct Pending {
        // A copy of what the socket did not take of a message, or the shared whole message; of
        // `size` bytes, `offset` of them written.
        std::unique_ptr<unsigned char[], MessageBytesDeleter> copy;
        std::shared_ptr<const unsigned char[]> shared;
        std::size_t size = 0;
        std::size_t offset = 0;
        const unsigned char* Data() const { return shared ? shared.get() : copy.get(); }
        std::size_t Size() const { return size; }
    };
    Outcome Write(int handle, const MessageHeader& header, const void* data,
                  const std::shared_ptr<const unsigned char[]>* whole, double now, const SessionLimits& limits);
    // Sends from the front while the socket takes bytes; false when the stream broke.
    bool WriteFront(int handle, double now);
    void Publish();

    // The peer's progress starts again: it now has to acknowledge a step of what waits.
    void RestartProgress(double now);

    std::deque<Pending> m_pending;
    std::size_t m_bytes = 0;
    double m_stalledSince = 0.0;
    // All the kernel took, and all the peer acknowledged (at the last look, and at its last progress).
    uint64_t m_written = 0;
    uint64_t m_acknowledged = 0;
    uint64_t m_acknowledgedAtProgress = 0;
    double m_lookedAt = 0.0;
    std::size_t m_progressStep = SessionLimits::ProgressBytes;
    mutable std::mutex m_stateLock;
    State m_state;
};

// How far a closing stream has got: what waits goes out first; then its end is announced, and the
// bytes the kernel still holds go out while input is read and dropped (a close with input unread
// would reset the connection); then it closes in order. The peer is judged as while the stream was
// open (SessionLimits), the kernel's bytes as the queue's: one that keeps taking gets everything,
// however long that takes, and one that breaks or fails the limits gets a reset instead. Each step
// does what the socket allows now and never waits.
struct StreamEnd {
    enum class Step { Going, Orderly, Reset };
    // How soon an end that waits for what poll does not report (the peer's acknowledgements) is
    // looked at again.
    static constexpr int LookAgainMs = 5;

    Step step = Step::Going;
    // Past it the stream is reset whatever its peer does; 0: none. Only the core's last Shutdown
    // sets one, for what is still on its way.
    double deadline = 0.0;
    bool announced = false;
    bool inputEnded = false;
    // What the kernel held at its last progress, and when that was.
    int kernelHeld = 0;
    double kernelProgressAt = 0.0;
    // What the socket is to be watched for while the end is going. Without POLLOUT the end waits on
    // acknowledgements too (once announced, a socket always reads as writable, and once its input
    // ended as readable): it is looked at again within LookAgainMs, whatever else is watched.
    short watch = POLLOUT;

    Step Advance(int handle, SendQueue& queue, double now, const SessionLimits& limits);
    // Whether the end waits on what poll cannot report.
    bool NeedsLooking() const { return !(watch & POLLOUT); }
};

// One own socket of a session, or one connection accepted on an own listening socket.
struct SessionSocket {
    int handle = -1;
    int kind = SocketNone;
    // Receives datagrams. Sends go out from the caller's bytes, and streams read into `stream`.
    std::vector<unsigned char> datagramBuffer;
    pthread_mutex_t* receiveLock = nullptr;
    pthread_mutex_t* sendLock = nullptr;
    int id = -1; // an accepted connection carries the id of its listening socket
    uint32_t flags = 0;
    uint32_t options = 0;
    SocketAddress localAddress;
    // Calls using the record outside the session lock; the session thread frees the record
    // only when none does.
    std::atomic<int> users{0};
    uint8_t isConnection = 0;
    std::atomic<uint8_t> connecting{0};
    std::atomic<uint8_t> connected{0};
    std::atomic<uint8_t> closing{0};
    std::atomic<uint8_t> listening{0};
    // The peer of a connected or accepted socket; a datagram socket's default target.
    SocketAddress remoteAddress;
    // Read under receiveLock, by the session thread or a polled receive, never both at once.
    StreamBuffer stream;
    SendQueue outgoing;
    // Unique within the session, never reused: requests and the intake count name the socket by
    // it, not by its id, which the caller may give to its next socket.
    uint32_t serial = 0;
    // Ended for misbehaving: its close discards what was not sent and resets.
    std::atomic<uint8_t> abortive{0};
    // A write failed, the peer having gone: nothing more is sent (Send fails), and what waited is let
    // go. What the peer sent before its end is still read and delivered; the stream ends once its
    // reading does, at once and without an orderly end.
    std::atomic<uint8_t> sendEnded{0};
    // A closing stream's way out; the session thread's alone.
    StreamEnd end;
    // ReadPaced, the session thread's alone: since when the connection is held back (0: it is
    // not), when it was last taken from, and whether that found its end (left for the owner's
    // own reading to see).
    double pacedSince = 0.0;
    double pacedAt = 0.0;
    bool pacedEnded = false;
};

class Vek_Session;

enum SessionEventKind : int {
    SessionStarted = 0,
    ConnectionAccepted = 1,
    ConnectResult = 2,
    DataReceived = 3,
    SendResult = 4,
    SocketOpened = 5,
    SocketClosed = 6,
    ConnectionClosed = 7,
    SessionStopped = 8,
    // Requests queued for the session thread.
    ConnectRequest = 9,
    SendRequest = 10,
    CloseRequest = 11,
};

struct SessionEvent;
// For DataReceived, true (or no handler) lets the engine free the message after the call;
// false leaves it to the handler, which frees it with FreeMessageBytes. Other kinds ignore the
// result.
using SessionHandler = bool (*)(SessionEvent* event);

struct SessionEvent {
    SessionHandler handler = nullptr;
    // A close request's completion byte, set by the session thread when the close is done.
    std::atomic<uint8_t>* completion = nullptr;
    unsigned char* data = nullptr; // a whole message, header included
    uint32_t dataSize = 0;
    int kind = SessionStarted;
    Vek_Session* session = nullptr;
    int socketId = -1;
    SocketAddress address;
    uint32_t messageType = 0xFFFFFFFFu;
    unsigned char* payload = nullptr;
    uint32_t payloadSize = 0;
    // 1 when the reported operation failed. In a close request: 0 own socket, 1 connection.
    uint8_t failed = 0;
    // The socket record a request is for, or a received message came from (its intake counts the
    // message), by serial; 0 for none.
    uint32_t serial = 0;

    // Points the message fields at a whole message whose header length is already checked.
    void SetMessage(unsigned char* message);
    void FreeMessage();
};

// Copies a message (header and size bytes of data) into a new buffer; null when too long.
unsigned char* BuildMessage(uint32_t type, const void* data, uint32_t size);

// Where a session's events go. Polled (mode 0), one worker (1), or one thread per event (2).
class EventQueue {
public:
    using DispatchFunction = void (*)(SessionEvent* event);

    EventQueue() = default;
    ~EventQueue();
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    bool Start(DispatchFunction dispatch, bool threaded, int maxEventThreads, int priority, int idleMs);
    // Ends the worker (threaded modes); queued events stay for the caller to deliver.
    void Stop();
    // Appends a copy, which from now on owns the event's message. Refused when stopping, or
    // when the posting thread is missing or asked to stop.
    bool Post(const SessionEvent& event, PAL::Thread* thread);
    // Appends every event, in order, at once; false (none queued) as Post.
    bool PostAll(std::span<const SessionEvent> events, PAL::Thread* thread);
    bool PostUnchecked(const SessionEvent& event);
    // Delivers queued events on the calling thread for up to budgetMs; returns once the queue
    // is empty and waitMs have passed.
    void Pump(int budgetMs, int waitMs, int& outDispatched, int& outRemaining);
    // Removes the oldest event into out; false when none is queued.
    bool TakeOldest(SessionEvent& out);

    PAL::ThreadManager& GetThreadManager() { return m_threadManager; }
    int GetDeliveryMode() const { return m_deliveryMode; }
    std::size_t GetQueuedCount();
    // How many more messages from one socket (by serial) may wait for the owner: none once its
    // events still queued reach maxEvents or what they cost (Charge) reaches maxBytes. A socket
    // left without room is the session thread's to read again as soon as the owner has taken half
    // of what it may hold: the room signal is raised then.
    std::size_t RoomFor(uint32_t serial, std::size_t maxEvents, std::size_t maxBytes);
    // A descriptor that reads as ready while the room signal is raised; ClearRoomSignal lowers it.
    int GetRoomSignal() const { return m_roomSignal; }
    void ClearRoomSignal();
    static std::size_t Charge(const SessionEvent& event) { return sizeof(SessionEvent) + event.dataSize; }

private:
    struct PerEvent;
    static void WorkerMain(PAL::Thread* thread);
    static void SpawnerMain(PAL::Thread* thread);
    static void PerEventMain(PAL::Thread* thread);
    static void PerEventEnd(PAL::Thread* thread);
    void SignalWorkerEnd();
    // Counts a queued event against its socket, under m_queueMutex.
    void Count(const SessionEvent& event);
    // Removes the oldest event into out, under m_queueMutex, and takes it off its socket's count,
    // raising the room signal when the socket's room comes back.
    void PopFront(SessionEvent& out);

    // The events from one socket still queued: how many, what they cost, and whether the session
    // thread waits for room.
    struct Undelivered {
        std::size_t events = 0;
        std::size_t bytes = 0;
        bool awaited = false;
    };
    std::deque<SessionEvent> m_events;
    // Serial -> the events from that socket still queued.
    std::unordered_map<uint32_t, Undelivered> m_undelivered;
    // What an awaited socket's queued events come down to before the room signal is raised.
    std::size_t m_roomEvents = 0;
    std::size_t m_roomBytes = 0;
    int m_roomSignal = -1;
    int m_deliveryMode = 0;
    bool m_stopping = false;
    PAL::Stopwatch m_pumpClock;
    PAL::ThreadManager m_threadManager;
    pthread_mutex_t* m_queueMutex = nullptr;
    pthread_mutex_t* m_stopMutex = nullptr;
    pthread_cond_t* m_stopCondition = nullptr;
    PAL::Thread* m_worker = nullptr;
    bool m_workerEnded = false;
    DispatchFunction m_dispatch = nullptr;
    int m_runningEventThreads = 0;
    int m_maxEventThreads = 0;
    int m_idleMs = 0;
};

// What the broadcast thread needs: the broadcast socket, the packet and its period.
class Vek_Broadcast_Data : public Core::Object {
public:
    ~Vek_Broadcast_Data() override;

    int handle = -1;
    sockaddr_in destination{};
    // The record's own: the thread may outlive its session's thread manager (a stop it sees only
    // after the session's shutdown wait), and must never lock a mutex that went with it.
    pthread_mutex_t ownMutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t* mutex = &ownMutex;
    // Header and payload; the header's length is the packet's size.
    std::vector<unsigned char> packet;
    uint32_t interval = 0;
};

// The broadcast destination: the host address with its last 1, 2 or 3 bytes set to 255 for
// mask classes 1, 2 and 3, else 255.255.255.255.
SocketAddress GetBroadcastDestination(const SocketAddress& hostAddress, int maskClass, int port);

class Vek_Session : public Core::Object {
public:
    Vek_Session();
    ~Vek_Session() override;

    // Looks up this machine, starts the queue and the session thread, and delivers
    // SessionStarted on the calling thread.
    bool Start(const Core::String& name, const Core::String& password, bool hasPassword, SessionHandler handler,
               int priority, bool threadedEvents, int maxEventThreads, int idleMs, int selectTimeout);
    // Ends the threads and the calls under way, closes every socket (SocketClosed and
    // ConnectionClosed events), delivers what is still queued and SessionStopped, all on the
    // calling thread, waiting for no peer: a stream's unsent bytes go out in the background, as a
    // close lets them (see SessionLimits).
    bool Stop();
    bool IsRunning() const { return m_running != 0; }

    const Core::String& GetHostName() const { return m_hostName; }
    const Core::String& GetHostAddressText() const { return m_hostAddressText; }
    const SocketAddress& GetHostAddress() const { return m_hostAddress; }
    const Core::String& GetName() const { return m_name; }
    bool HasPassword() const { return m_hasPassword != 0; }
    const Core::String& GetPassword() const { return m_password; }
    // The owner's pointer, for handlers that serve several sessions.
    void SetUserData(void* data) { m_userData = data; }
    void* GetUserData() const { return m_userData; }

    // Sockets. Ids are the caller's; an own socket's id is unique within the session.
    SessionSocket* OpenSocket(int id, int kind, const SocketAddress& bindAddress, uint32_t flags, uint32_t options);
    // The session thread closes it, a stream once what Send accepted has gone out (see
    // SessionLimits), and reports SocketClosed; with wait, returns after that: as long as its peer
    // keeps taking, or at most the limits' bound once it stops. So a waiting caller is held at the
    // pace of the peer: a peer that takes just one progress step per maxUnsentAgeMs holds it for
    // about that long per step of what waits (8 s for 384 KiB to a reader of 48 KB/s; several
    // minutes for a queue of megabytes, its kernel's share after it). A thread that must stay
    // responsive (a game's frames) closes without waiting and learns the end from its event.
    bool CloseSocket(int id, bool wait);
    bool CloseConnection(int id, const SocketAddress& peer, bool wait);
    bool Listen(int id, int backlog);
    // For listening sockets without WatchRead; no event.
    bool Accept(int id, SocketAddress& outPeer);
    // A non-blocking socket connects on the session thread (ConnectResult); else at once.
    bool Connect(int id, const SocketAddress& address);
    // Sends one framed message of `size` data bytes without waiting for the peer. On a stream the
    // whole message goes out, now or as the socket takes it, or the connection ends: a peer that
    // fails the session's limits (SessionLimits) is dropped (ConnectionClosed or SocketClosed)
    // and the call fails. On a stream whose peer has gone this call and every later one fail, while
    // what the peer sent before its end still comes in, then its end (SessionSocket::sendEnded).
    // The last argument has no effect.
    bool Send(int id, uint32_t messageType, const void* data, uint32_t size, const SocketAddress& address,
              uint32_t* outBytesSent, bool ignored = false);
    // The same for a whole framed message (header, then data) its caller shares: a stream keeps a
    // reference to what waits instead of a copy, so one message sent to many costs its bytes once.
    bool Send(int id, const std::shared_ptr<const unsigned char[]>& message, const SocketAddress& address);
    // Polled receive for sockets without WatchRead: appends DataReceived events (each owning its
    // message) and returns true when it appended any. A blocking socket waits for a whole message,
    // up to timeoutMs (negative: no limit); a non-blocking one fails when nothing is ready. A
    // stream that ended (its peer's end, or a reset with nothing left to read) is closed once what
    // it brought has been returned: SocketClosed follows, or on a listening socket ConnectionClosed,
    // and the other connections are read on.
    bool Receive(int id, std::vector<SessionEvent>& outEvents, int timeoutMs = -1);
    void DispatchEvents(std::vector<SessionEvent>& events);
    static void FreeEvents(std::vector<SessionEvent>& events);
    bool StartServer(const SocketAddress& address, int backlog);
    bool StopServer(bool wait);

    // Queries and settings; closing sockets are not found.
    bool HasSocket(int id);
    bool HasConnection(int id, const SocketAddress& peer);
    // Whether the stream socket (or, with a peer, the connection) still takes messages: it is open
    // and its sending has not ended.
    bool TakesMessages(int id, const SocketAddress* peer = nullptr);
    bool GetConnections(int id, std::vector<SocketAddress>& outAddresses);
    bool GetSocketKind(int id, int& out);
    bool GetLocalAddress(int id, SocketAddress& out);
    bool GetConnectionLocalAddress(int id, const SocketAddress& peer, SocketAddress& out);
    bool GetRemoteAddress(int id, SocketAddress& out);
    bool SetSocketOptions(int id, uint32_t options);
    bool SetConnectionOptions(int id, const SocketAddress& peer, uint32_t options);
    bool GetSocketOptions(int id, uint32_t& out);
    bool GetConnectionOptions(int id, const SocketAddress& peer, uint32_t& out);
    bool SetSocketFlags(int id, uint32_t flags);
    bool SetConnectionFlags(int id, const SocketAddress& peer, uint32_t flags);
    bool GetSocketFlags(int id, uint32_t& out);
    bool GetConnectionFlags(int id, const SocketAddress& peer, uint32_t& out);

    // Broadcast: socket 0 sends the packet to the broadcast destination every intervalMs from a
    // thread of its own; socket 1 is the discovery socket that receives such packets.
    bool StartBroadcast(int port, int maskClass, uint32_t intervalMs, uint32_t messageType, const void* data,
                        uint32_t size, int priority);
    bool UpdateBroadcast(const void* data, uint32_t size);
    bool StopBroadcast();
    bool IsBroadcasting() const { return m_broadcastThread != nullptr; }
    bool OpenDiscoverySocket(int port);
    bool CloseDiscoverySocket(bool wait) { return CloseSocket(1, wait); }

    // What one peer may cost; see SessionLimits.
    void SetLimits(const SessionLimits& limits);
    SessionLimits GetLimits() const;
    // The most the kernel of each stream opened or accepted from now on holds of what it has not
    // sent its peer yet (TCP_NOTSENT_LOWAT); the rest waits in the session. 0, the default, leaves
    // it to the system, which holds megabytes, ahead of every later message and freed only in large
    // steps. An owner that chooses what goes next to each peer bounds it: what it hands over then
    // waits where it can see it, and moves at the peer's pace, not the kernel's.
    void SetKernelUnsentBytes(std::size_t bytes) { m_kernelUnsentBytes = bytes; }
    // Bytes of the stream socket (or, with a peer, of the connection) not taken by it yet.
    std::size_t GetUnsentBytes(int id, const SocketAddress* peer = nullptr);
    // Whether the stream (or connection) would refuse `adding` more bytes now: its peer has failed
    // the limits with them (SessionLimits). An owner that keeps bytes back for a peer judges them by
    // this as the engine judges what waits in its queue.
    bool WouldRefuse(int id, const SocketAddress* peer, std::size_t adding);
    // All the stream's peer has acknowledged of what it was sent, as its kernel counts it now (as
    // last looked at while the session thread uses the stream); never waits.
    uint64_t GetAcknowledgedBytes(int id, const SocketAddress* peer = nullptr);
    // What the stream's kernel holds that it has not sent the peer: more than nothing only while
    // the peer's window is closed (it has not taken what it was sent), or for a moment after a write.
    std::size_t GetKernelUnsentBytes(int id, const SocketAddress* peer = nullptr);

    // Events.
    void PumpEvents(int budgetMs, int waitMs, int& outDispatched, int& outRemaining);
    std::size_t GetQueuedEventCount() { return m_events.GetQueuedCount(); }
    bool PostEvent(const SessionEvent& event, PAL::Thread* thread) { return m_events.Post(event, thread); }
    // Delivers one event to the handler; frees a DataReceived message the handler gave back.
    static void Dispatch(SessionEvent* event);

    static constexpr int ServerSocketId = 2;

private:
    // One call into the session's sockets (see Network_Internal.h).
    class Call;

    static void ThreadMain(PAL::Thread* thread);
    static void BroadcastThreadMain(PAL::Thread* thread);
    // Whether the calling thread is this session's thread.
    bool IsSessionThread() const;
    void RunPass(PAL::Thread* thread, PAL::Stopwatch& idleWatch, double& carry);
    bool LookUpLocalHost();
    // Delivers an event made on the calling thread.
    void Deliver(SessionEvent& event);
    SessionEvent MakeEvent(int kind, int socketId) const;

    // Runs use on the own socket (no peer) or the connection under the read or the write side of
    // the session lock; false when there is none or use answers false.
    template <bool Write, class Use>
    bool WithSocket(int id, const SocketAddress* peer, Use use);
    bool SetOptions(int id, const SocketAddress* peer, uint32_t options);
    // Lookups under the session lock.
    SessionSocket* FindSocket(int id);
    SessionSocket* FindConnection(int id, const SocketAddress& peer);
    // The record itself, closing or not, own socket or connection; null once it is gone.
    SessionSocket* FindBySerial(uint32_t serial);
    bool CreateSocketLocks(SessionSocket& socket);
    void DestroySocketLocks(SessionSocket& socket);
    bool ApplyOptions(SessionSocket& socket, uint32_t options, bool onlySetBits);
    // Applies the bound of SetKernelUnsentBytes to a new stream.
    void BoundKernelUnsent(int handle) const;
    bool QueueClose(int id, const SocketAddress* peer, bool wait);
    // Marks the socket closing and asks the session thread to close it; under the write lock.
    void RequestClose(SessionSocket& socket, std::atomic<uint8_t>* completion);
    // Asks for the close of this record (not of whatever now has its id): one whose input ended
    // (at once when its sending had ended), or (abortive) one whose peer failed its limits. Without
    // the session lock held.
    void EndStream(SessionSocket& socket, bool abortive);
    // Writes a whole message to a stream (own connected socket or connection) or queues what the
    // socket does not take now; false when the peer failed its limits (the stream ends) or the
    // stream broke or had broken before (its sending ends, see SessionSocket::sendEnded).
    bool WriteStream(SessionSocket& socket, const MessageHeader& header, const void* data,
                     const std::shared_ptr<const unsigned char[]>* whole = nullptr);
    // The session thread's parts of a pass. ReceiveFrom takes at most `room` messages, reading the
    // socket only when it is readable; with no room it only reads on into a large message.
    void ReceiveFrom(SessionSocket& socket, PAL::Thread* thread, std::size_t room, bool readable);
    // How many messages the socket may bring the owner now (see EventQueue::RoomFor).
    std::size_t RoomFor(const SessionSocket& socket, const SessionLimits& limits);
    // Whether a stream holds whole messages read before, left for want of room: they are taken
    // without waiting for more bytes.
    static bool HoldsMessages(SessionSocket& stream);
    // Whether a stream has bytes to read on without room (StreamBuffer::ReadOnBytes).
    static bool ReadsOn(SessionSocket& stream);
    // Whether a held-back connection (ReadPaced) is due a step now; the time it is due otherwise.
    static bool PacedDue(SessionSocket& stream, double now, double& due, const SessionLimits& limits);
    static void ReadPacedStep(SessionSocket& stream, double now);
    // What one step of a held-back connection reads: a kernel opens the window again only once
    // a share of its buffer is free, so what is read adds up until the peer sees progress.
    static constexpr std::size_t PacedStepBytes = 4 * SessionLimits::ProgressBytes;
    // Moves each closing stream on its way out (see StreamEnd), marking those done.
    void AdvanceEnds(const std::vector<SessionSocket*>& ending, const SessionLimits& limits);
    // Ends the streams whose peers failed the limits.
    void JudgePeers(const std::vector<SessionSocket*>& streams, const SessionLimits& limits);
    // Accepts what is ready on a listener, at most MaxAcceptsPerPass connections.
    void AcceptOn(SessionSocket& listener, PAL::Thread* thread);
    // Accepts one connection; false when the accept failed.
    bool AcceptOne(SessionSocket& listener, PAL::Thread* thread);
    static constexpr int MaxAcceptsPerPass = 64;
    void ServeWritable(SessionSocket& socket, short revents, PAL::Thread* thread);
    void PostFrom(const SessionEvent& event, PAL::Thread* thread);

    EventQueue m_events;
    PAL::ThreadManager* m_threadManager = nullptr;
    // Cleared by Stop while the session thread and handlers may still look at it.
    std::atomic<uint8_t> m_running{0};
    // Calls under way on other threads; Stop takes the session down once there are none.
    std::atomic<int> m_calls{0};
    uint8_t m_hasPassword = 0;
    uint8_t m_serverStarted = 0;
    int m_backlog = 0;
    Core::String m_hostName;
    Core::String m_hostAddressText;
    SocketAddress m_hostAddress;
    Core::String m_name;
    Core::String m_password;
    std::list<SessionSocket> m_sockets;
    std::list<SessionSocket> m_connections;
    std::list<SessionEvent> m_closeRequests;
    std::list<SessionEvent> m_connectRequests;
    std::list<SessionEvent> m_sendRequests;
    PAL::Thread* m_sessionThread = nullptr;
    PAL::Thread* m_broadcastThread = nullptr;
    pthread_rwlock_t* m_lock = nullptr;
    pthread_mutex_t* m_endMutex = nullptr;
    pthread_cond_t* m_endCondition = nullptr;
    std::atomic<bool> m_threadEnded{true};
    int m_selectTimeout = 0;
    SessionHandler m_handler = nullptr;
    void* m_userData = nullptr;
    // The limits, read together by the session thread and by senders.
    mutable std::mutex m_limitsLock;
    SessionLimits m_limits;
    std::atomic<std::size_t> m_kernelUnsentBytes{0};
    uint32_t m_nextSerial = 0; // under the write side of m_lock
};

// Owns the sessions of the process.
class Vek_Network_Manager : public Core::Object {
public:
    Vek_Network_Manager() = default;
    ~Vek_Network_Manager() override;
    Vek_Network_Manager(const Vek_Network_Manager&) = delete;
    Vek_Network_Manager& operator=(const Vek_Network_Manager&) = delete;

    void Initialize();
    bool IsInitialized() const { return m_started != 0; }
    // A started session, or null.
    Vek_Session* CreateSession(const Core::String& name, const Core::String& password, bool hasPassword,
                               SessionHandler handler, int priority, bool threadedEvents, int maxEventThreads,
                               int idleMs, int selectTimeout);
    bool CloseSession(Vek_Session* session);
    void CloseAllSessions();
    std::size_t GetSessionCount() const { return m_sessions.size(); }

private:
    uint8_t m_started = 0;
    std::list<Vek_Session*> m_sessions;
};

} // namespace Network
