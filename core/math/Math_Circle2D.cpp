#include "core/math/Math_Circle2D.h"

#include <cmath>

#include "core/Core_File.h"
#include "core/math/Math_LineSegment2D.h"

namespace Math {

ClassifyResult Circle2D::ClassifyToCircle(const Circle2D& other, Point2D* points) const
{
    float r1 = radius, r2 = other.radius;
    Vector2D between = other.center - center;
    float distanceSquared = DotProduct(between, between);
    float distance = std::sqrt(distanceSquared);
    if (r2 + distance < r1)
        return ClassifyResult::OtherInside;
    if (distance + r1 < r2)
        return ClassifyResult::Inside;
    // Centres closer than float resolution with equal radii are the same circle; the tangency
    // and crossing formulas below would divide by the distance.
    if ((center == other.center || distance == 0.0f) && r1 == r2)
        return ClassifyResult::Overlapping;

    Vector2D n = between;
    n.Normalize();
    // Distance from this centre to the chord (or the touching point) along n.
    float k = (distanceSquared + r1 * r1 - r2 * r2) / (2.0f * distance);
    if (distanceSquared == (r1 - r2) * (r1 - r2)) {
        points[0] = center + n * k;
        return ClassifyResult::InternallyTangent;
    }
    float sum = r1 + r2;
    if (distanceSquared > sum * sum)
        return ClassifyResult::Outside;
    if (distanceSquared == sum * sum) {
        points[0] = center + n * k;
        return ClassifyResult::ExternallyTangent;
    }
    // Rounding near tangency can make k a hair longer than r1.
    float h = std::sqrt(Max(r1 * r1 - k * k, 0.0f));
    Vector2D p(-between.y, between.x);
    p.Normalize();
    Point2D middle = center + n * k;
    points[0] = middle + p * h;
    points[1] = middle - p * h;
    return ClassifyResult::TwoPoints;
}

ClassifyResult Circle2D::ClassifyToLineSegment(const LineSegment2D& segment, Point2D* points) const
{
    return segment.ClassifyToCircle(*this, points);
}

void Circle2D::Save(Core::File& file) const { file << center.x << center.y << radius; }
void Circle2D::Load(Core::File& file) { file >> center.x >> center.y >> radius; }

} // namespace Math
