/*
 * Runs detached POSIX threads and owns the mutexes, read-write locks and conditions made through a
 * manager. CreateThread lists a record and starts ThreadMain, which runs the function and the end
 * callback, then unlists and deletes the record. Stopping is cooperative: a flag is set, and the
 * thread has to notice it through IsRunning or Sleep. A manager being destroyed hands threads
 * still running to OrphanThreadManager. Where both are needed, g_exitMutex is locked before a
 * manager's m_ownMutex. The checked-call functions at the end report a failed system call and end
 * the process.
 */
#include "core/PAL_ThreadManager.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "core/PAL_MessageBox.h"

namespace PAL {

namespace {

ThreadPriorities g_priorities;
bool g_prioritiesComputed = false;

// Taken by an ending thread from before it reads its owner until it has let go of the owner's
// mutex, and by a manager while it hands threads over and destroys its own mutex: a thread
// never locks a mutex that is being destroyed.
pthread_mutex_t g_exitMutex = PTHREAD_MUTEX_INITIALIZER;

void SleepMilliseconds(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    // 2500 ms becomes 2 s and 500000000 ns; the nanoseconds must stay below one second. When a
    // signal interrupts the sleep, nanosleep writes the rest into ts, so the loop goes on with
    // what is left.
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

struct ListGuard {
    explicit ListGuard(pthread_mutex_t& m) : mutex(m) { pthread_mutex_lock(&mutex); }
    ~ListGuard() { pthread_mutex_unlock(&mutex); }
    pthread_mutex_t& mutex;
};

} // namespace

// Orphans first: the global manager may hand threads to it while being destroyed at exit.
ThreadManager OrphanThreadManager;
ThreadManager GlobalThreadManager;

const ThreadPriorities& GetThreadPriorities() { return g_priorities; }

// A missing owner counts as a stop too. The result becomes -1 when a call here sees the stop, not
// when the stop is requested.
bool Thread::IsRunning()
{
    if (m_stopRequested.load(std::memory_order_acquire) == 0 && GetManager() != nullptr)
        return true;
    m_result = -1;
    return false;
}

ThreadManager::ThreadManager()
{
    // This mutex goes into m_mutexes like those made for callers, so the destructor frees it along
    // with them.
    m_ownMutex = CreateMutex(0);
    m_shutdownWait = 500;
    // Only the first manager computes the shared levels. A range of 0 to 40 would give normal 20,
    // low 10 and high 30; on Linux SCHED_OTHER has 0 at both ends, so all of them are 0.
    if (!g_prioritiesComputed) {
        int minimum = sched_get_priority_min(SCHED_OTHER);
        int maximum = sched_get_priority_max(SCHED_OTHER);
        g_priorities.minimum = minimum;
        g_priorities.maximum = maximum;
        g_priorities.normal = (minimum + maximum) / 2;
        g_priorities.low = minimum + (g_priorities.normal - minimum) / 2;
        g_priorities.high = g_priorities.normal + (maximum - g_priorities.normal) / 2;
        g_prioritiesComputed = true;
    }
}

ThreadManager::~ThreadManager()
{
    // Set before StopAllThreads, which waits and hands threads over only with this flag; without
    // it they would keep an owner about to vanish.
    m_shuttingDown = 1;
    StopAllThreads(false);

    pthread_mutex_lock(&g_exitMutex);
    {
        ListGuard guard(m_listsMutex);
        // DestroyMutex would lock m_listsMutex again, so the entries are destroyed directly and
        // the list is cleared afterwards.
        for (pthread_mutex_t& m : m_mutexes)
            DestroyListed(m);
        m_mutexes.clear();
        for (pthread_rwlock_t& l : m_rwlocks) {
            pthread_rwlock_trywrlock(&l);
            pthread_rwlock_unlock(&l);
            pthread_rwlock_destroy(&l);
        }
        m_rwlocks.clear();
        for (pthread_cond_t& c : m_conditions) {
            pthread_cond_broadcast(&c);
            pthread_cond_destroy(&c);
        }
        m_conditions.clear();
        // It pointed into the list just cleared. As null it makes Lock return false.
        m_ownMutex = nullptr;
    }
    pthread_mutex_unlock(&g_exitMutex);
    m_threads.clear();
}

// Returns null when a step fails, with the record freed. Otherwise the new thread deletes the
// record at its end, so the returned pointer is good only until then. With inheritScheduling the
// priority argument has no effect.
Thread* ThreadManager::CreateThread(ThreadFunction function, ThreadFunction endCallback, void* userData,
                                    int priority, bool inheritScheduling)
{
    auto* record = CORE_NEW Thread();
    if (pthread_attr_init(&record->m_attributes) != 0) {
        delete record;
        return nullptr;
    }
    sched_param param{};
    param.sched_priority = priority;
    bool ok = pthread_attr_setdetachstate(&record->m_attributes, PTHREAD_CREATE_DETACHED) == 0;
    if (ok && !inheritScheduling) {
        // Without PTHREAD_EXPLICIT_SCHED the policy and priority set here would be ignored in
        // favour of the creator's.
        ok = pthread_attr_setinheritsched(&record->m_attributes, PTHREAD_EXPLICIT_SCHED) == 0 &&
             pthread_attr_setschedpolicy(&record->m_attributes, SCHED_OTHER) == 0 &&
             pthread_attr_setschedparam(&record->m_attributes, &param) == 0;
    } else if (ok) {
        ok = pthread_attr_setinheritsched(&record->m_attributes, PTHREAD_INHERIT_SCHED) == 0;
    }
    if (!ok) {
        pthread_attr_destroy(&record->m_attributes);
        delete record;
        return nullptr;
    }
    record->m_function = function;
    record->m_endCallback = endCallback;
    record->m_userData = userData;
    record->m_owner.store(this, std::memory_order_release);

    // Held from listing the record until its handle is stored. A thread that ends at once has to
    // wait for this mutex in ThreadMain, so the record cannot be deleted while it is still used
    // here.
    if (!Lock(m_ownMutex)) {
        pthread_attr_destroy(&record->m_attributes);
        delete record;
        return nullptr;
    }
    m_threads.push_back(record);
    pthread_t handle{};
    if (pthread_create(&handle, &record->m_attributes, &ThreadManager::ThreadMain, record) != 0) {
        m_threads.pop_back();
        pthread_attr_destroy(&record->m_attributes);
        delete record;
        Unlock(m_ownMutex);
        return nullptr;
    }
    record->m_handle.store(handle, std::memory_order_release);
    pthread_attr_destroy(&record->m_attributes);
    Unlock(m_ownMutex);
    return record;
}

void* ThreadManager::ThreadMain(void* argument)
{
    auto* record = static_cast<Thread*>(argument);
    // The thread may get here before CreateThread has stored the handle, so both write the same
    // value.
    record->m_handle.store(pthread_self(), std::memory_order_release);
    if (record->m_function)
        record->m_function(record);
    if (record->m_endCallback)
        record->m_endCallback(record);

    pthread_mutex_lock(&g_exitMutex);
    ThreadManager* owner = record->GetManager();
    if (owner && owner->m_ownMutex && Lock(owner->m_ownMutex)) {
        // A thread that was handed over is not in its new owner's list; remove then finds nothing,
        // and the record is still deleted.
        owner->m_threads.remove(record);
        delete record;
        Unlock(owner->m_ownMutex);
    }
    pthread_mutex_unlock(&g_exitMutex);
    return nullptr;
}

// Callers hold m_ownMutex, which keeps a listed thread from finishing, so its handle stays valid.
void ThreadManager::LowerPriority(Thread* thread)
{
    sched_param param{};
    param.sched_priority = g_priorities.minimum;
    pthread_setschedparam(thread->GetHandle(), SCHED_OTHER, &param);
}

// Does not wait for the thread to end. The record must still exist on entry; the lock then keeps
// ThreadMain from deleting it.
void ThreadManager::StopThread(Thread* thread, bool lowerPriority)
{
    if (!thread || !Lock(m_ownMutex))
        return;
    thread->m_stopRequested.store(1, std::memory_order_release);
    if (lowerPriority)
        LowerPriority(thread);
    Unlock(m_ownMutex);
}

void ThreadManager::StopAllThreads(bool lowerPriority)
{
    if (Lock(m_ownMutex)) {
        for (Thread* t : m_threads) {
            t->m_stopRequested.store(1, std::memory_order_release);
            if (lowerPriority)
                LowerPriority(t);
        }
        // Released before the wait, as ending threads need this mutex to unlist themselves and
        // GetThreadCount locks it too.
        Unlock(m_ownMutex);
    }
    if (!m_shuttingDown)
        return;
    // With 500 rounds of at least 1 ms the wait lasts half a second or somewhat more, and ends
    // early once the list is empty.
    for (uint32_t i = 0; i < m_shutdownWait && GetThreadCount() != 0; ++i)
        SleepMilliseconds(1);
    pthread_mutex_lock(&g_exitMutex);
    if (Lock(m_ownMutex)) {
        // Only the owner changes. ThreadMain reads it under g_exitMutex as well, so it finds
        // either the old manager still whole or the new one.
        for (Thread* t : m_threads)
            t->m_owner.store(&OrphanThreadManager, std::memory_order_release);
        m_threads.clear();
        Unlock(m_ownMutex);
    }
    pthread_mutex_unlock(&g_exitMutex);
}

std::size_t ThreadManager::GetThreadCount()
{
    if (!Lock(m_ownMutex))
        return 0;
    std::size_t n = m_threads.size();
    Unlock(m_ownMutex);
    return n;
}

// Returns false when a stop cut the sleep short. Without a thread, or with 0 ms, there is no stop
// check and the result is true.
bool ThreadManager::Sleep(uint32_t milliseconds, Thread* thread)
{
    if (!thread || milliseconds == 0) {
        SleepMilliseconds(milliseconds);
        return true;
    }
    Stopwatch watch;
    watch.Start();
    for (;;) {
        if (thread->m_stopRequested.load(std::memory_order_acquire) != 0 || thread->GetManager() == nullptr) {
            thread->m_result = -1;
            return false;
        }
        SleepMilliseconds(1);
        // A 1 ms sleep may last longer, so the clock decides and not the number of rounds.
        if (!(watch.GetElapsed() < static_cast<double>(milliseconds)))
            return true;
    }
}

pthread_mutex_t* ThreadManager::CreateMutex(int type)
{
    ListGuard guard(m_listsMutex);
    // The mutex is initialised in its final place, since a pthread mutex must not be copied.
    // Callers keep its address, so the container must not move its elements. On failure the entry
    // is taken out again.
    m_mutexes.emplace_back();
    pthread_mutex_t* mutex = &m_mutexes.back();
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        m_mutexes.pop_back();
        return nullptr;
    }
    if (pthread_mutexattr_settype(&attributes, type) != 0 || pthread_mutex_init(mutex, &attributes) != 0) {
        pthread_mutexattr_destroy(&attributes);
        m_mutexes.pop_back();
        return nullptr;
    }
    if (pthread_mutexattr_destroy(&attributes) != 0) {
        pthread_mutex_destroy(mutex);
        m_mutexes.pop_back();
        return nullptr;
    }
    return mutex;
}

void ThreadManager::DestroyMutex(pthread_mutex_t* mutex)
{
    if (!mutex)
        return;
    ListGuard guard(m_listsMutex);
    // Found by address, so a pointer that is not in the list is ignored.
    auto it = std::find_if(m_mutexes.begin(), m_mutexes.end(), [&](pthread_mutex_t& m) { return &m == mutex; });
    if (it == m_mutexes.end())
        return;
    DestroyListed(*mutex);
    m_mutexes.erase(it);
}

void ThreadManager::DestroyListed(pthread_mutex_t& mutex)
{
    Core::RetireMemoryMutex(&mutex);
    pthread_mutex_trylock(&mutex);
    pthread_mutex_unlock(&mutex);
    pthread_mutex_destroy(&mutex);
}

bool ThreadManager::Lock(pthread_mutex_t* mutex) { return mutex && pthread_mutex_lock(mutex) == 0; }

bool ThreadManager::Unlock(pthread_mutex_t* mutex) { return mutex && pthread_mutex_unlock(mutex) == 0; }

pthread_rwlock_t* ThreadManager::CreateReadWriteLock()
{
    ListGuard guard(m_listsMutex);
    m_rwlocks.emplace_back();
    if (pthread_rwlock_init(&m_rwlocks.back(), nullptr) != 0) {
        m_rwlocks.pop_back();
        return nullptr;
    }
    return &m_rwlocks.back();
}

void ThreadManager::DestroyReadWriteLock(pthread_rwlock_t* lock)
{
    if (!lock)
        return;
    ListGuard guard(m_listsMutex);
    auto it = std::find_if(m_rwlocks.begin(), m_rwlocks.end(), [&](pthread_rwlock_t& l) { return &l == lock; });
    if (it == m_rwlocks.end())
        return;
    pthread_rwlock_trywrlock(lock);
    pthread_rwlock_unlock(lock);
    pthread_rwlock_destroy(lock);
    m_rwlocks.erase(it);
}

bool ThreadManager::ReadLock(pthread_rwlock_t* lock) { return lock && pthread_rwlock_rdlock(lock) == 0; }

bool ThreadManager::WriteLock(pthread_rwlock_t* lock) { return lock && pthread_rwlock_wrlock(lock) == 0; }

bool ThreadManager::TryWriteLock(pthread_rwlock_t* lock) { return lock && pthread_rwlock_trywrlock(lock) == 0; }

bool ThreadManager::ReadWriteUnlock(pthread_rwlock_t* lock) { return lock && pthread_rwlock_unlock(lock) == 0; }

pthread_cond_t* ThreadManager::CreateCondition()
{
    ListGuard guard(m_listsMutex);
    m_conditions.emplace_back();
    if (pthread_cond_init(&m_conditions.back(), nullptr) != 0) {
        m_conditions.pop_back();
        return nullptr;
    }
    return &m_conditions.back();
}

void ThreadManager::DestroyCondition(pthread_cond_t* condition)
{
    if (!condition)
        return;
    ListGuard guard(m_listsMutex);
    auto it = std::find_if(m_conditions.begin(), m_conditions.end(),
                           [&](pthread_cond_t& c) { return &c == condition; });
    if (it == m_conditions.end())
        return;
    // Waiters are woken first, because destroying a condition that threads are blocked on is
    // undefined.
    pthread_cond_broadcast(condition);
    pthread_cond_destroy(condition);
    m_conditions.erase(it);
}

bool ThreadManager::Signal(pthread_cond_t* condition, bool broadcast)
{
    if (!condition)
        return false;
    return (broadcast ? pthread_cond_broadcast(condition) : pthread_cond_signal(condition)) == 0;
}

// The caller must hold mutex, which is released during the wait and held again on return. Wake-ups
// can come without a signal, so callers have to test their own state in a loop.
bool ThreadManager::Wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    if (!condition || !mutex)
        return false;
    return pthread_cond_wait(condition, mutex) == 0;
}

