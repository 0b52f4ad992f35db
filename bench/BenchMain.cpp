// The main of the benchmark programs: the engine's core runs around the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "bench/BenchMain.h"
#include "core/Core_Initialize.h"

namespace {

std::vector<std::function<void()>>& Releases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

} // namespace

void bench::AtEnd(std::function<void()> release) { Releases().push_back(std::move(release)); }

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
    for (auto release = Releases().rbegin(); release != Releases().rend(); ++release)
        (*release)();
    Releases().clear();
    Core::Shutdown();
    return 0;
}
