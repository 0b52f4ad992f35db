#pragma once
// Circles: a centre and a radius.
#include "core/math/Math_Point2D.h"

namespace Math {

class LineSegment2D;

class Circle2D {
public:
    Point2D center;
    float radius = 1.0f;

    constexpr Circle2D() = default;
    constexpr Circle2D(const Point2D& circleCenter, float circleRadius) : center(circleCenter), radius(circleRadius) {}

    // 26 the other inside this one, 3 this inside the other, 19 identical, 27 internally and
    // 28 externally tangent (points[0]), 2 apart, 15 two crossings (points[0] and [1]).
    // Tangency counts only on exact equality.
    ClassifyResult ClassifyToCircle(const Circle2D& other, Point2D* points) const;
    // The segment's ClassifyToCircle against this circle.
    ClassifyResult ClassifyToLineSegment(const LineSegment2D& segment, Point2D* points) const;

    // Centre x, y then the radius, 4-byte floats (12 bytes).
    void Save(Core::File& file) const;
    void Load(Core::File& file);
};

} // namespace Math
