/*
 * Classifies a ray against another ray or a circle, and gives angles in degrees. Both tests solve
 * for parameters along the directions: a point is origin + direction * t, and a negative t lies
 * behind the origin and is rejected. Output arguments are written only for the results that use
 * them, so callers must look at the returned code first.
 */
#include "core/math/Math_Ray2D.h"

#include <cmath>
#include <limits>

#include "core/math/Internal_Geometry2D.h"
#include "core/math/Math_Line2D.h"

namespace Math {

using namespace Geometry2D;

ClassifyResult Ray2D::ClassifyToRay(const Ray2D& other, Point2D& point, LineSegment2D& overlapSegment,
                                    Ray2D& overlapRay) const
{
    const Point2D &o1 = origin, &o2 = other.origin;
    const Vector2D &r1 = direction, &r2 = other.direction;
    // Solves o1 + r1 * t = o2 + r2 * s. With o1 (0,0), r1 (1,0), o2 (2,-1) and r2 (0,1), c is 1, t
    // is 2 and s is 1, so the rays cross at (2,0).
    float c = CrossProduct(r1, r2);
    if (std::fabs(c) > Epsilon) {
        Vector2D w = o2 - o1;
        float t = CrossProduct(w, r2) / c;
        float s = CrossProduct(w, r1) / c;
        if (t < 0.0f || s < 0.0f)
            return ClassifyResult::NoIntersection;
        point = o1 + r1 * t;
        return ClassifyResult::Intersecting;
    }
    if (!OnOneLine(o1, r1, o2, r2, 0.0f))
        return ClassifyResult::Parallel;

    // A ray without direction is its origin alone: on the other ray or not.
    if (r1.IsNearZero() || r2.IsNearZero()) {
        bool thisIsPoint = r1.IsNearZero();
        const Point2D& lone = thisIsPoint ? o1 : o2;
        // When both rays lack a direction there is no ray to measure along, and this origin is the
        // answer.
        if (!(thisIsPoint && r2.IsNearZero())) {
            const Ray2D& ray = thisIsPoint ? other : *this;
            if (ParameterAlong(lone, ray.origin, ray.direction) < 0.0f)
                return ClassifyResult::CollinearDisjoint;
        }
        point = lone;
        return ClassifyResult::Intersecting;
    }

    // From here both rays lie on one line and have usable directions, so the signs of the two
    // parameters settle the case. Origins (0,0) and (3,0), both facing (1,0), give a negative l
    // and a positive o: the other ray is the overlap.
    float l = ParameterAlong(o1, o2, r2); // this origin on the other ray
    float o = ParameterAlong(o2, o1, r1); // the other origin on this ray
    bool sameWay = DotProduct(r1, r2) > 0.0f;
    if (l > 0.0f || o > 0.0f) {
        if (sameWay) {
            overlapRay = l > 0.0f ? *this : other;
            return ClassifyResult::RaysSameWay;
        }
        overlapSegment = LineSegment2D(o1, o2);
        return ClassifyResult::RaysFacing;
    }
    // No origin lies strictly ahead on the other ray here, so what can remain is a touch at an
    // origin, as with rays leaving the same point in opposite directions.
    if (l == 0.0f) {
        point = o1;
        return ClassifyResult::Intersecting;
    }
    if (o == 0.0f) {
        point = o2;
        return ClassifyResult::Intersecting;
    }
    return ClassifyResult::CollinearDisjoint;
}

// The caller's array needs room for two points. A direction below the tolerance counts as a miss,
// even with the origin on the circle.
ClassifyResult Ray2D::ClassifyToCircle(const Circle2D& circle, Point2D* points) const
{
    if (direction.IsNearZero())
        return ClassifyResult::NoIntersection;
    CircleQuadratic q(circle, origin, direction);
    if (q.discriminant < 0.0f)
        return ClassifyResult::NoIntersection;
    if (q.discriminant == 0.0f) {
        float t = q.Touch();
        if (t < 0.0f)
            return ClassifyResult::NoIntersection;
        points[0] = origin + direction * t;
        return ClassifyResult::OnePoint;
    }
    float t1 = q.Near(), t2 = q.Far();
    // For a unit circle at (0,0) and direction (1,0), an origin of (-3,0) gives t 2 and 4, so both
    // points count. An origin of (0,0) gives -1 and 1, and only the exit at (1,0) is ahead.
    if (t1 >= 0.0f) {
        points[0] = origin + direction * t1;
        points[1] = origin + direction * t2;
        return ClassifyResult::TwoPoints;
    }
    if (t2 >= 0.0f) {
        points[0] = origin + direction * t2;
        return ClassifyResult::OnePoint;
    }
    return ClassifyResult::NoIntersection;
}

bool Ray2D::Tangent(const Circle2D& circle, Point2D& point) const
{
    // The parameter range from 0 to infinity limits the touch to the ray itself rather than its
    // whole line.
    return TouchPoint(circle, origin, direction, 0.0f, std::numeric_limits<float>::infinity(), point);
}

float Ray2D::AngleBetween(const Ray2D& other) const
{
    return RadiansToDegrees(Geometry2D::AngleBetween(direction, other.direction));
}

float Ray2D::AngleBetween(const Line2D& line) const
{
    return RadiansToDegrees(Geometry2D::AngleBetween(direction, line.direction));
}

} // namespace Math
