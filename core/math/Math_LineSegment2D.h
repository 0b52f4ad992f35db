#pragma once
// Line segments from point A to point B.
#include "core/math/Math_Point2D.h"

namespace Math {

class Circle2D;
class Ray2D;
class Line2D;

class LineSegment2D {
public:
    Point2D pointA;
    Point2D pointB;

    constexpr LineSegment2D() = default;
    constexpr LineSegment2D(const Point2D& a, const Point2D& b) : pointA(a), pointB(b) {}

    constexpr Vector2D Direction() const { return pointB - pointA; }

    // 0 crossing (point), 1 none, 20 parallel, 19 collinear and overlapping (overlap),
    // 21 collinear and disjoint. Parallel segments count as collinear within a tolerance of 1
    // in squared length units.
    ClassifyResult ClassifyToLineSegment(const LineSegment2D& other, Point2D& point, LineSegment2D& overlap) const;
    // 1 none, 13 tangent, 14 one point, 15 two points, into points[0] and points[1].
    ClassifyResult ClassifyToCircle(const Circle2D& circle, Point2D* points) const;
    bool Tangent(const Circle2D& circle, Point2D& point) const;
    // 0 crossing or an end at the ray's origin (point), 1 none, 20 parallel, 19 collinear and
    // overlapping (overlap), 21 collinear and disjoint.
    ClassifyResult ClassifyToRay(const Ray2D& ray, Point2D& point, LineSegment2D& overlap) const;
    // 0 crossing (point), 1 none, 19 the segment lies on the line, 20 parallel.
    ClassifyResult ClassifyToLine(const Line2D& line, Point2D& point) const;

    bool Perpendicular(const LineSegment2D& other) const;
    bool Parallel(const LineSegment2D& other) const;
    // Parallel and on one line.
    bool Alligned(const LineSegment2D& other) const;
    // In radians.
    float AngleBetween(const LineSegment2D& other) const;

    // A then B, each x, y as 4-byte floats (16 bytes).
    void Save(Core::File& file) const;
    void Load(Core::File& file);
};

// The segment test without outputs, as the collision world asks it: parallel segments are
// collinear only when exactly on one line, and perpendicular collinear ones are disjoint.
ClassifyResult ClassifyLineSegments(const LineSegment2D& a, const LineSegment2D& b);

} // namespace Math
