/*
 * Serves millisecond readings through one function pointer. ChooseClock aims it at the fine or the
 * coarse source, and the stopwatch measures with whichever is set. Readings of the two sources
 * must not be mixed, so the choice belongs before any stopwatch starts.
 */
#include "core/Core_Time.h"

#include <time.h>

namespace Core {

namespace {
double FineClock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 500000 ns give 2000.5.
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

// Whole milliseconds, like a multimedia timer at 1 ms resolution.
double CoarseClock()
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0)
        clock_gettime(CLOCK_REALTIME, &ts);
    // The cast to 32 bits wraps the count to 0 after 4294967295 ms, about 49.7 days.
    auto ms = static_cast<unsigned int>(static_cast<unsigned long long>(ts.tv_sec) * 1000ull +
                                        static_cast<unsigned long long>(ts.tv_nsec) / 1000000ull);
    return static_cast<double>(ms);
}

// Preset, so GetTime also works before ChooseClock has run.
double (*g_clock)() = &FineClock;
} // namespace

double GetTime() { return g_clock(); }

bool ChooseClock()
{
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
        g_clock = &FineClock;
        return true;
    }
    g_clock = &CoarseClock;
    return false;
}

bool IsCoarseClock() { return g_clock == &CoarseClock; }

} // namespace Core

namespace PAL {

void Stopwatch::Start()
{
    // A repeated call keeps the first start time.
    if (m_running)
        return;
    m_running = true;
    if (m_resume)
        m_resume = false;
    else
        m_start = Core::GetTime();
}

double Stopwatch::GetElapsed() const
{
    if (m_running)
        return Core::GetTime() - m_start;
    return m_stop - m_start;
}

void Stopwatch::Reset()
{
    m_start = 0.0;
    m_stop = 0.0;
    m_running = false;
    m_resume = false;
}

} // namespace PAL
