#include "network/Network_Engine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "core/Core_Memory.h"

namespace Network {

namespace {

using PAL::ThreadManager;

// How long a blocking connect waits for the peer, and a stream send for room in the socket.
constexpr int ConnectTimeoutMs = 10000;
constexpr int SendTimeoutMs = 5000;

void Restart(PAL::Stopwatch& watch)
{
    watch.Reset();
    watch.Start();
}

class ReadGuard {
public:
    explicit ReadGuard(pthread_rwlock_t* lock) : m_lock(lock), m_held(ThreadManager::ReadLock(lock)) {}
    ~ReadGuard() { Release(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_held)
            ThreadManager::ReadWriteUnlock(m_lock);
        m_held = false;
    }

private:
    pthread_rwlock_t* m_lock;
    bool m_held;
};

class WriteGuard {
public:
    explicit WriteGuard(pthread_rwlock_t* lock) : m_lock(lock), m_held(ThreadManager::WriteLock(lock)) {}
    ~WriteGuard() { Release(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_held)
            ThreadManager::ReadWriteUnlock(m_lock);
        m_held = false;
    }

private:
    pthread_rwlock_t* m_lock;
    bool m_held;
};

class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t* mutex) : m_mutex(mutex), m_held(ThreadManager::Lock(mutex)) {}
    ~MutexGuard()
    {
        if (m_held)
            ThreadManager::Unlock(m_mutex);
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    bool Held() const { return m_held; }

private:
    pthread_mutex_t* m_mutex;
    bool m_held;
};

// One use of a socket record outside the session lock.
class UserRef {
public:
    explicit UserRef(SessionSocket* socket) : m_socket(socket)
    {
        if (m_socket)
            ++m_socket->users;
    }
    ~UserRef()
    {
        if (m_socket)
            --m_socket->users;
    }
    UserRef(const UserRef&) = delete;
    UserRef& operator=(const UserRef&) = delete;

private:
    SessionSocket* m_socket;
};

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
        if (r == 0 || errno != EINTR)
            return false;
    }
}

bool SetNonBlocking(int handle, bool on)
{
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return false;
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
    if (count < sizeof(MessageHeader) || count > MaxDatagramSize)
        return nullptr;
    MessageHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.length != count)
        return nullptr;
    auto* message = CORE_NEW unsigned char[count];
    std::memcpy(message, bytes, count);
    return message;
}

} // namespace

// ---- Addresses ---------------------------------------------------------------------------------

SocketAddress::SocketAddress()
{
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sin_family = AF_INET;
}

SocketAddress::SocketAddress(const Core::String& name, int port) : SocketAddress() { Set(name, port); }

void SocketAddress::Set(const Core::String& name, int port)
{
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sin_family = AF_INET;
    SetPort(port);
    if (name.empty())
        return;
    m_text = name;
    in_addr parsed{};
    if (inet_pton(AF_INET, name.c_str(), &parsed) == 1) {
        m_address.sin_addr = parsed;
        return;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found) {
        m_address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
}

void SocketAddress::SetPort(int port)
{
    const auto value = static_cast<int16_t>(static_cast<uint16_t>(port));
    m_address.sin_port = value > 0 ? htons(static_cast<uint16_t>(value)) : 0;
}

uint8_t SocketAddress::GetAddressByte(int n) const
{
    if (n < 1 || n > 4)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_address.sin_addr.s_addr);
    return bytes[n - 1];
}

void SocketAddress::SetAddressByte(int n, uint8_t value)
{
    if (n < 1 || n > 4)
        return;
    auto* bytes = reinterpret_cast<uint8_t*>(&m_address.sin_addr.s_addr);
    bytes[n - 1] = value;
}

Core::String SocketAddress::ToString() const { return m_text + " : " + Core::ToString(GetPort()); }

void SocketAddress::UpdateText()
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m_address.sin_addr, text, sizeof(text));
    m_text = text;
}

void SocketAddress::GetBytes(unsigned char out[ByteCount]) const { std::memcpy(out, &m_address, ByteCount); }

void SocketAddress::SetBytes(const unsigned char in[ByteCount]) { std::memcpy(&m_address, in, ByteCount); }

SocketAddress GetBroadcastDestination(const SocketAddress& hostAddress, int maskClass, int port)
{
    SocketAddress destination = hostAddress;
    if (maskClass >= 1 && maskClass <= 3) {
        for (int byte = 4; byte > 4 - maskClass; --byte)
            destination.SetAddressByte(byte, 255);
    } else {
        for (int byte = 1; byte <= 4; ++byte)
            destination.SetAddressByte(byte, 255);
    }
    sockaddr_in raw = destination.GetSocketAddress();
    raw.sin_family = AF_INET;
    destination.SetSocketAddress(raw);
    destination.SetPort(port);
    destination.UpdateText();
    return destination;
}

// ---- Messages and events -----------------------------------------------------------------------

unsigned char* BuildMessage(uint32_t type, const void* data, uint32_t size)
{
    if (size > MaxMessageSize - sizeof(MessageHeader))
        return nullptr;
    const MessageHeader header{type, size + static_cast<uint32_t>(sizeof(MessageHeader))};
    auto* message = CORE_NEW unsigned char[header.length];
    std::memcpy(message, &header, sizeof(header));
    if (size)
        std::memcpy(message + sizeof(header), data, size);
    return message;
}

void SessionEvent::SetMessage(unsigned char* message)
{
    MessageHeader header;
    std::memcpy(&header, message, sizeof(header));
    data = message;
    dataSize = header.length;
    messageType = header.type;
    payload = message + sizeof(header);
    payloadSize = header.length - static_cast<uint32_t>(sizeof(header));
}

void SessionEvent::FreeMessage()
{
    delete[] data;
    data = nullptr;
    dataSize = 0;
    payload = nullptr;
    payloadSize = 0;
}

// ---- Stream framing ----------------------------------------------------------------------------

bool StreamBuffer::Receive(int handle, std::vector<unsigned char*>& out)
{
    const int ready = ReadyBytes(handle);
    if (ready <= 0)
        return false; // readable with nothing to read: the peer closed
    const auto wanted = static_cast<std::size_t>(ready);
    if (m_storage.size() - m_held < wanted)
        m_storage.resize(m_held + wanted);
    ssize_t count;
    do {
        count = recv(handle, m_storage.data() + m_held, m_storage.size() - m_held, MSG_DONTWAIT);
    } while (count < 0 && errno == EINTR);
    if (count == 0)
        return false;
    if (count < 0)
        return !(errno == ECONNRESET || errno == ECONNABORTED || errno == ENOTCONN || errno == EPIPE);
    m_held += static_cast<std::size_t>(count);
    return TakeMessages(out);
}

