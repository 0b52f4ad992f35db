// The narrow phase with hand-computed contacts: each case moves simple shapes through a frame
// whose sub-steps are one unit long, so that times of impact fall inside a sub-step.
#include <gtest/gtest.h>

#include <vector>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using Math::Point2D;
using Math::Vector2D;

namespace {

struct Segment {
    Point2D a, b;
    int userId;
};
struct Circle {
    Point2D centre;
    float radius;
    int userId;
};

// One animation with one frame holding the given shapes (no mirrored variants).
ActorPtr MakeShapeActor(const std::vector<Segment>& segments, const std::vector<Circle>& circles,
                        VekRect box = VekRect(5, -5, 5, -5))
{
    auto* actor = CORE_NEW CollisionActor();
    auto* animation = CORE_NEW CollisionAnimation();
    auto* frame = CORE_NEW CollisionFrame();
    frame->SetBoundingRectangle(box, false);
    for (const Segment& s : segments)
        frame->AddCollisionData(s.a, s.b, s.userId, false);
    for (const Circle& c : circles)
        frame->AddCollisionData(c.centre, c.radius, c.userId, false);
    animation->AddCollisionFrame(frame);
    actor->AddCollisionAnimation(animation);
    return ActorPtr(actor);
}

// An object of the given collision type that moves from `from` to `to` in the frame, refreshed
// for it as the layer pass would.
struct Body {
    DynamicObject object;
    Body(CollisionActor* actor, unsigned char type, Vector2D from, Vector2D to, int slot = 1)
    {
        object.AddCollisionData(actor, 0, 0);
        object.SetCollisionType(type != 0);
        object.SetCollisionThickness(3.0f);
        for (int z = 0; z < DynamicObject::CanCollideEntries; ++z)
            object.SetCanCollid(static_cast<unsigned char>(z), true);
        object.slotIndex = slot;
        object.SetPosition(from);
        object.ResetMotion();
        object.SetPosition(to);
        object.UpdateCurrentGeometry();
    }
};

const unsigned char layerByte = 2;

void ExpectPoint(const Point2D& p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-3f);
    EXPECT_NEAR(p.y, y, 1e-3f);
}

void ExpectVector(const Vector2D& v, float x, float y)
{
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
}

// A segment face down ((10, 0) to (-10, 0)) and a circle of radius 5 about the origin.
const std::vector<Segment> faceDown = {{{10, 0}, {-10, 0}, 7}};

StaticCollisionLineSegment* MakeWall(Point2D a, Point2D b, unsigned userId, int slot)
{
    auto* wall = CORE_NEW StaticCollisionLineSegment();
    wall->SetLineSegment(CORE_NEW Math::LineSegment2D(a, b));
    wall->SetUserId(userId);
    wall->SetZCollision(4);
    wall->slotIndex = slot;
    return wall;
}

} // namespace

TEST(CollisionSweeps, SegmentFallsOntoStaticWallFace)
{
    ActorPtr actor = MakeShapeActor(faceDown, {});
    // 20 units down in 20 sub-steps; the face reaches y = 0 half-way through sub-step 11.
    Body body(actor.get(), 1, {0, 10.5f}, {0, -9.5f});
    ASSERT_EQ(body.object.subStepCount, 20);
    std::unique_ptr<StaticCollisionLineSegment> wall(MakeWall({-100, 0}, {100, 0}, 31, 3));
    body.object.SweepStaticLineSegment(wall.get(), &layerByte);

    const CollisionResultBuffer& results = *body.object.GetCollisionResults();
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    const LNS_C& hit = results.lineSegments[0];
    EXPECT_EQ(static_cast<ObjectId>(hit.id), EncodeObjectId(3535 + 3, layerByte, 4));
    EXPECT_EQ(hit.userId, 31u);
    // Both ends arrive together: one entry of two points with the wall's face normal.
    ASSERT_EQ(hit.numberOfIntersectedPoints, 2);
    ExpectPoint(hit.contactPoint[0], 10, 0);
    ExpectPoint(hit.contactPoint[1], -10, 0);
    ExpectVector(hit.normal[0], 0, 1);
    ExpectVector(hit.normal[1], 0, 1);
    EXPECT_EQ(hit.myLineSegmentUserId[0], 7);
    EXPECT_EQ(hit.myCircleUserId[0], NO_USER_ID);
    // The end of the frame lies 9.5 behind the face; the object touched at frame fraction 0.525.
    EXPECT_NEAR(hit.penetrationDistance, 9.5f, 1e-3f);
    ExpectPoint(hit.contactPosition, 0, 0);
}

