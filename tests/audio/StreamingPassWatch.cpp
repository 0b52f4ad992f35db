/*
 * Measures how long a source goes without being asked for its processed buffers. While a watch
 * lives, the alGetSourcei defined here notes the source and mixer clock of such queries from
 * threads other than the watcher's, and it forwards every call. LongestAbsence finds the gaps in
 * those notes. The whole process shares them, so watches must not overlap: a second clears the
 * first's notes, and whichever ends first stops both.
 */
#include "tests/audio/StreamingPassWatch.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/audio/NextDefinition.h"

namespace {

std::atomic<bool> g_watching{false};
std::mutex g_mutex;
std::thread::id g_watcher;
std::vector<std::pair<unsigned, int64_t>> g_looks; // source, mixer clock

} // namespace

namespace AudioTest {

int64_t MixerClock()
{
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    if (!device)
        return 0;
    auto get = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    ALCint64SOFT clock = 0;
    if (get)
        get(device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return clock;
}

ScopedPassWatch::ScopedPassWatch()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_watcher = std::this_thread::get_id();
    g_looks.clear();
    // Read before watching begins, so that no noted look is earlier than the start.
    m_start = MixerClock();
    g_watching = true;
}

ScopedPassWatch::~ScopedPassWatch()
{
    g_watching = false;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_looks.clear();
}

double ScopedPassWatch::LongestAbsence(unsigned source) const
{
    const int64_t now = MixerClock();
    std::vector<int64_t> looks{m_start};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& look : g_looks)
            if (look.first == source)
                looks.push_back(look.second);
    }
    looks.push_back(now);
    // A pass reads the clock before it looks: what it then found may have been mixed after that
    // reading, but before the next pass's.
    int64_t longest = looks.size() == 2 ? now - m_start : 0;
    // With start 0, looks at 1 and 4 and now 5, the result is max(4 - 0, 5 - 1) = 4. Without a
    // look this loop never runs, hence the whole watch as the initial value.
    for (std::size_t i = 0; i + 2 < looks.size(); ++i)
        longest = std::max(longest, looks[i + 2] - looks[i]);
    return static_cast<double>(longest) / 1e9;
}

} // namespace AudioTest

// This takes the place of OpenAL's own for the whole test program.
extern "C" void alGetSourcei(ALuint source, ALenum parameter, ALint* value)
{
    using GetFunction = void (*)(ALuint, ALenum, ALint*);
    static const auto get = AudioTest::NextDefinition<GetFunction>("alGetSourcei");
    if (parameter == AL_BUFFERS_PROCESSED && g_watching) {
        const int64_t clock = AudioTest::MixerClock();
        std::lock_guard<std::mutex> lock(g_mutex);
        // Checked again under the lock: a watch that ended meanwhile clears its notes, and none
        // may be added after that.
        if (g_watching && std::this_thread::get_id() != g_watcher)
            g_looks.emplace_back(source, clock);
    }
    get(source, parameter, value);
}
