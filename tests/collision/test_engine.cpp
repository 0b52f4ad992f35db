/*
 * Drives a CollisionEngine through its public calls and checks the ids, slots and stored state
 * that come out. AddObject answers with an id that packs a local id, a Z value and a layer index,
 * and the later calls find the object through that id. Slots count from 1 in each layer and entry
 * 0 stays empty, so an empty layer already reports a count of 1. An accepted object belongs to the
 * engine, while a refused one, reported as id 0, is still the test's to delete. Poses are set
 * before Update, because Update turns the end pose into the next start pose.
 */
#include <gtest/gtest.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using CollisionTest::MakeActor;

namespace {

// The result is only stored and compared, never dereferenced, as no object lives at that address.
// The factor 16 keeps different numbers apart and the addresses aligned: FakeOwner(2) is address
// 32.
Plaxen::GameObject* FakeOwner(std::uintptr_t n) { return reinterpret_cast<Plaxen::GameObject*>(n * 16); }

// Drops the Z value in bits 16 to 23 and the layer in bits 24 to 31, leaving the part that gives
// kind and slot. A dynamic object's local id is 9535 plus its slot, so 9538 means slot 3.
unsigned LocalId(ObjectId id) { return id & 0xFFFFu; }

// The caller owns the returned shape until AddObject accepts it; a test whose add is refused has
// to delete it.
StaticCollisionCircle* MakeCircle(float x, float y, float r, unsigned char z = 0, unsigned userId = 0)
{
    auto* shape = CORE_NEW StaticCollisionCircle();
    shape->SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(x, y), r));
    shape->SetZCollision(z);
    shape->SetUserId(userId);
    return shape;
}

StaticCollisionLineSegment* MakeSegment(Math::Point2D a, Math::Point2D b, unsigned char z = 0)
{
    auto* shape = CORE_NEW StaticCollisionLineSegment();
    shape->SetLineSegment(CORE_NEW Math::LineSegment2D(a, b));
    shape->SetZCollision(z);
    return shape;
}

class CollisionEngineTest : public testing::Test {
protected:
    // The layer and serial counters are static and outlive any one engine, so Clear puts them back
    // to their start values before each test.
    void SetUp() override { engine.Clear(); }
    CollisionEngine engine;
};

} // namespace

TEST_F(CollisionEngineTest, LayersAfterClearStartFromIndexZero)
{
    EXPECT_EQ(engine.AddLayer(), 0);
    EXPECT_EQ(engine.AddLayer(), 1);
    EXPECT_EQ(engine.GetLayer(1)->GetLayerIndex(), 1);
    engine.Clear();
    EXPECT_EQ(engine.GetLayerCount(), 0);
    // The index comes from a shared counter, so without the reset in Clear this layer would be
    // number 2 although it sits at position 0.
    EXPECT_EQ(engine.AddLayer(), 0);
    EXPECT_EQ(engine.GetLayer(0)->GetLayerIndex(), 0);
}

TEST_F(CollisionEngineTest, AddObjectToAMissingLayerStoresNothing)
{
    engine.AddLayer();
    auto* object = CORE_NEW DynamicObject();
    EXPECT_EQ(engine.AddObject(object, 1, Math::Vector2D()), 0u);
    // The count includes the empty entry 0, so 1 means that the refused object took no slot.
    EXPECT_EQ(engine.GetLayer(0)->GetDynamicObjectsNumber(), 1);
    // The caller keeps an object the engine refused.
    delete object;
    EXPECT_EQ(engine.AddObject(nullptr, 0, Math::Vector2D()), 0u);
}

TEST_F(CollisionEngineTest, DynamicSlotsAreReusedOldestFirst)
{
    engine.AddLayer();
    std::vector<ObjectId> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D()));
    // The first object lands in slot 1, and 9535 + 1 = 9536.
    EXPECT_EQ(LocalId(ids[0]), 9536u);
    EXPECT_EQ(LocalId(ids[4]), 9540u);
    engine.RemoveObject(ids[2]); // slot 3
    engine.RemoveObject(ids[1]); // slot 2
    // A second removal must not queue slot 2 again, or two later objects would be given the same
    // slot.
    engine.RemoveObject(ids[1]); // already empty: nothing
    // The free list keeps the order of removal, not of slot number, and AddObject takes from its
    // front.
    EXPECT_EQ(engine.GetLayer(0)->freeDynamicObjects, (std::vector<int>{3, 2}));
    EXPECT_EQ(engine.GetCollisionObject(ids[2]), nullptr);
    ObjectId first = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D());
    ObjectId second = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D());
    EXPECT_EQ(LocalId(first), 9538u);
    EXPECT_EQ(LocalId(second), 9537u);
    EXPECT_EQ(static_cast<DynamicObject*>(engine.GetCollisionObject(second))->slotIndex, 2);
    // With the free list used up, the next object goes behind the five original slots: slot 6,
    // local id 9541.
    EXPECT_EQ(LocalId(engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D())), 9541u);
}

