#pragma once
// 2D vectors: directions and offsets in the plane.
#include <cmath>

#include "core/math/Math_Utilities.h"

namespace Core {
class File;
}

namespace Math {

struct Vector2D {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2D() = default;
    constexpr Vector2D(float px, float py) : x(px), y(py) {}

    constexpr Vector2D operator-() const { return {-x, -y}; }
    constexpr Vector2D& operator+=(const Vector2D& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    constexpr Vector2D& operator-=(const Vector2D& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    constexpr Vector2D& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    constexpr void SetZero() { x = y = 0.0f; }
    constexpr float Dot(const Vector2D& v) const { return x * v.x + y * v.y; }
    float Length() const { return std::sqrt(x * x + y * y); }
    // True when shorter than the tolerance: no usable direction.
    constexpr bool IsNearZero() const { return x * x + y * y < Epsilon * Epsilon; }
    // A vector shorter than the tolerance stays as it is.
    void Normalize()
    {
        float length = Length();
        if (length >= Epsilon) {
            x /= length;
            y /= length;
        }
    }
};

constexpr Vector2D operator+(const Vector2D& a, const Vector2D& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2D operator-(const Vector2D& a, const Vector2D& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2D operator*(const Vector2D& v, float s) { return {v.x * s, v.y * s}; }
constexpr Vector2D operator*(float s, const Vector2D& v) { return {v.x * s, v.y * s}; }
constexpr Vector2D operator/(const Vector2D& v, float s) { return {v.x / s, v.y / s}; }
constexpr bool operator==(const Vector2D& a, const Vector2D& b) { return a.x == b.x && a.y == b.y; }
constexpr bool operator!=(const Vector2D& a, const Vector2D& b) { return !(a == b); }

constexpr float DotProduct(const Vector2D& a, const Vector2D& b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product: a.x b.y - a.y b.x.
constexpr float CrossProduct(const Vector2D& a, const Vector2D& b) { return a.x * b.y - a.y * b.x; }

// Directions at right angles, and parallel ones, within the tolerance.
inline bool ArePerpendicular(const Vector2D& u, const Vector2D& v) { return std::fabs(DotProduct(u, v)) <= Epsilon; }
inline bool AreParallel(const Vector2D& u, const Vector2D& v) { return std::fabs(CrossProduct(u, v)) <= Epsilon; }

// The unit vector; only an exactly zero vector stays zero.
inline Vector2D GetNormalized(const Vector2D& v)
{
    float length = v.Length();
    return length == 0.0f ? Vector2D() : Vector2D(v.x / length, v.y / length);
}

// x, y as 4-byte floats.
Core::File& operator<<(Core::File& file, const Vector2D& v);
Core::File& operator>>(Core::File& file, Vector2D& v);

} // namespace Math
