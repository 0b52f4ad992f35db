#include "tests/audio/OpenAlQueueHook.h"

#include <AL/al.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex; // taken by every call while a hook is installed or removed
AudioTest::QueueHook g_hook;

using QueueFunction = void (*)(ALuint, ALsizei, const ALuint*);

QueueFunction OpenAlQueue()
{
    static const auto queue = reinterpret_cast<QueueFunction>(dlsym(RTLD_NEXT, "alSourceQueueBuffers"));
    if (!queue)
        std::abort();
    return queue;
}

} // namespace

namespace AudioTest {

ScopedQueueHook::ScopedQueueHook(QueueHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = std::move(hook);
}

ScopedQueueHook::~ScopedQueueHook()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = nullptr;
}

} // namespace AudioTest

// Takes the place of OpenAL's own for the whole test program.
extern "C" void alSourceQueueBuffers(ALuint source, ALsizei count, const ALuint* buffers)
{
    bool accepted = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (ALsizei i = 0; g_hook && i < count; ++i)
            accepted = g_hook(source, buffers[i]) && accepted;
    }
    // Source name 0 is never a source: OpenAL refuses the call and records the error itself.
    OpenAlQueue()(accepted ? source : 0, count, buffers);
}
