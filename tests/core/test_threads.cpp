/*
 * Runs small thread bodies through the thread manager and checks how threads end, are stopped and
 * are handed over when their manager is destroyed. The bodies differ in how they react to a stop
 * request: one returns at once, one obeys and one waits for a flag from the test. Because threads
 * end in their own time, the tests poll for the result with a time limit. Locks, conditions, the
 * error report and the stopwatch are checked as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "core/Core_Time.h"
#include "core/PAL_ThreadManager.h"

using PAL::Thread;
using PAL::ThreadManager;

namespace {

// Atomic, as end callbacks can run on other threads while a test reads the count. Tests that use
// it reset it first.
std::atomic<int> g_ended{0};
void CountEnd(Thread*) { ++g_ended; }
void ReturnAtOnce(Thread*) {}
void RunUntilStopped(Thread* t)
{
    while (t->IsRunning())
        ThreadManager::Sleep(1, nullptr);
}
// Never looks at IsRunning, so a stop request alone cannot end it. The flag passed as user data
// must outlive the thread.
void IgnoreStops(Thread* t)
{
    auto* release = static_cast<std::atomic<bool>*>(t->GetUserData());
    while (!release->load())
        ThreadManager::Sleep(1, nullptr);
}

// Asks about once per millisecond until the condition holds or the time is up. The final call
// decides the result, so a condition met during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done, double ms = 5000)
{
    PAL::Stopwatch w;
    w.Start();
    while (!done() && w.GetElapsed() < ms)
        ThreadManager::Sleep(1, nullptr);
    return done();
}

} // namespace

TEST(ThreadManager, ThreadThatReturnsAtOnceRunsItsEndCallbackAndLeavesTheList)
{
    ThreadManager manager;
    g_ended = 0;
    Thread* t = manager.CreateThread(&ReturnAtOnce, &CountEnd, nullptr, PAL::GetThreadPriorities().normal, false);
    // Only the pointer's value is checked, because the thread may already have ended and its
    // record may be gone.
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(WaitFor([&] { return manager.GetThreadCount() == 0; }));
    // Read without waiting: the end callback has to run before the thread leaves the list.
    EXPECT_EQ(g_ended.load(), 1);
}

TEST(ThreadManager, InheritedSchedulingIgnoresThePriority)
{
    ThreadManager manager;
    // An out-of-range priority would make explicit scheduling fail.
    Thread* t = manager.CreateThread(&ReturnAtOnce, nullptr, nullptr, 12345, true);
    EXPECT_NE(t, nullptr);
    // The same priority with explicit scheduling makes creation fail, and the failed thread must
    // not stay in the count checked next.
    EXPECT_EQ(manager.CreateThread(&ReturnAtOnce, nullptr, nullptr, 12345, false), nullptr);
    EXPECT_TRUE(WaitFor([&] { return manager.GetThreadCount() == 0; }));
}

TEST(ThreadManager, StopRequestEndsTheThread)
{
    ThreadManager manager;
    g_ended = 0;
    Thread* t = manager.CreateThread(&RunUntilStopped, &CountEnd, nullptr, 0, true);
    ASSERT_NE(t, nullptr);
    manager.StopThread(t, true);
    EXPECT_TRUE(WaitFor([&] { return g_ended.load() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return manager.GetThreadCount() == 0; }));
}

TEST(ThreadManager, DestroyingHandsLingeringThreadsToTheOrphanManager)
{
    std::atomic<bool> release{false};
    g_ended = 0;
    Thread* t = nullptr;
    {
        ThreadManager manager;
        // A short wait, so that the destructor soon gives up on a thread that ignores its stop
        // request.
        manager.SetShutdownWait(20);
        t = manager.CreateThread(&IgnoreStops, &CountEnd, &release, 0, true);
        ASSERT_NE(t, nullptr);
    }
    // The record is still alive: the thread frees it when it ends.
    EXPECT_EQ(t->GetManager(), &PAL::OrphanThreadManager);
    // The body is still looping; the flag says only that a stop was asked for.
    EXPECT_FALSE(t->IsRunning());
    EXPECT_EQ(t->GetResult(), -1);
    // The flag lives on this test's stack, so the thread has to be let go and seen to end before
    // the test returns.
    release = true;
    EXPECT_TRUE(WaitFor([&] { return g_ended.load() == 1; }));
}

TEST(ThreadManager, DestroyingWaitsForThreadsThatStop)
{
    g_ended = 0;
    {
        ThreadManager manager;
        ASSERT_NE(manager.CreateThread(&RunUntilStopped, &CountEnd, nullptr, 0, true), nullptr);
    }
    // Checked without polling, since the destructor must not return before the thread has run its
    // end callback.
    EXPECT_EQ(g_ended.load(), 1);
}

TEST(ThreadManager, SleepHonoursStopFlags)
{
    ThreadManager manager;
    EXPECT_TRUE(ThreadManager::Sleep(0, nullptr));
    EXPECT_TRUE(ThreadManager::Sleep(2, nullptr));

    std::atomic<bool> release{false};
    Thread* t = manager.CreateThread(&IgnoreStops, nullptr, &release, 0, true);
    ASSERT_NE(t, nullptr);
    manager.StopThread(t, false);
    PAL::Stopwatch w;
    w.Start();
    EXPECT_FALSE(ThreadManager::Sleep(10000, t)); // returns at once, without sleeping
    EXPECT_LT(w.GetElapsed(), 5000.0);
    EXPECT_EQ(t->GetResult(), -1);
    EXPECT_TRUE(ThreadManager::Sleep(0, t)); // 0 ms never looks at the flag
    release = true;
    // The flag was declared after the manager and is destroyed before it, so the thread must be
    // gone by the end of the test and cannot be left to the manager's destructor.
    EXPECT_TRUE(WaitFor([&] { return manager.GetThreadCount() == 0; }));
}

TEST(ThreadManager, SynchronisationObjectsAndNullHandles)
{
    ThreadManager manager;
    EXPECT_FALSE(ThreadManager::Lock(nullptr));
    EXPECT_FALSE(ThreadManager::Unlock(nullptr));
    EXPECT_FALSE(ThreadManager::Signal(nullptr, true));
    EXPECT_FALSE(ThreadManager::Wait(nullptr, nullptr));
    EXPECT_FALSE(ThreadManager::ReadLock(nullptr));
    manager.DestroyMutex(nullptr);
    manager.DestroyReadWriteLock(nullptr);
    manager.DestroyCondition(nullptr);

    pthread_mutex_t* m = manager.CreateMutex(0);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(ThreadManager::Lock(m));
    EXPECT_TRUE(ThreadManager::Unlock(m));

    pthread_rwlock_t* rw = manager.CreateReadWriteLock();
    ASSERT_NE(rw, nullptr);
    EXPECT_TRUE(ThreadManager::ReadLock(rw));
    // The read lock is still held, so the attempt to write fails at once. After the unlock it
    // succeeds, and the same unlock call ends both kinds of lock.
    EXPECT_FALSE(ThreadManager::TryWriteLock(rw));
    EXPECT_TRUE(ThreadManager::ReadWriteUnlock(rw));
    EXPECT_TRUE(ThreadManager::TryWriteLock(rw));
    EXPECT_TRUE(ThreadManager::ReadWriteUnlock(rw));

    pthread_cond_t* c = manager.CreateCondition();
    ASSERT_NE(c, nullptr);
    // Waiting on a condition needs a mutex, so a null one is refused even with a valid condition.
    EXPECT_FALSE(ThreadManager::Wait(c, nullptr));
    // Succeeds although no thread is waiting.
    EXPECT_TRUE(ThreadManager::Signal(c, false));
    manager.DestroyCondition(c);
    manager.DestroyReadWriteLock(rw);
    manager.DestroyMutex(m);
}

TEST(ThreadManager, PrioritiesOnThisPlatform)
{
    const auto& p = PAL::GetThreadPriorities();
    // Equal neighbours pass, as a platform may offer a single priority for all levels.
    EXPECT_LE(p.minimum, p.low);
    EXPECT_LE(p.low, p.normal);
    EXPECT_LE(p.normal, p.high);
    EXPECT_LE(p.high, p.maximum);
}

TEST(Win32Check, ReportFormatAndSilentPaths)
{
    PAL::CheckWin32Result(false); // never reports
    PAL::PrepareWin32Check("SDL_CreateWindow", "PAL::Window::Window", 41, "core/PAL_Window.cpp");
    char buffer[512];
    PAL::FormatWin32Report(buffer, sizeof(buffer), 5, "No such device");
    EXPECT_STREQ(buffer, "The \"SDL_CreateWindow\" function failed with error 5: No such device\n"
                         "Enclosing Function: PAL::Window::Window\nFile: core/PAL_Window.cpp\nLine: 42");
}

TEST(Win32CheckDeathTest, FailureWithoutErrorNumberExitsWithCodeOne)
{
    // This style starts the test program anew for the child process and does not just fork, which
    // matters in a program whose other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PAL::PrepareWin32Check("SDL_GL_CreateContext", "Renderer::OGLRenderer::Create", 10, "x.cpp");
            PAL::CheckWin32Result(true, "no GL");
        },
        testing::ExitedWithCode(1), "The \"SDL_GL_CreateContext\" function failed with error 1: no GL");
}

TEST(Stopwatch, StartTwiceKeepsFirstStartAndResetReportsZero)
{
    PAL::Stopwatch w;
    EXPECT_EQ(w.GetElapsed(), 0.0);
    w.Start();
    ThreadManager::Sleep(5, nullptr);
    w.Start();
    // Had the second Start begun anew, the elapsed time would be close to 0. The limit is 4 and
    // not 5 to leave room for timer differences.
    EXPECT_GE(w.GetElapsed(), 4.0);
    w.Reset();
    EXPECT_EQ(w.GetElapsed(), 0.0);
    EXPECT_FALSE(w.IsRunning());
}