TEST(CollisionSweeps, StaticWallIsOneSided)
{
    // The same fall onto the back of the wall, and with the object's face turned up.
    ActorPtr down = MakeShapeActor(faceDown, {});
    ActorPtr up = MakeShapeActor({{{-10, 0}, {10, 0}, 7}}, {});
    std::unique_ptr<StaticCollisionLineSegment> back(MakeWall({100, 0}, {-100, 0}, 31, 1));
    std::unique_ptr<StaticCollisionLineSegment> front(MakeWall({-100, 0}, {100, 0}, 31, 2));
    Body onBack(down.get(), 1, {0, 10.5f}, {0, -9.5f});
    onBack.object.SweepStaticLineSegment(back.get(), &layerByte);
    EXPECT_EQ(onBack.object.GetCollisionResults()->currentLineSegmentsNumber, 0);
    Body faceUp(up.get(), 1, {0, 10.5f}, {0, -9.5f});
    faceUp.object.SweepStaticLineSegment(front.get(), &layerByte);
    EXPECT_EQ(faceUp.object.GetCollisionResults()->currentLineSegmentsNumber, 0);
}

TEST(CollisionSweeps, StaticWallBehindFaceWithinThickness)
{
    // The segment starts 2 units behind the face (thickness 3) and moves on: a contact at the
    // start of the first sub-step with the foot on the wall.
    ActorPtr actor = MakeShapeActor(faceDown, {});
    Body body(actor.get(), 1, {0, -2}, {0, -4});
    std::unique_ptr<StaticCollisionLineSegment> wall(MakeWall({-100, 0}, {100, 0}, 31, 1));
    body.object.SweepStaticLineSegment(wall.get(), &layerByte);
    const CollisionResultBuffer& results = *body.object.GetCollisionResults();
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    const LNS_C& hit = results.lineSegments[0];
    ASSERT_EQ(hit.numberOfIntersectedPoints, 2);
    ExpectPoint(hit.contactPoint[0], 10, 0);
    ExpectPoint(hit.contactPoint[1], -10, 0);
    ExpectPoint(hit.contactPosition, 0, -2);
    EXPECT_NEAR(hit.penetrationDistance, 4.0f, 1e-3f);

    // Deeper than the thickness: nothing.
    Body deep(actor.get(), 1, {0, -4}, {0, -6});
    deep.object.SweepStaticLineSegment(wall.get(), &layerByte);
    EXPECT_EQ(deep.object.GetCollisionResults()->currentLineSegmentsNumber, 0);
}

TEST(CollisionSweeps, CircleMovesIntoStaticCircle)
{
    ActorPtr actor = MakeShapeActor({}, {{{0, 0}, 5, 9}});
    // Touches the static circle (7.25, 0) r 5 when its centre is at x = -2.75: frame fraction
    // 0.8625, a quarter into sub-step 18.
    Body body(actor.get(), 1, {-20, 0}, {0, 0});
    auto circle = std::make_unique<StaticCollisionCircle>();
    circle->SetCircle(CORE_NEW Math::Circle2D(Point2D(7.25f, 0), 5));
    circle->SetUserId(55);
    circle->slotIndex = 2;
    body.object.SweepStaticCircle(circle.get(), &layerByte);
    const CollisionResultBuffer& results = *body.object.GetCollisionResults();
    ASSERT_EQ(results.currentCirclesNumber, 1);
    const CIR_C& hit = results.circles[0];
    EXPECT_EQ(static_cast<ObjectId>(hit.id), EncodeObjectId(535 + 2, layerByte, 0));
    EXPECT_EQ(hit.userId, 55u);
    ASSERT_EQ(hit.numberOfIntersectedPoints, 1);
    ExpectPoint(hit.contactPoint[0], 2.25f, 0);
    ExpectVector(hit.normal[0], -1, 0);
    EXPECT_EQ(hit.myCircleUserId[0], 9);
    EXPECT_NEAR(hit.penetrationDistance, 2.75f, 1e-3f);
    ExpectPoint(hit.contactPosition, -2.75f, 0);

    // Moving away from an overlapping circle gives nothing.
    Body away(actor.get(), 1, {5, 0}, {-5, 0});
    away.object.SweepStaticCircle(circle.get(), &layerByte);
    EXPECT_EQ(away.object.GetCollisionResults()->currentCirclesNumber, 0);
}

