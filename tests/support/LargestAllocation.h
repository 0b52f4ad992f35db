#pragma once
// The largest single allocation made while a piece of code ran, through AddressSanitizer's
// allocation hooks; the tests that use it run in the sanitizer build only (ENGINE_HAS_ASAN_HOOKS).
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
inline void OnFree(const volatile void*) {}
inline void OnAllocate(const volatile void*, std::size_t size)
{
    if (!recording)
        return;
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
} // namespace detail

// Runs f and answers the largest allocation it made (0 when the hooks could not be installed).
template <class F>
std::size_t LargestAllocation(F&& f)
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&detail::OnAllocate, &detail::OnFree) != 0;
    detail::largest = 0;
    detail::recording = installed;
    f();
    detail::recording = false;
    return detail::largest;
}

} // namespace test
#endif
