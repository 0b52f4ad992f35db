// The socket engine's sessions: addresses, messages and events, a session's start and stop, and
// the manager that owns the sessions. The session thread and event queue, the socket operations,
// a stream's path in and out and the broadcast have files of their own.
#include "network/Network_Engine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Core_Memory.h"
#include "network/Network_Internal.h"

namespace Network {

using namespace Internal;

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
    // The port passes through a signed 16-bit value, and only a positive result is kept: 8080
    // stays 8080, 40000 turns into -25536 and gives port 0, and 70000 wraps to 4464.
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

// Leaves the text alone; UpdateText has to follow where the text matters.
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

// Overwrites the raw address only, so the text still shows the former one until UpdateText.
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

unsigned char* AllocateMessageBytes(std::size_t size)
{
    // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
    // requested.
    void* bytes = std::malloc(size ? size : 1);
    if (!bytes)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(bytes);
}

void FreeMessageBytes(const unsigned char* bytes) { std::free(const_cast<unsigned char*>(bytes)); }

// Returns header and data in one block that the caller has to release with FreeMessageBytes, or
// null when both together would exceed MaxMessageSize. The length in the header includes the
// header itself.
unsigned char* BuildMessage(uint32_t type, const void* data, uint32_t size)
{
    if (size > MaxMessageSize - sizeof(MessageHeader))
        return nullptr;
    const MessageHeader header{type, size + static_cast<uint32_t>(sizeof(MessageHeader))};
    auto* message = AllocateMessageBytes(header.length);
    std::memcpy(message, &header, sizeof(header));
    if (size)
        std::memcpy(message + sizeof(header), data, size);
    return message;
}

// Expects a complete message whose length counts its header; a smaller length would make
// payloadSize wrap around. The payload points into the same block, so it lives only as long as
// data does.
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

// Only data is freed, because payload lies inside it. Clearing the pointers makes a second call
// harmless.
void SessionEvent::FreeMessage()
{
    FreeMessageBytes(data);
    data = nullptr;
    dataSize = 0;
    payload = nullptr;
    payloadSize = 0;
}
// ---- Session: life -----------------------------------------------------------------------------

Vek_Session::Vek_Session() = default;

Vek_Session::~Vek_Session() { Stop(); }

bool Vek_Session::LookUpLocalHost()
{
    char name[256] = {};
    // One byte is held back so that the zeroed end of the buffer terminates a name that was cut
    // short.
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
            // When no interface qualifies, the loopback address stays in use and the look-up still
            // succeeds.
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
    // Stop clears m_running first and m_lock near its end, so testing both also refuses a start
    // while a stop is still under way.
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
    // Each object is created only if the one before it was, so a condition that exists proves that
    // the lock and the mutex do too.
    m_lock = m_threadManager->CreateReadWriteLock();
    m_endMutex = m_lock ? m_threadManager->CreateMutex(0) : nullptr;
    m_endCondition = m_endMutex ? m_threadManager->CreateCondition() : nullptr;
    m_selectTimeout = selectTimeout > 0 ? selectTimeout : 0;
    // Cleared before the thread exists; doing it afterwards could wipe out the news that the
    // thread has already ended and leave Stop waiting.
    m_threadEnded = false;
    if (m_endCondition)
        m_sessionThread = m_threadManager->CreateThread(&Vek_Session::ThreadMain, nullptr, this, priority, false);
    // Everything made so far is undone, and m_lock goes back to null so that a later Start is not
    // refused.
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
    // The handler runs on the caller's thread before Start returns. CreateSession has not listed
    // the session at that point, so CloseSession would not find it yet.
    SessionEvent started = MakeEvent(SessionStarted, -1);
    Deliver(started);
    return true;
}

bool Vek_Session::Stop()
{
    // The exchange lets one caller through; a second one gets false at once, even though the first
    // may still be at work.
    if (!m_running.exchange(0))
        return false;
    StopBroadcast();

    // Holding the mutex from the request to the wait keeps the thread's end signal from slipping
    // in between the test and the wait. The loop covers wake-ups without cause.
    ThreadManager::Lock(m_endMutex);
    m_threadManager->StopThread(m_sessionThread, false);
    while (!m_threadEnded)
        ThreadManager::Wait(m_endCondition, m_endMutex);
    ThreadManager::Unlock(m_endMutex);
    m_sessionThread = nullptr;

    // No call finds a socket from here on, and those under way finish first. One that waits in the
    // kernel on a socket (a receive or an accept without a time-out, a connect) is woken: its
    // socket takes nothing more in.
    {
        WriteGuard guard(m_lock);
        for (std::list<SessionSocket>* list : {&m_sockets, &m_connections}) {
            for (SessionSocket& s : *list) {
                s.closing = 1;
                if (s.users > 0)
                    shutdown(s.handle, SHUT_RD);
            }
        }
    }
    // Waited for without holding m_lock, since the calls under way may need that lock to finish.
    while (m_calls > 0)
        ThreadManager::Sleep(1, nullptr);
    {
        WriteGuard guard(m_lock);
        // GetLimits uses a mutex of its own, so it can be called with m_lock held.
        const SessionLimits limits = GetLimits();
        // Closes one list and posts a closing event for each entry. Only a connected stream whose
        // sending side is still intact goes to the background; the others are closed here, and
        // with a reset if they were abortive, had ended sending or were being reset.
        auto closeAll = [&](std::list<SessionSocket>& list, int kind) {
            for (SessionSocket& s : list) {
                // What Send accepted still goes out, without anybody here waiting for it.
                if (s.kind == SocketStream && s.connected && !s.abortive && !s.sendEnded &&
                    s.end.step != StreamEnd::Step::Reset) {
                    // The unsent data is swapped out of the socket and the limits are copied, so
                    // nothing over there refers to this session and it may be deleted right
                    // afterwards.
                    EndInBackground(s.handle, s.outgoing, s.end, limits);
                } else {
                    CloseHandle(s.handle, s.kind == SocketStream,
                                s.abortive || s.sendEnded || s.end.step == StreamEnd::Step::Reset);
                }
                // Possible only now that m_calls has dropped to zero and no call can still hold
                // these locks.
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

    // With the queue stopped, what is left in it is dispatched on this thread. The handler thus
    // gets the closing events before SessionStopped, and received messages are still released.
    m_events.Stop();
    SessionEvent event;
    while (m_events.TakeOldest(event))
        Dispatch(&event);

    // The locks go after the last queued event, and a null m_lock is what allows the session to be
    // started again.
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

// The handler is copied into the event, so that the static Dispatch needs nothing but the event.
// Events about the session itself carry socket id -1.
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

// The handler's result decides who owns a received message: true has it freed here, false leaves
// it to the handler to free later. Without a handler it is freed. For other kinds the result has
// no effect.
void Vek_Session::Dispatch(SessionEvent* event)
{
    const SessionHandler handler = event->handler;
    const bool release = handler ? handler(event) : true;
    if (event->kind == DataReceived && release)
        event->FreeMessage();
}

void Vek_Session::SetLimits(const SessionLimits& limits)
{
    // Limits are copied whole under the mutex, so GetLimits cannot return a mix of old and new
    // values.
    std::lock_guard<std::mutex> guard(m_limitsLock);
    m_limits = limits;
}

SessionLimits Vek_Session::GetLimits() const
{
    std::lock_guard<std::mutex> guard(m_limitsLock);
    return m_limits;
}

void Vek_Session::PumpEvents(int budgetMs, int waitMs, int& outDispatched, int& outRemaining)
{
    outDispatched = 0;
    if (!m_running)
        return;
    m_events.Pump(budgetMs, waitMs, outDispatched, outRemaining);
}

// ---- Manager -----------------------------------------------------------------------------------

Vek_Network_Manager::~Vek_Network_Manager() { CloseAllSessions(); }

void Vek_Network_Manager::Initialize()
{
    // POSIX sockets need no start-up; sends never raise SIGPIPE (MSG_NOSIGNAL).
    m_started = 1;
}

// The manager owns the session it returns; CloseSession or CloseAllSessions deletes it. A session
// that fails to start is deleted here and never listed.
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
    // The pointer is looked up before it is used, so one that was closed earlier is refused
    // without being dereferenced.
    auto found = std::find(m_sessions.begin(), m_sessions.end(), session);
    if (!session || found == m_sessions.end())
        return false;
    // Stop returns false here if another thread began stopping in the meantime; the session then
    // stays listed and is not deleted under that thread.
    if (session->IsRunning() && !session->Stop())
        return false;
    m_sessions.erase(found);
    delete session;
    return true;
}

void Vek_Network_Manager::CloseAllSessions()
{
    // The list is emptied before the first Stop. Handlers run during the stops, and a CloseSession
    // from one of them then finds nothing, so it can neither disturb this loop nor delete a
    // session twice.
    std::list<Vek_Session*> sessions;
    sessions.swap(m_sessions);
    for (Vek_Session* session : sessions) {
        session->Stop();
        delete session;
    }
}

} // namespace Network