TEST(CollisionSweeps, SegmentMeetsRestingSegmentAndMirrorsIt)
{
    ActorPtr moverActor = MakeShapeActor(faceDown, {});
    ActorPtr restingActor = MakeShapeActor({{{-100, 0}, {100, 0}, 21}}, {});
    Body mover(moverActor.get(), 1, {0, 10.5f}, {0, -9.5f}, 1);
    Body resting(restingActor.get(), 1, {0, 0}, {0, 0}, 2);
    mover.object.SetZCollision(6);
    resting.object.SetZCollision(8);
    mover.object.CollideGeometry(&resting.object, &layerByte);

    const CollisionResultBuffer& mine = *mover.object.GetCollisionResults();
    const CollisionResultBuffer& theirs = *resting.object.GetCollisionResults();
    ASSERT_EQ(mine.currentDynamicGeometriesNumber, 1);
    ASSERT_EQ(theirs.currentDynamicGeometriesNumber, 1);
    const DGEO_C& a = mine.dynamicGeometries[0];
    const DGEO_C& b = theirs.dynamicGeometries[0];
    EXPECT_EQ(static_cast<ObjectId>(a.id), EncodeObjectId(9535 + 2, layerByte, 8));
    EXPECT_EQ(static_cast<ObjectId>(b.id), EncodeObjectId(9535 + 1, layerByte, 6));
    ExpectPoint(a.contactPosition, 0, 0);
    ExpectPoint(b.contactPosition, 0, 0);
    ASSERT_EQ(a.currentLineSegmentsNumber, 1);
    ASSERT_EQ(b.currentLineSegmentsNumber, 1);
    EXPECT_EQ(a.currentCirclesNumber, 0);
    const LNS_C& e = a.lineSegments[0];
    const LNS_C& m = b.lineSegments[0];
    ASSERT_EQ(e.numberOfIntersectedPoints, 2);
    ExpectPoint(e.contactPoint[0], 10, 0);
    ExpectPoint(e.contactPoint[1], -10, 0);
    ExpectVector(e.normal[0], 0, 1);
    EXPECT_NEAR(e.penetrationDistance, 9.5f, 1e-3f);
    EXPECT_EQ(e.userId, 21u);
    EXPECT_EQ(e.myLineSegmentUserId[0], 7);
    // The partner's entry: same points and depth, reversed normals, user ids exchanged.
    ASSERT_EQ(m.numberOfIntersectedPoints, 2);
    ExpectPoint(m.contactPoint[1], -10, 0);
    ExpectVector(m.normal[0], 0, -1);
    ExpectVector(m.normal[1], 0, -1);
    EXPECT_NEAR(m.penetrationDistance, 9.5f, 1e-3f);
    EXPECT_EQ(m.userId, 7u);
    EXPECT_EQ(m.myLineSegmentUserId[0], 21);
}