TEST_F(CollisionEngineTest, SlotArraysGrowByTheirSteps)
{
    engine.AddLayer();
    engine.AddLayer();
    CollisionLayer* layer = engine.GetLayer(1);
    EXPECT_EQ(engine.GetStaticCirclesNumber(1), 1);
    for (int i = 0; i < 24; ++i)
        engine.AddObject(CORE_NEW DynamicObject(), 1, Math::Vector2D());
    // Slots 1 to 24 and the empty entry 0 make 25 entries, and the array has already grown to 50
    // by then.
    EXPECT_EQ(layer->dynamicObjectsBuffer, 50);
    EXPECT_EQ(layer->dynamicObjects.size(), 50u);
    std::vector<ObjectId> circles;
    for (int i = 0; i < 9; ++i)
        circles.push_back(engine.AddObject(MakeCircle(100, 100, 10, 4), 1, Math::Vector2D(7, 7)));
    // Nine circles and entry 0 make 10 entries, and here too the array has grown ahead of the next
    // add.
    EXPECT_EQ(layer->circlesBuffer, 20);
    EXPECT_EQ(engine.GetStaticCirclesNumber(1), 10);
    // The static circle in slot 3 of the second layer.
    EXPECT_EQ(circles[2], 538u | 4u << 16 | 1u << 24);
    EXPECT_EQ(engine.GetStaticCircles(1)[3], engine.GetCollisionObject(circles[2]));
    EXPECT_EQ(engine.GetStaticCircles(1)[0], nullptr);
    // Counts are kept per layer, so filling layer 1 leaves layer 0 at its empty count.
    EXPECT_EQ(engine.GetStaticCirclesNumber(0), 1);
}

TEST_F(CollisionEngineTest, AFullKindRangeRefusesMoreObjects)
{
    engine.AddLayer();
    CollisionLayer* layer = engine.GetLayer(0);
    // One cell of 100 by 100 covers the whole layer, so all the circles at (50, 50) are listed in
    // the same cell.
    layer->SetGrid(Math::Vector2D(), 100, 100, 1, 1, 100);
    ObjectId last = 0;
    // Circle slots run from 1 to 2999. The last gives 535 + 2999 = 3534, and slot 3000 would give
    // 3535, where the line segments' numbering begins.
    for (int i = 0; i < 2999; ++i)
        ASSERT_NE(last = engine.AddObject(MakeCircle(50, 50, 1), 0, Math::Vector2D()), 0u);
    EXPECT_EQ(LocalId(last), 3534u);
    auto* extra = MakeCircle(50, 50, 1);
    // The next slot would fall into the line segments' range.
    EXPECT_EQ(engine.AddObject(extra, 0, Math::Vector2D()), 0u);
    delete extra;
    // 2999 circles and entry 0; the refused add did not raise the count.
    EXPECT_EQ(engine.GetStaticCirclesNumber(0), 3000);
}