bool StreamBuffer::TakeMessages(std::vector<unsigned char*>& out)
{
    std::size_t start = 0;
    bool intact = true;
    while (m_held - start >= sizeof(MessageHeader)) {
        MessageHeader header;
        std::memcpy(&header, m_storage.data() + start, sizeof(header));
        if (header.length < sizeof(MessageHeader) || header.length > MaxMessageSize) {
            intact = false; // nothing after this point can be framed again
            break;
        }
        if (m_held - start < header.length)
            break;
        auto* message = CORE_NEW unsigned char[header.length];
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
    return true;
}

void StreamBuffer::Append(const void* data, std::size_t count)
{
    if (!count)
        return;
    if (m_storage.size() - m_held < count)
        m_storage.resize(m_held + count);
    std::memcpy(m_storage.data() + m_held, data, count);
    m_held += count;
}

void StreamBuffer::Clear()
{
    m_storage.clear();
    m_held = 0;
}

// ---- Event queue -------------------------------------------------------------------------------

struct EventQueue::PerEvent {
    SessionEvent event;
    EventQueue* queue;
};

EventQueue::~EventQueue()
{
    Stop();
    // Anything never delivered still owns its message.
    for (SessionEvent& event : m_events)
        event.FreeMessage();
    m_events.clear();
}

bool EventQueue::Start(DispatchFunction dispatch, bool threaded, int maxEventThreads, int priority, int idleMs)
{
    if (!dispatch)
        return false;
    m_queueMutex = m_threadManager.CreateMutex(0);
    m_stopMutex = m_threadManager.CreateMutex(0);
    m_stopCondition = m_threadManager.CreateCondition();
    if (!m_queueMutex || !m_stopMutex || !m_stopCondition)
        return false;
    m_dispatch = dispatch;
    m_idleMs = idleMs > 0 ? idleMs : 0;
    m_stopping = false;
    if (!threaded) {
        m_deliveryMode = 0;
        return true;
    }
    m_workerEnded = false;
    if (maxEventThreads <= 0) {
        m_deliveryMode = 1;
        m_worker = m_threadManager.CreateThread(&EventQueue::WorkerMain, nullptr, this, priority, false);
    } else {
        m_deliveryMode = 2;
        m_maxEventThreads = maxEventThreads;
        m_worker = m_threadManager.CreateThread(&EventQueue::SpawnerMain, nullptr, this, priority, false);
    }
    return m_worker != nullptr;
}

void EventQueue::SignalWorkerEnd()
{
    ThreadManager::Lock(m_stopMutex);
    m_workerEnded = true;
    ThreadManager::Signal(m_stopCondition, true);
    ThreadManager::Unlock(m_stopMutex);
}

void EventQueue::WorkerMain(PAL::Thread* thread)
{
    auto* queue = static_cast<EventQueue*>(thread->GetUserData());
    for (;;) {
        if (!ThreadManager::Lock(queue->m_queueMutex))
            continue;
        if (!thread->IsRunning()) {
            ThreadManager::Unlock(queue->m_queueMutex);
            break;
        }
        if (queue->m_events.empty()) {
            ThreadManager::Unlock(queue->m_queueMutex);
            ThreadManager::Sleep(static_cast<uint32_t>(queue->m_idleMs), thread);
            continue;
        }
        SessionEvent event = queue->m_events.front();
        queue->m_events.pop_front();
        ThreadManager::Unlock(queue->m_queueMutex);
        queue->m_dispatch(&event);
    }
    queue->SignalWorkerEnd();
}

void EventQueue::SpawnerMain(PAL::Thread* thread)
{
    auto* queue = static_cast<EventQueue*>(thread->GetUserData());
    for (;;) {
        if (!ThreadManager::Lock(queue->m_queueMutex))
            continue;
        if (!thread->IsRunning()) {
            ThreadManager::Unlock(queue->m_queueMutex);
            break;
        }
        bool started = false;
        if (queue->m_runningEventThreads < queue->m_maxEventThreads && !queue->m_events.empty()) {
            auto* record = new PerEvent{queue->m_events.front(), queue};
            ++queue->m_runningEventThreads;
            if (queue->m_threadManager.CreateThread(&EventQueue::PerEventMain, &EventQueue::PerEventEnd, record, 0,
                                                    true)) {
                queue->m_events.pop_front();
                started = true;
            } else {
                // The event stays queued for the next try.
                --queue->m_runningEventThreads;
                delete record;
            }
        }
        ThreadManager::Unlock(queue->m_queueMutex);
        if (!started)
            ThreadManager::Sleep(static_cast<uint32_t>(queue->m_idleMs), thread);
    }
    queue->SignalWorkerEnd();
}

void EventQueue::PerEventMain(PAL::Thread* thread)
{
    auto* record = static_cast<PerEvent*>(thread->GetUserData());
    record->queue->m_dispatch(&record->event);
}

void EventQueue::PerEventEnd(PAL::Thread* thread)
{
    auto* record = static_cast<PerEvent*>(thread->GetUserData());
    EventQueue* queue = record->queue;
    thread->SetUserData(nullptr);
    delete record;
    // Stop waits for this count, so the queue is still there; nothing touches it afterwards.
    ThreadManager::Lock(queue->m_queueMutex);
    --queue->m_runningEventThreads;
    ThreadManager::Unlock(queue->m_queueMutex);
}

void EventQueue::Stop()
{
    if (m_stopping || !m_worker)
        return;
    ThreadManager::Lock(m_queueMutex);
    m_stopping = true;
    ThreadManager::Lock(m_stopMutex);
    m_threadManager.StopThread(m_worker, false);
    ThreadManager::Unlock(m_queueMutex);
    while (!m_workerEnded)
        ThreadManager::Wait(m_stopCondition, m_stopMutex);
    ThreadManager::Unlock(m_stopMutex);
    // Handlers running on per-event threads finish before the queue may go.
    for (;;) {
        ThreadManager::Lock(m_queueMutex);
        const int running = m_runningEventThreads;
        ThreadManager::Unlock(m_queueMutex);
        if (running <= 0)
            break;
        ThreadManager::Sleep(1, nullptr);
    }
    m_worker = nullptr;
}

bool EventQueue::Post(const SessionEvent& event, PAL::Thread* thread)
{
    if (m_stopping || !m_queueMutex || !thread || thread->IsStopRequested())
        return false;
    if (!ThreadManager::Lock(m_queueMutex))
        return false;
    if (m_stopping || thread->IsStopRequested()) {
        ThreadManager::Unlock(m_queueMutex);
        return false;
    }
    m_events.push_back(event);
    ThreadManager::Unlock(m_queueMutex);
    return true;
}

bool EventQueue::PostUnchecked(const SessionEvent& event)
{
    if (m_stopping || !m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return false;
    m_events.push_back(event);
    ThreadManager::Unlock(m_queueMutex);
    return true;
}

bool EventQueue::TakeOldest(SessionEvent& out)
{
    if (!m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return false;
    const bool any = !m_events.empty();
    if (any) {
        out = m_events.front();
        m_events.pop_front();
    }
    ThreadManager::Unlock(m_queueMutex);
    return any;
}

std::size_t EventQueue::GetQueuedCount()
{
    if (!m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return 0;
    const std::size_t n = m_events.size();
    ThreadManager::Unlock(m_queueMutex);
    return n;
}

void EventQueue::Pump(int budgetMs, int waitMs, int& outDispatched, int& outRemaining)
{
    Restart(m_pumpClock);
    PAL::Stopwatch idle;
    idle.Start();
    double carry = 0.0;
    outDispatched = 0;
    if (!m_queueMutex || !m_dispatch)
        return;
    do {
        ThreadManager::Lock(m_queueMutex);
        if (!m_events.empty()) {
            SessionEvent event = m_events.front();
            m_events.pop_front();
            outRemaining = static_cast<int>(m_events.size());
            ThreadManager::Unlock(m_queueMutex);
            m_dispatch(&event);
            ++outDispatched;
        } else {
            ThreadManager::Unlock(m_queueMutex);
            if (m_pumpClock.GetElapsed() >= waitMs)
                return;
            if (idle.GetElapsed() > carry) {
                Restart(idle);
                ThreadManager::Sleep(static_cast<uint32_t>(m_idleMs), nullptr);
                carry = idle.GetElapsed() - m_idleMs;
                Restart(idle);
            } else {
                ThreadManager::Sleep(0, nullptr);
            }
        }
    } while (m_pumpClock.GetElapsed() < budgetMs);
}

// ---- Broadcast record --------------------------------------------------------------------------

Vek_Broadcast_Data::~Vek_Broadcast_Data() = default;

// ---- Session: life -----------------------------------------------------------------------------

Vek_Session::Vek_Session() = default;

Vek_Session::~Vek_Session() { Stop(); }

bool Vek_Session::LookUpLocalHost()
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return false;
    m_hostName = name;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    // Many systems name the host by a loopback address; others on the network reach it, and its
    // broadcasts go out, by the first address of an interface that is up.
    if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) {
        ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) == 0) {
            for (ifaddrs* i = interfaces; i; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                    (i->ifa_flags & IFF_LOOPBACK))
                    continue;
                address.sin_addr = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
                break;
            }
            freeifaddrs(interfaces);
        }
    }
    address.sin_family = AF_INET;
    address.sin_port = 0;
    m_hostAddress.SetSocketAddress(address);
    m_hostAddress.UpdateText();
    m_hostAddressText = m_hostAddress.GetText();
    return true;
}

