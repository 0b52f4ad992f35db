#pragma once
// What the shared main of the benchmark programs (BenchMain.cpp) offers them.
#include <functional>

namespace bench {

// Runs `release` once the benchmarks are done and before the core shuts down, the last one given
// first: what a program keeps from one benchmark to the next (a game, a level) goes there, so that
// nothing outlives the core it was made with.
void AtEnd(std::function<void()> release);

} // namespace bench
