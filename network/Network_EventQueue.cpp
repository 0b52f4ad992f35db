// A session's event queue, through which everything its thread sees reaches the session's handler:
// polled by the owner, delivered by one worker, or by one thread per event.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network {

using namespace Internal;

// Holds a session's events until the dispatch function gets them, by one of three routes chosen in
// Start: the owner takes them with Pump or TakeOldest, one worker does, or a spawner gives each
// event its own thread. Posting appends under m_queueMutex and adds to the tally of the event's
// serial; each removal through PopFront lowers that tally. RoomFor answers zero once a serial
// reaches a bound, and PopFront raises the eventfd m_roomSignal when enough has been taken.
// Posting is refused until Start has created the mutex.
struct EventQueue::PerEvent {
    SessionEvent event;
    EventQueue* queue;
};

EventQueue::~EventQueue()
{
    // Comes first because the list is walked below without the lock, so the delivering threads
    // must have ended.
    Stop();
    // Anything never delivered still owns its message.
    for (SessionEvent& event : m_events)
        event.FreeMessage();
    m_events.clear();
    m_undelivered.clear();
    if (m_roomSignal >= 0)
        close(m_roomSignal);
}

bool EventQueue::Start(DispatchFunction dispatch, bool threaded, int maxEventThreads, int priority, int idleMs)
{
    if (!dispatch)
        return false;
    m_queueMutex = m_threadManager.CreateMutex(0);
    m_stopMutex = m_threadManager.CreateMutex(0);
    m_stopCondition = m_threadManager.CreateCondition();
    if (m_roomSignal < 0)
        m_roomSignal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (!m_queueMutex || !m_stopMutex || !m_stopCondition || m_roomSignal < 0)
        return false;
    m_dispatch = dispatch;
    // A negative value becomes 0, since the later cast to uint32_t would turn -1 into a sleep of
    // 4294967295.
    m_idleMs = idleMs > 0 ? idleMs : 0;
    m_stopping = false;
    if (!threaded) {
        m_deliveryMode = 0;
        return true;
    }
    // Cleared before the thread exists; done afterwards, it could wipe out the mark of a worker
    // that ended at once, and Stop would wait for ever.
    m_workerEnded = false;
    // With 0 one worker delivers events in order; with 4 up to four handlers run at once, and
    // their order is not fixed.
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
    // Stop tests the flag under the same mutex, so the signal cannot fall between its test and its
    // wait.
    ThreadManager::Lock(m_stopMutex);
    m_workerEnded = true;
    ThreadManager::Signal(m_stopCondition, true);
    ThreadManager::Unlock(m_stopMutex);
}

// The caller holds m_queueMutex. Indexing the map creates the entry for a serial's first event.
void EventQueue::Count(const SessionEvent& event)
{
    Undelivered& undelivered = m_undelivered[event.serial];
    ++undelivered.events;
    undelivered.bytes += Charge(event);
}

// The caller holds m_queueMutex and has checked that the list is not empty.
void EventQueue::PopFront(SessionEvent& out)
{
    out = m_events.front();
    m_events.pop_front();
    if (!out.serial)
        return;
    auto found = m_undelivered.find(out.serial);
    if (found == m_undelivered.end())
        return;
    Undelivered& left = found->second;
    bool roomBack;
    // The serial's last event takes its entry along, so the map holds only serials with events
    // waiting; an awaited signal is then due whatever the bounds.
    if (left.events <= 1) {
        roomBack = left.awaited;
        m_undelivered.erase(found);
    } else {
        --left.events;
        left.bytes -= std::min(left.bytes, Charge(out));
        // Both tallies must be down to half. With a bound of 100 events, m_roomEvents is 50:
        // taking one of 52 leaves 51 and stays silent, the next leaves 50 and signals if the bytes
        // fit too.
        roomBack = left.awaited && left.events <= m_roomEvents && left.bytes <= m_roomBytes;
        left.awaited = left.awaited && !roomBack;
    }
    // Without a word the session thread would read the socket again only after its poll time-out.
    if (roomBack) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_roomSignal, &one, sizeof(one));
    }
}

// One read takes the whole counter, however many signals were added, and the non-blocking
// descriptor returns at once when there were none.
void EventQueue::ClearRoomSignal()
{
    uint64_t raised = 0;
    [[maybe_unused]] const ssize_t taken = read(m_roomSignal, &raised, sizeof(raised));
}

