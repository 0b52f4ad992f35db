// The session thread, which serves a session's sockets with poll; what it sees goes to the
// session's event queue (Network_EventQueue.cpp).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network {

using namespace Internal;

namespace {
// The session a session thread serves; null on every other thread.
thread_local const Vek_Session* t_served = nullptr;
} // namespace

bool Vek_Session::IsSessionThread() const { return t_served == this; }

void Vek_Session::ThreadMain(PAL::Thread* thread)
{
    auto* session = static_cast<Vek_Session*>(thread->GetUserData());
    t_served = session;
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

void Vek_Session::PostFrom(const SessionEvent& event, PAL::Thread* thread)
{
    if (!m_events.Post(event, thread)) {
        SessionEvent dropped = event;
        dropped.FreeMessage();
    }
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
    auto post = [&](const SessionEvent& event) { PostFrom(event, thread); };
    // Closing streams still on their way out, and open streams with bytes waiting: both are looked
    // at once the sockets have been served.
    std::vector<SessionSocket*> ending;
    std::vector<SessionSocket*> sending;
    // Whether an end waits on what poll does not report.
    bool lookAgain = false;
    // Sockets read this pass: how many messages each may bring, and whether a stream holds some
    // already.
    struct Intake {
        std::size_t room;
        bool held;
        bool paced = false;
    };
    std::unordered_map<SessionSocket*, Intake> intake;
    bool anyHeld = false;
    // Sockets left unread until the owner takes their messages: the owner's taking wakes the thread.
    std::vector<SessionSocket*> awaiting;
    bool roomBack = false;
    // Records taken out of the session; their sockets are closed once the lock is released.
    struct Closed {
        int handle;
        bool stream;
        bool reset;
        std::atomic<uint8_t>* completion;
        SessionEvent event;
    };
    std::vector<Closed> closed;
    const SessionLimits limits = GetLimits();
    // Held-back connections (ReadPaced): the pass wakes when the next is due a step.
    const double now = Core::GetTime();
    double pacedDue = 0.0;

    // Requests change the lists: only then does the pass take the write side of the lock, which
    // holds up every caller's send and query while it is held.
    bool requests = false;
    {
        ReadGuard guard(m_lock);
        requests = guard.Held() && (!m_closeRequests.empty() || !m_connectRequests.empty() || !m_sendRequests.empty());
    }
    if (requests) {
        WriteGuard guard(m_lock);
        if (guard.Held()) {
            if (!thread->IsRunning())
                return;

            // Closes, when nothing uses the socket any more and a stream has gone out.
            for (auto it = m_closeRequests.begin(); it != m_closeRequests.end();) {
                std::list<SessionSocket>& list = it->failed ? m_connections : m_sockets;
                auto record = std::find_if(list.begin(), list.end(),
                                           [&](const SessionSocket& s) { return s.serial == it->serial; });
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
                const bool stream = record->kind == SocketStream;
                // abortive is set for every stream whose sending ended before it closes.
                if (stream && record->connected && !record->abortive && !record->sendEnded &&
                    record->end.step == StreamEnd::Step::Going) {
                    if (record->end.watch)
                        watch(&*record, record->end.watch);
                    lookAgain = lookAgain || record->end.NeedsLooking();
                    ending.push_back(&*record);
                    ++it;
                    continue;
                }
                const bool reset =
                    record->abortive || record->sendEnded || record->end.step == StreamEnd::Step::Reset;
                Closed done{record->handle, stream, reset, it->completion,
                            MakeEvent(record->isConnection ? ConnectionClosed : SocketClosed, record->id)};
                done.event.address = record->remoteAddress;
                closed.push_back(done);
                DestroySocketLocks(*record);
                list.erase(record);
                it = m_closeRequests.erase(it);
            }

            // Connects: started here, finished when the socket turns writable.
            for (auto it = m_connectRequests.begin(); it != m_connectRequests.end();) {
                SessionSocket* s = FindBySerial(it->serial);
                bool failed = !s || s->closing;
                if (!failed && !s->connecting) {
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

            // Queued sends: the record they go out on is watched for writing. A stream still
            // connecting keeps its sends; a connected one sends to its peer only.
            for (auto it = m_sendRequests.begin(); it != m_sendRequests.end();) {
                SessionSocket* target = FindBySerial(it->serial);
                if (target && target->closing)
                    target = nullptr;
                if (target && target->kind == SocketStream && !target->isConnection) {
                    if (target->connecting) {
                        ++it;
                        continue;
                    }
                    if (!target->connected || !(it->address == target->remoteAddress))
                        target = nullptr;
                }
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
        }
    }
    {
        ReadGuard guard(m_lock);
        if (guard.Held()) {
            // What streams have not taken yet goes out as they take it. A stream is read once it
            // listens or is connected, and a socket only while the owner keeps up with what it
            // brought: room is what its undelivered messages leave.
            for (std::list<SessionSocket>* list : {&m_sockets, &m_connections}) {
                for (SessionSocket& s : *list) {
                    if (s.closing)
                        continue;
                    if (s.kind == SocketStream && s.outgoing.GetUnsentBytes() > 0) {
                        watch(&s, POLLOUT);
                        sending.push_back(&s);
                    }
                    const bool readable = s.isConnection || s.kind == SocketDatagram || s.listening || s.connected;
                    if (readable && PacedDue(s, now, pacedDue, limits)) {
                        watch(&s, POLLIN);
                        intake[&s] = Intake{0, false, true};
                    }
                    if (!(s.flags & WatchRead) || !readable)
                        continue;
                    const std::size_t room = RoomFor(s, limits);
                    if (room == 0) {
                        awaiting.push_back(&s);
                        // A large message is read on to its end meanwhile (see SessionLimits): it
                        // reaches the owner only whole.
                        if (s.kind == SocketStream && !s.listening && ReadsOn(s)) {
                            watch(&s, POLLIN);
                            intake[&s] = Intake{0, false};
                        }
                        continue;
                    }
                    watch(&s, POLLIN);
                    const bool held = s.kind == SocketStream && !s.listening && HoldsMessages(s);
                    intake[&s] = Intake{room, held};
                    anyHeld = anyHeld || held;
                }
            }
        }
    }

    // Sockets leave outside the lock: nothing here waits, but the lock is for lookups.
    for (Closed& done : closed) {
        CloseHandle(done.handle, done.stream, done.reset);
        if (done.completion)
            *done.completion = 1;
        post(done.event);
    }

    // Ends go on whatever else is watched: one that waits only on acknowledgements is looked at
    // again soon, also when nothing at all is watched. Messages held already wait for nothing.
    int timeout = lookAgain ? std::min(m_selectTimeout, StreamEnd::LookAgainMs) : m_selectTimeout;
    if (anyHeld)
        timeout = 0;
    if (pacedDue > 0.0)
        timeout = std::min(timeout, static_cast<int>(std::max(0.0, pacedDue - now)) + 1);
    if (!awaiting.empty()) {
        fds.push_back(pollfd{m_events.GetRoomSignal(), POLLIN, 0});
        watched.push_back(nullptr);
    }
    if (fds.empty()) {
        if (idle.GetElapsed() > carry) {
            Restart(idle);
            ThreadManager::Sleep(static_cast<uint32_t>(timeout), thread);
            carry = idle.GetElapsed() - timeout;
            Restart(idle);
        } else {
            ThreadManager::Sleep(0, nullptr);
        }
    } else if (poll(fds.data(), fds.size(), timeout) >= 0) {
        // Readable, in turn: each socket gives at most one slice of what it has.
        for (std::size_t i = 0; i < fds.size(); ++i) {
            SessionSocket* s = watched[i];
            if (!s) {
                roomBack = (fds[i].revents & POLLIN) != 0;
                continue;
            }
            if (!(fds[i].events & POLLIN) || s->closing)
                continue;
            const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const Intake& in = intake[s];
            if (in.paced) {
                if (readable)
                    ReadPacedStep(*s, now);
            } else if (s->kind == SocketStream && s->listening) {
                if (readable)
                    AcceptOn(*s, thread);
            } else if (readable || in.held) {
                ReceiveFrom(*s, thread, in.room, readable);
            }
        }

        // Sockets whose room came back while the pass waited are read now, not a pass later.
        if (roomBack) {
            m_events.ClearRoomSignal();
            for (SessionSocket* s : awaiting) {
                if (s->closing)
                    continue;
                const std::size_t room = RoomFor(*s, limits);
                if (room == 0)
                    continue;
                const bool readable = WaitFor(s->handle, POLLIN, 0);
                if (s->kind == SocketStream && s->listening) {
                    if (readable)
                        AcceptOn(*s, thread);
                } else if (readable || (s->kind == SocketStream && HoldsMessages(*s))) {
                    ReceiveFrom(*s, thread, room, readable);
                }
            }
        }

        // Writable: finished connects, what streams had left, then one queued send per socket.
        for (std::size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].events & POLLOUT) && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                ServeWritable(*watched[i], fds[i].revents, thread);
    }

    AdvanceEnds(ending, limits);
    JudgePeers(sending, limits);
}

std::size_t Vek_Session::RoomFor(const SessionSocket& s, const SessionLimits& limits)
{
    return m_events.RoomFor(s.serial, limits.maxUndeliveredEvents, limits.maxUndeliveredBytes);
}

bool Vek_Session::HoldsMessages(SessionSocket& s)
{
    TryMutexGuard guard(s.receiveLock);
    return guard.Held() && s.stream.HasWholeMessage();
}

bool Vek_Session::PacedDue(SessionSocket& s, double now, double& due, const SessionLimits& limits)
{
    if ((s.flags & WatchRead) || !(s.flags & ReadPaced) || s.kind != SocketStream || s.listening) {
        s.pacedSince = 0.0;
        s.pacedEnded = false;
        return false;
    }
    if (s.pacedSince == 0.0) {
        // Its kernel takes for a while yet: the first step is due a quarter stall window on.
        s.pacedSince = now;
        s.pacedAt = now;
    }
    if (s.pacedEnded)
        return false;
    const double next = s.pacedAt + limits.stallWindowMs / 4;
    if (now >= next)
        return true;
    due = due > 0.0 ? std::min(due, next) : next;
    return false;
}

void Vek_Session::ReadPacedStep(SessionSocket& s, double now)
{
    TryMutexGuard guard(s.receiveLock);
    if (!guard.Held())
        return;
    s.pacedAt = now;
    if (!s.stream.ReadPaced(s.handle, PacedStepBytes))
        s.pacedEnded = true;
}

bool Vek_Session::ReadsOn(SessionSocket& s)
{
    TryMutexGuard guard(s.receiveLock);
    return guard.Held() && s.stream.ReadOnBytes() > 0;
}

void Vek_Session::AdvanceEnds(const std::vector<SessionSocket*>& ending, const SessionLimits& limits)
{
    const double now = Core::GetTime();
    for (SessionSocket* s : ending) {
        if (s->abortive)
            continue; // broke meanwhile: closed with a reset on the next pass
        MutexGuard lock(s->sendLock);
        s->end.step = s->end.Advance(s->handle, s->outgoing, now, limits);
    }
}

void Vek_Session::JudgePeers(const std::vector<SessionSocket*>& streams, const SessionLimits& limits)
{
    // A stream a caller is writing to is judged by that caller's send, or on a later pass. What
    // its peer acknowledged is looked at as it comes (acknowledgements wake nobody); one that seems
    // to have failed first gives its socket what it takes now and is looked at once more.
    const double now = Core::GetTime();
    for (SessionSocket* s : streams) {
        bool failed = false;
        {
            TryMutexGuard lock(s->sendLock);
            if (lock.Held() && !s->closing && !s->sendEnded) {
                s->outgoing.Look(s->handle, now);
                if (SendQueue::HasFailed(s->outgoing.GetState(), 0, now, limits)) {
                    if (!s->outgoing.Flush(s->handle, now)) {
                        EndSending(*s);
                    } else {
                        s->outgoing.Look(s->handle, now, true);
                        failed = SendQueue::HasFailed(s->outgoing.GetState(), 0, now, limits);
                    }
                }
            }
        }
        if (failed)
            EndStream(*s, true);
    }
}

void Vek_Session::AcceptOn(SessionSocket& listener, PAL::Thread* thread)
{
    // Every connection that is ready, up to a bound: with one a pass, passes over many sockets
    // fell behind connections arriving quickly, and the kernel's queue turned players away.
    for (int accepts = 0; accepts < MaxAcceptsPerPass; ++accepts)
        if ((accepts > 0 && !WaitFor(listener.handle, POLLIN, 0)) || !AcceptOne(listener, thread))
            return;
}

bool Vek_Session::AcceptOne(SessionSocket& listener, PAL::Thread* thread)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int handle = accept4(listener.handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    SessionEvent accepted = MakeEvent(ConnectionAccepted, listener.id);
    accepted.address.SetSocketAddress(peer);
    accepted.address.UpdateText();
    if (handle < 0) {
        accepted.failed = 1;
        PostFrom(accepted, thread);
        return false;
    }
    BoundKernelUnsent(handle);
    WriteGuard guard(m_lock);
    std::list<SessionSocket> fresh;
    SessionSocket& c = fresh.emplace_back();
    c.handle = handle;
    c.kind = SocketStream;
    c.id = listener.id;
    c.flags = listener.flags;
    c.options = listener.options;
    c.localAddress = listener.localAddress;
    c.isConnection = 1;
    c.connected = 1;
    c.remoteAddress = accepted.address;
    c.serial = ++m_nextSerial;
    if (!CreateSocketLocks(c)) {
        close(handle);
        DestroySocketLocks(c);
        accepted.failed = 1;
        PostFrom(accepted, thread);
        return false;
    }
    m_connections.splice(m_connections.end(), fresh);
    PostFrom(accepted, thread);
    return true;
}

void Vek_Session::ReceiveFrom(SessionSocket& s, PAL::Thread* thread, std::size_t room, bool readable)
{
    auto deliver = [&](unsigned char* message, const SocketAddress& from) {
        SessionEvent received = MakeEvent(DataReceived, s.id);
        received.address = from;
        received.serial = s.serial;
        received.SetMessage(message);
        PostFrom(received, thread);
    };
    // A polled receive that has the socket now (its owner is handing it over) keeps it this pass.
    TryMutexGuard guard(s.receiveLock);
    if (!guard.Held())
        return;
    if (s.kind == SocketStream) {
        if (!s.connected)
            return;
        std::vector<unsigned char*> messages;
        bool open = true;
        if (room == 0)
            open = !readable || s.stream.ReadOn(s.handle);
        else
            open = readable ? s.stream.Receive(s.handle, messages, room) : s.stream.TakeMessages(messages, room);
        // One hand-over for the lot: the owner takes events meanwhile, through the same lock.
        std::vector<SessionEvent> received(messages.size(), MakeEvent(DataReceived, s.id));
        for (std::size_t i = 0; i < messages.size(); ++i) {
            received[i].address = s.remoteAddress;
            received[i].serial = s.serial;
            received[i].SetMessage(messages[i]);
        }
        if (!received.empty() && !m_events.PostAll(received, thread))
            for (SessionEvent& dropped : received)
                dropped.FreeMessage();
        if (!open) {
            // A polled receive handed the stream may be waiting for it; the session lock may not be free.
            guard.Release();
            EndStream(s, false);
        }
        return;
    }
    if (!readable)
        return;
    // A datagram socket is never closed by what arrives on it: empty datagrams and errors
    // reported for earlier sends are ignored.
    std::vector<unsigned char>& buffer = s.datagramBuffer;
    if (buffer.size() < MaxDatagramSize + 1)
        buffer.resize(MaxDatagramSize + 1);
    sockaddr_in sender{};
    socklen_t length = sizeof(sender);
    const ssize_t count = recvfrom(s.handle, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sender), &length);
    if (count <= 0)
        return;
    unsigned char* message = CopyDatagram(buffer.data(), static_cast<std::size_t>(count));
    if (!message)
        return;
    SocketAddress from;
    from.SetSocketAddress(sender);
    from.UpdateText();
    deliver(message, from);
}

void Vek_Session::ServeWritable(SessionSocket& s, short revents, PAL::Thread* thread)
{
    if (s.connecting) {
        int error = 0;
        socklen_t length = sizeof(error);
        const bool refused =
            getsockopt(s.handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0 || !(revents & POLLOUT);
        WriteGuard guard(m_lock);
        auto request = std::find_if(m_connectRequests.begin(), m_connectRequests.end(),
                                    [&](const SessionEvent& r) { return r.serial == s.serial; });
        SessionEvent result = MakeEvent(ConnectResult, s.id);
        if (request != m_connectRequests.end()) {
            result.address = request->address;
            m_connectRequests.erase(request);
        }
        s.connecting = 0;
        if (refused) {
            s.connected = 0;
            result.failed = 1;
        } else {
            // Sends and polled receives read the peer without the lock once the flag says connected.
            s.remoteAddress = result.address;
            s.connected = 1;
        }
        PostFrom(result, thread);
        return;
    }
    if (s.closing)
        return; // its end goes its own way
    if (s.kind == SocketStream && s.outgoing.GetUnsentBytes() > 0) {
        // A caller holding the stream (a large message can take long to copy) writes what waits
        // itself; the session goes on with its other sockets rather than wait for it.
        TryMutexGuard lock(s.sendLock);
        if (lock.Held() && !s.sendEnded && !s.outgoing.Flush(s.handle, Core::GetTime()))
            EndSending(s);
    }
    SessionEvent request;
    {
        WriteGuard guard(m_lock);
        auto found = std::find_if(m_sendRequests.begin(), m_sendRequests.end(),
                                  [&](const SessionEvent& r) { return r.serial == s.serial; });
        if (found == m_sendRequests.end())
            return;
        request = *found;
        m_sendRequests.erase(found);
    }
    bool sent = false;
    if (s.kind == SocketStream) {
        MessageHeader header;
        std::memcpy(&header, request.data, sizeof(header));
        if (s.connected && !s.closing && request.address == s.remoteAddress)
            sent = WriteStream(s, header, request.payload);
    } else {
        const sockaddr_in& target = request.address.GetSocketAddress();
        sent = sendto(s.handle, request.data, request.dataSize, MSG_NOSIGNAL | MSG_DONTWAIT,
                      reinterpret_cast<const sockaddr*>(&target), sizeof(target)) >= 0;
    }
    request.FreeMessage();
    SessionEvent result = MakeEvent(SendResult, request.socketId);
    result.address = request.address;
    result.failed = sent ? 0 : 1;
    PostFrom(result, thread);
}

} // namespace Network
