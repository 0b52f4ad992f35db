/*
 * Builds, streams and inverts row-major 2D transforms; Save and Load walk the nine elements in the
 * same index order.
 */
#include "core/math/Math_Matrix3x3.h"

#include <cmath>

#include "core/Core_File.h"

namespace Math {

static_assert(sizeof(Matrix3x3) == 36);

Matrix3x3 Matrix3x3::Rotation(float degrees)
{
    float angle = DegreesToRadians(degrees);
    float c = std::cos(angle), s = std::sin(angle);
    Matrix3x3 out;
    // Only the upper left block is set; the identity from the constructor supplies the rest. At 90
    // degrees (1, 0) goes to (0, 1).
    out.m[0] = c;
    out.m[1] = -s;
    out.m[3] = s;
    out.m[4] = c;
    return out;
}

void Matrix3x3::Save(Core::File& file) const
{
    for (float e : m)
        file << e;
}

void Matrix3x3::Load(Core::File& file)
{
    for (float& e : m)
        file >> e;
}

void Invert(const Matrix3x3& source, Matrix3x3& result)
{
    const float* m = source.m;
    float c0 = m[8] * m[4] - m[7] * m[5];
    float determinant = m[0] * c0 - (m[8] * m[3] - m[5] * m[6]) * m[1] + (m[7] * m[3] - m[4] * m[6]) * m[2];
    // Small scales count as singular too: 0.02 on both axes has determinant 0.0004.
    if (determinant > -Epsilon && determinant < Epsilon)
        return;
    float s = 1.0f / determinant;
    // Filled separately because source and result may be one matrix, whose elements are still
    // being read.
    Matrix3x3 inverse;
    float* r = inverse.m;
    r[0] = c0 * s;
    r[1] = (m[2] * m[7] - m[8] * m[1]) * s;
    r[2] = (m[5] * m[1] - m[2] * m[4]) * s;
    r[3] = (m[6] * m[5] - m[8] * m[3]) * s;
    r[4] = (m[0] * m[8] - m[2] * m[6]) * s;
    r[5] = (m[2] * m[3] - m[5] * m[0]) * s;
    r[6] = (m[7] * m[3] - m[6] * m[4]) * s;
    r[7] = (m[6] * m[1] - m[7] * m[0]) * s;
    r[8] = (m[0] * m[4] - m[3] * m[1]) * s;
    result = inverse;
}

} // namespace Math
