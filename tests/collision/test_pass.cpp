// Whole collision passes of a layer, as the game runs them: heads, trail pieces and walls.
#include <gtest/gtest.h>

#include <limits>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using Math::Point2D;
using Math::Vector2D;

namespace {

Plaxen::GameObject* FakeOwner(std::uintptr_t n) { return reinterpret_cast<Plaxen::GameObject*>(n * 16); }

// A 10 by 10 box whose right side is a segment facing right.
ActorPtr MakeBoxActor()
{
    auto* actor = CORE_NEW CollisionActor();
    auto* animation = CORE_NEW CollisionAnimation();
    auto* frame = CORE_NEW CollisionFrame();
    frame->SetBoundingRectangle(VekRect(5, -5, 5, -5), true);
    frame->AddCollisionData(Point2D(5, 5), Point2D(5, -5), 11, true);
    animation->AddCollisionFrame(frame);
    actor->AddCollisionAnimation(animation);
    return ActorPtr(actor);
}

class CollisionPassTest : public testing::Test {
protected:
    void SetUp() override
    {
        engine.Clear();
        layer = static_cast<unsigned char>(engine.AddLayer());
        engine.SetLayerGrid(layer, Point2D(0, 0), 640, 480, 100);
    }

    // As the framework registers a scene object's collision: settings, owner, position.
    ObjectId Add(Vector2D at, unsigned char type, unsigned char z, std::uintptr_t owner)
    {
        auto* object = CORE_NEW DynamicObject();
        object->AddCollisionData(actor.get(), 0, 0);
        object->SetCollisionType(type != 0);
        object->SetCollisionThickness(2.0f);
        object->SetZCollision(z);
        for (unsigned char other : {1, 2, 3})
            object->SetCanCollid(other, true);
        object->SetGameObject(FakeOwner(owner));
        ObjectId id = engine.AddObject(object, layer, at);
        static_cast<DynamicObject*>(engine.GetCollisionObject(id))->ResetMotion();
        return id;
    }

    DynamicObject* Object(ObjectId id) const { return static_cast<DynamicObject*>(engine.GetCollisionObject(id)); }

    ActorPtr actor = MakeBoxActor();
    CollisionEngine engine;
    unsigned char layer = 0;
};

} // namespace

TEST_F(CollisionPassTest, HeadRunsIntoTrailPieceThroughTheRectangleTest)
{
    ObjectId head = Add({100, 50}, 0, 1, 1);
    ObjectId trail = Add({118.5f, 50}, 0, 2, 2);
    ObjectId far = Add({400, 300}, 0, 2, 3);
    engine.Update(0.016f); // nothing moved yet
    EXPECT_FALSE(engine.ObjectInCollision(head));

    engine.SetObjectPosition(head, Vector2D(110, 50));
    engine.Update(0.016f);
    // The head's ten sub-steps of one unit: boxes overlap a full unit from x = 109.5 on.
    ASSERT_TRUE(engine.ObjectInCollision(head));
    ASSERT_TRUE(engine.ObjectInCollision(trail));
    EXPECT_FALSE(engine.ObjectInCollision(far));
    const CollisionResultBuffer& mine = *engine.GetCollisionResults(head);
    ASSERT_EQ(mine.currentRectanglesNumber, 1);
    EXPECT_EQ(static_cast<ObjectId>(mine.rectangles[0].id), trail);
    EXPECT_EQ(mine.rectangles[0].gameObject, FakeOwner(2));
    EXPECT_EQ(mine.rectangles[0].contactPosition, Point2D(110, 50));
    EXPECT_EQ(mine.rectangles[0].rectangleIntersection, VekRect(55, 113.5f, 115, 45));
    const CollisionResultBuffer& theirs = *engine.GetCollisionResults(trail);
    ASSERT_EQ(theirs.currentRectanglesNumber, 1);
    EXPECT_EQ(static_cast<ObjectId>(theirs.rectangles[0].id), head);
    EXPECT_EQ(theirs.rectangles[0].gameObject, FakeOwner(1));
    // Type-0 objects meet no static geometry, and a resting pair makes no candidate.
    EXPECT_EQ(mine.currentLineSegmentsNumber, 0);
    EXPECT_EQ(Object(trail)->GetCandidatesCount(), 0);
    EXPECT_EQ(Object(head)->GetCandidatesCount(), 1);

    // The next frame, without motion, reports nothing.
    engine.Update(0.016f);
    EXPECT_FALSE(engine.ObjectInCollision(head));
}

TEST_F(CollisionPassTest, CandidatesRespectCanCollideAndWhoMoves)
{
    ObjectId a = Add({100, 50}, 0, 1, 1);
    ObjectId b = Add({104, 50}, 0, 3, 2);
    Object(a)->SetCanCollid(3, false);
    // Both rest: nobody owns the pair; b moving owns it although a's table refuses b.
    engine.Update(0.016f);
    EXPECT_EQ(Object(a)->GetCandidatesCount() + Object(b)->GetCandidatesCount(), 0);
    engine.SetObjectPosition(b, Vector2D(103, 50));
    engine.Update(0.016f);
    // a has the lower slot, so only a's table is asked: the pair is skipped.
    EXPECT_EQ(Object(b)->GetCandidatesCount(), 0);
    Object(a)->SetCanCollid(3, true);
    engine.SetObjectPosition(b, Vector2D(102, 50));
    engine.Update(0.016f);
    ASSERT_EQ(Object(b)->GetCandidatesCount(), 1);
    EXPECT_EQ(Object(b)->GetCandidate(0), Object(a)->slotIndex);
    // Awake resting objects own pairs too.
    Object(a)->SetUpdateOnIdle(true);
    engine.Update(0.016f);
    EXPECT_EQ(Object(a)->GetCandidatesCount(), 1);
}

