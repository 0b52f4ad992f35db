#pragma once
// Pieces shared by the 2D shape tests. A shape whose direction is shorter than the tolerance
// (a zero-length segment, a ray or line without direction) is taken as its start point.
#include <cmath>

#include "core/math/Math_Circle2D.h"

namespace Math::Geometry2D {

constexpr bool InUnit(float t) { return t >= 0.0f && t <= 1.0f; }

// The parameter t of point = start + t direction, read in x unless the direction's x is
// below the tolerance, then in y. The direction must not be near zero.
inline float ParameterAlong(const Point2D& point, const Point2D& start, const Vector2D& direction)
{
    return std::fabs(direction.x) >= Epsilon ? (point.x - start.x) / direction.x : (point.y - start.y) / direction.y;
}

// Whether two parallel shapes lie on one line: b's start against a's direction, or against
// b's when a has none; two shapes without direction must share their start point.
// A tolerance of 0 asks for an exact 0.
inline bool OnOneLine(const Point2D& startA, const Vector2D& directionA, const Point2D& startB,
                      const Vector2D& directionB, float tolerance)
{
    if (!directionA.IsNearZero())
        return std::fabs(CrossProduct(directionA, startB - startA)) <= tolerance;
    if (!directionB.IsNearZero())
        return std::fabs(CrossProduct(directionB, startA - startB)) <= tolerance;
    return (startB - startA).Length() <= Epsilon;
}

// The angle between two directions in radians; 0 when either has no length.
inline float AngleBetween(const Vector2D& u, const Vector2D& v)
{
    float lengths = u.Length() * v.Length();
    if (lengths == 0.0f)
        return 0.0f;
    float cosine = DotProduct(u, v) / lengths;
    // Rounding may step just outside [-1, 1], where acos has no answer.
    return ACos(cosine > 1.0f ? 1.0f : cosine < -1.0f ? -1.0f : cosine);
}

// start + t direction against a circle: a t^2 + b t + k = 0.
struct CircleQuadratic {
    float a;
    float b;
    float discriminant;

    CircleQuadratic(const Circle2D& circle, const Point2D& start, const Vector2D& direction)
    {
        Vector2D f = start - circle.center;
        a = DotProduct(direction, direction);
        b = 2.0f * DotProduct(direction, f);
        float k = DotProduct(f, f) - circle.radius * circle.radius;
        discriminant = b * b - 4.0f * a * k;
    }
    float Touch() const { return -b / (2.0f * a); }
    float Near() const { return (-b - std::sqrt(discriminant)) / (2.0f * a); }
    float Far() const { return (-b + std::sqrt(discriminant)) / (2.0f * a); }
};

// The tangent tests: true when the discriminant is within the tolerance of 0 and the touching
// parameter lies in [low, high]; a shape without direction touches nothing.
inline bool TouchPoint(const Circle2D& circle, const Point2D& start, const Vector2D& direction, float low,
                       float high, Point2D& point)
{
    if (direction.IsNearZero())
        return false;
    CircleQuadratic q(circle, start, direction);
    if (std::fabs(q.discriminant) > Epsilon)
        return false;
    float t = q.Touch();
    if (t < low || t > high)
        return false;
    point = start + direction * t;
    return true;
}

} // namespace Math::Geometry2D
