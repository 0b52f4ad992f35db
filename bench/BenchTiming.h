#pragma once
// Timing for benchmarks that time parts of an iteration themselves.
#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

// CPU time of the calling thread: with LP_NUM_THREADS=0 it includes llvmpipe's rasterising.
inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