TEST_F(CollisionEngineTest, CloneObjectCopiesIntoTheSameLayer)
{
    ActorPtr actor(MakeActor({{{2, 1, 1}}}));
    engine.AddLayer();
    engine.AddLayer();
    auto* source = CORE_NEW DynamicObject();
    source->AddCollisionData(actor.get(), 0, 0);
    source->SetZCollision(6);
    source->SetGameObject(FakeOwner(1));
    ObjectId id = engine.AddObject(source, 1, Math::Vector2D(10, 20));
    // Gives the source one result before it is copied, so that the check on the copy's count can
    // tell an empty buffer from a copied one.
    source->GetCollisionResults()->CommitRectangleResult();

    ObjectId copyId = engine.CloneObject(id, Math::Vector2D(30, 40), FakeOwner(2));
    // The copy takes slot 2 of layer 1 and keeps the source's Z value 6. Its owner and position
    // come from the arguments instead.
    EXPECT_EQ(copyId, EncodeObjectId(9537, 1, 6));
    auto* copy = static_cast<DynamicObject*>(engine.GetCollisionObject(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetGameObject(), FakeOwner(2));
    EXPECT_EQ(copy->slotIndex, 2);
    EXPECT_EQ(copy->position, Math::Vector2D(30, 40));
    EXPECT_EQ(copy->GetCollisionActor(), actor.get());
    EXPECT_EQ(copy->GetCollisionResults()->currentRectanglesNumber, 0);

    ObjectId circleId = engine.AddObject(MakeCircle(0, 0, 3, 2, 77), 1, Math::Vector2D());
    // The position argument has no effect on a static circle: its center stays at (0, 0), while
    // the user id and Z value are carried over.
    ObjectId circleCopy = engine.CloneObject(circleId, Math::Vector2D(5, 5), FakeOwner(3));
    EXPECT_EQ(circleCopy, EncodeObjectId(537, 1, 2));
    auto* shape = static_cast<StaticCollisionCircle*>(engine.GetCollisionObject(circleCopy));
    EXPECT_EQ(shape->GetUserId(), 77u);
    EXPECT_EQ(shape->GetCircle()->center, Math::Point2D(0, 0));

    engine.RemoveObject(id);
    // The slot is empty after the removal, so there is nothing to copy and the answer is 0.
    EXPECT_EQ(engine.CloneObject(id, Math::Vector2D(), nullptr), 0u);
}

TEST_F(CollisionEngineTest, ZCollisionIsStoredAndTheIdRebuilt)
{
    engine.AddLayer();
    ObjectId id = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D());
    ObjectId rebuilt = engine.SetObjectZCollision(id, 255);
    // A dynamic object's Z value stops at 254, and the new id carries the stored 254 rather than
    // the requested 255.
    EXPECT_EQ(rebuilt, EncodeObjectId(9536, 0, 254));
    EXPECT_EQ(static_cast<DynamicObject*>(engine.GetCollisionObject(id))->GetZCollision(), 254);
    // The old id still carries the old value and still names the object.
    EXPECT_EQ(engine.GetObjectZCollision(id), 0);
    EXPECT_EQ(engine.GetObjectZCollision(rebuilt), 254);
    EXPECT_EQ(engine.GetCollisionObject(id), engine.GetCollisionObject(rebuilt));

    ObjectId circle = engine.AddObject(MakeCircle(1, 1, 1), 0, Math::Vector2D());
    // Static circles have no such limit and keep 255.
    EXPECT_EQ(engine.SetObjectZCollision(circle, 255), EncodeObjectId(536, 0, 255));
}

TEST_F(CollisionEngineTest, PosesAreRoutedToDynamicObjectsAndTileMaps)
{
    engine.AddLayer();
    ObjectId id = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D(1, 2));
    auto* object = static_cast<DynamicObject*>(engine.GetCollisionObject(id));
    engine.SetObjectCenter(id, Math::Vector2D(4, 0));
    // The stored position is the given point minus the center: (1, 2) - (4, 0) = (-3, 2). Later
    // positions and old positions are shifted in the same way, so (10, 10) is stored as (6, 10).
    EXPECT_EQ(object->position, Math::Vector2D(-3, 2));
    engine.SetObjectPosition(id, Math::Vector2D(10, 10));
    EXPECT_EQ(object->position, Math::Vector2D(6, 10));
    engine.SetObjectOldPosition(id, Math::Vector2D(8, 10));
    EXPECT_EQ(object->oldPosition, Math::Vector2D(4, 10));
    engine.SetObjectOrientation(id, 30);
    engine.SetObjectOldOrientation(id, 20);
    EXPECT_EQ(object->orientation, 30.0f);
    EXPECT_EQ(object->oldOrientation, 20.0f);

    auto* map = CORE_NEW TileMap();
    ObjectId mapId = engine.AddObject(map, 0, Math::Vector2D(100, 50));
    engine.SetObjectCenter(mapId, Math::Vector2D(10, 10));
    // A tile map's corner follows the same rule: (100, 50) - (10, 10) = (90, 40).
    EXPECT_EQ(map->cornerPosition, Math::Vector2D(90, 40));
    engine.SetObjectPosition(mapId, Math::Vector2D(200, 200));
    EXPECT_EQ(map->cornerPosition, Math::Vector2D(190, 190));
    // The overload with two floats sets a tile map's corner directly and leaves the center out,
    // unlike the vector overload above.
    engine.SetObjectPosition(mapId, 5.0f, 6.0f);
    EXPECT_EQ(map->cornerPosition, Math::Vector2D(5, 6));
}

