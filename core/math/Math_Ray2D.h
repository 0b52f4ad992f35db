#pragma once
// Rays from an origin along a direction of any length.
#include "core/math/Math_LineSegment2D.h"

namespace Math {

class Ray2D {
public:
    Point2D origin;
    Vector2D direction;

    constexpr Ray2D() = default;
    constexpr Ray2D(const Point2D& rayOrigin, const Vector2D& rayDirection) : origin(rayOrigin), direction(rayDirection) {}

    // 0 crossing (point), 1 none, 20 parallel, 21 collinear and apart; collinear overlaps:
    // 22 facing each other (overlapSegment between the origins), 23 facing the same way
    // (overlapRay, the ray whose origin lies further ahead).
    ClassifyResult ClassifyToRay(const Ray2D& other, Point2D& point, LineSegment2D& overlapSegment,
                                 Ray2D& overlapRay) const;
    // 1 none, 14 one point, 15 two points, the nearer first.
    ClassifyResult ClassifyToCircle(const Circle2D& circle, Point2D* points) const;
    bool Tangent(const Circle2D& circle, Point2D& point) const;

    bool Perpendicular(const Ray2D& other) const { return ArePerpendicular(direction, other.direction); }
    bool Parallel(const Ray2D& other) const { return AreParallel(direction, other.direction); }
    // In degrees.
    float AngleBetween(const Ray2D& other) const;
    float AngleBetween(const Line2D& line) const;
};

} // namespace Math
