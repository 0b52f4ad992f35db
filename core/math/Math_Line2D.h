#pragma once
// Infinite lines through a point along a direction of any length.
#include "core/math/Math_Ray2D.h"

namespace Math {

class Line2D {
public:
    Point2D point;
    Vector2D direction;

    constexpr Line2D() = default;
    constexpr Line2D(const Point2D& linePoint, const Vector2D& lineDirection) : point(linePoint), direction(lineDirection) {}

    // 0 crossing (crossing), 19 the same line, 20 parallel.
    ClassifyResult ClassifyToLine(const Line2D& other, Point2D& crossing) const;
    // 1 none, 13 tangent (points[0]), 0 two points (points[0] and [1]).
    ClassifyResult ClassifyToCircle(const Circle2D& circle, Point2D* points) const;
    bool Tangent(const Circle2D& circle, Point2D& touch) const;
    // 0 crossing (crossing), 1 the ray points away, 19 the ray lies on the line, 20 parallel.
    ClassifyResult ClassifyToRay(const Ray2D& ray, Point2D& crossing) const;

    bool Perpendicular(const Line2D& other) const { return ArePerpendicular(direction, other.direction); }
    bool Parallel(const Line2D& other) const { return AreParallel(direction, other.direction); }
    // In degrees.
    float AngleBetween(const Line2D& other) const;
    float AngleBetween(const Ray2D& ray) const;
};

} // namespace Math
