#pragma once
// What the socket engine's source files share and nobody else uses: lock guards, a socket
// record's use count, and small socket calls.
#include <sys/socket.h>

#include <cstddef>

#include "core/PAL_ThreadManager.h"
#include "network/Network_Engine.h"

namespace Network::Internal {

using PAL::ThreadManager;

inline void Restart(PAL::Stopwatch& watch)
{
    watch.Reset();
    watch.Start();
}

// Holds the read (Write false) or the write side of a read-write lock.
template <bool Write>
class LockGuard {
public:
    explicit LockGuard(pthread_rwlock_t* lock)
        : m_lock(lock), m_held(Write ? ThreadManager::WriteLock(lock) : ThreadManager::ReadLock(lock))
    {
    }
    ~LockGuard() { Release(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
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
using ReadGuard = LockGuard<false>;
using WriteGuard = LockGuard<true>;

// Holds a mutex; TryOnly takes it only when it is free at once.
template <bool TryOnly>
class BasicMutexGuard {
public:
    explicit BasicMutexGuard(pthread_mutex_t* mutex)
        : m_mutex(mutex), m_held(TryOnly ? mutex && pthread_mutex_trylock(mutex) == 0 : ThreadManager::Lock(mutex))
    {
    }
    ~BasicMutexGuard() { Release(); }
    BasicMutexGuard(const BasicMutexGuard&) = delete;
    BasicMutexGuard& operator=(const BasicMutexGuard&) = delete;
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_held)
            ThreadManager::Unlock(m_mutex);
        m_held = false;
    }

private:
    pthread_mutex_t* m_mutex;
    bool m_held;
};
using MutexGuard = BasicMutexGuard<false>;
using TryMutexGuard = BasicMutexGuard<true>;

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

// Bytes the socket has ready to read; -1 on error.
int ReadyBytes(int handle);
// Waits until the handle is ready for the events; false on time-out or error. Negative
// timeoutMs waits without limit.
bool WaitFor(int handle, short events, int timeoutMs);
bool SetNonBlocking(int handle, bool on);
// Reads the socket's bound address into out and refreshes its text.
void ReadLocalAddress(int handle, SocketAddress& out);
// Copies a received whole message into a new buffer; null when the header does not describe
// exactly these bytes.
unsigned char* CopyDatagram(const unsigned char* bytes, std::size_t count);
// What is left of a message from byte `from` on: the rest of its header, then the rest of its
// data, each where it lies.
struct MessageRest {
    const unsigned char* head;
    std::size_t headBytes;
    const unsigned char* data;
    std::size_t dataBytes;
};
MessageRest RestOf(const MessageHeader& header, const void* data, std::size_t from);
// Sends a message's bytes from `from` on, its header and its data as they lie (to `to`, for a
// datagram), without waiting; what send returns.
ssize_t SendMessage(int handle, const MessageHeader& header, const void* data, std::size_t from,
                    const sockaddr_in* to = nullptr);
// Whether an error of a stream call means the connection is gone.
bool IsConnectionLost(int error);
// Reads and drops what a stream has ready, a bounded amount.
enum class Input { Open, Ended, Broken };
Input DropInput(int handle);
// Closes a socket without waiting: a stream in order (the kernel lets go of what it holds in the
// background) or, with reset, discarding what was not sent.
void CloseHandle(int handle, bool stream, bool reset);
// Ends a stream's sending once a write to it failed (see SessionSocket::sendEnded); the stream's
// sendLock held.
void EndSending(SessionSocket& socket);
// Hands a stream of a stopping session over to be ended in the background (see StreamEnd); its
// queue is taken, left empty.
void EndInBackground(int handle, SendQueue& queue, const StreamEnd& end, const SessionLimits& limits);

} // namespace Network::Internal

namespace Network {

// One call into a session's sockets: it counts while it runs, and one that begins once Stop has is
// refused, so that Stop takes the session down only when no call is using it. Handlers are never
// called inside one: a handler may stop the session.
class Vek_Session::Call {
public:
    explicit Call(Vek_Session& session) : m_session(session)
    {
        ++m_session.m_calls;
        m_entered = m_session.m_running != 0;
    }
    ~Call() { --m_session.m_calls; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    explicit operator bool() const { return m_entered; }

private:
    Vek_Session& m_session;
    bool m_entered;
};

} // namespace Network
