/*
 * Rounds integers to powers of two and runs the shared random generator. Every random helper draws
 * through Rand, so each call moves the one sequence that all callers share. A seed set through
 * FixRandomSeed overrides the argument of later SeedRandom calls until it is released.
 */
#include "core/math/Math_Utilities.h"

#include <atomic>
#include <bit>

namespace Math {

uint32_t NextPowerOfTwo(uint32_t value)
{
    if (value == 0)
        return 1;
    // Shifting further would push the only bit out and give 0, so the result stays at 2^31.
    if (value & 0x80000000u)
        return 0x80000000u;
    // 5 has 29 leading zeros, so this is 2 << 2 = 8; 4 gives 8 as well.
    return 2u << (31 - std::countl_zero(value));
}

uint32_t PreviousPowerOfTwo(uint32_t value)
{
    if (value <= 1)
        return 1;
    if (IsPowerOfTwo(value))
        return value >> 1;
    return std::bit_floor(value);
}

uint32_t NearestPowerOfTwo(uint32_t value)
{
    if (IsPowerOfTwo(value))
        return value;
    // Signed 64-bit values allow next to lie below the input, as it does above 2^31: the
    // difference turns negative and 2^31 wins. For 6 the neighbours 8 and 4 are both 2 away, and
    // the tie goes to 8.
    int64_t next = NextPowerOfTwo(value);
    int64_t previous = PreviousPowerOfTwo(value);
    int64_t v = value;
    return static_cast<uint32_t>(next - v <= v - previous ? next : previous);
}

namespace {
// Several threads may draw; each draw advances the state exactly once.
std::atomic<uint32_t> g_randomState{1};
std::atomic<bool> g_seedFixed{false};
std::atomic<uint32_t> g_fixedSeed{1};
} // namespace

void SeedRandom(unsigned seed)
{
    if (g_seedFixed.load(std::memory_order_relaxed))
        seed = g_fixedSeed.load(std::memory_order_relaxed);
    g_randomState.store(seed, std::memory_order_relaxed);
}

void FixRandomSeed(bool fixed, unsigned seed)
{
    g_fixedSeed.store(seed, std::memory_order_relaxed);
    g_seedFixed.store(fixed, std::memory_order_relaxed);
    // Releasing the seed leaves the running sequence where it is.
    if (fixed)
        g_randomState.store(seed, std::memory_order_relaxed);
}

int Rand()
{
    uint32_t state = g_randomState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        // A failed exchange reloads state, so next is worked out again from the current value.
        // From state 1 the new state is 2745024, and its upper bits give 41.
        next = state * 214013u + 2531011u;
    } while (!g_randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7fffu);
}

float RandomUnit() { return static_cast<float>(Rand() / 32767.0); }

float RandomFloat(float range) { return RandomUnit() * range; }

float RandomFloat(float from, float to) { return from + RandomFloat(to - from); }

int RandomInt(int n)
{
    // Widened first, because the negation of the lowest int does not fit an int.
    int64_t limit = n < 0 ? -static_cast<int64_t>(n) : n;
    float f = RandomUnit() * static_cast<float>(limit);
    // Rounds to the nearest integer, with an exact half going down: n = -3 and a draw of 0.6 give
    // f = 1.8, magnitude 2 and result -2.
    int64_t k = static_cast<int64_t>(f);
    int64_t magnitude = f - static_cast<float>(k) > 0.5f ? k + 1 : k;
    // |n| near 2^31 is not exact as a float; never step past it.
    if (magnitude > limit)
        magnitude = limit;
    return static_cast<int>(n < 0 ? -magnitude : magnitude);
}

// The difference to - from must fit an int; from may be the larger end.
int RandomInt(int from, int to) { return from + RandomInt(to - from); }

} // namespace Math
