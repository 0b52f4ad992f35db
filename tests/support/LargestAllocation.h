#pragma once
// The largest single allocation and the bytes allocated in all while a piece of code ran, through
// AddressSanitizer's allocation hooks; the tests that use them run in the sanitizer build only
// (ENGINE_HAS_ASAN_HOOKS).
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_HAS_ASAN_HOOKS 1

// g++ installs no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));

namespace test {

namespace detail {
// Hooks cannot be removed once installed: they record only while asked to.
inline std::atomic<bool> recording{false};
inline std::atomic<std::size_t> largest{0};
inline std::atomic<std::size_t> total{0};
inline void OnFree(const volatile void*) {}
inline void OnAllocate(const volatile void*, std::size_t size)
{
    if (!recording)
        return;
    total += size;
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
} // namespace detail

struct Allocations {
    std::size_t largest = 0;
    // Freed or not: a bound on what was held at any one time.
    std::size_t total = 0;
};

// Runs f and answers what it allocated (nothing when the hooks could not be installed).
template <class F>
Allocations MeasureAllocations(F&& f)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&detail::OnAllocate, &detail::OnFree) != 0;
    detail::largest = 0;
    detail::total = 0;
    detail::recording = installed;
    f();
    detail::recording = false;
    return {detail::largest, detail::total};
}

template <class F>
std::size_t LargestAllocation(F&& f)
{
    return MeasureAllocations(f).largest;
}

} // namespace test
#endif
