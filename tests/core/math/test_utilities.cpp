/*
 * Pins the integer power-of-two helpers, the tolerance comparison, the angle conversions and the
 * random functions. The random functions draw from one shared generator, so tests that need a
 * known sequence seed it first, and the unseeded case runs in a process of its own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Utilities.h"

TEST(MathUtilities, PowersOfTwo)
{
    // Next and previous are strict: 8 gives 16 and 4. Below that, 0 and 1 have 1 as their previous
    // power. A tie for the nearest goes up, so 6 gives 8. Above 0x80000000 no higher power fits in
    // 32 bits, so next stays there.
    struct Case {
        uint32_t value, next, previous, nearest;
    } const cases[] = {
        {0, 1, 1, 1},      {1, 2, 1, 1},         {3, 4, 2, 4},           {5, 8, 4, 4},
        {6, 8, 4, 8},      {8, 16, 4, 8},        {1024, 2048, 512, 1024}, {0x80000001u, 0x80000000u, 0x80000000u, 0x80000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Math::NextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(Math::PreviousPowerOfTwo(c.value), c.previous) << c.value;
        EXPECT_EQ(Math::NearestPowerOfTwo(c.value), c.nearest) << c.value;
    }
    EXPECT_FALSE(Math::IsPowerOfTwo(0));
    EXPECT_TRUE(Math::IsPowerOfTwo(0x80000000u));
    EXPECT_FALSE(Math::IsPowerOfTwo(6));
}

TEST(MathUtilities, IsNearIncludesBothEnds)
{
    // 0.5, 1.0 and 1.5 are exact in float, so this compares with the true boundary.
    EXPECT_TRUE(Math::IsNear(1.5f, 1.0f, 0.5f));
    EXPECT_TRUE(Math::IsNear(0.5f, 1.0f, 0.5f));
    EXPECT_FALSE(Math::IsNear(1.5001f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ(Math::DegreesToRadians(180.0f), 3.14159265f);
    EXPECT_FLOAT_EQ(Math::RadiansToDegrees(1.0f), 57.29578f);
}

TEST(MathRandom, SeededSequenceIsTheClassicFifteenBitOne)
{
    Math::SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(Math::Rand(), value);
}

TEST(MathRandom, UnseededRunsDrawTheSameSequence)
{
    // A fresh process: the draws before any seed start from the same state every run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both draws match. The && fixes their order.
    EXPECT_EXIT(std::exit(Math::Rand() == 41 && Math::Rand() == 18467 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(MathRandom, RangesHold)
{
    Math::SeedRandom(7);
    // These show that both ends of the range can be drawn, which the bounds checks alone would
    // not.
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        int r = Math::Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, Math::RandMax);
        // A negative argument gives the range from it up to 0.
        int n = Math::RandomInt(-4);
        ASSERT_GE(n, -4);
        ASSERT_LE(n, 0);
        sawLow |= n == -4;
        sawHigh |= n == 0;
        ASSERT_EQ(Math::RandomInt(0), 0);
        int k = Math::RandomInt(3, 5);
        ASSERT_GE(k, 3);
        ASSERT_LE(k, 5);
        float f = Math::RandomFloat(-2.0f, 6.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 6.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

// One factor t is shared by the components: the point is (2t, 4t) and the colour (t, 2t, 3t, 1 -
// t). Separate draws would break these ratios.
TEST(MathRandom, PointsAndColoursUseOneFactor)
{
    Math::SeedRandom(3);
    for (int i = 0; i < 50; ++i) {
        Math::Point2D p = Math::RandomPoint(Math::Point2D(0, 0), Math::Point2D(2, 4));
        EXPECT_FLOAT_EQ(p.y, 2.0f * p.x); // on the segment
        Math::Color c = Math::RandomColor(Math::Color(0, 0, 0, 1), Math::Color(1, 2, 3, 0));
        EXPECT_FLOAT_EQ(c.g, 2.0f * c.r);
        EXPECT_FLOAT_EQ(c.b, 3.0f * c.r);
        EXPECT_FLOAT_EQ(c.a, 1.0f - c.r);
    }
}
