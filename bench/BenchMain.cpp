// The main of the benchmark programs: the engine's core runs around the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/Core_Initialize.h"

int main(int argc, char** argv)
{
#ifdef ENGINE_BENCH_OFFSCREEN
    // Drawing without a display; a driver named by the caller wins.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
#endif
    Core::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::Shutdown();
    return 0;
}
