#include "tests/audio/OpenAlQueueHook.h"

#include <AL/al.h>

#include <atomic>
#include <map>
#include <mutex>

#include "tests/audio/NextDefinition.h"

namespace {

std::mutex g_mutex; // taken by every call while a hook is installed or removed
AudioTest::QueueHook g_hook;

std::atomic<bool> g_keepUploads{false};
std::mutex g_uploadMutex; // never taken around g_mutex: a hook reads uploads under g_mutex
std::map<unsigned, std::vector<unsigned char>> g_uploads;

} // namespace

namespace AudioTest {

ScopedQueueHook::ScopedQueueHook(QueueHook hook)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = std::move(hook);
    g_keepUploads = true;
}

ScopedQueueHook::~ScopedQueueHook()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hook = nullptr;
    g_keepUploads = false;
    std::lock_guard<std::mutex> uploads(g_uploadMutex);
    g_uploads.clear();
}

std::vector<unsigned char> UploadedBytes(unsigned buffer)
{
    std::lock_guard<std::mutex> lock(g_uploadMutex);
    const auto found = g_uploads.find(buffer);
    return found == g_uploads.end() ? std::vector<unsigned char>() : found->second;
}

} // namespace AudioTest

// These take the place of OpenAL's own for the whole test program.
extern "C" void alSourceQueueBuffers(ALuint source, ALsizei count, const ALuint* buffers)
{
    using QueueFunction = void (*)(ALuint, ALsizei, const ALuint*);
    static const auto queue = AudioTest::NextDefinition<QueueFunction>("alSourceQueueBuffers");
    bool accepted = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (ALsizei i = 0; g_hook && i < count; ++i)
            accepted = g_hook(source, buffers[i]) && accepted;
    }
    // Source name 0 is never a source: OpenAL refuses the call and records the error itself.
    queue(accepted ? source : 0, count, buffers);
}

extern "C" void alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency)
{
    using UploadFunction = void (*)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei);
    static const auto upload = AudioTest::NextDefinition<UploadFunction>("alBufferData");
    if (g_keepUploads && data && size >= 0) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        g_uploads[buffer].assign(bytes, bytes + size);
    }
    upload(buffer, format, data, size, frequency);
}
