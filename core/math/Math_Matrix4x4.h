#pragma once
// 4x4 matrices in column-major order: element (row r, column c) at index c * 4 + r, the
// translation at 12, 13, 14, as OpenGL takes them.
#include "core/math/Math_Vector3.h"

namespace Core {
class File;
}

namespace Math {

class Matrix4x4 {
public:
    float m[16];

    constexpr Matrix4x4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    constexpr float& operator[](int index) { return m[index]; }
    constexpr float operator[](int index) const { return m[index]; }
    constexpr float& At(int row, int column) { return m[column * 4 + row]; }
    constexpr float At(int row, int column) const { return m[column * 4 + row]; }
    const float* Data() const { return m; }

    constexpr void SetIdentity() { *this = Matrix4x4(); }
    static constexpr Matrix4x4 Identity() { return Matrix4x4(); }

    // this x other: other applies first.
    constexpr Matrix4x4 operator*(const Matrix4x4& other) const
    {
        Matrix4x4 out;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out.m[c * 4 + r] = At(r, 0) * other.At(0, c) + At(r, 1) * other.At(1, c) +
                                   At(r, 2) * other.At(2, c) + At(r, 3) * other.At(3, c);
        return out;
    }
    constexpr Matrix4x4 operator*(float s) const
    {
        Matrix4x4 out;
        for (int i = 0; i < 16; ++i)
            out.m[i] = m[i] * s;
        return out;
    }

    void Transpose();
    // Laplace expansion along the first row.
    float Determinant() const;
    // Left unchanged when the determinant is exactly 0.
    void Invert();

    static constexpr Matrix4x4 Scale(float sx, float sy, float sz)
    {
        Matrix4x4 out;
        out.m[0] = sx;
        out.m[5] = sy;
        out.m[10] = sz;
        return out;
    }
    static constexpr Matrix4x4 Translation(float tx, float ty, float tz)
    {
        Matrix4x4 out;
        out.m[12] = tx;
        out.m[13] = ty;
        out.m[14] = tz;
        return out;
    }
    // Counter-clockwise about z.
    static Matrix4x4 RotationZ(float degrees);
    static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
    // Depth range fixed to -1 .. 1.
    static Matrix4x4 Orthographic(float left, float right, float bottom, float top);
};

constexpr Matrix4x4 operator*(float s, const Matrix4x4& matrix) { return matrix * s; }

// The matrix applied to a point; the fourth row is ignored.
constexpr Vector3 operator*(const Matrix4x4& a, const Vector3& v)
{
    const float* m = a.m;
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12], m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}

// An unchanged copy when |determinant| < 0.0005.
Matrix4x4 Inverse(const Matrix4x4& matrix);
void MakeRotationZ(Matrix4x4& matrix, float degrees);

// The 16 floats in storage order (64 bytes).
Core::File& operator<<(Core::File& file, const Matrix4x4& matrix);
Core::File& operator>>(Core::File& file, Matrix4x4& matrix);

} // namespace Math
