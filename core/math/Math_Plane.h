#pragma once
// Planes: a stored point and normal plus the equation a x + b y + c z + d = 0.
#include "core/math/Math_Vector3.h"

namespace Math {

class Plane {
public:
    Vector3 point;
    Vector3 normal;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr Plane() = default;

    constexpr void Set(const Vector3& planePoint, const Vector3& planeNormal)
    {
        point = planePoint;
        normal = planeNormal;
        a = normal.x;
        b = normal.y;
        c = normal.z;
        d = -point.Dot(normal);
    }

    // Not normalised. The stored point moves onto the plane along the first usable axis
    // (z, then y, then x); with none it keeps its old value.
    constexpr void SetEquation(float pa, float pb, float pc, float pd)
    {
        a = pa;
        b = pb;
        c = pc;
        d = pd;
        normal = Vector3(pa, pb, pc);
        if (pc >= Epsilon || pc <= -Epsilon)
            point = Vector3(0.0f, 0.0f, -pd / pc);
        else if (pb >= Epsilon || pb <= -Epsilon)
            point = Vector3(0.0f, -pd / pb, 0.0f);
        else if (pa >= Epsilon || pa <= -Epsilon)
            point = Vector3(-pd / pa, 0.0f, 0.0f);
    }
};

// The on-plane window is measured from the stored point, not from the plane as a whole.
inline ClassifyResult Vector3::ClassifyToPlane(const Plane& plane) const
{
    Vector3 v = *this - plane.point;
    if (v.Length() < 0.05f)
        return ClassifyResult::Intersecting;
    float side = v.Dot(plane.normal);
    if (side > 0.0f)
        return ClassifyResult::InFront;
    if (side < 0.0f)
        return ClassifyResult::Behind;
    return ClassifyResult::Intersecting;
}

} // namespace Math