bool Vek_Session::Start(const Core::String& name, const Core::String& password, bool hasPassword,
                        SessionHandler handler, int priority, bool threadedEvents, int maxEventThreads, int idleMs,
                        int selectTimeout)
{
    if (m_running || m_lock)
        return false;
    if (!LookUpLocalHost())
        return false;
    m_threadManager = &m_events.GetThreadManager();
    m_handler = handler;
    if (!m_events.Start(&Vek_Session::Dispatch, threadedEvents, maxEventThreads, priority, idleMs)) {
        m_events.Stop();
        m_threadManager = nullptr;
        return false;
    }
    m_lock = m_threadManager->CreateReadWriteLock();
    m_endMutex = m_lock ? m_threadManager->CreateMutex(0) : nullptr;
    m_endCondition = m_endMutex ? m_threadManager->CreateCondition() : nullptr;
    m_selectTimeout = selectTimeout > 0 ? selectTimeout : 0;
    m_threadEnded = false;
    if (m_endCondition)
        m_sessionThread = m_threadManager->CreateThread(&Vek_Session::ThreadMain, nullptr, this, priority, false);
    if (!m_sessionThread) {
        m_threadEnded = true;
        m_events.Stop();
        m_threadManager->DestroyCondition(m_endCondition);
        m_threadManager->DestroyMutex(m_endMutex);
        m_threadManager->DestroyReadWriteLock(m_lock);
        m_endCondition = nullptr;
        m_endMutex = nullptr;
        m_lock = nullptr;
        m_threadManager = nullptr;
        return false;
    }
    m_name = name;
    m_password = password;
    m_hasPassword = hasPassword ? 1 : 0;
    m_running = 1;
    SessionEvent started = MakeEvent(SessionStarted, -1);
    Deliver(started);
    return true;
}

bool Vek_Session::Stop()
{
    if (!m_running)
        return false;
    m_running = 0;
    StopBroadcast();

    ThreadManager::Lock(m_endMutex);
    m_threadManager->StopThread(m_sessionThread, false);
    while (!m_threadEnded)
        ThreadManager::Wait(m_endCondition, m_endMutex);
    ThreadManager::Unlock(m_endMutex);
    m_sessionThread = nullptr;

    // No call may start on a socket from here on; those under way finish first.
    {
        WriteGuard guard(m_lock);
        for (SessionSocket& s : m_sockets)
            s.closing = 1;
        for (SessionSocket& s : m_connections)
            s.closing = 1;
    }
    auto inUse = [this]() {
        ReadGuard guard(m_lock);
        for (SessionSocket& s : m_sockets)
            if (s.users > 0)
                return true;
        for (SessionSocket& s : m_connections)
            if (s.users > 0)
                return true;
        return false;
    };
    while (inUse())
        ThreadManager::Sleep(1, nullptr);
    {
        WriteGuard guard(m_lock);
        auto closeAll = [this](std::list<SessionSocket>& list, int kind) {
            for (SessionSocket& s : list) {
                close(s.handle);
                DestroySocketLocks(s);
                SessionEvent closed = MakeEvent(kind, s.id);
                closed.address = s.remoteAddress;
                m_events.PostUnchecked(closed);
            }
            list.clear();
        };
        closeAll(m_sockets, SocketClosed);
        closeAll(m_connections, ConnectionClosed);
        // Requests nobody will carry out: their messages are freed and their waiters let go.
        for (SessionEvent& request : m_closeRequests)
            if (request.completion)
                *request.completion = 1;
        for (SessionEvent& request : m_sendRequests)
            request.FreeMessage();
        m_closeRequests.clear();
        m_connectRequests.clear();
        m_sendRequests.clear();
        m_serverStarted = 0;
    }

    m_events.Stop();
    SessionEvent event;
    while (m_events.TakeOldest(event))
        Dispatch(&event);

    m_threadManager->DestroyReadWriteLock(m_lock);
    m_threadManager->DestroyMutex(m_endMutex);
    m_threadManager->DestroyCondition(m_endCondition);
    m_lock = nullptr;
    m_endMutex = nullptr;
    m_endCondition = nullptr;

    SessionEvent stopped = MakeEvent(SessionStopped, -1);
    Deliver(stopped);
    return true;
}