void EventQueue::WorkerMain(PAL::Thread* thread)
{
    auto* queue = static_cast<EventQueue*>(thread->GetUserData());
    for (;;) {
        if (!ThreadManager::Lock(queue->m_queueMutex))
            continue;
        // Checked before the queue is looked at, so a stop leaves undelivered events in place for
        // the destructor to free.
        if (!thread->IsRunning()) {
            ThreadManager::Unlock(queue->m_queueMutex);
            break;
        }
        if (queue->m_events.empty()) {
            ThreadManager::Unlock(queue->m_queueMutex);
            ThreadManager::Sleep(static_cast<uint32_t>(queue->m_idleMs), thread);
            continue;
        }
        SessionEvent event;
        queue->PopFront(event);
        // Unlocked before dispatch, so others can post while the handler runs.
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
            // Counted before the thread starts; its PerEventEnd needs the mutex held here, so the
            // count cannot drop too early.
            ++queue->m_runningEventThreads;
            if (queue->m_threadManager.CreateThread(&EventQueue::PerEventMain, &EventQueue::PerEventEnd, record, 0,
                                                    true)) {
                // Removed only now that a thread has its copy; going through PopFront keeps the
                // serial's tally right.
                SessionEvent taken;
                queue->PopFront(taken);
                started = true;
            } else {
                // The event stays queued for the next try.
                --queue->m_runningEventThreads;
                delete record;
            }
        }
        ThreadManager::Unlock(queue->m_queueMutex);
        // After a start the loop tries the next event at once; it sleeps when the queue is empty,
        // the limit is reached or no thread could be created.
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
    // The loop covers a worker that has already ended as well as a wake-up without a signal. The
    // worker finishes its current dispatch first.
    while (!m_workerEnded)
        ThreadManager::Wait(m_stopCondition, m_stopMutex);
    ThreadManager::Unlock(m_stopMutex);
    // Handlers running on per-event threads finish before the queue may go.
    for (;;) {
        // The spawner has ended, so from here the count can only fall.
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
    // Checked again because Stop sets m_stopping under this mutex, perhaps while this call waited
    // for it.
    if (m_stopping || thread->IsStopRequested()) {
        ThreadManager::Unlock(m_queueMutex);
        return false;
    }
    m_events.push_back(event);
    if (event.serial)
        Count(event);
    ThreadManager::Unlock(m_queueMutex);
    return true;
}

bool EventQueue::PostAll(const std::vector<SessionEvent>& events, PAL::Thread* thread)
{
    if (m_stopping || !m_queueMutex || !thread || thread->IsStopRequested())
        return false;
    if (!ThreadManager::Lock(m_queueMutex))
        return false;
    if (m_stopping || thread->IsStopRequested()) {
        ThreadManager::Unlock(m_queueMutex);
        return false;
    }
    // One lock spans the batch, so its events stay adjacent and are refused or queued together.
    for (const SessionEvent& event : events) {
        m_events.push_back(event);
        if (event.serial)
            Count(event);
    }
    ThreadManager::Unlock(m_queueMutex);
    return true;
}

// Asks for no posting thread, so only the queue's own stop refuses the event.
bool EventQueue::PostUnchecked(const SessionEvent& event)
{
    if (m_stopping || !m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return false;
    m_events.push_back(event);
    if (event.serial)
        Count(event);
    ThreadManager::Unlock(m_queueMutex);
    return true;
}

bool EventQueue::TakeOldest(SessionEvent& out)
{
    if (!m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return false;
    const bool any = !m_events.empty();
    if (any)
        PopFront(out);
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

std::size_t EventQueue::RoomFor(uint32_t serial, std::size_t maxEvents, std::size_t maxBytes)
{
    if (!m_queueMutex || !ThreadManager::Lock(m_queueMutex))
        return maxEvents;
    std::size_t room = maxEvents;
    auto found = m_undelivered.find(serial);
    if (found != m_undelivered.end()) {
        Undelivered& waiting = found->second;
        // One that reached the bound stays without room until half of it is free again: the thread
        // reads a run of messages at a time, not one for each the owner takes.
        if (waiting.awaited || waiting.events >= maxEvents || waiting.bytes >= maxBytes) {
            // With a bound of 64 events, 64 waiting gives 0 and sets the resume mark at 32; 10
            // waiting and not awaited gives 54.
            room = 0;
            waiting.awaited = true;
            m_roomEvents = maxEvents / 2;
            m_roomBytes = maxBytes / 2;
        } else {
            room = maxEvents - waiting.events;
        }
    }
    ThreadManager::Unlock(m_queueMutex);
    return room;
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
    // The budget is tested after each pass, so even a budget of 0 delivers one waiting event.
    do {
        ThreadManager::Lock(m_queueMutex);
        if (!m_events.empty()) {
            SessionEvent event;
            PopFront(event);
            outRemaining = static_cast<int>(m_events.size());
            ThreadManager::Unlock(m_queueMutex);
            m_dispatch(&event);
            ++outDispatched;
        } else {
            ThreadManager::Unlock(m_queueMutex);
            // Measured from the start of the call, not from the last event.
            if (m_pumpClock.GetElapsed() >= waitMs)
                return;
            if (idle.GetElapsed() > carry) {
                Restart(idle);
                ThreadManager::Sleep(static_cast<uint32_t>(m_idleMs), nullptr);
                // What the sleep overran is made up with zero-length sleeps: asked for 10 and
                // taking 13 leaves 3 to pass before the next real sleep.
                carry = idle.GetElapsed() - m_idleMs;
                Restart(idle);
            } else {
                ThreadManager::Sleep(0, nullptr);
            }
        }
    } while (m_pumpClock.GetElapsed() < budgetMs);
}

} // namespace Network
