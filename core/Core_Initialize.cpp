#include "core/Core_Initialize.h"

#include "core/Core_Memory.h"
#include "core/Core_Time.h"
#include "core/PAL_ThreadManager.h"

namespace Core {

namespace {
int g_initializeCount = 0;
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
    PAL::GlobalThreadManager.DestroyMutex(GetMemoryMutex()); // retires it as the memory mutex first
}

int GetInitializeCount() { return g_initializeCount; }

} // namespace Core