TEST_F(CollisionEngineTest, ResultBuffersOnlyForOccupiedDynamicSlots)
{
    engine.AddLayer();
    ObjectId id = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D());
    ObjectId circle = engine.AddObject(MakeCircle(1, 1, 1), 0, Math::Vector2D());
    ASSERT_NE(engine.GetCollisionResults(id), nullptr);
    // Static shapes have no result buffer, so callers must expect null for their ids.
    EXPECT_EQ(engine.GetCollisionResults(circle), nullptr);
    EXPECT_FALSE(engine.ObjectInCollision(id));
    engine.GetCollisionResults(id)->CommitCircleResult();
    EXPECT_TRUE(engine.ObjectInCollision(id));
    engine.ResetCollisionResults(id);
    EXPECT_FALSE(engine.ObjectInCollision(id));
    engine.RemoveObject(id);
    EXPECT_EQ(engine.GetCollisionResults(id), nullptr);
}

TEST_F(CollisionEngineTest, UpdateResetsTheResultsOfObjectsWithAFrame)
{
    ActorPtr actor(MakeActor({{{1, 0, 0}}}));
    engine.AddLayer();
    auto* withActor = CORE_NEW DynamicObject();
    withActor->AddCollisionData(actor.get(), 0, 0);
    ObjectId a = engine.AddObject(withActor, 0, Math::Vector2D());
    ObjectId b = engine.AddObject(CORE_NEW DynamicObject(), 0, Math::Vector2D());
    engine.GetCollisionResults(a)->CommitRectangleResult();
    engine.GetCollisionResults(b)->CommitRectangleResult();
    engine.SetObjectPosition(a, Math::Vector2D(5, 0));

    engine.Update(1.0f / 60);
    EXPECT_EQ(engine.GetCollisionResults(a)->currentRectanglesNumber, 0);
    // An object without an actor is left out of the pass.
    EXPECT_EQ(engine.GetCollisionResults(b)->currentRectanglesNumber, 1);
    // The end pose became the next start pose.
    EXPECT_EQ(withActor->oldPosition, Math::Vector2D(5, 0));
    EXPECT_TRUE(withActor->moving);
    // No pose was set since the last pass, so start and end are both (5, 0) and the object counts
    // as resting.
    engine.Update(1.0f / 60);
    EXPECT_FALSE(withActor->moving);
}

TEST_F(CollisionEngineTest, LayerGridSetUp)
{
    engine.AddLayer();
    engine.SetLayerGrid(0, Math::Point2D(-10, -20), 1000, 420, 30);
    const CollisionGrid* grid = engine.GetLayerGrid(0);
    ASSERT_NE(grid, nullptr);
    // The requested cell size of 30 is raised to 50. The counts follow from the raised size plus
    // one extra cell: 1000 / 50 + 1 = 21 across, and 420 / 50 rounded down, plus 1, gives 9.
    EXPECT_EQ(grid->cellSize, 50.0f);
    EXPECT_EQ(grid->numberOfCellsX, 21);
    EXPECT_EQ(grid->numberOfCellsY, 9);
    EXPECT_EQ(grid->origin, Math::Vector2D(-10, -20));
    engine.SetLayerGrid(1, Math::Point2D(), 10, 10, 100); // no such layer
    EXPECT_EQ(engine.GetLayerGrid(1), nullptr);
}

