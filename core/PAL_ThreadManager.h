#pragma once
// Threads and synchronisation objects over POSIX threads, and the checked platform call.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>

namespace PAL {

class Thread;
class ThreadManager;
using ThreadFunction = void (*)(Thread*);

class Thread {
public:
    void SetUserData(void* data) { m_userData = data; }
    void* GetUserData() const { return m_userData; }
    ThreadManager* GetManager() const { return m_owner.load(std::memory_order_acquire); }
    // False once a stop was requested or the thread has no owner; then result becomes -1.
    bool IsRunning();
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire) != 0; }
    int32_t GetResult() const { return m_result; }
    pthread_t GetHandle() const { return m_handle.load(std::memory_order_acquire); }

private:
    friend class ThreadManager;
    // Stored by the creator once pthread_create returns and by the thread itself as it starts
    // (the same value, whichever comes first); read from any thread.
    std::atomic<pthread_t> m_handle{};
    pthread_attr_t m_attributes{};
    ThreadFunction m_function = nullptr;
    ThreadFunction m_endCallback = nullptr;
    void* m_userData = nullptr;
    std::atomic<ThreadManager*> m_owner{nullptr};
    std::atomic<uint8_t> m_stopRequested{0};
    int32_t m_result = 0;
};

struct ThreadPriorities {
    int minimum = 0;
    int low = 0;
    int normal = 0;
    int high = 0;
    int maximum = 0;
};
// Computed once, by the first manager constructed.
const ThreadPriorities& GetThreadPriorities();

class ThreadManager {
public:
    ThreadManager();
    ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // Starts a detached thread; null on failure.
    Thread* CreateThread(ThreadFunction function, ThreadFunction endCallback, void* userData, int priority,
                         bool inheritScheduling);
    void StopThread(Thread* thread, bool lowerPriority);
    void StopAllThreads(bool lowerPriority);
    // True when the time passed; false when the thread was asked to stop first.
    static bool Sleep(uint32_t milliseconds, Thread* thread);

    pthread_mutex_t* CreateMutex(int type);
    void DestroyMutex(pthread_mutex_t* mutex);
    static bool Lock(pthread_mutex_t* mutex);
    static bool Unlock(pthread_mutex_t* mutex);

    pthread_rwlock_t* CreateReadWriteLock();
    void DestroyReadWriteLock(pthread_rwlock_t* lock);
    static bool ReadLock(pthread_rwlock_t* lock);
    static bool WriteLock(pthread_rwlock_t* lock);
    static bool TryWriteLock(pthread_rwlock_t* lock);
    static bool ReadWriteUnlock(pthread_rwlock_t* lock);

    pthread_cond_t* CreateCondition();
    void DestroyCondition(pthread_cond_t* condition);
    static bool Signal(pthread_cond_t* condition, bool broadcast);
    static bool Wait(pthread_cond_t* condition, pthread_mutex_t* mutex);

    std::size_t GetThreadCount();
    void SetShutdownWait(uint32_t milliseconds) { m_shutdownWait = milliseconds; }

private:
    static void* ThreadMain(void* record);
    // Takes a listed mutex out of use as the memory mutex, then destroys it whatever its state.
    static void DestroyListed(pthread_mutex_t& mutex);
    void LowerPriority(Thread* thread);

    std::list<Thread*> m_threads;
    std::list<pthread_mutex_t> m_mutexes;
    std::list<pthread_rwlock_t> m_rwlocks;
    std::list<pthread_cond_t> m_conditions;
    pthread_mutex_t* m_ownMutex = nullptr;
    pthread_mutex_t m_listsMutex = PTHREAD_MUTEX_INITIALIZER; // guards the three object lists
    uint8_t m_shuttingDown = 0;
    uint32_t m_shutdownWait = 500;
};

extern ThreadManager OrphanThreadManager;
extern ThreadManager GlobalThreadManager;

// Checked platform call: PrepareWin32Check right before the call, CheckWin32Result with the
// call's own failure test right after. A failure is reported in an "Error" box and on standard
// error, and ends the process with the error code (1 when the call left no error number).
void PrepareWin32Check(const char* callName, const char* enclosingFunction, int line, const char* sourceFile);
void CheckWin32Result(bool failed, const char* detail = nullptr);
// Formats the report text; exposed for tests.
int FormatWin32Report(char* buffer, std::size_t size, int code, const char* detail);

} // namespace PAL
