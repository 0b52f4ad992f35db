/*
 * Brings up the memory mutex and the clock on the first of nested Initialize calls and, on the
 * matching last Shutdown, runs the queued hooks before the mutex goes. The count has no lock of
 * its own, so these calls must not overlap.
 */
#include "core/Core_Initialize.h"

#include <mutex>

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "core/PAL_ThreadManager.h"

namespace Core {

namespace {
int g_initializeCount = 0;
// Added from any thread; run by the last Shutdown.
std::mutex g_hooksMutex;
void (*g_hooks[MaxShutdownHooks])() = {};
int g_hookCount = 0;
} // namespace

void Initialize()
{
    if (g_initializeCount++ != 0)
        return;
    SetMemoryMutex(PAL::GlobalThreadManager.CreateMutex(PTHREAD_MUTEX_NORMAL));
    ChooseClock();
}

void Shutdown()
{
    if (g_initializeCount <= 0 || --g_initializeCount != 0)
        return;
    for (;;) {
        void (*hook)() = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_hooksMutex);
            if (g_hookCount == 0)
                break;
            // Taken off under the lock but run outside it, so a hook can itself call
            // AddShutdownHook without deadlock.
            hook = g_hooks[--g_hookCount];
        }
        hook();
    }
    PAL::GlobalThreadManager.DestroyMutex(GetMemoryMutex()); // retires it as the memory mutex first
}

bool AddShutdownHook(void (*hook)())
{
    std::lock_guard<std::mutex> guard(g_hooksMutex);
    if (!hook || g_hookCount == MaxShutdownHooks)
        return false;
    g_hooks[g_hookCount++] = hook;
    return true;
}

int GetInitializeCount() { return g_initializeCount; }

} // namespace Core
