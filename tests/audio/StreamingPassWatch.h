#pragma once
// When the streaming thread looked at a source, by the mixer's clock: each pass asks OpenAL how
// many of a source's buffers were processed. The test program defines alGetSourcei itself and
// hands each call on to OpenAL's. A sound stands dry for the machine only when the thread stayed
// away from it longer than its queued sound lasts; passes that keep coming leave a dry stand to
// the engine.
#include <cstdint>
#include <vector>

namespace AudioTest {

// Watches, for its lifetime, every thread but the one that made it.
class ScopedPassWatch {
public:
    ScopedPassWatch();
    ~ScopedPassWatch();
    ScopedPassWatch(const ScopedPassWatch&) = delete;
    ScopedPassWatch& operator=(const ScopedPassWatch&) = delete;
    // The longest stretch, in seconds of mixed sound, in which at most one pass looked at
    // `source`, from the watch's start until now: a sound that stood dry for the machine was
    // mixed to its end within such a stretch.
    double LongestAbsence(unsigned source) const;

private:
    int64_t m_start = 0;
};

// The device's clock: nanoseconds of sound mixed so far; 0 without the extension.
int64_t MixerClock();

} // namespace AudioTest
