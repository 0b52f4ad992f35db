/*
 * Measures points against circles and lines and streams them through a file. Each distance comes
 * from the length of a difference vector, and both line overloads project the point onto the
 * direction to find the foot. Saving and loading must keep the order x, then y.
 */
#include "core/math/Math_Point2D.h"

#include "core/Core_File.h"
#include "core/math/Math_Circle2D.h"
#include "core/math/Math_Line2D.h"

namespace Math {

static_assert(sizeof(Point2D) == sizeof(Vector2D));

ClassifyResult Point2D::ClassifyToCircle(const Circle2D& circle) const
{
    float distance = (*this - circle.center).Length();
    if (distance > circle.radius)
        return ClassifyResult::Outside;
    if (distance < circle.radius)
        return ClassifyResult::Inside;
    return ClassifyResult::Intersecting;
}

float Point2D::DistanceToLine(const Point2D& linePoint, const Vector2D& direction, Point2D& foot) const
{
    // Dividing by the squared length lets the direction have any length. For point (3,4) and a
    // line through (0,0) along (2,0), the factor is 6 / 4 = 1.5, the foot (3,0) and the distance
    // 4.
    float lengthSquared = DotProduct(direction, direction);
    foot = lengthSquared == 0.0f ? linePoint
                                 : linePoint + direction * (DotProduct(*this - linePoint, direction) / lengthSquared);
    return (*this - foot).Length();
}

float Point2D::DistanceToLine(const Line2D& line, Point2D& foot) const
{
    float lengthSquared = DotProduct(line.direction, line.direction);
    // With a zero direction foot is read below without being written, so the caller must have set
    // it.
    if (lengthSquared != 0.0f)
        foot = line.point + line.direction * (DotProduct(*this - line.point, line.direction) / lengthSquared);
    return (*this - foot).Length();
}

void Point2D::Save(Core::File& file) const { file << x << y; }
void Point2D::Load(Core::File& file) { file >> x >> y; }

// One draw scales both coordinates, which keeps the result on the segment; both ends can come up.
Point2D RandomPoint(const Point2D& a, const Point2D& b) { return a + (b - a) * RandomUnit(); }

Core::File& operator<<(Core::File& file, const Point2D& p) { return file << p.x << p.y; }
Core::File& operator>>(Core::File& file, Point2D& p) { return file >> p.x >> p.y; }

} // namespace Math
