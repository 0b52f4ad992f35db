/*
 * Pins down the numbering behind object ids: how an id is packed and unpacked, which local ids
 * name a kind and slot, and what the engine answers for ids that name nothing. It also checks two
 * values shared by the whole process, the maximum interpolation value and the static circles' id
 * counter, at the limits of what they accept. Tests that change the interpolation value have to
 * put it back, as later tests in the same run see it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "collision/Collision_Engine.h"
#include "core/Core_File.h"

using namespace Collision2D;

TEST(CollisionIds, EncodeAndDecode)
{
    ObjectId id = EncodeObjectId(9536, 2, 7);
    // Layer 2 in the top byte, Z value 7 below it and the local id in the low 16 bits: 2 *
    // 16777216 + 7 * 65536 + 9536 = 34022720.
    EXPECT_EQ(id, 34022720u);
    unsigned localId;
    unsigned char layer, z;
    DecodeObjectId(id, localId, layer, z);
    EXPECT_EQ(localId, 9536u);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(z, 7);
    // With all bits set, each field must come out at its own maximum, with no bits leaking in from
    // its neighbor.
    DecodeObjectId(0xFFFFFFFFu, localId, layer, z);
    EXPECT_EQ(localId, 65535u);
    EXPECT_EQ(layer, 255);
    EXPECT_EQ(z, 255);
}

TEST(CollisionIds, KindRangesAndReservedIds)
{
    struct Case {
        unsigned localId;
        bool names;
        ObjectKind kind;
        int slot;
    };
    // A slot is the local id minus its kind's base: 3538 - 3535 = 3 and 65535 - 9535 = 56000. The
    // bases themselves would be slot 0, which is never used, so they name nothing.
    const Case cases[] = {
        {0, false, ObjectKind::None, 0},
        {1, false, ObjectKind::None, 0},
        {534, false, ObjectKind::None, 0},
        {535, false, ObjectKind::None, 0},
        {536, true, ObjectKind::StaticCollisionCircle, 1},
        {3534, true, ObjectKind::StaticCollisionCircle, 2999},
        {3535, false, ObjectKind::None, 0},
        {3538, true, ObjectKind::StaticCollisionLineSegment, 3},
        {6534, true, ObjectKind::StaticCollisionLineSegment, 2999},
        {6535, false, ObjectKind::None, 0},
        {7000, false, ObjectKind::None, 0},
        {7535, false, ObjectKind::None, 0},
        {8534, false, ObjectKind::None, 0},
        {8535, false, ObjectKind::None, 0},
        {8536, true, ObjectKind::TileMap, 1},
        {9534, true, ObjectKind::TileMap, 999},
        {9535, false, ObjectKind::None, 0},
        {9536, true, ObjectKind::DynamicObject, 1},
        {65535, true, ObjectKind::DynamicObject, 56000},
    };
    for (const Case& c : cases) {
        // Both outputs start uninitialized, so FindObjectSlot has to write them even when it
        // returns false; the table expects None and slot 0 then.
        ObjectKind kind;
        int slot;
        EXPECT_EQ(FindObjectSlot(c.localId, kind, slot), c.names) << c.localId;
        EXPECT_EQ(kind, c.kind) << c.localId;
        EXPECT_EQ(slot, c.slot) << c.localId;
    }
}

TEST(CollisionIds, MaximumInterpolationValueRefusesValuesBelowTwo)
{
    int original = GetMaximumInterpolationValue();
    EXPECT_EQ(original, 20);
    // Values below 2 are ignored rather than raised to 2, so the value stays at 20.
    SetMaximumInterpolationValue(1);
    SetMaximumInterpolationValue(0);
    SetMaximumInterpolationValue(-4);
    EXPECT_EQ(GetMaximumInterpolationValue(), 20);
    SetMaximumInterpolationValue(2);
    EXPECT_EQ(GetMaximumInterpolationValue(), 2);
    // A stored value may be 1, but never one that leaves motions without sub-steps.
    RestoreMaximumInterpolationValue(1);
    EXPECT_EQ(GetMaximumInterpolationValue(), 1);
    RestoreMaximumInterpolationValue(0);
    EXPECT_EQ(GetMaximumInterpolationValue(), 1);
    // Restore is used here because it takes back whatever value was read at the start, including
    // 1, which Set would ignore.
    RestoreMaximumInterpolationValue(original);
}

// A layer holding one object of every kind in slot 1: ids of the kind bases, of the reserved
// ranges and below 535 reach none of them.
TEST(CollisionIds, IdsThatNameNoObjectAreIgnoredByEveryOperation)
{
    CollisionEngine engine;
    engine.AddLayer();
    // The engine owns the four objects once they are added; the plain pointers are kept to check
    // after the loop that none was changed or removed.
    auto* dynamic = CORE_NEW DynamicObject();
    ASSERT_EQ(engine.AddObject(dynamic, 0, Math::Vector2D(5, 5)), EncodeObjectId(9536, 0, 0));
    auto* circle = CORE_NEW StaticCollisionCircle();
    circle->SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(50, 50), 5));
    ASSERT_EQ(engine.AddObject(circle, 0, Math::Vector2D()), EncodeObjectId(536, 0, 0));
    auto* segment = CORE_NEW StaticCollisionLineSegment();
    segment->SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(0, 0), Math::Point2D(10, 0)));
    ASSERT_EQ(engine.AddObject(segment, 0, Math::Vector2D()), EncodeObjectId(3536, 0, 0));
    auto* map = CORE_NEW TileMap();
    ASSERT_EQ(engine.AddObject(map, 0, Math::Vector2D(1, 1)), EncodeObjectId(8536, 0, 0));

    // The list mixes 0, ids below the first kind, kind bases and ids from unused ranges, since the
    // calls below do not all answer the same for them.
    for (unsigned localId : {0u, 1u, 534u, 535u, 3535u, 6535u, 7000u, 7535u, 8535u, 9535u}) {
        ObjectId id = EncodeObjectId(static_cast<int>(localId), 0, 3);
        SCOPED_TRACE(localId);
        EXPECT_EQ(engine.GetCollisionObject(id), nullptr);
        EXPECT_EQ(engine.GetCollisionResults(id), nullptr);
        EXPECT_FALSE(engine.ObjectInCollision(id));
        engine.SetObjectPosition(id, Math::Vector2D(100, 100));
        engine.SetObjectPosition(id, 100.0f, 100.0f);
        engine.SetObjectOldPosition(id, Math::Vector2D(100, 100));
        engine.SetObjectOrientation(id, 45);
        engine.SetObjectCenter(id, Math::Vector2D(3, 3));
        engine.SetDynamicObjectCanCollid(id, 1, true);
        engine.SetDynamicObjectCollisionType(id, true);
        EXPECT_FALSE(engine.GetDynamicObjectCanCollid(id, 1));
        EXPECT_EQ(engine.GetDynamicObjectCollisionType(id), 0);
        EXPECT_EQ(engine.GetDynamicObjectCollisionThickness(id), 0.0f);
        EXPECT_EQ(engine.GetCurrentDynamicObjectLineSegments(id), nullptr);
        engine.RemoveObject(id);
        // Id 0 and the kind bases give 0 from both calls. Other ids without an object come back
        // from SetObjectZCollision unchanged, still with Z value 3 and not 9, and from CloneObject
        // with the Z value cleared. A nonzero answer is therefore no proof that an object exists.
        bool base = localId == 0 || IsKindBase(localId);
        EXPECT_EQ(engine.SetObjectZCollision(id, 9), base ? 0u : id);
        EXPECT_EQ(engine.CloneObject(id, Math::Vector2D(), nullptr),
                  base ? 0u : EncodeObjectId(static_cast<int>(localId), 0, 0));
    }
    // Had a base id been taken as slot 0 or moved on to slot 1, the calls in the loop would have
    // changed these poses and flags.
    EXPECT_EQ(dynamic->position, Math::Vector2D(5, 5));
    EXPECT_EQ(dynamic->orientation, 0.0f);
    EXPECT_FALSE(dynamic->GetCanCollid(1));
    EXPECT_EQ(map->cornerPosition, Math::Vector2D(1, 1));
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(9536, 0, 0)), dynamic);
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(536, 0, 0)), circle);
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(3536, 0, 0)), segment);
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(8536, 0, 0)), map);
    // Layers and slots that do not exist name nothing either.
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(9536, 1, 0)), nullptr);
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(9537, 0, 0)), nullptr);
    // 9575 is a valid dynamic id for slot 40, but the layer holds only slot 1.
    EXPECT_EQ(engine.GetCollisionObject(EncodeObjectId(9535 + 40, 0, 0)), nullptr);
}

// A stored world brings its own id counters back: one at the top of the range wraps round
// instead of overflowing.
TEST(CollisionIds, CountersLoadedAtTheTopOfTheRangeWrapRound)
{
    StaticCollisionCircle circle;
    circle.SetCircle(CORE_NEW Math::Circle2D());
    Core::MemoryFile saved;
    circle.Save(saved);
    // The counter is the first field after the kind and the circle.
    Core::MemoryFile circleOnly;
    Math::Circle2D().Save(circleOnly);
    // The offset skips the four bytes of the kind and the circle's own record, whose size is
    // measured by saving a default circle.
    const uint32_t counterAt = 4 + circleOnly.GetSize();
    const int32_t top = std::numeric_limits<int32_t>::max();
    // Copied bytewise, because the offset need not be aligned for an int32_t.
    std::memcpy(saved.GetData() + counterAt, &top, sizeof top);

    Core::MemoryFile in(saved.GetData(), saved.GetSize());
    StaticCollisionCircle loaded;
    // Loading replaces the class-wide counter with the stored one, so circles constructed after
    // this line take their ids from there.
    loaded.Load(in);
    // The order of these two declarations matters, as each constructor takes the next id: the
    // first gets the maximum and the second the wrapped value. Signed overflow is undefined in
    // C++, so the counter cannot rely on a plain increment here.
    StaticCollisionCircle last;
    StaticCollisionCircle wrapped;
    EXPECT_EQ(last.GetId(), top);
    EXPECT_EQ(wrapped.GetId(), std::numeric_limits<int32_t>::min());
}
