#pragma once
// 2D affine transforms as 3x3 matrices in row-major order: row r, column c at index
// r * 3 + c; translation at 2 (x) and 5 (y); points are column vectors (x, y, 1).
#include "core/math/Math_Point2D.h"

namespace Math {

class Matrix3x3 {
public:
    float m[9];

    constexpr Matrix3x3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

    constexpr float& operator[](int index) { return m[index]; }
    constexpr float operator[](int index) const { return m[index]; }
    constexpr float& At(int row, int column) { return m[row * 3 + column]; }
    constexpr float At(int row, int column) const { return m[row * 3 + column]; }

    constexpr void SetIdentity() { *this = Matrix3x3(); }

    // this x other: other applies first.
    constexpr Matrix3x3 operator*(const Matrix3x3& other) const
    {
        Matrix3x3 out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.m[r * 3 + c] = At(r, 0) * other.At(0, c) + At(r, 1) * other.At(1, c) + At(r, 2) * other.At(2, c);
        return out;
    }

    static constexpr Matrix3x3 Translation(float tx, float ty)
    {
        Matrix3x3 out;
        out.m[2] = tx;
        out.m[5] = ty;
        return out;
    }
    static constexpr Matrix3x3 Translation(const Vector2D& t) { return Translation(t.x, t.y); }
    // Counter-clockwise for a y axis pointing up.
    static Matrix3x3 Rotation(float degrees);

    // Nine 4-byte floats in index order (36 bytes).
    void Save(Core::File& file) const;
    void Load(Core::File& file);
};

constexpr Point2D operator*(const Matrix3x3& a, const Point2D& p)
{
    return {a.m[0] * p.x + a.m[1] * p.y + a.m[2], a.m[3] * p.x + a.m[4] * p.y + a.m[5]};
}
// Directions take the bottom row's first two elements in place of the translation: zero for
// every affine matrix, so a direction is rotated and scaled but never moved.
constexpr Vector2D operator*(const Matrix3x3& a, const Vector2D& v)
{
    return {a.m[0] * v.x + a.m[1] * v.y + a.m[6], a.m[3] * v.x + a.m[4] * v.y + a.m[7]};
}
constexpr Matrix3x3 operator*(const Matrix3x3& a, float s)
{
    Matrix3x3 out;
    for (int i = 0; i < 9; ++i)
        out.m[i] = a.m[i] * s;
    return out;
}
constexpr Matrix3x3 operator*(float s, const Matrix3x3& a) { return a * s; }

// Writes the inverse of source into result; a nearly singular source (|determinant| < 0.0005)
// leaves result untouched. source and result may be the same matrix.
void Invert(const Matrix3x3& source, Matrix3x3& result);

} // namespace Math
