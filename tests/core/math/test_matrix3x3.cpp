/*
 * Checks the 3x3 matrix as a 2D transform: rotation in degrees, translation, products and
 * inversion. Results that pass through a sine or cosine are compared with a tolerance, while pure
 * translations must match exactly.
 */
#include <gtest/gtest.h>

#include "core/math/Math_Matrix3x3.h"

using namespace Math;

namespace {

void ExpectNear(const Point2D& actual, const Point2D& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

// The default matrix supplies the 1 at index 8, so the determinant is s * s.
Matrix3x3 Scale(float s)
{
    Matrix3x3 m;
    m[0] = m[4] = s;
    return m;
}

} // namespace

TEST(MathMatrix3x3, TransformsPointsAndDirections)
{
    ExpectNear(Matrix3x3::Rotation(90) * Point2D(1, 0), Point2D(0, 1));
    ExpectNear(Matrix3x3::Rotation(-90) * Point2D(1, 0), Point2D(0, -1));
    EXPECT_EQ(Matrix3x3::Translation(5, -2) * Point2D(1, 1), Point2D(6, -1));
    // A vector is a direction, so the translation leaves it unchanged.
    EXPECT_EQ(Matrix3x3::Translation(Vector2D(5, -2)) * Vector2D(1, 1), Vector2D(1, 1));
    // The rotation applies first.
    ExpectNear((Matrix3x3::Translation(1, 2) * Matrix3x3::Rotation(90)) * Point2D(1, 0), Point2D(1, 3));
    EXPECT_EQ((2.0f * Matrix3x3())[4], 2.0f);
}

TEST(MathMatrix3x3, Invert)
{
    // Determinant 0.0001: the result keeps what it held.
    Matrix3x3 result = Matrix3x3::Translation(9, 9);
    Invert(Scale(0.01f), result);
    EXPECT_EQ(result[2], 9.0f);
    EXPECT_EQ(result[0], 1.0f);

    Invert(Scale(2), result);
    EXPECT_FLOAT_EQ(result[0], 0.5f);
    EXPECT_FLOAT_EQ(result[4], 0.5f);
    EXPECT_FLOAT_EQ(result[2], 0.0f);

    Matrix3x3 m = Matrix3x3::Translation(3, -4) * Matrix3x3::Rotation(33) * Scale(1.5f);
    Matrix3x3 inverse;
    // The factors have determinants 1, 1 and 1.5² = 2.25, well away from the refused range.
    Invert(m, inverse);
    ExpectNear(inverse * (m * Point2D(7, 2)), Point2D(7, 2));
    // In place gives the same.
    Matrix3x3 same = m;
    Invert(same, same);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(same[i], inverse[i]);
}
