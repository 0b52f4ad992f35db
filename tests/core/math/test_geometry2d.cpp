/*
 * Checks the 2D shape functions against worked coordinates. Segments, rays, lines, circles and
 * points are classified against each other, and the result code is compared together with the
 * points, segments and rays written through the output parameters. The larger groups loop over a
 * local table whose rows hold the shapes, the expected code and the expected outputs. Outputs
 * there start as the far-off point None, so a row that expects None proves that nothing was
 * written. Tangents, distances and angles are checked call by call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Math_Circle2D.h"
#include "core/math/Math_Line2D.h"

using namespace Math;

namespace {

using S = LineSegment2D;
using P = Point2D;
using V = Vector2D;

// The cast lets the tables hold plain integers and makes a failed check print both codes as
// numbers.
int Code(ClassifyResult r) { return static_cast<int>(r); }

// No shape in these tests comes near -999, so a function that writes a real result over it fails
// the later comparison.
const P None(-999, -999); // an output that must stay unwritten

// Both checks are non-fatal, so a failure reports each wrong coordinate and the remaining rows
// still run.
void ExpectNear(const P& actual, const P& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

// The ends are compared in order, so a result with A and B swapped fails. The tables thereby also
// fix which end a function writes first.
void ExpectSegment(const S& actual, const S& expected)
{
    ExpectNear(actual.pointA, expected.pointA);
    ExpectNear(actual.pointB, expected.pointB);
}

} // namespace

TEST(MathGeometry2D, SegmentAgainstSegment)
{
    const S p(P(0, 0), P(10, 0));
    // Two codes are needed because of one row: at y = 0.05 the member test still counts q as
    // overlapping and gives 19, while ClassifyLineSegments gives 20. In the other rows the two
    // agree.
    struct Case {
        S q;
        int code;           // the member test
        int collisionCode;  // ClassifyLineSegments
        P point;            // for 0
        S overlap;          // for 19
    } const cases[] = {
        {S(P(5, -5), P(5, 5)), 0, 0, P(5, 0), {}},
        {S(P(11, -5), P(11, 5)), 1, 1, None, {}},
        {S(P(0, 0.05f), P(10, 0.05f)), 19, 20, None, S(P(0, 0), P(10, 0))}, // within the tolerance of 1
        {S(P(0, 2), P(10, 2)), 20, 20, None, {}},
        {S(P(2, 0), P(4, 0)), 19, 19, None, S(P(2, 0), P(4, 0))},
        {S(P(8, 0), P(12, 0)), 19, 19, None, S(P(8, 0), P(10, 0))},
        {S(P(12, 0), P(8, 0)), 19, 19, None, S(P(8, 0), P(10, 0))},
        {S(P(11, 0), P(13, 0)), 21, 21, None, {}},
        {S(P(-5, 0), P(20, 0)), 19, 19, None, S(P(0, 0), P(10, 0))},
        {S(P(-5, 0), P(5, 0)), 19, 19, None, S(P(0, 0), P(5, 0))},
        // Zero-length segments: a point on the segment overlaps it, one off its line is parallel.
        {S(P(3, 0), P(3, 0)), 19, 19, None, S(P(3, 0), P(3, 0))},
        {S(P(3, 5), P(3, 5)), 20, 20, None, {}},
        {S(P(12, 0), P(12, 0)), 21, 21, None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.pointA.x << "," << c.q.pointA.y << " " << c.q.pointB.x << ","
                                        << c.q.pointB.y);
        // Fresh sentinels for each row keep an output of the previous row from passing as this
        // one's.
        P point = None;
        S overlap(None, None);
        EXPECT_EQ(Code(p.ClassifyToLineSegment(c.q, point, overlap)), c.code);
        EXPECT_EQ(Code(ClassifyLineSegments(p, c.q)), c.collisionCode);
        // Rows with a code other than 0 hold None here, so this line also checks that no point was
        // written.
        ExpectNear(point, c.point);
        // Rows without 19 leave their overlap default-constructed, so the check must be against
        // the sentinel and not the table. Reversing q changes nothing: (8, 0)-(12, 0) and (12,
        // 0)-(8, 0) both give (8, 0)-(10, 0).
        if (c.code == 19)
            ExpectSegment(overlap, c.overlap);
        else
            ExpectSegment(overlap, S(None, None));
    }

    // The zero-length segment may be this one too.
    P point = None;
    S overlap;
    EXPECT_EQ(Code(S(P(3, 5), P(3, 5)).ClassifyToLineSegment(p, point, overlap)), 20);
    EXPECT_EQ(Code(S(P(3, 0), P(3, 0)).ClassifyToLineSegment(p, point, overlap)), 19);
    EXPECT_EQ(Code(S(P(1, 1), P(1, 1)).ClassifyToLineSegment(S(P(1, 1), P(1, 1)), point, overlap)), 19);
    // Two different points give 20 even though some line passes through both. Compare the table's
    // point at (12, 0), which gives 21 because p has a direction to be in line with.
    EXPECT_EQ(Code(S(P(1, 1), P(1, 1)).ClassifyToLineSegment(S(P(2, 1), P(2, 1)), point, overlap)), 20);

    // Vertical segments project in y.
    EXPECT_EQ(Code(S(P(0, 0), P(0, 10)).ClassifyToLineSegment(S(P(0, 5), P(0, 15)), point, overlap)), 19);
    // The upper end comes first although both inputs run upward, whereas (8, 0)-(12, 0) above gave
    // its lower end first. The order of the ends says nothing about the direction of either input.
    ExpectSegment(overlap, S(P(0, 10), P(0, 5)));
}

TEST(MathGeometry2D, ShapesAgainstCircles)
{
    const Circle2D circle(P(0, 0), 5);
    P points[2];
    // Touching: exactly zero discriminant.
    EXPECT_EQ(Code(S(P(-10, 5), P(10, 5)).ClassifyToCircle(circle, points)), 13);
    ExpectNear(points[0], P(0, 5));
    // A ray reports a touch as 14, the code it also gives for a single crossing from inside, so
    // the code alone does not tell the two apart. Segment and line give 13.
    EXPECT_EQ(Code(Ray2D(P(-10, 5), V(1, 0)).ClassifyToCircle(circle, points)), 14);
    ExpectNear(points[0], P(0, 5));
    EXPECT_EQ(Code(Line2D(P(-10, 5), V(1, 0)).ClassifyToCircle(circle, points)), 13);
    EXPECT_EQ(Code(circle.ClassifyToLineSegment(S(P(-10, 5), P(10, 5)), points)), 13);

    // Each row drives three shapes built from the same start and direction, which shows how the
    // range of the parameter changes the result. From (10, 0) along (10, 0) the circle is met at
    // parameters -1.5 and -0.5: the line counts both, the ray and the segment neither.
    struct Case {
        P start;
        V direction;
        int segment, ray, line; // the segment runs from start to start + direction
        P first, second;
    } const cases[] = {
        {P(-10, 0), V(20, 0), 15, 15, 0, P(-5, 0), P(5, 0)},
        {P(0, 0), V(10, 0), 14, 14, 0, P(5, 0), None},   // starts inside
        {P(-3, 0), V(6, 0), 1, 14, 0, P(5, 0), None},    // wholly inside the circle
        {P(10, 0), V(10, 0), 1, 1, 0, None, None},       // pointing away
        {P(-10, 6), V(20, 0), 1, 1, 1, None, None},      // passing by
        {P(3, 0), V(0, 0), 1, 1, 1, None, None},         // no direction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.x << "," << c.start.y << " " << c.direction.x);
        // Separate arrays keep points found by the segment from satisfying the checks on the ray.
        P a[2] = {None, None}, b[2] = {None, None};
        EXPECT_EQ(Code(S(c.start, c.start + c.direction).ClassifyToCircle(circle, a)), c.segment);
        EXPECT_EQ(Code(Ray2D(c.start, c.direction).ClassifyToCircle(circle, b)), c.ray);
        // For 14 the row's second point is None, so a[1] must still be unwritten.
        if (c.segment == 15 || c.segment == 14) {
            ExpectNear(a[0], c.first);
            ExpectNear(a[1], c.second);
        }
        if (c.ray != 1) {
            // The rows with ray code 14 start inside the circle on the x axis and head towards +x,
            // so they leave it at (5, 0). For (-3, 0) the segment ends at x = 3 and gives 1, while
            // the ray goes on.
            ExpectNear(b[0], c.ray == 15 ? c.first : P(5, 0));
            if (c.ray == 14)
                ExpectNear(b[1], None);
        }
        // The array a can be reused because the segment's points have been checked by now.
        EXPECT_EQ(Code(Line2D(c.start, c.direction).ClassifyToCircle(circle, a)), c.line);
        if (c.line == 0) {
            ExpectNear(a[0], P(-5, 0)); // in the order of the line's parameter
            ExpectNear(a[1], P(5, 0));
        }
    }
}

// Tangent reports by its return value whether the shape touches the circle within its own extent.
// The circle has radius 5, so the horizontal at y = 5 touches it at (0, 5).
TEST(MathGeometry2D, Tangents)
{
    const Circle2D circle(P(0, 0), 5);
    P point = None;
    EXPECT_TRUE(S(P(-10, 5), P(10, 5)).Tangent(circle, point));
    ExpectNear(point, P(0, 5));
    point = None;
    EXPECT_FALSE(S(P(1, 5), P(10, 5)).Tangent(circle, point)); // the touch lies before A
    // The touch lies at parameter 1 in this direction. With the direction reversed it lies at -1,
    // which the ray below refuses and the line accepts.
    EXPECT_TRUE(Ray2D(P(1, 5), V(-1, 0)).Tangent(circle, point));
    ExpectNear(point, P(0, 5));
    point = None;
    EXPECT_FALSE(Ray2D(P(1, 5), V(1, 0)).Tangent(circle, point));
    EXPECT_TRUE(Line2D(P(1, 5), V(1, 0)).Tangent(circle, point));
    ExpectNear(point, P(0, 5));
    // This sentinel has to survive both failing calls below.
    point = None;
    EXPECT_FALSE(Line2D(P(1, 7), V(1, 0)).Tangent(circle, point));
    // The line's point is itself on the circle, but without a direction there is no tangent.
    EXPECT_FALSE(Line2D(P(0, 5), V(0, 0)).Tangent(circle, point));
    ExpectNear(point, None);
}

TEST(MathGeometry2D, SegmentAgainstRayAndLine)
{
    const S s(P(0, 0), P(10, 0));
    struct Case {
        P origin;
        V direction;
        // Sharing a single end point counts as 0, not as an overlap: from (10, 0) towards +x only
        // (10, 0) is common. One step further, at (11, 0), the result is 21.
        int code;
        P point;
        // Where the ray starts inside the segment, the covered end of s is written first and the
        // ray's origin second. The ray from (5, 0) towards +x therefore gives (10, 0)-(5, 0).
        S overlap;
    } const cases[] = {
        {P(5, -5), V(0, 1), 0, P(5, 0), {}},
        {P(5, -5), V(0, -1), 1, None, {}},
        {P(15, -5), V(0, 1), 1, None, {}},
        {P(0, 1), V(1, 0), 20, None, {}},
        {P(-5, 0), V(1, 0), 19, None, S(P(0, 0), P(10, 0))},
        {P(5, 0), V(-1, 0), 19, None, S(P(0, 0), P(5, 0))},
        {P(5, 0), V(1, 0), 19, None, S(P(10, 0), P(5, 0))},
        {P(0, 0), V(-1, 0), 0, P(0, 0), {}},
        {P(10, 0), V(1, 0), 0, P(10, 0), {}},
        {P(11, 0), V(1, 0), 21, None, {}},
        // A ray without direction is its origin.
        {P(5, 0), V(0, 0), 0, P(5, 0), {}},
        {P(15, 0), V(0, 0), 21, None, {}},
        {P(5, 1), V(0, 0), 20, None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x << "," << c.origin.y << " " << c.direction.x << ","
                                        << c.direction.y);
        P point = None;
        S overlap(None, None);
        EXPECT_EQ(Code(s.ClassifyToRay(Ray2D(c.origin, c.direction), point, overlap)), c.code);
        ExpectNear(point, c.point);
        ExpectSegment(overlap, c.code == 19 ? c.overlap : S(None, None));
    }

    P point = None;
    S overlap;
    // A zero-length segment on the ray gives 19, while a ray without direction on the segment gave
    // 0 in the table. The two degenerate forms are not interchangeable.
    EXPECT_EQ(Code(S(P(3, 0), P(3, 0)).ClassifyToRay(Ray2D(P(0, 0), V(1, 0)), point, overlap)), 19);
    EXPECT_EQ(Code(S(P(3, 1), P(3, 1)).ClassifyToRay(Ray2D(P(0, 0), V(1, 0)), point, overlap)), 20);

    EXPECT_EQ(Code(s.ClassifyToLine(Line2D(P(5, -5), V(0, 1)), point)), 0);
    ExpectNear(point, P(5, 0));
    // None of the five calls that follow may write the point, not even the one that gives 19.
    point = None;
    EXPECT_EQ(Code(s.ClassifyToLine(Line2D(P(15, -5), V(0, 1)), point)), 1);
    EXPECT_EQ(Code(s.ClassifyToLine(Line2D(P(0, 1), V(1, 0)), point)), 20);
    // The line's origin far to the left and its direction of length 2 have no influence.
    EXPECT_EQ(Code(s.ClassifyToLine(Line2D(P(-50, 0), V(2, 0)), point)), 19);
    EXPECT_EQ(Code(S(P(3, 1), P(3, 1)).ClassifyToLine(Line2D(P(0, 0), V(1, 0)), point)), 20);
    EXPECT_EQ(Code(S(P(3, 0), P(3, 0)).ClassifyToLine(Line2D(P(0, 0), V(1, 0)), point)), 19);
    ExpectNear(point, None);
}

TEST(MathGeometry2D, LinesAndRays)
{
    const Line2D axis(P(0, 0), V(1, 0));
    P point = None;
    EXPECT_EQ(Code(axis.ClassifyToLine(Line2D(P(5, -5), V(0, 2)), point)), 0);
    ExpectNear(point, P(5, 0));
    EXPECT_EQ(Code(axis.ClassifyToLine(Line2D(P(0, 1), V(1, 0)), point)), 20);
    // An opposite direction of another length still describes the same line.
    EXPECT_EQ(Code(axis.ClassifyToLine(Line2D(P(7, 0), V(-3, 0)), point)), 19);
    // A line without direction gives 20 when its point lies off the other line.
    EXPECT_EQ(Code(Line2D(P(3, 1), V(0, 0)).ClassifyToLine(axis, point)), 20);

    point = None;
    EXPECT_EQ(Code(axis.ClassifyToRay(Ray2D(P(5, 5), V(0, -1)), point)), 0);
    ExpectNear(point, P(5, 0));
    point = None;
    EXPECT_EQ(Code(axis.ClassifyToRay(Ray2D(P(5, 5), V(0, 1)), point)), 1);
    EXPECT_EQ(Code(axis.ClassifyToRay(Ray2D(P(0, 1), V(1, 0)), point)), 20);
    EXPECT_EQ(Code(axis.ClassifyToRay(Ray2D(P(3, 0), V(-1, 0)), point)), 19);
    ExpectNear(point, None);

    const Ray2D ray(P(0, 0), V(1, 0));
    // The output in use depends on the code: a point for 0, a segment for 22 and a ray for 23.
    // Rays facing each other share the stretch between their origins, while rays with the same
    // direction share the one that starts further along, so origins 0 and -5 towards +x give
    // origin 0.
    struct Case {
        Ray2D other;
        int code;
        P point;
        S segment;
        P rayOrigin;
    } const cases[] = {
        {Ray2D(P(5, 0), V(-2, 0)), 22, None, S(P(0, 0), P(5, 0)), None},
        {Ray2D(P(5, 0), V(3, 0)), 23, None, {}, P(5, 0)},
        {Ray2D(P(-5, 0), V(1, 0)), 23, None, {}, P(0, 0)},
        {Ray2D(P(-1, 0), V(-1, 0)), 21, None, {}, None},
        {Ray2D(P(5, -5), V(0, 1)), 0, P(5, 0), {}, None},
        {Ray2D(P(5, -5), V(0, -1)), 1, None, {}, None},
        {Ray2D(P(0, 1), V(1, 0)), 20, None, {}, None},
        {Ray2D(P(0, 0), V(-1, 0)), 0, P(0, 0), {}, None},
        {Ray2D(P(3, 0), V(0, 0)), 0, P(3, 0), {}, None},
        {Ray2D(P(-3, 0), V(0, 0)), 21, None, {}, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.other.origin.x << "," << c.other.origin.y << " " << c.other.direction.x
                                        << "," << c.other.direction.y);
        P p = None;
        S segment(None, None);
        // The later check looks at the origin alone, so the direction needs no sentinel.
        Ray2D overlapRay(None, V());
        EXPECT_EQ(Code(ray.ClassifyToRay(c.other, p, segment, overlapRay)), c.code);
        ExpectNear(p, c.point);
        ExpectSegment(segment, c.code == 22 ? c.segment : S(None, None));
        ExpectNear(overlapRay.origin, c.rayOrigin);
    }
}

TEST(MathGeometry2D, CircleAgainstCircle)
{
    struct Case {
        Circle2D a, b;
        // The code is seen from a. A circle of radius 5 around one of radius 1 gives 26, and
        // swapping the two gives 3. Equal circles give 19.
        int code;
        // Touching circles write the first point alone. Centres 2 apart with radii 1 + 1 touch
        // from outside, and 3 apart with 5 - 2 from inside. With radii of 5 and centres 8 apart
        // the crossings lie at x = 4 and y = ±sqrt(25 - 16) = ±3, the upper one first.
        P first, second;
    } const cases[] = {
        {Circle2D(P(0, 0), 5), Circle2D(P(3, 0), 1), 26, None, None},
        {Circle2D(P(3, 0), 1), Circle2D(P(0, 0), 5), 3, None, None},
        {Circle2D(P(0, 0), 5), Circle2D(P(0, 0), 3), 26, None, None},
        {Circle2D(P(0, 0), 1), Circle2D(P(0, 0), 1), 19, None, None},
        {Circle2D(P(0, 0), 1), Circle2D(P(3, 0), 1), 2, None, None},
        {Circle2D(P(0, 0), 1), Circle2D(P(2, 0), 1), 28, P(1, 0), None},
        {Circle2D(P(0, 0), 5), Circle2D(P(3, 0), 2), 27, P(5, 0), None},
        {Circle2D(P(0, 0), 5), Circle2D(P(8, 0), 5), 15, P(4, 3), P(4, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.center.x << " r" << c.a.radius << "/" << c.b.radius);
        P points[2] = {None, None};
        EXPECT_EQ(Code(c.a.ClassifyToCircle(c.b, points)), c.code);
        ExpectNear(points[0], c.first);
        ExpectNear(points[1], c.second);
    }
}

TEST(MathGeometry2D, PointTests)
{
    const Circle2D circle(P(0, 0), 5);
    // 3² + 4² = 25 equals the squared radius, so the point lies exactly on the circle.
    EXPECT_EQ(Code(P(3, 4).ClassifyToCircle(circle)), 0);
    EXPECT_EQ(Code(P(1, 1).ClassifyToCircle(circle)), 3);
    EXPECT_EQ(Code(P(10, 0).ClassifyToCircle(circle)), 2);

    P foot;
    // The direction need not have unit length: the foot (3, 0) lies at parameter 1.5 along (2, 0).
    EXPECT_FLOAT_EQ(P(3, 4).DistanceToLine(P(0, 0), V(2, 0), foot), 4.0f);
    ExpectNear(foot, P(3, 0));
    EXPECT_FLOAT_EQ(P(3, 4).DistanceToLine(Line2D(P(0, 1), V(0, 5)), foot), 3.0f);
    ExpectNear(foot, P(0, 4));
    // Without a direction: the first form measures to the line's point, the line form to
    // the foot as the caller left it.
    EXPECT_FLOAT_EQ(P(3, 4).DistanceToLine(P(0, 0), V(0, 0), foot), 5.0f);
    ExpectNear(foot, P(0, 0));
    // Seen from (3, 4) this preset is 3 away. A preset of (0, 0) would give 5 and could not be
    // told from the first form.
    foot = P(3, 1);
    EXPECT_FLOAT_EQ(P(3, 4).DistanceToLine(Line2D(P(0, 0), V(0, 0)), foot), 3.0f);
    ExpectNear(foot, P(3, 1));
}

TEST(MathGeometry2D, PairTests)
{
    const S s(P(0, 0), P(10, 0));
    // Directions alone are compared, so the segments need not meet.
    EXPECT_TRUE(s.Perpendicular(S(P(5, 5), P(5, 9))));
    EXPECT_FALSE(s.Perpendicular(S(P(5, 5), P(6, 9))));
    // Being one unit apart keeps the segments parallel but not on a common line, which is what
    // Alligned asks for in addition.
    EXPECT_TRUE(s.Parallel(S(P(20, 1), P(30, 1))));
    EXPECT_FALSE(s.Alligned(S(P(20, 1), P(30, 1))));
    EXPECT_TRUE(s.Alligned(S(P(20, 0), P(30, 0))));
    // Segments measure the angle in radians, while the ray checks below expect degrees. Callers
    // that mix the two must convert.
    EXPECT_NEAR(s.AngleBetween(S(P(5, 5), P(5, 9))), 1.5708f, 1e-4f);
    // The direction from A to B counts: segments that point opposite ways are half a turn apart,
    // not 0.
    EXPECT_NEAR(s.AngleBetween(S(P(0, 0), P(-3, 0))), 3.14159f, 1e-4f);
    EXPECT_EQ(s.AngleBetween(S(P(1, 1), P(1, 1))), 0.0f); // no direction: no NaN

    const Ray2D ray(P(0, 0), V(2, 0));
    EXPECT_NEAR(ray.AngleBetween(Ray2D(P(0, 0), V(0, 3))), 90.0f, 1e-3f);
    EXPECT_NEAR(ray.AngleBetween(Line2D(P(0, 0), V(1, 1))), 45.0f, 1e-3f);
    EXPECT_TRUE(ray.Perpendicular(Ray2D(P(4, 4), V(0, 1))));
    // Opposite directions count as parallel too.
    EXPECT_TRUE(Line2D(P(0, 0), V(1, 1)).Parallel(Line2D(P(0, 5), V(-2, -2))));
}
