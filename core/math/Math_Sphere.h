#pragma once
// Spheres: a centre and a radius.
#include "core/math/Math_Vector3.h"

namespace Math {

struct Sphere {
    Vector3 center;
    float radius = 1.0f;
};

} // namespace Math
