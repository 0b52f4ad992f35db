#pragma once
// Oriented boxes as their centre, eight corners and six face planes.
#include "core/math/Math_Plane.h"

namespace Math {

struct BoundingBox {
    Vector3 center;
    Vector3 corners[8];
    Plane faces[6];
};

} // namespace Math
