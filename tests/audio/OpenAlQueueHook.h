#pragma once
// The engine's calls that queue buffers on a source, seen by a test as they happen, on whichever
// thread makes them. The test program defines alSourceQueueBuffers itself and hands each call on
// to OpenAL's; a hook that answers false has OpenAL refuse the call (AL_INVALID_NAME).
#include <functional>
#include <vector>

namespace AudioTest {

using QueueHook = std::function<bool(unsigned source, unsigned buffer)>;

// Installs `hook` for its lifetime; calls go straight to OpenAL without one. While it is
// installed, what alBufferData puts into each buffer is kept as well.
class ScopedQueueHook {
public:
    explicit ScopedQueueHook(QueueHook hook);
    ~ScopedQueueHook();
    ScopedQueueHook(const ScopedQueueHook&) = delete;
    ScopedQueueHook& operator=(const ScopedQueueHook&) = delete;
};

// The bytes last put into `buffer` while a hook was installed; empty when none were. A hook may
// ask for the buffer it is handed.
std::vector<unsigned char> UploadedBytes(unsigned buffer);

} // namespace AudioTest