SessionEvent Vek_Session::MakeEvent(int kind, int socketId) const
{
    SessionEvent event;
    event.handler = m_handler;
    event.kind = kind;
    event.session = const_cast<Vek_Session*>(this);
    event.socketId = socketId;
    return event;
}

void Vek_Session::Deliver(SessionEvent& event) { Dispatch(&event); }

void Vek_Session::Dispatch(SessionEvent* event)
{
    const SessionHandler handler = event->handler;
    const bool release = handler ? handler(event) : true;
    if (event->kind == DataReceived && release)
        event->FreeMessage();
}

void Vek_Session::PumpEvents(int budgetMs, int waitMs, int& outDispatched, int& outRemaining)
{
    outDispatched = 0;
    if (!m_running)
        return;
    m_events.Pump(budgetMs, waitMs, outDispatched, outRemaining);
}

// ---- Session thread ----------------------------------------------------------------------------

void Vek_Session::ThreadMain(PAL::Thread* thread)
{
    auto* session = static_cast<Vek_Session*>(thread->GetUserData());
    PAL::Stopwatch idle;
    idle.Start();
    double carry = 0.0;
    while (thread->IsRunning())
        session->RunPass(thread, idle, carry);
    // The last act: Stop may free the session as soon as it hears this.
    ThreadManager::Lock(session->m_endMutex);
    session->m_threadEnded = true;
    ThreadManager::Signal(session->m_endCondition, true);
    ThreadManager::Unlock(session->m_endMutex);
}