TEST_F(CollisionPassTest, SweptHeadHitsWallOnceAcrossCells)
{
    // A wall across the grid line x = 200, facing left (-x), registered in two cells.
    auto* wall = CORE_NEW StaticCollisionLineSegment();
    wall->SetLineSegment(CORE_NEW Math::LineSegment2D(Point2D(200, 50), Point2D(200, 150)));
    wall->SetUserId(77);
    wall->SetGameObject(FakeOwner(9));
    wall->SetZCollision(2);
    ObjectId wallId = engine.AddObject(wall, layer, Vector2D());
    ObjectId head = Add({180.25f, 100}, 1, 1, 1);
    engine.SetObjectPosition(head, Vector2D(200.25f, 100));
    engine.Update(0.016f);
    const CollisionResultBuffer& results = *engine.GetCollisionResults(head);
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    const LNS_C& hit = results.lineSegments[0];
    EXPECT_EQ(static_cast<ObjectId>(hit.id), wallId);
    EXPECT_EQ(hit.userId, 77u);
    EXPECT_EQ(hit.gameObject, FakeOwner(9));
    // The right side x + 5 reaches 200 at x = 195: frame fraction 0.7375.
    ASSERT_EQ(hit.numberOfIntersectedPoints, 2);
    EXPECT_NEAR(hit.contactPosition.x, 195.0f, 1e-3f);
    EXPECT_NEAR(hit.normal[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(hit.penetrationDistance, 5.25f, 1e-3f);
    EXPECT_TRUE(wall->tested);

    // The wall's z refused: no test.
    Object(head)->SetCanCollid(2, false);
    engine.SetObjectPosition(head, Vector2D(180.25f, 100));
    engine.Update(0.016f);
    EXPECT_EQ(engine.GetCollisionResults(head)->currentLineSegmentsNumber, 0);
}

TEST_F(CollisionPassTest, ObjectsWithoutAFrameStayOutOfThePass)
{
    auto* bare = CORE_NEW DynamicObject();
    ObjectId id = engine.AddObject(bare, layer, Vector2D(100, 50));
    ObjectId head = Add({100, 50}, 0, 1, 1);
    engine.SetObjectPosition(head, Vector2D(101, 50));
    engine.Update(0.016f);
    EXPECT_FALSE(engine.ObjectInCollision(id));
    EXPECT_FALSE(engine.ObjectInCollision(head));
}

TEST_F(CollisionPassTest, WallBeyondTheGridIsStillMet)
{
    // The grid covers x 0..700; the wall stands at x = 800, facing left.
    auto* wall = CORE_NEW StaticCollisionLineSegment();
    wall->SetLineSegment(CORE_NEW Math::LineSegment2D(Point2D(800, 40), Point2D(800, 60)));
    wall->SetUserId(5);
    wall->SetZCollision(3);
    ObjectId wallId = engine.AddObject(wall, layer, Vector2D());
    ObjectId box = Add({780, 50}, 1, 1, 1);
    engine.Update(0.016f);
    engine.SetObjectPosition(box, Vector2D(800, 50));
    engine.Update(0.016f);
    const CollisionResultBuffer& results = *engine.GetCollisionResults(box);
    ASSERT_EQ(results.currentLineSegmentsNumber, 1);
    EXPECT_EQ(static_cast<ObjectId>(results.lineSegments[0].id), wallId);
    EXPECT_EQ(results.lineSegments[0].userId, 5u);
}

// A script can place objects anywhere a float reaches, NaN included: the pass meets them without
// an overflowing conversion, and what is not a number touches nothing.
TEST_F(CollisionPassTest, ObjectsAsFarOutAsFloatsGoMeetWithoutOverflow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector2D at;
        bool touching;
    };
    for (const Case& c : {Case{{nan, 50}, false}, Case{{1e30f, 1e30f}, false}, Case{{-inf, 50}, false},
                          Case{{3e6f, -3e6f}, true}, Case{{100, 50}, true}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        engine.Clear();
        layer = static_cast<unsigned char>(engine.AddLayer());
        engine.SetLayerGrid(layer, Point2D(0, 0), 640, 480, 100);
        ObjectId head = Add({100, 50}, 0, 1, 1);
        ObjectId other = Add({100, 50}, 0, 2, 2);
        Object(other)->SetUpdateOnIdle(true);
        engine.SetObjectPosition(head, c.at);
        engine.SetObjectPosition(other, c.at);
        engine.Update(0.016f);
        engine.Update(0.016f);
        EXPECT_EQ(engine.ObjectInCollision(head), c.touching);
    }
}
