#pragma once
// Scalar helpers, tolerances, classification codes and the engine's random numbers.
#include <cmath>
#include <cstdint>

namespace Math {

// The tolerance of the math code.
inline constexpr float Epsilon = 0.0005f;

// Single-precision machine epsilon, 2^-23.
constexpr float FloatEpsilon() { return 1.1920929e-7f; }

constexpr float RadiansToDegrees(float radians) { return radians * 57.29578f; }
constexpr float DegreesToRadians(float degrees) { return degrees * 0.017453292f; }

// Both ends inclusive.
constexpr bool IsNear(float value, float target, float tolerance)
{
    return target - tolerance <= value && value <= target + tolerance;
}

// b on a tie.
template <class T>
constexpr T Max(T a, T b)
{
    return a > b ? a : b;
}

// Truncated toward zero; values beyond a 32-bit integer, infinities and NaN (read from files
// anyone can edit) give 0 instead of an undefined conversion.
inline int32_t TruncateToInt(float value)
{
    return std::fabs(value) < 2147483648.0f ? static_cast<int32_t>(value) : 0;
}

inline float ACos(float x) { return std::acos(x); }
inline float ASin(float x) { return std::asin(x); }

constexpr bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }
// The power of two above the highest set bit; 1 for 0, 2^31 once bit 31 is set.
uint32_t NextPowerOfTwo(uint32_t value);
// The highest power of two below the value (strictly below for a power of two); 1 for 0 and 1.
uint32_t PreviousPowerOfTwo(uint32_t value);
// The value itself when a power of two, else the closer neighbour, the larger on a tie.
uint32_t NearestPowerOfTwo(uint32_t value);

// Result of every classification test; scripts see the numbers.
enum class ClassifyResult : int32_t {
    Intersecting = 0, // intersecting, touching or on
    NoIntersection = 1,
    Outside = 2,
    Inside = 3,
    InFront = 8,
    Behind = 9,
    Tangent = 13,
    OnePoint = 14,
    TwoPoints = 15,
    Overlapping = 19,       // collinear and overlapping, or identical circles
    Parallel = 20,          // parallel, not collinear
    CollinearDisjoint = 21,
    RaysFacing = 22,        // collinear rays facing each other: the segment between the origins
    RaysSameWay = 23,       // collinear rays facing the same way: the ray further ahead
    OtherInside = 26,       // the other circle lies inside this one
    InternallyTangent = 27,
    ExternallyTangent = 28,
};

// The engine's own generator: 15-bit values, the same sequence every run unless seeded.
inline constexpr int RandMax = 32767;
void SeedRandom(unsigned seed);
// While fixed, every SeedRandom seeds with `seed` instead of its argument, so code that seeds
// from the clock replays the same numbers (the golden-image test freezes the game this way).
void FixRandomSeed(bool fixed, unsigned seed = 1);
// 0..RandMax.
int Rand();
// [0, 1].
float RandomUnit();
float RandomFloat(float range);
float RandomFloat(float from, float to);
// Between 0 and n inclusive, with the sign of n; the ends half as likely as the inner values.
int RandomInt(int n);
int RandomInt(int from, int to);

} // namespace Math
