/*
 * Intersects unbounded lines with lines, rays and circles by solving for a parameter along a
 * direction and multiplying it back by the same vector, so directions need no unit length.
 * Near-zero cross products go to the parallel cases before any division. The classify methods
 * write output points only when they report a crossing or tangency.
 */
#include "core/math/Math_Line2D.h"

#include <cmath>
#include <limits>

#include "core/math/Internal_Geometry2D.h"

namespace Math {

using namespace Geometry2D;

ClassifyResult Line2D::ClassifyToLine(const Line2D& other, Point2D& crossing) const
{
    float c = CrossProduct(direction, other.direction);
    if (std::fabs(c) <= Epsilon)
        return OnOneLine(point, direction, other.point, other.direction, 0.0f) ? ClassifyResult::Overlapping
                                                                                : ClassifyResult::Parallel;
    // Crossing both line equations with other.direction eliminates the other line's parameter. For
    // (0, 0) along (2, 0) and (3, -1) along (0, 1), t = 3 / 2 and the crossing is (3, 0).
    float t = CrossProduct(other.point - point, other.direction) / c;
    crossing = point + direction * t;
    return ClassifyResult::Intersecting;
}

ClassifyResult Line2D::ClassifyToCircle(const Circle2D& circle, Point2D* points) const
{
    if (direction.IsNearZero())
        return ClassifyResult::NoIntersection;
    CircleQuadratic q(circle, point, direction);
    if (q.discriminant < 0.0f)
        return ClassifyResult::NoIntersection;
    if (q.discriminant == 0.0f) {
        points[0] = point + direction * q.Touch();
        return ClassifyResult::Tangent;
    }
    points[0] = point + direction * q.Near();
    points[1] = point + direction * q.Far();
    return ClassifyResult::Intersecting;
}

bool Line2D::Tangent(const Circle2D& circle, Point2D& touch) const
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    return TouchPoint(circle, point, direction, -infinity, infinity, touch);
}

ClassifyResult Line2D::ClassifyToRay(const Ray2D& ray, Point2D& crossing) const
{
    float c = CrossProduct(direction, ray.direction);
    if (std::fabs(c) <= Epsilon)
        return OnOneLine(point, direction, ray.origin, ray.direction, 0.0f) ? ClassifyResult::Overlapping
                                                                             : ClassifyResult::Parallel;
    // s is measured along the ray, so a negative value falls behind its origin; the line has no
    // ends to check.
    float s = CrossProduct(direction, point - ray.origin) / c;
    if (s < 0.0f)
        return ClassifyResult::NoIntersection;
    crossing = ray.origin + ray.direction * s;
    return ClassifyResult::Intersecting;
}

float Line2D::AngleBetween(const Line2D& other) const
{
    // The namespace must be spelled out, because the member of the same name hides the free
    // function.
    return RadiansToDegrees(Geometry2D::AngleBetween(direction, other.direction));
}

float Line2D::AngleBetween(const Ray2D& ray) const
{
    return RadiansToDegrees(Geometry2D::AngleBetween(direction, ray.direction));
}

} // namespace Math