TEST_F(CollisionEngineTest, RemoveStaticGeometryReleasesTheArrays)
{
    engine.AddLayer();
    engine.AddObject(MakeCircle(10, 10, 5), 0, Math::Vector2D());
    engine.AddObject(MakeSegment({0, 0}, {50, 0}), 0, Math::Vector2D());
    engine.AddObject(MakeSegment({0, 0}, {0, 50}), 0, Math::Vector2D());
    engine.RemoveStaticGeometry(0);
    EXPECT_EQ(engine.GetStaticCircles(0), nullptr);
    EXPECT_EQ(engine.GetStaticLineSegments(0), nullptr);
    // The arrays are gone but the counts stay: entry 0 and one circle make 2, entry 0 and two
    // segments make 3. Code that loops up to a count must therefore check the array for null
    // first.
    EXPECT_EQ(engine.GetStaticCirclesNumber(0), 2);
    EXPECT_EQ(engine.GetStaticLineSegmentsNumber(0), 3);
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(536, 0, 0)), nullptr);
    // A shape added afterwards gets an array again, in the next slot.
    ObjectId id = engine.AddObject(MakeCircle(1, 1, 1), 0, Math::Vector2D());
    // Since the count was kept, the new circle gets slot 2 and not the slot of the removed one.
    EXPECT_EQ(LocalId(id), 537u);
    EXPECT_NE(engine.GetCollisionObject(id), nullptr);
}

TEST_F(CollisionEngineTest, ClearResetsTheSerialCounters)
{
    engine.AddLayer();
    engine.AddObject(MakeCircle(1, 1, 1), 0, Math::Vector2D());
    engine.AddObject(MakeSegment({0, 0}, {1, 1}), 0, Math::Vector2D());
    engine.AddObject(CORE_NEW TileMap(), 0, Math::Vector2D());
    engine.Clear();
    EXPECT_EQ(StaticCollisionCircle::GetNextId(), 1);
    EXPECT_EQ(StaticCollisionLineSegment::GetNextId(), 1);
    EXPECT_EQ(TileMap::GetNextSerialNumber(), 1);
    EXPECT_EQ(CollisionLayer::GetLayerCounter(), 0);
}

TEST_F(CollisionEngineTest, AtMost256LayersBecauseIdsNameLayersInEightBits)
{
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ(engine.AddLayer(), k);
    // Indices 0 to 255 fill the eight layer bits of an id, so layer 256 could not be told from
    // layer 0; the add is refused with -1.
    EXPECT_EQ(engine.AddLayer(), -1);
    EXPECT_EQ(engine.GetLayerCount(), 256);
    EXPECT_EQ(engine.GetLayer(255)->GetLayerIndex(), 255);
    // After Clear the full range is there again.
    engine.Clear();
    EXPECT_EQ(engine.AddLayer(), 0);
}

TEST_F(CollisionEngineTest, HugeGridsGetFewerLargerCellsOverTheSameArea)
{
    engine.AddLayer();
    // Unbounded, this would ask for 1.6e15 cells.
    engine.SetLayerGrid(0, Math::Point2D(0, 0), 2000000000, 2000000000, 50);
    const CollisionGrid* grid = engine.GetLayerGrid(0);
    ASSERT_NE(grid, nullptr);
    // Widened before multiplying, because the product of two int counts could overflow.
    int64_t cells = int64_t(grid->numberOfCellsX) * grid->numberOfCellsY;
    EXPECT_LE(cells, CollisionGrid::MaxCells);
    // Doubling the cell size cuts the count to about a quarter, so this lower bound fails if the
    // cells are made much larger than the limit requires.
    EXPECT_GT(cells, CollisionGrid::MaxCells / 4);
    EXPECT_GE(double(grid->numberOfCellsX) * grid->cellSize, 2e9);
    EXPECT_GE(double(grid->numberOfCellsY) * grid->cellSize, 2e9);

    // The layer still works: a circle of a moving box runs into a static circle.
    engine.AddObject(MakeCircle(0, 0, 5), 0, Math::Vector2D());
    ActorPtr actor(MakeActor({{{0, 1, 0}}}));
    auto* box = CORE_NEW DynamicObject();
    box->AddCollisionData(actor.get(), 0, 0);
    box->SetCollisionType(true);
    box->SetCanCollid(0, true);
    ObjectId id = engine.AddObject(box, 0, Math::Vector2D(-20, -1));
    box->ResetMotion();
    engine.Update(0.016f);
    EXPECT_FALSE(engine.ObjectInCollision(id));
    // The move from x = -20 to x = 20 passes the static circle at the origin within a single
    // Update.
    engine.SetObjectPosition(id, Math::Vector2D(20, -1));
    engine.Update(0.016f);
    EXPECT_TRUE(engine.ObjectInCollision(id));
}
