/*
 * Classifies bounded segments against segments, circles, rays and lines. Each test expresses a
 * meeting as a parameter along the segment, 0 at pointA and 1 at pointB, and rejects values
 * outside that range. Both segment-to-segment entry points share ClassifySegments, which solves
 * crossings itself and hands pairs on one line to CollinearOverlap; they differ in tolerance,
 * strictness and whether outputs are wanted. The classify methods leave an output untouched unless
 * the result calls for it.
 */
#include "core/math/Math_LineSegment2D.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/math/Internal_Geometry2D.h"
#include "core/math/Math_Line2D.h"

namespace Math {

using namespace Geometry2D;

namespace {

// Collinear segments: where the shorter one's ends fall on the longer one. The strict form
// (the collision world's) calls a perpendicular pair disjoint even when one lies on the other.
ClassifyResult CollinearOverlap(const LineSegment2D& p, const LineSegment2D& q, bool strict, LineSegment2D* overlap)
{
    Vector2D d1 = p.Direction(), d2 = q.Direction();
    // With equal lengths p is taken as the shorter. The choice matters below: a shorter segment
    // cannot span the longer one, so if neither of its ends is inside, the two do not overlap.
    bool qShorter = d2.Length() < d1.Length();
    const LineSegment2D& shorter = qShorter ? q : p;
    const LineSegment2D& longer = qShorter ? p : q;
    Vector2D along = longer.Direction();
    if (along.IsNearZero()) {
        // Two points, already known to coincide.
        if (overlap)
            *overlap = shorter;
        return ClassifyResult::Overlapping;
    }
    bool aInside = InUnit(ParameterAlong(shorter.pointA, longer.pointA, along));
    bool bInside = InUnit(ParameterAlong(shorter.pointB, longer.pointA, along));
    float dot = DotProduct(d1, d2);
    // A zero-length segment also has a dot product of 0, so the strict form exempts it from the
    // perpendicular rule; a point on the longer segment still overlaps.
    if (aInside && bInside && (!strict || dot != 0.0f || shorter.Direction().IsNearZero())) {
        if (overlap)
            *overlap = shorter;
        return ClassifyResult::Overlapping;
    }
    if (dot == 0.0f || !(aInside || bInside))
        return ClassifyResult::CollinearDisjoint;
    // One end is inside, so the overlap runs from it to the end of the longer segment that the
    // shorter one passes; the sign of dot tells which. For (0, 0)-(4, 0) and (3, 0)-(6, 0), pointA
    // of the shorter is at 0.75 and dot is positive, giving (3, 0)-(4, 0).
    if (overlap) {
        if (aInside)
            *overlap = LineSegment2D(shorter.pointA, dot > 0.0f ? longer.pointB : longer.pointA);
        else
            *overlap = LineSegment2D(shorter.pointB, dot > 0.0f ? longer.pointA : longer.pointB);
    }
    return ClassifyResult::Overlapping;
}

ClassifyResult ClassifySegments(const LineSegment2D& p, const LineSegment2D& q, float collinearTolerance, bool strict,
                                Point2D* point, LineSegment2D* overlap)
{
    Vector2D d1 = p.Direction(), d2 = q.Direction();
    Vector2D w = q.pointA - p.pointA;
    float c = CrossProduct(d1, d2);
    if (std::fabs(c) > Epsilon) {
        // t runs along p and s along q, and both must be in range. For (0, 0)-(4, 0) and (1,
        // -1)-(1, 3), c = 16 and t = s = 4 / 16, so they meet at (1, 0).
        float t = CrossProduct(w, d2) / c;
        float s = CrossProduct(w, d1) / c;
        if (!InUnit(t) || !InUnit(s))
            return ClassifyResult::NoIntersection;
        if (point)
            *point = p.pointA + d1 * t;
        return ClassifyResult::Intersecting;
    }
    // A zero-length segment makes c zero too, so points are also settled from here on.
    if (!OnOneLine(p.pointA, d1, q.pointA, d2, collinearTolerance))
        return ClassifyResult::Parallel;
    return CollinearOverlap(p, q, strict, overlap);
}

} // namespace

ClassifyResult LineSegment2D::ClassifyToLineSegment(const LineSegment2D& other, Point2D& point,
                                                    LineSegment2D& overlap) const
{
    // The collinear tolerance is in squared length units: |w| |d1| sin(angle).
    return ClassifySegments(*this, other, 1.0f, false, &point, &overlap);
}

ClassifyResult ClassifyLineSegments(const LineSegment2D& a, const LineSegment2D& b)
{
    // Passing no outputs is why the helpers check both pointers before writing.
    return ClassifySegments(a, b, 0.0f, true, nullptr, nullptr);
}

ClassifyResult LineSegment2D::ClassifyToCircle(const Circle2D& circle, Point2D* points) const
{
    Vector2D d = Direction();
    if (d.IsNearZero())
        return ClassifyResult::NoIntersection;
    CircleQuadratic q(circle, pointA, d);
    if (q.discriminant < 0.0f)
        return ClassifyResult::NoIntersection;
    if (q.discriminant == 0.0f) {
        float t = q.Touch();
        if (!InUnit(t))
            return ClassifyResult::NoIntersection;
        points[0] = pointA + d * t;
        return ClassifyResult::Tangent;
    }
    // The roots are where the whole line meets the circle, so each is tested separately. With
    // radius 2 about the origin, (0, 0)-(4, 0) has roots -0.5 and 0.5 and yields one point, while
    // (-1, 0)-(1, 0) has -0.5 and 1.5 and yields none: a segment wholly inside the circle does not
    // intersect it.
    float t1 = q.Near(), t2 = q.Far();
    if (InUnit(t1)) {
        points[0] = pointA + d * t1;
        if (!InUnit(t2))
            return ClassifyResult::OnePoint;
        points[1] = pointA + d * t2;
        return ClassifyResult::TwoPoints;
    }
    if (InUnit(t2)) {
        // A lone hit goes to points[0] even when it is the far root.
        points[0] = pointA + d * t2;
        return ClassifyResult::OnePoint;
    }
    return ClassifyResult::NoIntersection;
}

bool LineSegment2D::Tangent(const Circle2D& circle, Point2D& point) const
{
    return TouchPoint(circle, pointA, Direction(), 0.0f, 1.0f, point);
}

ClassifyResult LineSegment2D::ClassifyToRay(const Ray2D& ray, Point2D& point, LineSegment2D& overlap) const
{
    Vector2D d = Direction();
    const Point2D& o = ray.origin;
    const Vector2D& r = ray.direction;
    float c = CrossProduct(d, r);
    if (std::fabs(c) > Epsilon) {
        Vector2D v = pointA - o;
        // u is the parameter along the ray, bounded only below, and t the one along the segment,
        // bounded at both ends.
        float u = CrossProduct(d, v) / c;
        float t = CrossProduct(r, v) / c;
        if (u < 0.0f || !InUnit(t))
            return ClassifyResult::NoIntersection;
        point = pointA + d * t;
        return ClassifyResult::Intersecting;
    }
    if (!OnOneLine(pointA, d, o, r, 0.0f))
        return ClassifyResult::Parallel;
    if (r.IsNearZero()) {
        // A ray without direction is its origin alone: on the segment or not.
        if (!d.IsNearZero() && !InUnit(ParameterAlong(o, pointA, d)))
            return ClassifyResult::CollinearDisjoint;
        point = o;
        return ClassifyResult::Intersecting;
    }
    // From here the segment lies on the ray's line, and l and m place its ends in units of r,
    // negative behind the origin. The origin cuts off whatever is behind it.
    float l = ParameterAlong(pointA, o, r);
    float m = ParameterAlong(pointB, o, r);
    if (l > 0.0f && m >= 0.0f) {
        overlap = *this;
        return ClassifyResult::Overlapping;
    }
    if (l > 0.0f && m < 0.0f) {
        overlap = LineSegment2D(pointA, o);
        return ClassifyResult::Overlapping;
    }
    // The overlap starts at pointB, so it runs against the segment. For (-1, 0)-(3, 0) and a ray
    // from (0, 0) along (2, 0), l = -0.5 and m = 1.5, giving (3, 0)-(0, 0).
    if (l <= 0.0f && m > 0.0f) {
        overlap = LineSegment2D(pointB, o);
        return ClassifyResult::Overlapping;
    }
    // Neither end is ahead of the origin now, so an end exactly on it is a single shared point.
    if (l == 0.0f) {
        point = pointA;
        return ClassifyResult::Intersecting;
    }
    if (m == 0.0f) {
        point = pointB;
        return ClassifyResult::Intersecting;
    }
    return ClassifyResult::CollinearDisjoint;
}

ClassifyResult LineSegment2D::ClassifyToLine(const Line2D& line, Point2D& point) const
{
    Vector2D d = Direction();
    float c = CrossProduct(d, line.direction);
    if (std::fabs(c) <= Epsilon)
        return OnOneLine(pointA, d, line.point, line.direction, 0.0f) ? ClassifyResult::Overlapping
                                                                       : ClassifyResult::Parallel;
    float t = CrossProduct(line.point - pointA, line.direction) / c;
    if (!InUnit(t))
        return ClassifyResult::NoIntersection;
    point = pointA + d * t;
    return ClassifyResult::Intersecting;
}

bool LineSegment2D::Perpendicular(const LineSegment2D& other) const
{
    return ArePerpendicular(Direction(), other.Direction());
}

bool LineSegment2D::Parallel(const LineSegment2D& other) const { return AreParallel(Direction(), other.Direction()); }

bool LineSegment2D::Alligned(const LineSegment2D& other) const
{
    // The offset test is exact, with no tolerance for rounding.
    return Parallel(other) && CrossProduct(Direction(), other.pointA - pointA) == 0.0f;
}

float LineSegment2D::AngleBetween(const LineSegment2D& other) const
{
    return Geometry2D::AngleBetween(Direction(), other.Direction());
}

void LineSegment2D::Save(Core::File& file) const { file << pointA.x << pointA.y << pointB.x << pointB.y; }
void LineSegment2D::Load(Core::File& file) { file >> pointA.x >> pointA.y >> pointB.x >> pointB.y; }

} // namespace Math
