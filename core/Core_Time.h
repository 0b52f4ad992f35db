#pragma once
// The engine clock in milliseconds and the stopwatch measured on it.

namespace Core {
// Milliseconds on the clock chosen by Core::Initialize; only differences mean anything.
double GetTime();
// Chooses the clock; called by Core::Initialize. Returns true for the high-resolution clock.
bool ChooseClock();
// True when the coarse millisecond clock is in use.
bool IsCoarseClock();
} // namespace Core

namespace PAL {

class Stopwatch {
public:
    void Start();
    double GetElapsed() const;
    void Reset();
    bool IsRunning() const { return m_running; }

private:
    double m_start = 0.0;
    double m_stop = 0.0;
    bool m_running = false;
    bool m_resume = false;
};

} // namespace PAL