TEST(CollisionSweeps, MovingCirclesMeetHeadOn)
{
    ActorPtr aActor = MakeShapeActor({}, {{{0, 0}, 5, 1}});
    ActorPtr bActor = MakeShapeActor({}, {{{0, 0}, 5, 2}});
    // 20 sub-steps each; in sub-step 16 the first circle (-5 -> -4) reaches the second,
    // resting at its start 5.5, half-way.
    Body a(aActor.get(), 1, {-20, 0}, {0, 0}, 1);
    Body b(bActor.get(), 1, {20.5f, 0}, {0.5f, 0}, 2);
    a.object.CollideGeometry(&b.object, &layerByte);

    const DGEO_C& mine = a.object.GetCollisionResults()->dynamicGeometries[0];
    const DGEO_C& theirs = b.object.GetCollisionResults()->dynamicGeometries[0];
    ASSERT_EQ(a.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    ASSERT_EQ(b.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    ASSERT_EQ(mine.currentCirclesNumber, 1);
    ASSERT_EQ(theirs.currentCirclesNumber, 1);
    // Frame fraction 0.775 for the first; the second, which never approached in that
    // sub-step, is given the end of the sub-step (0.8).
    ExpectPoint(mine.contactPosition, -4.5f, 0);
    ExpectPoint(theirs.contactPosition, 4.5f, 0);
    const CIR_C& e = mine.circles[0];
    ExpectPoint(e.contactPoint[0], 0.5f, 0);
    ExpectVector(e.normal[0], -1, 0);
    EXPECT_NEAR(e.penetrationDistance, 4.5f, 1e-3f);
    EXPECT_EQ(e.userId, 2u);
    EXPECT_EQ(e.myCircleUserId[0], 1);
    const CIR_C& m = theirs.circles[0];
    ExpectPoint(m.contactPoint[0], 0.5f, 0);
    ExpectVector(m.normal[0], 1, 0);
    EXPECT_EQ(m.userId, 1u);
    EXPECT_EQ(m.myCircleUserId[0], 2);
}

TEST(CollisionSweeps, SegmentSweptIntoRestingCircle)
{
    // A segment face down falls onto a resting circle (0, -5) r 5 whose top is at y = 0.
    ActorPtr moverActor = MakeShapeActor(faceDown, {});
    ActorPtr restingActor = MakeShapeActor({}, {{{0, -5}, 5, 4}});
    Body mover(moverActor.get(), 1, {0, 10.5f}, {0, -9.5f}, 1);
    Body resting(restingActor.get(), 1, {0, 0}, {0, 0}, 2);
    mover.object.CollideGeometry(&resting.object, &layerByte);
    const DGEO_C& mine = mover.object.GetCollisionResults()->dynamicGeometries[0];
    ASSERT_EQ(mover.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    ASSERT_EQ(mine.currentCirclesNumber, 1);
    const CIR_C& e = mine.circles[0];
    ExpectPoint(e.contactPoint[0], 0, 0);
    ExpectVector(e.normal[0], 0, 1);
    EXPECT_EQ(e.userId, 4u);
    EXPECT_EQ(e.myLineSegmentUserId[0], 7);
    EXPECT_NEAR(e.penetrationDistance, 9.5f, 1e-3f);
    ExpectPoint(mine.contactPosition, 0, 0);
    const DGEO_C& theirs = resting.object.GetCollisionResults()->dynamicGeometries[0];
    ASSERT_EQ(theirs.currentLineSegmentsNumber, 1);
    EXPECT_EQ(theirs.lineSegments[0].userId, 7u);
    EXPECT_EQ(theirs.lineSegments[0].myCircleUserId[0], 4);
    ExpectVector(theirs.lineSegments[0].normal[0], 0, -1);
}

TEST(CollisionSweeps, RestingPairTestedDiscretelyWhenAwake)
{
    // Two resting objects whose segments cross at (0, 0): one entry per object.
    ActorPtr aActor = MakeShapeActor({{{-5, 0}, {5, 0}, 1}}, {});
    ActorPtr bActor = MakeShapeActor({{{0, -5}, {0, 5}, 2}}, {});
    Body a(aActor.get(), 1, {0, 0}, {0, 0}, 1);
    Body b(bActor.get(), 1, {0, 0}, {0, 0}, 2);
    a.object.CollideGeometry(&b.object, &layerByte);
    EXPECT_EQ(a.object.GetCollisionResults()->currentDynamicGeometriesNumber, 0);
    a.object.SetUpdateOnIdle(true);
    a.object.CollideGeometry(&b.object, &layerByte);
    ASSERT_EQ(a.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    const LNS_C& e = a.object.GetCollisionResults()->dynamicGeometries[0].lineSegments[0];
    ASSERT_EQ(e.numberOfIntersectedPoints, 1);
    ExpectPoint(e.contactPoint[0], 0, 0);
    // The partner's segment runs up: its left normal points to -x.
    ExpectVector(e.normal[0], -1, 0);
    const LNS_C& m = b.object.GetCollisionResults()->dynamicGeometries[0].lineSegments[0];
    ExpectVector(m.normal[0], 1, 0);
    EXPECT_EQ(m.userId, 1u);
}

TEST(CollisionSweeps, RectangleTestFindsTheFirstOverlappingSubStep)
{
    ActorPtr actor = MakeShapeActor({}, {});
    Body a(actor.get(), 0, {-20, 0}, {0, 0}, 1);
    Body b(actor.get(), 0, {7.5f, 0}, {7.5f, 0}, 2);
    b.object.SetZCollision(3);
    a.object.CollideRectangles(&b.object, &layerByte);
    // At sub-step 19 of 20 the boxes overlap 1.5 units wide; sub-step 18 only 0.5.
    ASSERT_EQ(a.object.GetCollisionResults()->currentRectanglesNumber, 1);
    ASSERT_EQ(b.object.GetCollisionResults()->currentRectanglesNumber, 1);
    const BRECT_C& mine = a.object.GetCollisionResults()->rectangles[0];
    const BRECT_C& theirs = b.object.GetCollisionResults()->rectangles[0];
    ExpectPoint(mine.contactPosition, -1, 0);
    ExpectPoint(theirs.contactPosition, 7.5f, 0);
    EXPECT_EQ(mine.rectangleIntersection, VekRect(5, 2.5f, 4, -5));
    EXPECT_EQ(theirs.rectangleIntersection, mine.rectangleIntersection);
    EXPECT_EQ(static_cast<ObjectId>(mine.id), EncodeObjectId(9535 + 2, layerByte, 3));
    EXPECT_EQ(static_cast<ObjectId>(theirs.id), EncodeObjectId(9535 + 1, layerByte, 0));

    // Boxes that only come within half a unit give nothing.
    Body c(actor.get(), 0, {-20, 0}, {0, 0}, 1);
    Body d(actor.get(), 0, {9.5f, 0}, {9.5f, 0}, 2);
    c.object.CollideRectangles(&d.object, &layerByte);
    EXPECT_EQ(c.object.GetCollisionResults()->currentRectanglesNumber, 0);
}

TEST(CollisionSweeps, RestingObjectAgainstStaticSegmentGathersPoints)
{
    // Three segments crossing one wall, then a circle cutting it in two points: four points at
    // most, the circle's last.
    ActorPtr actor = MakeShapeActor({{{-4, -2}, {-4, 2}, 1}, {{0, -2}, {0, 2}, 2}, {{4, -2}, {4, 2}, 3}},
                                    {{{8, 0}, 1, 5}});
    Body body(actor.get(), 1, {0, 0}, {0, 0});
    std::unique_ptr<StaticCollisionLineSegment> wall(MakeWall({-100, 0}, {100, 0}, 31, 1));
    body.object.TestStaticLineSegment(wall.get(), &layerByte);
    const CollisionResultBuffer& results = *body.object.GetCollisionResults();
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    const LNS_C& hit = results.lineSegments[0];
    EXPECT_EQ(hit.numberOfIntersectedPoints, 4);
    ExpectPoint(hit.contactPoint[0], -4, 0);
    ExpectPoint(hit.contactPoint[1], 0, 0);
    EXPECT_EQ(hit.myLineSegmentUserId[1], 2);
    EXPECT_EQ(hit.myCircleUserId[2], 5);
    EXPECT_EQ(hit.myCircleUserId[3], 5);
    EXPECT_EQ(hit.myLineSegmentUserId[3], NO_USER_ID);
    ExpectVector(hit.normal[3], 0, 1);
}

TEST(CollisionSweeps, OnePlacementForEverySubStepOfATurnedObjectWithACentre)
{
    // Turned 90 degrees about its centre (10, 0), the object drops one unit, away from a wall
    // whose face points down at it from 5 units above.
    ActorPtr actor = MakeShapeActor({{{0, 5}, {0, -5}, 7}}, {{{-3, 0}, 1, 8}});
    DynamicObject object;
    object.AddCollisionData(actor.get(), 0, 0);
    object.SetCollisionType(true);
    object.SetCollisionThickness(3.0f);
    object.SetCanCollid(4, true);
    object.SetCenter(Vector2D(10, 0));
    object.SetOrientation(90);
    object.SetPosition(Vector2D(10, 0));
    object.ResetMotion();
    object.SetPosition(Vector2D(10, -1));
    object.UpdateCurrentGeometry();
    ASSERT_EQ(object.subStepCount, 1);

    // The frame-start copies and every placement at a frame fraction agree.
    const Math::LineSegment2D& start = *object.GetOldLineSegments()[0];
    EXPECT_EQ(Point2D(object.GetPointAtTime(Vector2D(0, 5), 0)), start.pointA);
    EXPECT_EQ(Point2D(object.GetPointAtTime(Vector2D(0, -5), 0)), start.pointB);
    ExpectPoint(start.pointA, 5, -10);
    ExpectPoint(Point2D(object.GetPointAtTime(Vector2D(0, 5), 1)), 5, -11);
    ExpectPoint(object.GetCurrentLineSegments()[0]->pointA, 5, -11);
    ExpectPoint(object.GetOldCircles()[0]->center, 10, -13);

    std::unique_ptr<StaticCollisionLineSegment> wall(MakeWall({100, -5}, {-100, -5}, 31, 1));
    object.SweepStaticLineSegment(wall.get(), &layerByte);
    EXPECT_EQ(object.GetCollisionResults()->currentLineSegmentsNumber, 0);

    // Moving towards the wall it does hit it, where the centre rule places it.
    object.SetPosition(Vector2D(10, 9.5f));
    object.UpdateCurrentGeometry();
    object.SweepStaticLineSegment(wall.get(), &layerByte);
    ASSERT_EQ(object.GetCollisionResults()->currentLineSegmentsNumber, 1);
    const LNS_C& hit = object.GetCollisionResults()->lineSegments[0];
    ASSERT_EQ(hit.numberOfIntersectedPoints, 2);
    ExpectPoint(hit.contactPoint[0], 5, -5);
    ExpectPoint(hit.contactPoint[1], 15, -5);
    // Touching after 5 of 9.5 units: the stored position (which excludes the centre) then.
    ExpectPoint(hit.contactPosition, 0, 5);
}

TEST(CollisionSweeps, ExactAlignmentIsAnOrdinaryRayHit)
{
    // A segment facing left slides along a wall's line onto its right end (10, 0); the end is
    // reached half-way through sub-step 11 of 20, with the object at x = 10.
    ActorPtr actor = MakeShapeActor({{{0, -5}, {0, 5}, 7}}, {});
    Body body(actor.get(), 1, {20.5f, 0}, {0.5f, 0});
    ASSERT_EQ(body.object.subStepCount, 20);
    std::unique_ptr<StaticCollisionLineSegment> wall(MakeWall({-10, 0}, {10, 0}, 31, 1));
    body.object.SweepStaticLineSegment(wall.get(), &layerByte);
    const CollisionResultBuffer& results = *body.object.GetCollisionResults();
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    const LNS_C& hit = results.lineSegments[0];
    ASSERT_EQ(hit.numberOfIntersectedPoints, 1);
    ExpectPoint(hit.contactPoint[0], 10, 0);
    ExpectVector(hit.normal[0], 1, 0);
    ExpectPoint(hit.contactPosition, 10, 0);

    // Head-on onto a resting partner's short segment along its normal: both of its ends are
    // met together half-way through sub-step 11, with the mover at y = 0.
    ActorPtr moverActor = MakeShapeActor(faceDown, {});
    ActorPtr restingActor = MakeShapeActor({{{-2, 0}, {2, 0}, 21}}, {});
    Body mover(moverActor.get(), 1, {0, 10.5f}, {0, -9.5f}, 1);
    Body resting(restingActor.get(), 1, {0, 0}, {0, 0}, 2);
    mover.object.CollideGeometry(&resting.object, &layerByte);
    ASSERT_EQ(mover.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    const DGEO_C& mine = mover.object.GetCollisionResults()->dynamicGeometries[0];
    ExpectPoint(mine.contactPosition, 0, 0);
    ASSERT_EQ(mine.currentLineSegmentsNumber, 1);
    EXPECT_EQ(mine.lineSegments[0].numberOfIntersectedPoints, 2);
    ExpectVector(mine.lineSegments[0].normal[0], 0, 1);

    // The same with the partner moving too, sideways along its own line.
    Body falling(moverActor.get(), 1, {0, 10.5f}, {0, -9.5f}, 1);
    Body sliding(restingActor.get(), 1, {-0.5f, 0}, {0.5f, 0}, 2);
    falling.object.CollideGeometry(&sliding.object, &layerByte);
    ASSERT_EQ(falling.object.GetCollisionResults()->currentDynamicGeometriesNumber, 1);
    ExpectPoint(falling.object.GetCollisionResults()->dynamicGeometries[0].contactPosition, 0, 0);
}
