#pragma once
// View frusta: the projection they came from, six planes and eight corners.
#include "core/math/Math_BoundingBox.h"
#include "core/math/Math_Matrix4x4.h"

namespace Math {

class Frustum {
public:
    enum PlaneIndex { Top, Bottom, Near, Far, Right, Left, PlaneCount };

    Matrix4x4 projection;
    Plane planes[PlaneCount];
    Vector3 corners[8];

    // Planes and corners of a symmetric perspective projection (column-major), in eye space.
    void SetProjection(const Matrix4x4& projectionMatrix);
    // Carries planes and corners by the matrix (a singular matrix carries the planes unchanged).
    void Transform(const Matrix4x4& matrix);
    // 2 outside, 0 intersecting, 3 inside, judged on the box's corners.
    ClassifyResult Classify(const BoundingBox& box) const;
};

} // namespace Math