// ---------------------------------------------------------------------------------------------
// Checked platform calls

namespace {
const char* g_callName = "";
const char* g_enclosing = "";
const char* g_sourceFile = "";
int g_line = 0;
} // namespace

// Belongs right before the checked call, with CheckWin32Result right after it: the next prepare
// overwrites these values, and clearing errno keeps an older error out of the report. The names
// are kept as pointers and must stay valid until then.
void PrepareWin32Check(const char* callName, const char* enclosingFunction, int line, const char* sourceFile)
{
    g_callName = callName ? callName : "";
    g_enclosing = enclosingFunction ? enclosingFunction : "";
    g_line = line + 1;
    g_sourceFile = sourceFile ? sourceFile : "";
    errno = 0;
}

int FormatWin32Report(char* buffer, std::size_t size, int code, const char* detail)
{
    // The text is cut to fit size, but the full length is returned, so a result of size or more
    // means it was cut.
    return std::snprintf(buffer, size,
                         "The \"%s\" function failed with error %d: %s\nEnclosing Function: %s\nFile: %s\nLine: %d",
                         g_callName, code, detail ? detail : "", g_enclosing, g_sourceFile, g_line);
}

void CheckWin32Result(bool failed, const char* detail)
{
    if (!failed)
        return;
    // Taken before later calls can change errno. The fallback 1 keeps the process from exiting
    // with 0, which reads as success.
    int code = errno != 0 ? errno : 1;
    const char* text = detail && detail[0] ? detail : (errno != 0 ? std::strerror(errno) : "unknown error");
    char report[1024];
    FormatWin32Report(report, sizeof(report), code, text);
    std::fprintf(stderr, "%s\n", report);
    std::fflush(stderr);
    ShowMessageBox("Error", report, 3, 32);
    // _exit skips the flushing and the static destructors of a normal exit, so open streams are
    // flushed here and the global managers are not torn down.
    std::fflush(nullptr);
    _exit(code);
}

} // namespace PAL