void Vek_Session::RunPass(PAL::Thread* thread, PAL::Stopwatch& idle, double& carry)
{
    std::vector<pollfd> fds;
    std::vector<SessionSocket*> watched;
    std::unordered_map<SessionSocket*, std::size_t> slots;
    auto watch = [&](SessionSocket* socket, short events) {
        auto found = slots.find(socket);
        if (found != slots.end()) {
            fds[found->second].events |= events;
            return;
        }
        slots.emplace(socket, fds.size());
        fds.push_back(pollfd{socket->handle, events, 0});
        watched.push_back(socket);
    };
    auto post = [&](const SessionEvent& event) {
        if (!m_events.Post(event, thread)) {
            SessionEvent dropped = event;
            dropped.FreeMessage();
        }
    };

    {
        WriteGuard guard(m_lock);
        if (guard.Held()) {
            if (!thread->IsRunning())
                return;

            // Closes, when nothing uses the socket any more.
            for (auto it = m_closeRequests.begin(); it != m_closeRequests.end();) {
                std::list<SessionSocket>& list = it->failed ? m_connections : m_sockets;
                auto record = std::find_if(list.begin(), list.end(), [&](SessionSocket& s) { return &s == it->socket; });
                if (record == list.end()) {
                    if (it->completion)
                        *it->completion = 1;
                    it = m_closeRequests.erase(it);
                    continue;
                }
                if (record->users > 0) {
                    ++it;
                    continue;
                }
                close(record->handle);
                SessionEvent closed = MakeEvent(record->isConnection ? ConnectionClosed : SocketClosed, record->id);
                closed.address = record->remoteAddress;
                DestroySocketLocks(*record);
                list.erase(record);
                if (it->completion)
                    *it->completion = 1;
                post(closed);
                it = m_closeRequests.erase(it);
            }

            // Connects: started here, finished when the socket turns writable.
            for (auto it = m_connectRequests.begin(); it != m_connectRequests.end();) {
                SessionSocket* s = FindSocket(it->socketId);
                bool failed = !s;
                if (s && !s->connecting) {
                    s->connecting = 1;
                    const sockaddr_in& target = it->address.GetSocketAddress();
                    if (connect(s->handle, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0 &&
                        errno != EINPROGRESS && errno != EAGAIN && errno != EALREADY && errno != EINTR) {
                        s->connecting = 0;
                        failed = true;
                    }
                }
                if (failed) {
                    SessionEvent result = MakeEvent(ConnectResult, it->socketId);
                    result.address = it->address;
                    result.failed = 1;
                    post(result);
                    it = m_connectRequests.erase(it);
                    continue;
                }
                watch(s, POLLOUT);
                ++it;
            }

            // Queued sends: the socket (or connection) they go out on is watched for writing.
            for (auto it = m_sendRequests.begin(); it != m_sendRequests.end();) {
                SessionSocket* s = FindSocket(it->socketId);
                SessionSocket* target = nullptr;
                if (s && s->kind == SocketDatagram)
                    target = s;
                else if (s && s->connected)
                    target = it->address == s->remoteAddress ? s : nullptr;
                else if (s && s->connecting) {
                    ++it;
                    continue;
                } else if (s)
                    target = FindConnection(it->socketId, it->address);
                if (!target) {
                    SessionEvent result = MakeEvent(SendResult, it->socketId);
                    result.address = it->address;
                    result.failed = 1;
                    post(result);
                    it->FreeMessage();
                    it = m_sendRequests.erase(it);
                    continue;
                }
                watch(target, POLLOUT);
                ++it;
            }

            // A stream is read once it listens or is connected; before, there is nothing to read.
            for (SessionSocket& s : m_sockets)
                if ((s.flags & WatchRead) && !s.closing &&
                    (s.kind == SocketDatagram || s.listening || s.connected))
                    watch(&s, POLLIN);
            for (SessionSocket& s : m_connections)
                if ((s.flags & WatchRead) && !s.closing)
                    watch(&s, POLLIN);
        }
    }

    if (fds.empty()) {
        if (idle.GetElapsed() > carry) {
            Restart(idle);
            ThreadManager::Sleep(static_cast<uint32_t>(m_selectTimeout), thread);
            carry = idle.GetElapsed() - m_selectTimeout;
            Restart(idle);
        } else {
            ThreadManager::Sleep(0, nullptr);
        }
        return;
    }
    if (poll(fds.data(), fds.size(), m_selectTimeout) <= 0)
        return;

    // Readable.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        SessionSocket* s = watched[i];
        if (!(fds[i].events & POLLIN) || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        if (s->kind == SocketStream && s->listening) {
            sockaddr_in peer{};
            socklen_t length = sizeof(peer);
            const int handle = accept4(s->handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
            SessionEvent accepted = MakeEvent(ConnectionAccepted, s->id);
            accepted.address.SetSocketAddress(peer);
            accepted.address.UpdateText();
            if (handle < 0) {
                accepted.failed = 1;
                post(accepted);
                continue;
            }
            WriteGuard guard(m_lock);
            std::list<SessionSocket> fresh;
            SessionSocket& c = fresh.emplace_back();
            c.handle = handle;
            c.kind = SocketStream;
            c.id = s->id;
            c.flags = s->flags;
            c.options = s->options;
            c.localAddress = s->localAddress;
            c.isConnection = 1;
            c.connected = 1;
            c.remoteAddress = accepted.address;
            if (!CreateSocketLocks(c)) {
                close(handle);
                DestroySocketLocks(c);
                accepted.failed = 1;
                post(accepted);
                continue;
            }
            m_connections.splice(m_connections.end(), fresh);
            accepted.socket = &m_connections.back();
            post(accepted);
        } else if (s->kind == SocketStream) {
            if (!s->connected)
                continue;
            std::vector<unsigned char*> messages;
            const bool open = s->stream.Receive(s->handle, messages);
            for (unsigned char* message : messages) {
                SessionEvent received = MakeEvent(DataReceived, s->id);
                received.socket = s;
                received.address = s->remoteAddress;
                received.SetMessage(message);
                post(received);
            }
            if (!open) {
                if (s->isConnection)
                    CloseConnection(s->id, s->remoteAddress, false);
                else
                    CloseSocket(s->id, false);
            }
        } else {
            // A datagram socket is never closed by what arrives on it: empty datagrams and
            // errors reported for earlier sends are ignored.
            MutexGuard guard(s->receiveLock);
            if (s->buffers[0].size() < MaxDatagramSize + 1)
                s->buffers[0].resize(MaxDatagramSize + 1);
            sockaddr_in sender{};
            socklen_t length = sizeof(sender);
            const ssize_t count = recvfrom(s->handle, s->buffers[0].data(), s->buffers[0].size(), MSG_DONTWAIT,
                                           reinterpret_cast<sockaddr*>(&sender), &length);
            if (count <= 0)
                continue;
            unsigned char* message = CopyDatagram(s->buffers[0].data(), static_cast<std::size_t>(count));
            if (!message)
                continue;
            SessionEvent received = MakeEvent(DataReceived, s->id);
            received.socket = s;
            received.address.SetSocketAddress(sender);
            received.address.UpdateText();
            received.SetMessage(message);
            post(received);
        }
    }

    // Writable: finished connects, then one queued send per socket.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        SessionSocket* s = watched[i];
        if (!(fds[i].events & POLLOUT) || !(fds[i].revents & (POLLOUT | POLLERR | POLLHUP)))
            continue;
        if (s->connecting) {
            int error = 0;
            socklen_t length = sizeof(error);
            const bool refused = getsockopt(s->handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 ||
                                 !(fds[i].revents & POLLOUT);
            WriteGuard guard(m_lock);
            auto request = std::find_if(m_connectRequests.begin(), m_connectRequests.end(),
                                        [&](const SessionEvent& r) { return r.socketId == s->id; });
            SessionEvent result = MakeEvent(ConnectResult, s->id);
            if (request != m_connectRequests.end()) {
                result.address = request->address;
                m_connectRequests.erase(request);
            }
            s->connecting = 0;
            if (refused) {
                s->connected = 0;
                result.failed = 1;
            } else {
                // Sends read the peer without the lock once the flag says connected.
                s->remoteAddress = result.address;
                s->connected = 1;
                result.socket = s;
            }
            post(result);
            continue;
        }
        SessionEvent request;
        {
            WriteGuard guard(m_lock);
            auto found = std::find_if(m_sendRequests.begin(), m_sendRequests.end(), [&](const SessionEvent& r) {
                return r.socketId == s->id && (!s->isConnection || r.address == s->remoteAddress);
            });
            if (found == m_sendRequests.end())
                continue;
            request = *found;
            m_sendRequests.erase(found);
        }
        bool sent = false;
        if (s->kind == SocketStream) {
            if (s->connected && request.address == s->remoteAddress)
                sent = SendWhole(s->handle, request.data, request.dataSize, nullptr);
        } else {
            const sockaddr_in& target = request.address.GetSocketAddress();
            sent = sendto(s->handle, request.data, request.dataSize, MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&target), sizeof(target)) >= 0;
        }
        request.FreeMessage();
        SessionEvent result = MakeEvent(SendResult, request.socketId);
        result.address = request.address;
        result.failed = sent ? 0 : 1;
        post(result);
    }
}

// ---- Sockets -----------------------------------------------------------------------------------

SessionSocket* Vek_Session::FindSocket(int id, bool includeClosing)
{
    for (SessionSocket& s : m_sockets)
        if (s.id == id && (includeClosing || !s.closing))
            return &s;
    return nullptr;
}

SessionSocket* Vek_Session::FindConnection(int id, const SocketAddress& peer, bool includeClosing)
{
    for (SessionSocket& s : m_connections)
        if (s.id == id && s.remoteAddress == peer && (includeClosing || !s.closing))
            return &s;
    return nullptr;
}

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

bool Vek_Session::ApplyOptions(SessionSocket& socket, uint32_t options, bool onlySetBits)
{
    for (uint32_t bit = 1; bit <= OptionLinger; bit <<= 1) {
        const bool on = (options & bit) != 0;
        if (onlySetBits && !on)
            continue;
        int value = on ? 1 : 0;
        int result = 0;
        switch (bit) {
        case OptionBroadcast:
            result = setsockopt(socket.handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value));
            break;
        case OptionDebug:
            result = setsockopt(socket.handle, SOL_SOCKET, SO_DEBUG, &value, sizeof(value));
            break;
        case OptionDontRoute:
            result = setsockopt(socket.handle, SOL_SOCKET, SO_DONTROUTE, &value, sizeof(value));
            break;
        case OptionKeepAlive:
            result = setsockopt(socket.handle, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof(value));
            break;
        case OptionReuseAddress:
            result = setsockopt(socket.handle, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value));
            break;
        case OptionNoDelay:
            if (socket.kind == SocketStream)
                result = setsockopt(socket.handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
            break;
        case OptionNonBlocking:
            result = SetNonBlocking(socket.handle, on) ? 0 : -1;
            break;
        case OptionLinger:
            if (socket.kind == SocketStream) {
                linger l{on ? 1 : 0, 1};
                result = setsockopt(socket.handle, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
            }
            break;
        default:
            break;
        }
        if (result != 0)
            return false;
    }
    return true;
}

SessionSocket* Vek_Session::OpenSocket(int id, int kind, const SocketAddress& bindAddress, uint32_t flags,
                                       uint32_t options)
{
    if (!m_running || (kind != SocketStream && kind != SocketDatagram))
        return nullptr;
    SessionSocket* record = nullptr;
    {
        WriteGuard guard(m_lock);
        if (!guard.Held() || FindSocket(id))
            return nullptr;
        const int handle = socket(AF_INET, (kind == SocketStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        if (handle < 0)
            return nullptr;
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
        s.localAddress = bindAddress;
        s.flags = flags;
        s.options = options;
        m_sockets.splice(m_sockets.end(), fresh);
        record = &m_sockets.back();
    }
    SessionEvent opened = MakeEvent(SocketOpened, id);
    Deliver(opened);
    return record;
}

bool Vek_Session::QueueClose(int id, const SocketAddress* peer, bool wait)
{
    std::atomic<uint8_t> done{0};
    {
        WriteGuard guard(m_lock);
        if (!guard.Held())
            return false;
        SessionSocket* s = peer ? FindConnection(id, *peer) : FindSocket(id);
        if (!s)
            return false;
        s->closing = 1;
        SessionEvent request = MakeEvent(CloseRequest, id);
        request.socket = s;
        request.failed = peer ? 1 : 0;
        if (peer)
            request.address = *peer;
        if (wait)
            request.completion = &done;
        m_closeRequests.push_back(request);
    }
    if (!wait)
        return true;
    // The session thread itself, or one that outlives it, must not wait for the close.
    while (!done && !m_threadEnded && !(m_sessionThread && pthread_equal(m_sessionThread->GetHandle(), pthread_self())))
        ThreadManager::Sleep(1, nullptr);
    if (!done) {
        WriteGuard guard(m_lock);
        for (SessionEvent& request : m_closeRequests)
            if (request.completion == &done)
                request.completion = nullptr;
    }
    return true;
}

bool Vek_Session::CloseSocket(int id, bool wait) { return m_running && QueueClose(id, nullptr, wait); }

bool Vek_Session::CloseConnection(int id, const SocketAddress& peer, bool wait)
{
    return m_running && QueueClose(id, &peer, wait);
}

bool Vek_Session::Listen(int id, int backlog)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s || s->kind != SocketStream || listen(s->handle, backlog) != 0)
        return false;
    s->listening = 1;
    return true;
}

bool Vek_Session::Accept(int id, SocketAddress& outPeer)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* listener = FindSocket(id);
    if (!listener || (listener->flags & WatchRead))
        return false;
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
    std::list<SessionSocket> fresh;
    SessionSocket& c = fresh.emplace_back();
    c.handle = handle;
    c.kind = SocketStream;
    c.id = listener->id;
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
    WriteGuard write(m_lock);
    m_connections.splice(m_connections.end(), fresh);
    return true;
}

