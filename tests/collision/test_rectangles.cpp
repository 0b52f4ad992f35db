/*
 * Checks the rectangle, clipping, circle and angle helpers with plain numbers, without an engine
 * or shared state. Rectangles are given as top, left, right, bottom with y upwards, so top is the
 * larger y.
 */
#include <gtest/gtest.h>

#include "collision/Collision_Utilities.h"

using namespace Collision2D;

namespace {
void ExpectRect(const VekRect& r, float top, float left, float right, float bottom)
{
    EXPECT_NEAR(r.top, top, 1e-4f);
    EXPECT_NEAR(r.left, left, 1e-4f);
    EXPECT_NEAR(r.right, right, 1e-4f);
    EXPECT_NEAR(r.bottom, bottom, 1e-4f);
}
} // namespace

TEST(CollisionRectangles, OverlapAndIntersection)
{
    VekRect a(10, 0, 10, 0);
    // The boxes share only the corner (10, 10), and that counts as overlap.
    EXPECT_TRUE(RectanglesOverlap(a, VekRect(20, 10, 20, 10)));
    EXPECT_FALSE(RectanglesOverlap(a, VekRect(20, 10.001f, 20.001f, 10)));
    EXPECT_TRUE(RectanglesOverlap(a, VekRect(20, -5, 30, -5))); // encloses

    VekRect out;
    // A strip 0.5 wide is refused while one 1 wide passes, yet the output is written either way.
    EXPECT_FALSE(IntersectRectangles(a, VekRect(10, 9.5f, 20, 0), out));
    ExpectRect(out, 10, 9.5f, 10, 0);
    EXPECT_TRUE(IntersectRectangles(a, VekRect(10, 9, 20, 0), out));
    EXPECT_FALSE(IntersectRectangles(a, VekRect(50, 40, 60, 30), out));
    // For disjoint boxes the output is inverted: left 40, right 10.
    EXPECT_LT(out.right, out.left);

    UniteRectangles(a, a, out);
    EXPECT_EQ(out, a);
    EXPECT_TRUE(RectangleInside(VekRect(5, 1, 5, 1), a));
}

TEST(CollisionRectangles, TransformTurnsAboutTheOwnOrigin)
{
    VekRect r(1, 0, 2, 0), out;
    // The angle is in degrees, counterclockwise: x 0..2 becomes y 10..12, and y 0..1 becomes x
    // 9..10.
    TransformRectangle(r, out, Math::Vector2D(10, 10), 90);
    ExpectRect(out, 12, 9, 10, 10);
    TransformRectangle(r, out, Math::Vector2D(10, 10), 360);
    ExpectRect(out, 11, 10, 12, 10);
    TransformRectangle(r, out, Math::Vector2D(10, 10), 720);
    ExpectRect(out, 11, 10, 12, 10);
}

TEST(CollisionRectangles, OutcodesClippingAndCircles)
{
    // x lies below its range and y above its own, so two bits combine: 8 + 1.
    EXPECT_EQ(ComputeOutcode(-1, 11, 0, 10, 0, 10), 9);
    EXPECT_EQ(ComputeOutcode(5, 5, 0, 10, 0, 10), 0);
    Math::Point2D points[2];
    unsigned char edges[2];
    ASSERT_EQ(ClipLineSegmentToRectangle(-5, 5, 15, 5, 0, 10, 0, 10, points, edges), 2);
    EXPECT_EQ(points[0], Math::Point2D(0, 5));
    EXPECT_EQ(edges[0], 1);
    EXPECT_EQ(points[1], Math::Point2D(10, 5));
    EXPECT_EQ(edges[1], 3);
    // The count is of border crossings, so a segment wholly inside gives 0, not its two ends.
    EXPECT_EQ(ClipLineSegmentToRectangle(2, 2, 3, 3, 0, 10, 0, 10, points, edges), 0);
    // The gap from x = 12 to the side at 10 equals the radius, and touching counts.
    EXPECT_TRUE(CircleTouchesRectangle(12, 5, 2, 0, 10, 0, 10));
    EXPECT_FALSE(CircleTouchesRectangle(12, 5, 1.9f, 0, 10, 0, 10));
    EXPECT_TRUE(CircleTouchesRectangle(10, 5, 0, 0, 10, 0, 10));
    EXPECT_NEAR(AngleOfDirection(0, -1), -1.5707964f, 1e-6f);
    EXPECT_NEAR(AngleOfDirection(-1, 0), 3.1415927f, 1e-6f);
}
