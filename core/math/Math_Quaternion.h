#pragma once
// Rotation quaternions, w first.
#include "core/math/Math_Matrix4x4.h"

namespace Math {

class Quaternion {
public:
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float pw, float px, float py, float pz) : w(pw), x(px), y(py), z(pz) {}

    // this := this x q (Hamilton product).
    constexpr Quaternion& operator*=(const Quaternion& q)
    {
        Quaternion p = *this;
        w = p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z;
        x = p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y;
        y = p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x;
        z = p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w;
        return *this;
    }

    // Unchanged when the length is exactly 0.
    void Normalize();

    // The turn by degrees about axis. The caller's axis is left normalised.
    static Quaternion FromAxisAngle(Vector3& axis, float degrees);
    static Quaternion FromAxisAngle(const Vector3& axis, float degrees);
};

constexpr Quaternion operator*(Quaternion p, const Quaternion& q) { return p *= q; }

// Fills out from q; in the column-major reading this is the rotation by the conjugate of q.
void QuaternionToMatrix(const Quaternion& q, Matrix4x4& out);

} // namespace Math