bool Vek_Session::Connect(int id, const SocketAddress& address)
{
    if (!m_running)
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
        for (const SessionEvent& r : m_connectRequests)
            if (r.socketId == id)
                return false;
        SessionEvent request = MakeEvent(ConnectRequest, id);
        request.address = address;
        m_connectRequests.push_back(request);
        return true;
    }
    // A blocking connect, bounded in time so an unreachable host cannot hold the caller.
    if (!SetNonBlocking(s->handle, true))
        return false;
    const sockaddr_in& target = address.GetSocketAddress();
    int result = connect(s->handle, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
    if (result != 0 && errno == EINPROGRESS && WaitFor(s->handle, POLLOUT, ConnectTimeoutMs)) {
        int error = 0;
        socklen_t length = sizeof(error);
        result = getsockopt(s->handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : -1;
    } else if (result != 0) {
        result = -1;
    }
    SetNonBlocking(s->handle, false);
    if (result != 0)
        return false;
    WriteGuard write(m_lock);
    s->remoteAddress = address;
    s->connected = 1;
    return true;
}

bool Vek_Session::SendWhole(int handle, const unsigned char* message, uint32_t length, uint32_t* outSent)
{
    uint32_t sent = 0;
    while (sent < length) {
        const ssize_t count = send(handle, message + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<uint32_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(handle, POLLOUT, SendTimeoutMs))
            continue;
        // Part of a message in the stream would garble everything after it: end the stream.
        if (sent)
            shutdown(handle, SHUT_RDWR);
        return false;
    }
    if (outSent)
        *outSent = sent;
    return true;
}

bool Vek_Session::Send(int id, uint32_t messageType, const void* data, uint32_t size, const SocketAddress& address,
                       uint32_t* outBytesSent, bool)
{
    if (!m_running || (size && !data) || size > MaxMessageSize - sizeof(MessageHeader))
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s)
        return false;
    UserRef use(s);
    guard.Release();
    const uint32_t length = size + static_cast<uint32_t>(sizeof(MessageHeader));
    const MessageHeader header{messageType, length};

    if (s->flags & QueueSends) {
        unsigned char* message = BuildMessage(messageType, data, size);
        if (!message)
            return false;
        WriteGuard write(m_lock);
        SessionEvent request = MakeEvent(SendRequest, id);
        request.address = address;
        request.SetMessage(message);
        m_sendRequests.push_back(request);
        return true;
    }

    MutexGuard sendLock(s->sendLock);
    std::vector<unsigned char>& buffer = s->buffers[1];
    if (buffer.size() < length)
        buffer.resize(length);
    std::memcpy(buffer.data(), &header, sizeof(header));
    if (size)
        std::memcpy(buffer.data() + sizeof(header), data, size);

    if (s->kind == SocketDatagram) {
        const sockaddr_in& target = address.GetSocketAddress();
        const ssize_t count = sendto(s->handle, buffer.data(), length, MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        if (count < 0)
            return false;
        if (outBytesSent)
            *outBytesSent = static_cast<uint32_t>(count);
        return true;
    }
    if (s->connected)
        return address == s->remoteAddress && SendWhole(s->handle, buffer.data(), length, outBytesSent);
    // A listening socket sends on its connection to that peer.
    ReadGuard find(m_lock);
    SessionSocket* connection = FindConnection(id, address);
    if (!connection)
        return false;
    UserRef useConnection(connection);
    find.Release();
    return SendWhole(connection->handle, buffer.data(), length, outBytesSent);
}

bool Vek_Session::Receive(int id, std::vector<SessionEvent>& outEvents, int timeoutMs)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s || (s->flags & WatchRead))
        return false;
    UserRef use(s);
    const bool nonBlocking = (s->options & OptionNonBlocking) != 0;
    std::vector<SessionSocket*> connections;
    if (s->kind == SocketStream && !s->connected)
        for (SessionSocket& c : m_connections)
            if (c.id == id && !c.closing)
                connections.push_back(&c);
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
    auto remaining = [&]() {
        if (wait < 0)
            return -1;
        const double left = wait - clock.GetElapsed();
        return left > 0 ? static_cast<int>(left) : 0;
    };
    auto addEvents = [&](SessionSocket* from, std::vector<unsigned char*>& messages) {
        for (unsigned char* message : messages) {
            SessionEvent received = MakeEvent(DataReceived, id);
            received.socket = from;
            received.address = from->remoteAddress;
            received.SetMessage(message);
            outEvents.push_back(received);
        }
    };

    if (s->kind == SocketStream && s->connected) {
        MutexGuard lock(s->receiveLock);
        for (;;) {
            std::vector<unsigned char*> messages;
            bool open = s->stream.TakeMessages(messages);
            if (open && messages.empty()) {
                if (!WaitFor(s->handle, POLLIN, remaining()))
                    return false;
                open = s->stream.Receive(s->handle, messages);
            }
            addEvents(s, messages);
            if (!messages.empty())
                return true;
            if (!open)
                return false;
        }
    }
    if (s->kind == SocketStream) {
        if (connections.empty())
            return false;
        for (;;) {
            std::vector<pollfd> fds;
            for (SessionSocket* c : connections)
                fds.push_back(pollfd{c->handle, POLLIN, 0});
            int ready = poll(fds.data(), fds.size(), remaining());
            if (ready <= 0)
                return false;
            bool any = false;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                MutexGuard lock(connections[i]->receiveLock);
                std::vector<unsigned char*> messages;
                const bool open = connections[i]->stream.Receive(connections[i]->handle, messages);
                addEvents(connections[i], messages);
                any = any || !messages.empty();
                if (!open)
                    return false;
            }
            if (any)
                return true;
        }
    }
    // Datagrams: every one that is waiting.
    MutexGuard lock(s->receiveLock);
    if (!WaitFor(s->handle, POLLIN, remaining()))
        return false;
    if (s->buffers[0].size() < MaxDatagramSize + 1)
        s->buffers[0].resize(MaxDatagramSize + 1);
    bool any = false;
    for (;;) {
        sockaddr_in sender{};
        socklen_t length = sizeof(sender);
        const ssize_t count = recvfrom(s->handle, s->buffers[0].data(), s->buffers[0].size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&sender), &length);
        if (count < 0)
            break;
        unsigned char* message = CopyDatagram(s->buffers[0].data(), static_cast<std::size_t>(count));
        if (!message)
            continue;
        SessionEvent received = MakeEvent(DataReceived, id);
        received.socket = s;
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

