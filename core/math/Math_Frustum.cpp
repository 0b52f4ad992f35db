/*
 * Derives a view volume from a projection matrix, moves it between spaces and tests boxes against
 * it. SetProjection comes first, filling the planes and corners that Transform then rewrites in
 * place, so successive transforms accumulate. Classify reads only the planes, and its box must be
 * in the space they were last carried to.
 */
#include "core/math/Math_Frustum.h"

#include <cmath>

namespace Math {

namespace {

// Stores (a, b, c, d) divided by the length of (a, b, c); a plane without a normal (as in a
// frustum never given a projection) is stored as it is rather than as NaNs.
void SetNormalised(Plane& plane, float a, float b, float c, float d)
{
    float length = std::sqrt(a * a + b * b + c * c);
    float inverse = length == 0.0f ? 1.0f : 1.0f / length;
    plane.SetEquation(a * inverse, b * inverse, c * inverse, d * inverse);
}

} // namespace

void Frustum::SetProjection(const Matrix4x4& projectionMatrix)
{
    projection = projectionMatrix;
    const float* p = projection.m;
    // Undoes the depth terms of Matrix4x4::Perspective: near 1 and far 3 give p[10] = -2 and p[14]
    // = -3, so -3 / -3 = 1 and -3 / -1 = 3.
    float nearDistance = p[14] / (p[10] - 1.0f);
    float farDistance = p[14] / (p[10] + 1.0f);
    float right = nearDistance * (p[8] + 1.0f) / p[0];
    float top = nearDistance * (p[9] + 1.0f) / p[5];
    float scale = farDistance / nearDistance;
    float farRight = right * scale;
    float farTop = top * scale;

    corners[0] = Vector3(right, top, -nearDistance);
    corners[1] = Vector3(-right, top, -nearDistance);
    corners[2] = Vector3(-farRight, farTop, -farDistance);
    corners[3] = Vector3(farRight, farTop, -farDistance);
    corners[4] = Vector3(right, -top, -nearDistance);
    corners[5] = Vector3(-right, -top, -nearDistance);
    corners[6] = Vector3(-farRight, -farTop, -farDistance);
    corners[7] = Vector3(farRight, -farTop, -farDistance);

    // Row i of the projection is (p[i], p[4 + i], p[8 + i], p[12 + i]).
    auto row = [p](int i, int k) { return p[k * 4 + i]; };
    struct {
        int row;
        float sign;
    } const sides[PlaneCount] = {{1, -1.0f}, {1, 1.0f}, {2, 1.0f}, {2, -1.0f}, {0, -1.0f}, {0, 1.0f}};
    // Clip space keeps x, y and z within -w .. w, so row 3 plus or minus another row is a plane
    // positive inside. The table must follow PlaneIndex order.
    for (int i = 0; i < PlaneCount; ++i) {
        float e[4];
        for (int k = 0; k < 4; ++k)
            e[k] = row(3, k) + sides[i].sign * row(sides[i].row, k);
        SetNormalised(planes[i], e[0], e[1], e[2], e[3]);
    }
}

void Frustum::Transform(const Matrix4x4& matrix)
{
    // Planes need the inverse transpose where corners take the matrix itself: moving x - 1 = 0 by
    // 5 along x gives x - 6 = 0.
    Matrix4x4 t = matrix;
    t.Invert();
    t.Transpose();
    for (Plane& plane : planes) {
        const float v[4] = {plane.a, plane.b, plane.c, plane.d};
        float e[4];
        for (int r = 0; r < 4; ++r)
            e[r] = t.At(r, 0) * v[0] + t.At(r, 1) * v[1] + t.At(r, 2) * v[2] + t.At(r, 3) * v[3];
        SetNormalised(plane, e[0], e[1], e[2], e[3]);
    }
    for (Vector3& corner : corners)
        corner = matrix * corner;
}

ClassifyResult Frustum::Classify(const BoundingBox& box) const
{
    ClassifyResult result = ClassifyResult::Inside;
    for (const Plane& plane : planes) {
        int behind = 0;
        for (const Vector3& corner : box.corners)
            if (corner.ClassifyToPlane(plane) == ClassifyResult::Behind)
                ++behind;
        if (behind == 8)
            return ClassifyResult::Outside;
        // Provisional, since a later plane may still have all eight corners behind it.
        if (behind > 0)
            result = ClassifyResult::Intersecting;
    }
    return result;
}

} // namespace Math
