/*
 * Builds unit quaternions from an axis and an angle, and expands a quaternion into a 4x4 rotation
 * matrix without translation. The matrix formulas hold only for unit length, so a quaternion
 * changed by products should go through Normalize first.
 */
#include "core/math/Math_Quaternion.h"

#include <cmath>

namespace Math {

void Quaternion::Normalize()
{
    float length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length == 0.0f)
        return;
    float inverse = 1.0f / length;
    w *= inverse;
    x *= inverse;
    y *= inverse;
    z *= inverse;
}

Quaternion Quaternion::FromAxisAngle(Vector3& axis, float degrees)
{
    // The factor is pi / 360, which converts to radians and halves in one step: 90 degrees gives
    // about 0.785, so w is about 0.707.
    float half = degrees * 0.008726646f;
    axis.Normalize();
    float s = std::sin(half);
    Quaternion q(std::cos(half), s * axis.x, s * axis.y, s * axis.z);
    q.Normalize();
    return q;
}

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, float degrees)
{
    // The copy takes the normalisation, so the caller's axis keeps its length.
    Vector3 copy = axis;
    return FromAxisAngle(copy, degrees);
}

void QuaternionToMatrix(const Quaternion& q, Matrix4x4& out)
{
    float w = q.w, x = q.x, y = q.y, z = q.z;
    float* m = out.m;
    m[0] = 1.0f - 2.0f * (z * z + y * y);
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y + w * z);
    m[5] = 1.0f - 2.0f * (z * z + x * x);
    m[6] = 2.0f * (y * z - w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z - w * y);
    m[9] = 2.0f * (y * z + w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

} // namespace Math
