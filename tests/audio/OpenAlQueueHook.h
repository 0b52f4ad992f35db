#pragma once
// The engine's calls that queue buffers on a source, seen by a test as they happen, on whichever
// thread makes them. The test program defines alSourceQueueBuffers itself and hands each call on
// to OpenAL's; a hook that answers false has OpenAL refuse the call (AL_INVALID_NAME).
#include <functional>

namespace AudioTest {

using QueueHook = std::function<bool(unsigned source, unsigned buffer)>;

// Installs `hook` for its lifetime; calls go straight to OpenAL without one.
class ScopedQueueHook {
public:
    explicit ScopedQueueHook(QueueHook hook);
    ~ScopedQueueHook();
    ScopedQueueHook(const ScopedQueueHook&) = delete;
    ScopedQueueHook& operator=(const ScopedQueueHook&) = delete;
};

} // namespace AudioTest
