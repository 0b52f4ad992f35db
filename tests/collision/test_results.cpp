/*
 * Checks the records that collision tests write: how a CollisionResultBuffer and the pools nested
 * in its records grow, are cleared and pass through a stream. A result is written into the record
 * behind the last committed one, and a Commit call then counts it and puts a fresh record behind
 * it, so code must fill first and commit second. A pool thus has three numbers that differ: its
 * count, its capacity and the records in storage. Tile entries go in through Add calls instead,
 * with no record waiting. Loading must keep these numbers consistent even when the stream is
 * damaged.
 */
#include <gtest/gtest.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_Utilities.h"

using namespace Collision2D;
using CollisionTest::Bytes;

TEST(CollisionResults, NewBufferHasItsCapacitiesButHoldsOnlyTheNextRecord)
{
    // Pools cost what they hold: the capacities are the stored and reported values, while the
    // storage is the record the next result goes into.
    CollisionResultBuffer buffer;
    EXPECT_EQ(buffer.buffer_Rectangles, 5);
    EXPECT_EQ(buffer.buffer_DynamicGeometries, 5);
    EXPECT_EQ(buffer.buffer_Circles, 5);
    EXPECT_EQ(buffer.buffer_LineSegments, 5);
    EXPECT_EQ(buffer.buffer_TileMaps, 20);
    for (std::size_t size : {buffer.rectangles.size(), buffer.dynamicGeometries.size(), buffer.circles.size(),
                             buffer.lineSegments.size(), buffer.tileMaps.size()})
        EXPECT_EQ(size, 1u);
    EXPECT_FALSE(buffer.HasResults());
    EXPECT_EQ(buffer.dynamicGeometries[0].buffer_Circles, 5);
    EXPECT_EQ(buffer.dynamicGeometries[0].circles.size(), 1u);
    EXPECT_EQ(buffer.tileMaps[0].buffer_NewIds, 20u);
    EXPECT_TRUE(buffer.tileMaps[0].newEntries.empty());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(buffer.circles[0].myCircleUserId[k], NO_USER_ID);
        EXPECT_EQ(buffer.lineSegments[0].myLineSegmentUserId[k], 192038273);
    }
}

TEST(CollisionResults, PoolsGrowByFiveAtTheCommitThatFillsThem)
{
    CollisionResultBuffer buffer;
    for (int i = 0; i < 5; ++i)
        buffer.CommitRectangleResult();
    // The fifth commit brings the count up to the capacity of 5, which rises to 10 at once.
    // Storage is the five written records plus the waiting one, so 6.
    EXPECT_EQ(buffer.currentRectanglesNumber, 5);
    EXPECT_EQ(buffer.buffer_Rectangles, 10);
    ASSERT_EQ(buffer.rectangles.size(), 6u);
    EXPECT_EQ(buffer.rectangles[5].id, 0);
    for (int i = 0; i < 20; ++i)
        buffer.CommitTileMapResult();
    // The twentieth commit fills the pool and raises 20 to 25. The next one leaves the capacity
    // alone and storage is 21 + 1 = 22.
    EXPECT_EQ(buffer.buffer_TileMaps, 25);
    buffer.CommitTileMapResult();
    EXPECT_EQ(buffer.buffer_TileMaps, 25);
    EXPECT_EQ(buffer.tileMaps.size(), 22u);

    TMAP_C record;
    TMAP_DATA entry;
    for (int i = 0; i < 20; ++i) {
        entry.cellX = i;
        record.AddNewEntry(entry);
    }
    EXPECT_EQ(record.buffer_NewIds, 25u);
    EXPECT_EQ(record.newEntries.size(), 20u); // the entries written
    EXPECT_EQ(record.newEntries[19].cellX, 19);
    EXPECT_EQ(record.currentNewIdsNumber, 20u);
}