void Vek_Session::FreeEvents(std::vector<SessionEvent>& events)
{
    for (SessionEvent& event : events)
        event.FreeMessage();
    events.clear();
}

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

bool Vek_Session::StopServer(bool wait)
{
    if (!CloseSocket(ServerSocketId, wait))
        return false;
    m_serverStarted = 0;
    return true;
}

// ---- Queries and settings ----------------------------------------------------------------------

bool Vek_Session::HasSocket(int id)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    return FindSocket(id) != nullptr;
}

bool Vek_Session::HasConnection(int id, const SocketAddress& peer)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    return FindConnection(id, peer) != nullptr;
}

bool Vek_Session::GetConnections(int id, std::vector<SocketAddress>& outAddresses)
{
    outAddresses.clear();
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    for (SessionSocket& c : m_connections)
        if (c.id == id && !c.closing)
            outAddresses.push_back(c.remoteAddress);
    return true;
}

bool Vek_Session::GetSocketKind(int id, int& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (s)
        out = s->kind;
    return s != nullptr;
}

bool Vek_Session::GetLocalAddress(int id, SocketAddress& out)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s)
        return false;
    ReadLocalAddress(s->handle, s->localAddress);
    out = s->localAddress;
    return true;
}

bool Vek_Session::GetConnectionLocalAddress(int id, const SocketAddress& peer, SocketAddress& out)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindConnection(id, peer);
    if (!s)
        return false;
    ReadLocalAddress(s->handle, s->localAddress);
    out = s->localAddress;
    return true;
}

bool Vek_Session::GetRemoteAddress(int id, SocketAddress& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (s)
        out = s->remoteAddress;
    return s != nullptr;
}

bool Vek_Session::SetSocketOptions(int id, uint32_t options)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (!s)
        return false;
    s->options = options;
    return ApplyOptions(*s, options, false);
}

bool Vek_Session::SetConnectionOptions(int id, const SocketAddress& peer, uint32_t options)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindConnection(id, peer);
    if (!s)
        return false;
    s->options = options;
    return ApplyOptions(*s, options, false);
}

bool Vek_Session::GetSocketOptions(int id, uint32_t& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (s)
        out = s->options;
    return s != nullptr;
}

bool Vek_Session::GetConnectionOptions(int id, const SocketAddress& peer, uint32_t& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindConnection(id, peer);
    if (s)
        out = s->options;
    return s != nullptr;
}

