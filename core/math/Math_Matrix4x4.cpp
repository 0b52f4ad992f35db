/*
 * Inverts, transposes, builds and streams column-major 4x4 matrices. Minor feeds both Determinant
 * and Adjugate, and the two inversions divide the adjugate by the determinant after their own
 * singularity checks. The stream operators copy the element array as one raw block, so its layout
 * is the file format.
 */
#include "core/math/Math_Matrix4x4.h"

#include <cmath>
#include <utility>

#include "core/Core_File.h"

namespace Math {

static_assert(sizeof(Matrix4x4) == 64);

namespace {

// Determinant of the 3x3 minor left without the given row and column.
float Minor(const Matrix4x4& a, int row, int column)
{
    // Lists the three kept indices; leaving out row 1 gives 0, 2, 3. Both arguments must be 0..3,
    // or four indices would be written into three places.
    int rows[3], columns[3];
    for (int i = 0, r = 0, c = 0; i < 4; ++i) {
        if (i != row)
            rows[r++] = i;
        if (i != column)
            columns[c++] = i;
    }
    auto e = [&](int r, int c) { return a.At(rows[r], columns[c]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

Matrix4x4 Adjugate(const Matrix4x4& a)
{
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float cofactor = Minor(a, r, c);
            // Writing to (c, r) transposes the cofactors, as the inverse requires.
            out.At(c, r) = (r + c) % 2 == 0 ? cofactor : -cofactor;
        }
    return out;
}

} // namespace

void Matrix4x4::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[c * 4 + r], m[r * 4 + c]);
}

float Matrix4x4::Determinant() const
{
    return At(0, 0) * Minor(*this, 0, 0) - At(0, 1) * Minor(*this, 0, 1) + At(0, 2) * Minor(*this, 0, 2) -
           At(0, 3) * Minor(*this, 0, 3);
}

void Matrix4x4::Invert()
{
    float determinant = Determinant();
    if (determinant == 0.0f)
        return;
    *this = Adjugate(*this) * (1.0f / determinant);
}

Matrix4x4 Inverse(const Matrix4x4& matrix)
{
    float determinant = matrix.Determinant();
    // Stricter than Invert: a uniform scale of 0.05 has determinant 0.000125, so it is returned as
    // it is here but inverted there.
    if (determinant > -Epsilon && determinant < Epsilon)
        return matrix;
    return Adjugate(matrix) * (1.0f / determinant);
}

void MakeRotationZ(Matrix4x4& matrix, float degrees)
{
    float angle = DegreesToRadians(degrees);
    float c = std::cos(angle), s = std::sin(angle);
    // Clears everything first, so any translation or scale already in the matrix is lost.
    for (float& e : matrix.m)
        e = 0.0f;
    matrix.m[0] = c;
    matrix.m[1] = s;
    matrix.m[4] = -s;
    matrix.m[5] = c;
    matrix.m[10] = 1.0f;
    matrix.m[15] = 1.0f;
}

Matrix4x4 Matrix4x4::RotationZ(float degrees)
{
    Matrix4x4 out;
    MakeRotationZ(out, degrees);
    return out;
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane)
{
    float t = static_cast<float>(std::tan(fovYDegrees * 0.5 * 0.017453292519943295));
    Matrix4x4 out = Scale(0.0f, 0.0f, 0.0f);
    out.m[0] = (1.0f / t) / aspect;
    out.m[5] = 1.0f / t;
    out.m[10] = (nearPlane + farPlane) / (nearPlane - farPlane);
    // Makes w equal -z, so visible points have negative z. With near 1 and far 3, z = -1 maps to
    // (2 - 3) / 1 = -1 and z = -3 to (6 - 3) / 3 = 1.
    out.m[11] = -1.0f;
    out.m[14] = nearPlane * (farPlane * 2.0f) / (nearPlane - farPlane);
    out.m[15] = 0.0f;
    return out;
}

Matrix4x4 Matrix4x4::Orthographic(float left, float right, float bottom, float top)
{
    Matrix4x4 out;
    // Maps left..right to -1..1: for 0..800 the scale is 0.0025 and the offset -1. Equal opposite
    // bounds would divide by zero.
    out.m[0] = 2.0f / (right - left);
    out.m[12] = (right + left) / (left - right);
    out.m[5] = 2.0f / (top - bottom);
    out.m[13] = (top + bottom) / (bottom - top);
    out.m[10] = -1.0f;
    return out;
}

Core::File& operator<<(Core::File& file, const Matrix4x4& matrix)
{
    file.Write(matrix.m, sizeof(matrix.m));
    return file;
}

Core::File& operator>>(Core::File& file, Matrix4x4& matrix)
{
    file.Read(matrix.m, sizeof(matrix.m));
    return file;
}

} // namespace Math