TEST(CollisionResults, ResetClearsCountsAndOwnUserIdsOnly)
{
    CollisionResultBuffer buffer;
    // Good only until the commit below: that adds a record to the pool and may move its storage,
    // so later reads index the pool again.
    CIR_C* pending = &buffer.circles[0];
    pending->numberOfIntersectedPoints = 3;
    pending->contactPoint[1] = Math::Point2D(4, 5);
    pending->normal[1] = Math::Vector2D(0, 1);
    for (int k = 0; k < 4; ++k) {
        pending->myCircleUserId[k] = k;
        pending->myLineSegmentUserId[k] = k + 10;
    }
    buffer.CommitCircleResult();
    DGEO_C* pendingGeometry = &buffer.dynamicGeometries[0];
    for (int k = 0; k < 4; ++k)
        pendingGeometry->lineSegments[0].myCircleUserId[k] = 50 + k;
    pendingGeometry->lineSegments[0].numberOfIntersectedPoints = 1;
    pendingGeometry->CommitLineSegmentResult();
    buffer.CommitDynamicGeometryResult();
    // Sets the count without adding entries, since only its return to zero is tested.
    buffer.tileMaps[0].currentNewIdsNumber = 2;
    buffer.CommitTileMapResult();
    EXPECT_TRUE(buffer.HasResults());

    buffer.Reset();
    const CIR_C& circle = buffer.circles[0];
    const DGEO_C& geometry = buffer.dynamicGeometries[0];
    EXPECT_FALSE(buffer.HasResults());
    // Geometry outlives a reset, so contact points and normals mean something only below
    // numberOfIntersectedPoints, which is 0 again.
    EXPECT_EQ(circle.contactPoint[1], Math::Point2D(4, 5));
    EXPECT_EQ(circle.normal[1], Math::Vector2D(0, 1));
    EXPECT_EQ(circle.numberOfIntersectedPoints, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(circle.myCircleUserId[k], NO_USER_ID);
        EXPECT_EQ(circle.myLineSegmentUserId[k], NO_USER_ID);
    }
    EXPECT_EQ(geometry.currentLineSegmentsNumber, 0);
    // Inside a nested record only the first user id is cleared: slot 1 keeps 51 and the contact
    // count keeps 1. The parent's count of 0 is what marks these leftovers as stale.
    EXPECT_EQ(geometry.lineSegments[0].myCircleUserId[0], NO_USER_ID);
    EXPECT_EQ(geometry.lineSegments[0].myCircleUserId[1], 51);
    EXPECT_EQ(geometry.lineSegments[0].numberOfIntersectedPoints, 1);
    EXPECT_EQ(buffer.tileMaps[0].currentNewIdsNumber, 0u);
}

TEST(CollisionResults, BufferRoundTrip)
{
    CollisionResultBuffer buffer;
    for (int i = 0; i < 7; ++i) {
        // After i commits the pool stores i + 1 records, so index i is the waiting record.
        buffer.rectangles[static_cast<std::size_t>(i)].id = i + 1;
        buffer.rectangles[static_cast<std::size_t>(i)].gameObject = reinterpret_cast<Plaxen::GameObject*>(0x10);
        buffer.CommitRectangleResult();
    }
    buffer.circles[0].userId = 99;
    buffer.circles[0].numberOfIntersectedPoints = 2;
    buffer.CommitCircleResult();
    for (int i = 0; i < 6; ++i)
        buffer.dynamicGeometries[0].CommitCircleResult();
    buffer.CommitDynamicGeometryResult();
    TMAP_DATA_BASE entry;
    entry.hotSpotIndex = 3;
    buffer.tileMaps[0].AddStaticEntry(entry);
    buffer.CommitTileMapResult();

    Core::MemoryFile file;
    buffer.Save(file);
    CollisionResultBuffer loaded;
    loaded.Load(file);
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(loaded.buffer_Rectangles, 10);
    EXPECT_EQ(loaded.currentRectanglesNumber, 7);
    // A loaded pool is filled to its capacity of 10, while the saved one held 7 + 1 = 8 records.
    EXPECT_EQ(loaded.rectangles.size(), 10u);
    for (const BRECT_C& record : loaded.rectangles)
        EXPECT_EQ(record.gameObject, nullptr);
    EXPECT_EQ(loaded.rectangles[6].id, 7);
    EXPECT_EQ(loaded.circles[0].userId, 99u);
    EXPECT_EQ(loaded.dynamicGeometries[0].buffer_Circles, 10);
    EXPECT_EQ(loaded.tileMaps[0].staticEntries[0].hotSpotIndex, 3);
    Core::MemoryFile again;
    loaded.Save(again);
    // Equal bytes show that neither the differing storage sizes nor the object pointers, set
    // before and null after loading, reach the stream.
    EXPECT_EQ(Bytes(again), Bytes(file));
}

