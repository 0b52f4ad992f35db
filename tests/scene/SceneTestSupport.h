/*
 * Compares vectors and matrices element by element within an absolute tolerance, so a failure
 * points at the component or index that differs.
 */
#pragma once
// Small helpers shared by the scene tests.
#include <gtest/gtest.h>

#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Vector3.h"

namespace SceneTest {

inline void ExpectNear(const Math::Vector3& actual, const Math::Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectMatrixNear(const Math::Matrix4x4& actual, const Math::Matrix4x4& expected, float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// The translation sits in elements 12 to 14, the fourth column in OpenGL's column-major order.
inline Math::Vector3 Translation(const Math::Matrix4x4& m) { return {m.m[12], m.m[13], m.m[14]}; }

} // namespace SceneTest
