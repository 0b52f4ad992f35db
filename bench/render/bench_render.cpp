// The frame-rate limit over a few hundred frames, and what a frame costs without it.
// Runs on SDL's offscreen driver unless SDL_VIDEODRIVER names another.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/Core_Initialize.h"
#include "core/Core_Time.h"
#include "render/Engine_RenderingApplication.h"

namespace {

class BenchApplication : public Engine::RenderingApplication {
public:
    BenchApplication() : RenderingApplication(Settings()) {}

private:
    static Engine::DisplaySettings Settings()
    {
        Engine::DisplaySettings settings(1024, 768);
        settings.verticalSync = false;
        return settings;
    }
};

void RunFrames(benchmark::State& state, bool limited)
{
    Core::SmartPtr<BenchApplication> app(CORE_NEW BenchApplication);
    app->SetFrameRate(60.0);
    app->SetFrameRateLimited(limited);
    const Math::Color black(0, 0, 0, 1);
    double shortest = 1e9;
    double longest = 0.0;
    int early = 0;
    const double start = Core::GetTime();
    for (auto _ : state) {
        const double frameStart = Core::GetTime();
        app->BeginFrame();
        app->GetRenderer()->ClearBuffers(black, 1.0f, 0);
        app->EndFrame();
        const double took = Core::GetTime() - frameStart;
        shortest = took < shortest ? took : shortest;
        longest = took > longest ? took : longest;
        if (limited && took < app->GetMillisecondsPerFrame())
            ++early;
    }
    const double seconds = (Core::GetTime() - start) / 1000.0;
    state.counters["fps"] = static_cast<double>(state.iterations()) / seconds;
    state.counters["shortest_ms"] = shortest;
    state.counters["longest_ms"] = longest;
    state.counters["early_frames"] = early;
}

// Target 60: the measured rate should sit just under 60 and no frame end early.
void BM_FrameLimit60(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_FrameLimit60)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// Clear and present of a 1024 x 768 frame, no waiting.
void BM_UnlimitedFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_UnlimitedFrame)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