TEST(CollisionResults, RecordLoadsAppendTheStoredCapacity)
{
    DGEO_C stored;
    for (int i = 0; i < 5; ++i)
        stored.CommitLineSegmentResult();
    ASSERT_EQ(stored.buffer_LineSegments, 10);
    Core::MemoryFile file;
    stored.Save(file);
    DGEO_C loaded;
    loaded.Load(file);
    // Unlike the buffer's own pools, a record's pool keeps its waiting record and appends the
    // stored ones: 1 + 10 = 11.
    EXPECT_EQ(loaded.lineSegments.size(), 11u);
    EXPECT_EQ(loaded.currentLineSegmentsNumber, 5);

    TMAP_C map;
    for (int i = 0; i < 22; ++i)
        map.AddStaticEntry(TMAP_DATA_BASE());
    // Lowers the count below the 22 entries held, so that adding must go by the count: 2 loaded +
    // 23 added = 25, still within storage.
    map.currentStaticIdsNumber = 2;
    ASSERT_EQ(map.buffer_StaticIds, 25u);
    Core::MemoryFile mapFile;
    map.Save(mapFile);
    TMAP_C loadedMap;
    loadedMap.Load(mapFile);
    EXPECT_GE(loadedMap.staticEntries.size(), 25u);
    for (int i = 0; i < 23; ++i)
        loadedMap.AddStaticEntry(TMAP_DATA_BASE());
    EXPECT_EQ(loadedMap.currentStaticIdsNumber, 25u);
    EXPECT_LE(loadedMap.currentStaticIdsNumber, loadedMap.staticEntries.size());
}

TEST(CollisionResults, StoredSizesAreChecked)
{
    // A contact count beyond the four entries of a record.
    CIR_C record;
    Core::MemoryFile file;
    record.Save(file);
    std::vector<unsigned char> bytes = Bytes(file);
    // Guards the patch below: with another record layout, offset 116 would no longer be the
    // contact count.
    ASSERT_EQ(bytes.size(), 124u);
    bytes[116] = 9;
    Core::MemoryFile damaged(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CIR_C loaded;
    loaded.Load(damaged);
    EXPECT_EQ(loaded.numberOfIntersectedPoints, 4);

    // A pool count that the stream cannot hold, and a negative one.
    Core::MemoryFile pools;
    pools << int32_t(10) << int32_t(100000);
    CollisionResultBuffer buffer;
    buffer.Load(pools);
    EXPECT_TRUE(pools.HasError());
    EXPECT_EQ(buffer.currentRectanglesNumber, 0);
    Core::MemoryFile negative;
    negative << int32_t(-3) << int32_t(-3);
    CollisionResultBuffer other;
    other.Load(negative);
    EXPECT_EQ(other.currentRectanglesNumber, 0);
    // Even a refused count must leave at least one record, because the next result is written
    // before any commit.
    EXPECT_GE(other.buffer_Rectangles, 1);
    EXPECT_GE(static_cast<int>(other.rectangles.size()), other.buffer_Rectangles);
}
