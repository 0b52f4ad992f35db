/*
 * Supplies inline 3D vector arithmetic for points and directions alike. Operators return new
 * values, while += and Normalize change the object in place. ClassifyToPlane is only declared here
 * and is defined inline in Math_Plane.h, so code that calls it must include that header.
 */
#pragma once
// 3D vectors and points.
#include <cmath>

#include "core/math/Math_Utilities.h"

namespace Math {

// Plane holds Vector3 members by value and its header includes this one, so a forward declaration
// is what avoids a circular include.
class Plane;

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    constexpr Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr float Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Only an exactly zero vector stays as it is.
    void Normalize()
    {
        float length = Length();
        // Dividing by a zero length would turn the components into NaN.
        if (length != 0.0f) {
            x /= length;
            y /= length;
            z /= length;
        }
    }
    // 0 within 0.05 of the plane's stored point, else 8 in front, 9 behind (0 when exactly on).
    ClassifyResult ClassifyToPlane(const Plane& plane) const;
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(const Vector3& v) { return {-v.x, -v.y, -v.z}; }
constexpr Vector3 operator*(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }
// Compares exactly, without a tolerance, so results of different calculations may differ by
// rounding alone.
constexpr bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

// The order of the operands matters: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them flips
// the sign.
constexpr Vector3 CrossProduct(float ax, float ay, float az, float bx, float by, float bz)
{
    return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

} // namespace Math