bool Vek_Session::SetSocketFlags(int id, uint32_t flags)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (s)
        s->flags = flags;
    return s != nullptr;
}

bool Vek_Session::SetConnectionFlags(int id, const SocketAddress& peer, uint32_t flags)
{
    if (!m_running)
        return false;
    WriteGuard guard(m_lock);
    SessionSocket* s = FindConnection(id, peer);
    if (s)
        s->flags = flags;
    return s != nullptr;
}

bool Vek_Session::GetSocketFlags(int id, uint32_t& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindSocket(id);
    if (s)
        out = s->flags;
    return s != nullptr;
}

bool Vek_Session::GetConnectionFlags(int id, const SocketAddress& peer, uint32_t& out)
{
    if (!m_running)
        return false;
    ReadGuard guard(m_lock);
    SessionSocket* s = FindConnection(id, peer);
    if (s)
        out = s->flags;
    return s != nullptr;
}

// ---- Broadcast ---------------------------------------------------------------------------------

bool Vek_Session::StartBroadcast(int port, int maskClass, uint32_t intervalMs, uint32_t messageType,
                                 const void* data, uint32_t size, int priority)
{
    if (!m_running || m_broadcastThread || (size && !data) || size > MaxDatagramSize - sizeof(MessageHeader))
        return false;
    SessionSocket* socket =
        OpenSocket(0, SocketDatagram, SocketAddress(), 0, OptionBroadcast | OptionReuseAddress | OptionNonBlocking);
    if (!socket)
        return false;
    const SocketAddress destination = GetBroadcastDestination(m_hostAddress, maskClass, port);
    {
        WriteGuard guard(m_lock);
        socket->remoteAddress = destination;
    }
    auto* record = CORE_NEW Vek_Broadcast_Data();
    record->handle = socket->handle;
    record->destination = destination.GetSocketAddress();
    record->interval = intervalMs;
    const MessageHeader header{messageType, size + static_cast<uint32_t>(sizeof(MessageHeader))};
    record->packet.resize(header.length);
    std::memcpy(record->packet.data(), &header, sizeof(header));
    if (size)
        std::memcpy(record->packet.data() + sizeof(header), data, size);
    record->mutex = m_threadManager->CreateMutex(0);
    if (record->mutex)
        m_broadcastThread =
            m_threadManager->CreateThread(&Vek_Session::BroadcastThreadMain, nullptr, record, priority, false);
    if (!m_broadcastThread) {
        CloseSocket(0, false);
        m_threadManager->DestroyMutex(record->mutex);
        delete record;
        return false;
    }
    return true;
}

void Vek_Session::BroadcastThreadMain(PAL::Thread* thread)
{
    auto* record = static_cast<Vek_Broadcast_Data*>(thread->GetUserData());
    for (;;) {
        if (ThreadManager::Lock(record->mutex)) {
            if (thread->IsStopRequested())
                break; // with the mutex held
            sendto(record->handle, record->packet.data(), record->packet.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&record->destination), sizeof(record->destination));
            ThreadManager::Unlock(record->mutex);
        }
        ThreadManager::Sleep(record->interval, thread);
    }
    ThreadManager::Unlock(record->mutex);
    if (PAL::ThreadManager* manager = thread->GetManager())
        manager->DestroyMutex(record->mutex);
    thread->SetUserData(nullptr);
    delete record;
}

bool Vek_Session::UpdateBroadcast(const void* data, uint32_t size)
{
    if (!m_broadcastThread || (size && !data) || size > MaxDatagramSize - sizeof(MessageHeader))
        return false;
    auto* record = static_cast<Vek_Broadcast_Data*>(m_broadcastThread->GetUserData());
    if (!record || !ThreadManager::Lock(record->mutex))
        return false;
    MessageHeader header;
    std::memcpy(&header, record->packet.data(), sizeof(header));
    header.length = size + static_cast<uint32_t>(sizeof(MessageHeader));
    record->packet.resize(header.length);
    std::memcpy(record->packet.data(), &header, sizeof(header));
    if (size)
        std::memcpy(record->packet.data() + sizeof(header), data, size);
    ThreadManager::Unlock(record->mutex);
    return true;
}

bool Vek_Session::StopBroadcast()
{
    if (!m_broadcastThread)
        return false;
    auto* record = static_cast<Vek_Broadcast_Data*>(m_broadcastThread->GetUserData());
    if (!record || !ThreadManager::Lock(record->mutex))
        return false;
    // Asked under the mutex: the thread sends nothing more once it has it again.
    m_threadManager->StopThread(m_broadcastThread, false);
    m_broadcastThread = nullptr;
    CloseSocket(0, false);
    ThreadManager::Unlock(record->mutex);
    return true;
}

bool Vek_Session::OpenDiscoverySocket(int port)
{
    return OpenSocket(1, SocketDatagram, SocketAddress(Core::String(), port), WatchRead,
                      OptionBroadcast | OptionReuseAddress | OptionNonBlocking) != nullptr;
}

// ---- Manager -----------------------------------------------------------------------------------

Vek_Network_Manager::~Vek_Network_Manager() { CloseAllSessions(); }

void Vek_Network_Manager::Initialize()
{
    // POSIX sockets need no start-up; sends never raise SIGPIPE (MSG_NOSIGNAL).
    m_started = 1;
}

Vek_Session* Vek_Network_Manager::CreateSession(const Core::String& name, const Core::String& password,
                                                bool hasPassword, SessionHandler handler, int priority,
                                                bool threadedEvents, int maxEventThreads, int idleMs,
                                                int selectTimeout)
{
    auto* session = CORE_NEW Vek_Session();
    if (!session->Start(name, password, hasPassword, handler, priority, threadedEvents, maxEventThreads, idleMs,
                        selectTimeout)) {
        delete session;
        return nullptr;
    }
    m_sessions.push_back(session);
    return session;
}

bool Vek_Network_Manager::CloseSession(Vek_Session* session)
{
    auto found = std::find(m_sessions.begin(), m_sessions.end(), session);
    if (!session || found == m_sessions.end())
        return false;
    if (session->IsRunning() && !session->Stop())
        return false;
    m_sessions.erase(found);
    delete session;
    return true;
}

void Vek_Network_Manager::CloseAllSessions()
{
    std::list<Vek_Session*> sessions;
    sessions.swap(m_sessions);
    for (Vek_Session* session : sessions) {
        session->Stop();
        delete session;
    }
}

} // namespace Network
