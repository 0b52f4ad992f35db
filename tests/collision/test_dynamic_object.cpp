/*
 * Checks objects that place an actor's frame in the world and track its motion. An object takes
 * its shapes from a frame of the attached actor, keeps work copies sized for that actor's largest
 * frames, and turns position, orientation and flips into placed geometry when
 * UpdateCurrentGeometry runs. Setters therefore come first, then the update, then the reads. The
 * actors belong to the tests' ActorPtr variables, not to the objects. The maximum interpolation
 * value is shared by all objects and is overwritten by Load, so a test that leaves it changed has
 * to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "CollisionTestSupport.h"
#include "collision/Collision_DynamicObject.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using CollisionTest::Bytes;
using CollisionTest::Ends;
using CollisionTest::MakeActor;

namespace {

// Turned points pass through sine and cosine, which are not exact for a quarter turn in floating
// point, so they are compared within a tolerance.
void ExpectNear(const Math::Vector2D& actual, const Math::Vector2D& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace

TEST(DynamicObject, WorkCopiesFollowTheActorsLargestFrames)
{
    // The largest count of each shape kind is taken over all animations: 3 segments, no circles,
    // and 2 hot spots from the second animation. Frames (0, 1) and (1, 0) both have three segments
    // but different coordinates, so the check on the third segment can tell which of them was
    // copied.
    ActorPtr actor(MakeActor({{{2, 0, 1}, {3, 0, 0}}, {{3, 0, 2}}}));
    DynamicObject object;
    object.AddCollisionData(actor.get(), 1, 0);
    EXPECT_EQ(object.GetCurrentFrame(), actor->GetFrame(1, 0));
    ASSERT_EQ(object.oldLineSegments.size(), 3u);
    EXPECT_EQ(object.currentLineSegments.size(), 3u);
    EXPECT_EQ(object.lineSegmentsAtTime.size(), 3u);
    // Copied from the first frame that has three.
    EXPECT_EQ(Ends(*object.currentLineSegments[2]), Ends(*actor->GetFrame(0, 1)->lineSegments[2]->lineSegmentNoFlip));
    EXPECT_TRUE(object.currentCircles.empty());
    EXPECT_EQ(object.currentHotSpots.size(), 2u);
    EXPECT_EQ(object.currentBoundingRectangle, actor->GetFrame(1, 0)->boundingRectangleNoFlip);

    // Adding appends to the work copies already there, so the same actor added twice gives 3 + 3
    // segments.
    object.AddCollisionData(actor.get(), 0, 0);
    EXPECT_EQ(object.currentLineSegments.size(), 6u);

    ActorPtr second(MakeActor({{{1, 2, 0}}}));
    // Setting, unlike adding, drops the earlier work copies first: one segment remains, not seven.
    object.SetCollisionActor(second.get(), 0, 0);
    EXPECT_EQ(object.currentLineSegments.size(), 1u);
    EXPECT_EQ(object.currentCircles.size(), 2u);
    EXPECT_TRUE(object.currentHotSpots.empty());
    EXPECT_EQ(object.GetCollisionActor(), second.get());

    // Indices the actor does not have leave the object without a frame.
    object.AddCollisionData(second.get(), 4, 0);
    EXPECT_EQ(object.GetCurrentFrame(), nullptr);
    EXPECT_EQ(object.GetLineSegments(), nullptr);
    object.SetCollisionActor(nullptr, 0, 0);
    EXPECT_TRUE(object.currentCircles.empty());
}

TEST(DynamicObject, SettingsAndCandidates)
{
    DynamicObject object;
    // 254 is the highest value that can be read back; 255 is not taken over. The same holds for
    // the collision flags below, where setting number 255 has no effect.
    object.SetZCollision(255);
    EXPECT_EQ(object.GetZCollision(), 254);
    object.SetZCollision(254);
    EXPECT_EQ(object.GetZCollision(), 254);
    object.SetCanCollid(3, true);
    object.SetCanCollid(255, true);
    EXPECT_TRUE(object.GetCanCollid(3));
    EXPECT_FALSE(object.GetCanCollid(255));

    // The list grows as it fills, not when it overflows: four entries leave the capacity at 5, the
    // fifth raises it to 10. Slot 3 is already listed, so adding it again leaves the count at 5.
    EXPECT_EQ(object.GetCandidatesCapacity(), 5);
    for (int slot = 1; slot <= 4; ++slot)
        object.AddCandidate(slot);
    EXPECT_EQ(object.GetCandidatesCapacity(), 5);
    object.AddCandidate(5);
    EXPECT_EQ(object.GetCandidatesCapacity(), 10);
    object.AddCandidate(3);
    EXPECT_EQ(object.GetCandidatesCount(), 5);
    EXPECT_EQ(object.GetCandidate(4), 5);
}

TEST(DynamicObject, CopyCarriesSettingsButNoResults)
{
    ActorPtr actor(MakeActor({{{1, 1, 0}, {2, 0, 0}}}));
    DynamicObject source;
    source.AddCollisionData(actor.get(), 0, 0);
    source.slotIndex = 7;
    // Selects the second frame with the horizontal flip on, so that the copy has values other than
    // the defaults to carry over.
    source.SetCurrentCollisionFrame(0, 1, true, false);
    source.SetCollisionThickness(2.5f);
    source.SetCanCollid(8, true);
    for (int slot = 1; slot <= 6; ++slot)
        source.AddCandidate(slot);
    // Leaves one rectangle result in the source, which neither the clone nor the assigned object
    // may show.
    source.GetCollisionResults()->CommitRectangleResult();
    source.SetGameObject(reinterpret_cast<Plaxen::GameObject*>(0x80));

    DynamicObject* copy = source.Clone();
    // The slot belongs to the individual object: a clone starts at 0, and an assignment further
    // down leaves the target's own 3 in place.
    EXPECT_EQ(copy->slotIndex, 0);
    EXPECT_EQ(copy->GetGameObject(), source.GetGameObject());
    EXPECT_EQ(copy->GetCollisionActor(), actor.get());
    EXPECT_EQ(copy->animationIndex, 0);
    EXPECT_EQ(copy->frameIndex, 1);
    EXPECT_TRUE(copy->flipH);
    EXPECT_EQ(copy->GetCollisionThickness(), 2.5f);
    EXPECT_TRUE(copy->GetCanCollid(8));
    EXPECT_EQ(copy->GetCandidatesCapacity(), 10);
    EXPECT_EQ(copy->GetCandidatesCount(), 6);
    EXPECT_EQ(copy->GetCandidate(5), 6);
    EXPECT_EQ(copy->GetCollisionResults()->currentRectanglesNumber, 0);
    EXPECT_EQ(copy->currentLineSegments.size(), 2u);
    delete copy;

    DynamicObject target;
    target.slotIndex = 3;
    target = source;
    EXPECT_EQ(target.slotIndex, 3);
    EXPECT_EQ(target.GetCollisionActor(), actor.get());
    EXPECT_EQ(target.GetCollisionResults()->currentRectanglesNumber, 0);
}

TEST(DynamicObjectMotion, SubStepsFollowTheLargerOfTurnAndTravel)
{
    ActorPtr actor(MakeActor({{{1, 0, 0}}}));
    struct Case {
        Math::Vector2D move;
        float turn;
        int subSteps;
        bool moving;
    };
    // The count is the larger of travel and turn, rounded to nearest (3.4 gives 3, 3.5 gives 4)
    // and kept between 1 and 20. A move of 0.3 with a turn of 0.4 still counts as moving although
    // it gets a single sub-step. The last move is far beyond the range of an int and must still
    // end at 20.
    const Case cases[] = {
        {{0, 0}, 0, 1, false},      {{3.4f, 0}, 0, 3, true}, {{0, 3.5f}, 0, 4, true},
        {{0, 0}, 90, 20, true},     {{0.3f, 0}, 0.4f, 1, true}, {{30, 0}, 0, 20, true},
        {{1e30f, 0}, 0, 20, true},
    };
    for (const Case& c : cases) {
        DynamicObject object;
        object.AddCollisionData(actor.get(), 0, 0);
        // Done before the setters, so that the new position and orientation count in full as
        // motion of the coming update.
        object.ResetMotion();
        object.SetPosition(c.move);
        object.SetOrientation(c.turn);
        object.UpdateCurrentGeometry();
        // The sum differs from case to case, so a failure message tells which one was running.
        SCOPED_TRACE(c.move.x + c.move.y + c.turn);
        EXPECT_EQ(object.subStepCount, c.subSteps);
        EXPECT_EQ(object.moving, c.moving);
        EXPECT_EQ(object.displacement, c.move);
        // 30 units over 20 sub-steps make 1.5 units each.
        if (c.subSteps == 20 && c.move.x == 30)
            ExpectNear(object.subStepDisplacement, Math::Vector2D(1.5f, 0));
    }
}

TEST(DynamicObjectMotion, ShapesTurnAboutTheCentre)
{
    auto* actor = CORE_NEW CollisionActor();
    auto* animation = CORE_NEW CollisionAnimation();
    auto* frame = CORE_NEW CollisionFrame();
    frame->SetBoundingRectangle(VekRect(1, 0, 2, 0), true);
    frame->AddCollisionData(Math::Point2D(20, 0), 1.0f, 5, true);
    frame->AddCollisionData(Math::Point2D(10, 0), Math::Point2D(20, 0), 6, true);
    frame->AddCollisionData(Math::Point2D(20, 0), true);
    animation->AddCollisionFrame(frame);
    actor->AddCollisionAnimation(animation);
    ActorPtr owner(actor);

    DynamicObject object;
    object.AddCollisionData(actor, 0, 0);
    // Has to precede SetPosition, which subtracts the centre from the position it is given.
    object.SetCenter(Math::Vector2D(10, 0));
    object.SetPosition(Math::Vector2D(10, 0)); // stored as (0, 0)
    object.SetOrientation(90);
    object.ResetMotion();
    object.UpdateCurrentGeometry();
    EXPECT_EQ(object.position, Math::Vector2D(0, 0));
    // Relative to the centre (10, 0) the circle lies at (10, 0); a quarter turn takes that to (0,
    // 10), and adding the centre back gives (10, 10). The segment's first end lies on the centre
    // and stays put.
    ExpectNear(object.GetCurrentCircles()[0]->center, Math::Vector2D(10, 10));
    ExpectNear(object.GetCurrentLineSegments()[0]->pointA, Math::Vector2D(10, 0));
    ExpectNear(object.GetCurrentLineSegments()[0]->pointB, Math::Vector2D(10, 10));
    ExpectNear(object.GetCurrentHotSpot(0), Math::Vector2D(10, 10));
    // The frame has one hot spot, so index 1 is out of range and yields (0, 0).
    EXPECT_EQ(object.GetCurrentHotSpot(1), Math::Vector2D(0, 0));
    // Rectangles turn about the object's own origin and move by the stored position.
    EXPECT_NEAR(object.currentBoundingRectangle.top, 2.0f, 1e-5f);
    // The corner (2, 1) turns to (-1, 2), which supplies both the new top and the new left.
    EXPECT_NEAR(object.currentBoundingRectangle.left, -1.0f, 1e-5f);

    object.SetCurrentCollisionFrame(0, 0, true, true);
    object.UpdateCurrentGeometry();
    EXPECT_EQ(object.boundingRectangle, frame->boundingRectangleHVFlip);
    // The addresses are compared: the frame lists point at the variant inside the actor's frame
    // rather than at a copy, so they are valid only while the actor lives.
    EXPECT_EQ(object.frameCircles[0], frame->circles[0]->circleHVFlip);
    object.SetCurrentCollisionFrame(0, 0, false, true);
    object.UpdateCurrentGeometry();
    EXPECT_EQ(object.frameLineSegments[0], frame->lineSegments[0]->lineSegmentVFlip);
}

TEST(DynamicObjectMotion, FrameListsKeepEntriesOfLargerFrames)
{
    ActorPtr actor(MakeActor({{{3, 0, 0}, {1, 0, 0}}}));
    DynamicObject object;
    object.AddCollisionData(actor.get(), 0, 0);
    object.UpdateCurrentGeometry();
    object.SetCurrentCollisionFrame(0, 1, false, false);
    object.UpdateCurrentGeometry();
    // The list keeps the size of the largest frame. Switching to the one-segment frame replaces
    // entry 0 only, and entry 1 still points into the previous frame, so the list's size does not
    // tell how many segments the current frame has.
    ASSERT_EQ(object.frameLineSegments.size(), 3u);
    EXPECT_EQ(object.frameLineSegments[0], actor->GetFrame(0, 1)->lineSegments[0]->lineSegmentNoFlip);
    EXPECT_EQ(object.frameLineSegments[1], actor->GetFrame(0, 0)->lineSegments[1]->lineSegmentNoFlip);
}

TEST(DynamicObjectMotion, InterpolationAlongTheFrame)
{
    DynamicObject object;
    // The motion fields are set directly, without actor or update. At time 0 the point (1, 0)
    // turns to (0, 1) and moves to (3, 5); at 0.5 half of the displacement is added, giving (8,
    // 5).
    object.oldPosition = Math::Vector2D(3, 4);
    object.oldOrientation = 90;
    object.displacement = Math::Vector2D(10, 0);
    ExpectNear(object.GetPointAtTime(Math::Vector2D(0, 0), 0), Math::Vector2D(3, 4));
    ExpectNear(object.GetPointAtTime(Math::Vector2D(1, 0), 0), Math::Vector2D(3, 5));
    ExpectNear(object.GetPointAtTime(Math::Vector2D(1, 0), 0.5f), Math::Vector2D(8, 5));
    Math::Vector2D p(2, 7);
    ExpectNear(object.ApplyReversedMotion(object.ApplyMotion(p, 0.3f), 0.3f), p);
    // With a turn in play, the reversed motion no longer undoes the forward one, so callers cannot
    // use the pair as exact inverses.
    object.orientationChange = 90;
    Math::Vector2D back = object.ApplyReversedMotion(object.ApplyMotion(p, 1), 1);
    EXPECT_GT(std::fabs(back.x - p.x) + std::fabs(back.y - p.y), 1.0f);
}

TEST(DynamicObjectMotion, AnObjectWithoutFrameIsSkipped)
{
    DynamicObject object;
    object.GetCollisionResults()->CommitCircleResult();
    object.AddCandidate(4);
    object.SetPosition(Math::Vector2D(9, 9));
    // Without a frame the update leaves everything as it was: the committed result and the
    // candidate stay, and the new position does not mark the object as moving.
    object.UpdateCurrentGeometry();
    EXPECT_EQ(object.GetCollisionResults()->currentCirclesNumber, 1);
    EXPECT_EQ(object.GetCandidatesCount(), 1);
    EXPECT_FALSE(object.moving);
}

TEST(DynamicObject, RecordRoundTrip)
{
    ActorPtr actor(MakeActor({{{2, 1, 1}}}));
    DynamicObject object;
    object.AddCollisionData(actor.get(), 0, 0);
    object.SetCenter(Math::Vector2D(1, 2));
    object.SetPosition(Math::Vector2D(40, 50));
    object.SetOrientation(33);
    object.SetCurrentCollisionFrame(0, 0, false, true);
    object.UpdateCurrentGeometry();
    object.SetZCollision(12);
    object.SetCanCollid(200, true);
    object.AddCandidate(9);
    object.GetCollisionResults()->CommitLineSegmentResult();
    object.slotIndex = 4;
    // Has no check of its own after loading; the comparison of the two records at the end covers
    // it.
    object.spareValue = 0.25f;
    object.SetGameObject(reinterpret_cast<Plaxen::GameObject*>(0x100));

    Core::MemoryFile file;
    object.Save(file);
    int interpolation = GetMaximumInterpolationValue();
    // Changes the shared value between save and load, so that finding the old one afterwards
    // proves that it came from the record.
    SetMaximumInterpolationValue(7);

    DynamicObject loaded(forLoading);
    loaded.Load(file);
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(file.GetRemaining(), 0u);
    EXPECT_EQ(GetMaximumInterpolationValue(), interpolation);
    EXPECT_EQ(loaded.GetKind(), ObjectKind::DynamicObject);
    // The pointer is not part of the record: the second save, made with a null pointer, still
    // yields the same bytes.
    EXPECT_EQ(loaded.GetGameObject(), nullptr);
    EXPECT_EQ(loaded.GetCenter(), Math::Vector2D(1, 2));
    EXPECT_EQ(loaded.position, object.position);
    EXPECT_EQ(loaded.orientation, 33.0f);
    EXPECT_TRUE(loaded.flipV);
    EXPECT_TRUE(loaded.GetCanCollid(200));
    EXPECT_EQ(loaded.GetCandidate(0), 9);
    EXPECT_EQ(loaded.GetCollisionResults()->currentLineSegmentsNumber, 1);
    // The frame lists wait for the next refresh.
    ASSERT_EQ(loaded.frameLineSegments.size(), 2u);
    // The list already has its full size, but its entries are addresses inside an actor and none
    // is attached yet.
    EXPECT_EQ(loaded.frameLineSegments[0], nullptr);
    EXPECT_EQ(loaded.boundingRectangle, object.boundingRectangle);
    EXPECT_EQ(loaded.GetCollisionActor(), nullptr);

    // Attached again and saved, the record is the same.
    loaded.AddCollisionData(actor.get(), 0, 0);
    loaded.UpdateCurrentGeometry();
    // The result and the candidate are entered after the refresh, in the same order of steps as on
    // the first object, so that both records describe the same state.
    loaded.GetCollisionResults()->CommitLineSegmentResult();
    loaded.AddCandidate(9);
    Core::MemoryFile again;
    loaded.Save(again);
    EXPECT_EQ(Bytes(again), Bytes(file));
}

// Only a centre other than (0, 0) is stored, behind a flag of the record's last byte: records
// of centre (0, 0) are those saves held before, and are read as centre (0, 0).
TEST(DynamicObject, OnlyACentreOtherThanTheOriginIsStored)
{
    ActorPtr actor(MakeActor({{{2, 1, 1}}}));
    DynamicObject object;
    object.AddCollisionData(actor.get(), 0, 0);
    object.SetPosition(Math::Vector2D(40, 50));
    Core::MemoryFile plain;
    object.Save(plain);
    object.SetCenter(Math::Vector2D(1, 2));
    Core::MemoryFile centred;
    object.Save(centred);
    // The 8 extra bytes are the two floats of the centre.
    ASSERT_EQ(centred.GetSize(), plain.GetSize() + 8);
    EXPECT_EQ(plain.GetData()[plain.GetSize() - 1], 1) << "the tile-map flag, as before";

    DynamicObject old(forLoading);
    old.Load(plain);
    // Nothing is left over and nothing more was asked for: without the flag, the reader does not
    // look for a centre.
    EXPECT_EQ(plain.GetRemaining(), 0u);
    EXPECT_EQ(old.GetCenter(), Math::Vector2D(0, 0));
    EXPECT_TRUE(old.GetBoundingRectangleCheckingTileMap());
    EXPECT_EQ(old.position, Math::Vector2D(40, 50));

    DynamicObject loaded(forLoading);
    loaded.Load(centred);
    EXPECT_EQ(centred.GetRemaining(), 0u);
    EXPECT_EQ(loaded.GetCenter(), Math::Vector2D(1, 2));
    EXPECT_EQ(loaded.position, object.position);
    EXPECT_TRUE(loaded.GetBoundingRectangleCheckingTileMap());
}

// A damaged record can carry any sub-step cap: it is kept as stored, and a far move after
// reading it is cut into a bounded number of sub-steps, not into one a unit.
TEST(DynamicObject, AStoredSubStepCapIsBounded)
{
    ActorPtr actor(MakeActor({{{2, 1, 1}}}));
    DynamicObject object;
    object.AddCollisionData(actor.get(), 0, 0);
    Core::MemoryFile file;
    object.Save(file);
    // Load replaces the shared value with the damaged one, so the current one is kept for the end
    // of the test.
    const int interpolation = GetMaximumInterpolationValue();
    const int32_t huge = std::numeric_limits<int32_t>::max();
    // Copied as bytes because the position in the buffer need not be aligned for an int32_t.
    std::memcpy(file.GetData() + 12, &huge, 4); // after the kind, the animation and the frame

    DynamicObject loaded(forLoading);
    loaded.Load(file);
    loaded.AddCollisionData(actor.get(), 0, 0);
    // With the huge cap alone, this move would be cut into a million sub-steps; MaxSubSteps is the
    // bound that applies whatever the record says.
    loaded.SetPosition(Math::Vector2D(1e6f, 0));
    loaded.UpdateCurrentGeometry();
    EXPECT_EQ(GetMaximumInterpolationValue(), huge);
    EXPECT_EQ(loaded.subStepCount, MaxSubSteps);
    // Without this, later tests in the same process would run with the huge cap. The checks above
    // are EXPECTs, which do not return on failure, so this line is still reached.
    RestoreMaximumInterpolationValue(interpolation);
}
