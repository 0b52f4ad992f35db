#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"
#include "core/math/Math_Utilities.h"

using namespace Collision2D;
using CollisionTest::ActorPtr;
using CollisionTest::Bytes;
using CollisionTest::MakeActor;

namespace {

// A world with two layers: dynamic objects with results, candidates and an emptied slot,
// static shapes and a tile map.
void BuildWorld(CollisionEngine& engine, CollisionActor* actor)
{
    engine.Clear();
    engine.AddLayer();
    engine.AddLayer();
    engine.SetLayerGrid(1, Math::Point2D(-100, -100), 800, 600, 120);
    for (int i = 0; i < 3; ++i) {
        auto* object = CORE_NEW DynamicObject();
        object->AddCollisionData(actor, 0, 0);
        object->SetZCollision(static_cast<unsigned char>(i + 1));
        object->SetCanCollid(2, true);
        object->SetCollisionThickness(1.5f);
        object->SetCollisionType(i == 1);
        object->SetCurrentCollisionFrame(0, 1, true, i == 2);
        ObjectId id = engine.AddObject(object, 1, Math::Vector2D(10.0f * static_cast<float>(i), 5));
        engine.SetObjectCenter(id, Math::Vector2D(2, 1));
        engine.SetObjectOrientation(id, 15.0f * static_cast<float>(i));
    }
    engine.Update(0.016f);
    auto* first = static_cast<DynamicObject*>(engine.GetCollisionObject(EncodeObjectId(9536, 1, 0)));
    // Known contents in place of what the pass found.
    first->candidatesCount = 0;
    first->GetCollisionResults()->Reset();
    for (int k = 0; k < 7; ++k)
        first->AddCandidate(k + 2);
    CollisionResultBuffer* results = first->GetCollisionResults();
    for (int k = 0; k < 7; ++k) {
        results->rectangles[static_cast<std::size_t>(k)].id = 1000 + k;
        results->rectangles[static_cast<std::size_t>(k)].rectangleIntersection = VekRect(k, 0, 1, -1);
        results->CommitRectangleResult();
    }
    results->circles[0].numberOfIntersectedPoints = 2;
    results->circles[0].contactPoint[1] = Math::Point2D(3, 4);
    results->CommitCircleResult();
    results->dynamicGeometries[0].lineSegments[0].userId = 12;
    results->dynamicGeometries[0].CommitLineSegmentResult();
    results->CommitDynamicGeometryResult();
    TMAP_DATA entry;
    entry.id = 9;
    entry.cellX = 4;
    results->tileMaps[0].AddNewEntry(entry);
    results->tileMaps[0].AddStaticEntry(entry);
    results->CommitTileMapResult();
    engine.RemoveObject(EncodeObjectId(9537, 1, 0));

    for (int i = 0; i < 3; ++i) {
        auto* circle = CORE_NEW StaticCollisionCircle();
        circle->SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(50.0f * static_cast<float>(i), 70), 30));
        circle->SetUserId(static_cast<unsigned>(i + 40));
        engine.AddObject(circle, 0, Math::Vector2D());
    }
    auto* segment = CORE_NEW StaticCollisionLineSegment();
    segment->SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(0, 0), Math::Point2D(300, 150)));
    segment->SetZCollision(3);
    engine.AddObject(segment, 1, Math::Vector2D());

    auto* map = CORE_NEW TileMap();
    map->SetBoundingRectangle(100, 0, 200, 0);
    map->SetZCollision(5);
    engine.AddObject(map, 0, Math::Vector2D(16, 32));
}

// Index of the first byte where two records differ, or -1 when they are equal.
long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::vector<unsigned char> Save(const CollisionEngine& engine)
{
    Core::MemoryFile file;
    engine.Save(file);
    return Bytes(file);
}

} // namespace

TEST(CollisionSaving, EngineRoundTripIsByteExact)
{
    ActorPtr actor(MakeActor({{{1, 2, 1}, {3, 1, 2}}}));
    CollisionEngine engine;
    BuildWorld(engine, actor.get());
    std::vector<unsigned char> saved = Save(engine);
    int interpolation = GetMaximumInterpolationValue();

    CollisionEngine loaded;
    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    loaded.Load(in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(FirstDifference(Save(loaded), saved), -1) << saved.size();
    EXPECT_EQ(GetMaximumInterpolationValue(), interpolation);

    ASSERT_EQ(loaded.GetLayerCount(), 2);
    EXPECT_EQ(loaded.GetLayer(0)->GetLayerIndex(), 0);
    EXPECT_EQ(loaded.GetLayer(1)->GetLayerIndex(), 1);
    // The emptied dynamic slot stays empty and is the first one handed out again.
    EXPECT_EQ(loaded.GetCollisionObject(EncodeObjectId(9537, 1, 0)), nullptr);
    auto* object = static_cast<DynamicObject*>(loaded.GetCollisionObject(EncodeObjectId(9536, 1, 0)));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetGameObject(), nullptr);
    EXPECT_EQ(object->GetCollisionActor(), nullptr);
    EXPECT_EQ(object->GetCandidatesCount(), 7);
    EXPECT_EQ(object->GetCollisionResults()->currentRectanglesNumber, 7);
    EXPECT_EQ(object->GetCollisionResults()->rectangles[6].id, 1006);
    EXPECT_EQ(loaded.GetStaticCirclesNumber(0), 4);
    auto* circle = static_cast<StaticCollisionCircle*>(loaded.GetCollisionObject(EncodeObjectId(538, 0, 0)));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->GetUserId(), 42u);
    EXPECT_EQ(circle->GetCircle()->center, Math::Point2D(100, 70));
    // The grid keeps the static shapes it listed.
    EXPECT_EQ(FirstDifference(Save(loaded), saved), -1) << saved.size();
    ObjectId reused = loaded.AddObject(CORE_NEW DynamicObject(), 1, Math::Vector2D());
    EXPECT_EQ(reused & 0xFFFFu, 9537u);
}

// The sub-step cap rides in every dynamic object's record and comes back as it was set, however
// large: the world loaded from a save saves the same bytes. A far move in the loaded world is
// cut into no more sub-steps than the cap allows and MaxSubSteps bounds: the count that every
// test of the pass runs on the move, against partners and static shapes alike.
TEST(CollisionSaving, TheSubStepCapComesBackAsSetAndAnyCapCutsAMoveIntoBoundedSubSteps)
{
    ActorPtr actor(MakeActor({{{2, 1, 0}}}));
    const int interpolation = GetMaximumInterpolationValue();
    struct Case {
        int cap;
        int subSteps; // of a move of a million units
    };
    for (const Case& c : {Case{300, 300}, Case{5000, MaxSubSteps}, Case{std::numeric_limits<int32_t>::max(), MaxSubSteps}}) {
        SCOPED_TRACE(c.cap);
        CollisionEngine engine;
        engine.AddLayer();
        engine.SetLayerGrid(0, Math::Point2D(-100, -100), 2000, 200, 100);
        std::vector<ObjectId> ids;
        for (const bool shapes : {false, true, true}) {
            auto* object = CORE_NEW DynamicObject();
            object->AddCollisionData(actor.get(), 0, 0);
            object->SetCollisionType(shapes);
            object->SetCanCollid(0, true);
            ids.push_back(engine.AddObject(object, 0, Math::Vector2D(0, 20.0f * static_cast<float>(ids.size()))));
        }
        auto* wall = CORE_NEW StaticCollisionLineSegment();
        wall->SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(500, -100), Math::Point2D(500, 100)));
        engine.AddObject(wall, 0, Math::Vector2D());
        SetMaximumInterpolationValue(c.cap);
        const std::vector<unsigned char> saved = Save(engine);

        SetMaximumInterpolationValue(20);
        CollisionEngine loaded;
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
        loaded.Load(in);
        EXPECT_EQ(GetMaximumInterpolationValue(), c.cap);
        EXPECT_EQ(FirstDifference(Save(loaded), saved), -1);

        for (const ObjectId id : ids) {
            static_cast<DynamicObject*>(loaded.GetCollisionObject(id))->AddCollisionData(actor.get(), 0, 0);
            loaded.SetObjectPosition(id, Math::Vector2D(1e6f, 0));
        }
        loaded.Update(0.016f);
        for (const ObjectId id : ids)
            EXPECT_EQ(static_cast<DynamicObject*>(loaded.GetCollisionObject(id))->subStepCount, c.subSteps);
    }
    RestoreMaximumInterpolationValue(interpolation);
}

TEST(CollisionSaving, LoadAppendsBehindExistingLayers)
{
    ActorPtr actor(MakeActor({{{1, 0, 0}}}));
    CollisionEngine engine;
    BuildWorld(engine, actor.get());
    std::vector<unsigned char> saved = Save(engine);
    CollisionEngine target;
    target.AddLayer();
    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    target.Load(in);
    EXPECT_EQ(target.GetLayerCount(), 3);
}

TEST(CollisionSaving, StaticShapeRecordsAndCounters)
{
    StaticCollisionCircle::ResetIdCounter();
    StaticCollisionCircle a, b, c;
    EXPECT_EQ(a.GetId(), 1);
    EXPECT_EQ(c.GetId(), 3);
    StaticCollisionCircle copy(b);
    EXPECT_EQ(copy.GetId(), 4);
    StaticCollisionLineSegment::ResetIdCounter();
    StaticCollisionLineSegment segment;
    EXPECT_EQ(segment.GetId(), 1);

    // Saving with the counter at 7, loading after it reached 12, sets it back to 7.
    while (StaticCollisionCircle::GetNextId() < 7)
        StaticCollisionCircle filler;
    StaticCollisionCircle shape;
    shape.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(1, 2), 3));
    shape.SetZCollision(9);
    shape.tested = true;
    Core::MemoryFile file;
    shape.Save(file);
    EXPECT_EQ(file.GetSize(), 4u + 12 + 12 + 2);
    while (StaticCollisionCircle::GetNextId() < 12)
        StaticCollisionCircle filler;
    StaticCollisionCircle loaded;
    loaded.SetGameObject(reinterpret_cast<Plaxen::GameObject*>(0x40));
    loaded.Load(file);
    EXPECT_EQ(StaticCollisionCircle::GetNextId(), 8);
    EXPECT_EQ(loaded.GetId(), shape.GetId());
    EXPECT_EQ(loaded.GetZCollision(), 9);
    EXPECT_TRUE(loaded.tested);
    EXPECT_EQ(loaded.GetGameObject(), nullptr);
    EXPECT_EQ(loaded.GetCircle()->radius, 3.0f);
}

// A damaged save must neither read past its end nor crash: every truncation and a series of
// byte corruptions load into a consistent engine and set the stream's error state when the
// record cannot be what it claims.
TEST(CollisionSaving, DamagedRecordsLoadSafely)
{
    ActorPtr actor(MakeActor({{{1, 1, 1}, {2, 0, 1}}}));
    CollisionEngine engine;
    BuildWorld(engine, actor.get());
    std::vector<unsigned char> saved = Save(engine);
    int interpolation = GetMaximumInterpolationValue();

    std::size_t stride = saved.size() / 300 + 1;
    for (std::size_t length = 0; length < saved.size(); length += stride) {
        CollisionEngine target;
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(length));
        target.Load(in);
        EXPECT_TRUE(in.HasError()) << length;
        target.Update(0.016f);
    }

    Math::SeedRandom(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<unsigned char> damaged = saved;
        for (int k = 0; k < 4; ++k) {
            std::size_t at = static_cast<std::size_t>(Math::Rand()) * damaged.size() / (Math::RandMax + 1);
            damaged[at] = static_cast<unsigned char>(Math::Rand() & 0xFF);
        }
        CollisionEngine target;
        Core::MemoryFile in(damaged.data(), static_cast<uint32_t>(damaged.size()));
        target.Load(in);
        target.Update(0.016f);
        for (int layer = 0; layer < target.GetLayerCount(); ++layer) {
            ObjectId id = target.AddObject(CORE_NEW DynamicObject(), static_cast<unsigned char>(layer), Math::Vector2D());
            if (id)
                target.RemoveObject(id);
        }
    }
    RestoreMaximumInterpolationValue(interpolation);
    StaticCollisionCircle::ResetIdCounter();
}

TEST(CollisionSaving, NegativeAndHugeCountsReadAsNothing)
{
    Core::MemoryFile file;
    file << int32_t(-5);
    CollisionEngine engine;
    engine.Load(file);
    EXPECT_EQ(engine.GetLayerCount(), 0);

    Core::MemoryFile huge;
    huge << int32_t(0x7FFFFFFF) << int32_t(0);
    CollisionEngine other;
    other.Load(huge);
    EXPECT_TRUE(huge.HasError());
    EXPECT_EQ(other.GetLayerCount(), 0);
}

TEST(CollisionSaving, AWorldThatReleasedItsStaticShapesLoadsBackToTheSameBytes)
{
    ActorPtr actor(MakeActor({{{1, 2, 1}}}));
    CollisionEngine engine;
    BuildWorld(engine, actor.get());
    engine.RemoveStaticGeometry(0);
    std::vector<unsigned char> saved = Save(engine);

    CollisionEngine loaded;
    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    loaded.Load(in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(FirstDifference(Save(loaded), saved), -1) << saved.size();
    // Released as before: no arrays, the numbers kept, and a new shape takes the next slot.
    EXPECT_EQ(loaded.GetStaticCircles(0), nullptr);
    EXPECT_EQ(loaded.GetStaticLineSegments(0), nullptr);
    EXPECT_EQ(loaded.GetStaticCirclesNumber(0), engine.GetStaticCirclesNumber(0));
    auto* circle = CORE_NEW StaticCollisionCircle();
    circle->SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(1, 1), 1));
    ObjectId id = loaded.AddObject(circle, 0, Math::Vector2D());
    EXPECT_EQ(id & 0xFFFFu, 535u + static_cast<unsigned>(engine.GetStaticCirclesNumber(0)));
    EXPECT_EQ(loaded.GetCollisionObject(id), circle);
}

namespace {

// Two objects whose shapes turn about a centre set after their collision data: one rests
// turned 30 degrees, the other moves into it, two units a frame.
struct CentredPair {
    explicit CentredPair(CollisionActor* actor)
    {
        engine.AddLayer();
        engine.SetLayerGrid(0, Math::Point2D(-100, -100), 200, 200, 50);
        for (const float x : {0.0f, -40.0f}) {
            auto* object = CORE_NEW DynamicObject();
            object->AddCollisionData(actor, 0, 0);
            object->SetCollisionType(true);
            object->SetCanCollid(0, true);
            const ObjectId id = engine.AddObject(object, 0, Math::Vector2D(x, 1));
            engine.SetObjectCenter(id, Math::Vector2D(1, 2));
            engine.SetObjectOrientation(id, x == 0.0f ? 30.0f : 0.0f);
            object->ResetMotion();
            ids.push_back(id);
        }
    }
    // The world a save holds, loaded into a fresh engine.
    CentredPair(const std::vector<unsigned char>& saved, const std::vector<ObjectId>& objects) : ids(objects)
    {
        Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
        engine.Load(in);
        EXPECT_FALSE(in.HasError());
    }
    static Math::Vector2D MoverAt(int frame) { return Math::Vector2D(-40.0f + 2.0f * static_cast<float>(frame), 1); }
    void Play(int frame)
    {
        engine.SetObjectPosition(ids[1], MoverAt(frame));
        engine.Update(0.016f);
    }
    DynamicObject* Object(int k) const { return static_cast<DynamicObject*>(engine.GetCollisionObject(ids[k])); }
    // Poses, centres, placed shapes and the results of the last pass.
    std::vector<unsigned char> Snapshot() const
    {
        Core::MemoryFile out;
        for (int k = 0; k < 2; ++k) {
            const DynamicObject* o = Object(k);
            out << o->position << o->oldPosition << o->center << o->orientation;
            for (const Math::LineSegment2D* s : o->currentLineSegments)
                out << s->pointA << s->pointB;
            for (const Math::Circle2D* c : o->currentCircles)
                out << c->center;
            o->GetCollisionResults()->Save(out);
        }
        return Bytes(out);
    }
    int Hits() const { return Object(1)->GetCollisionResults()->currentDynamicGeometriesNumber; }

    CollisionEngine engine;
    std::vector<ObjectId> ids;
};

} // namespace

// Saved at any frame up to the contact and loaded into a fresh engine, the world goes on frame
// by frame as the one that saved: the centre comes back with the poses stored less it.
TEST(CollisionSaving, ALoadedWorldWithCentresCollidesFrameByFrameAsTheOneThatSaved)
{
    ActorPtr actor(MakeActor({{{2, 1, 1}}}));
    constexpr int Frames = 30;
    std::vector<std::vector<unsigned char>> straight, saves;
    int contact = -1;
    std::vector<ObjectId> ids;
    {
        CentredPair world(actor.get());
        ids = world.ids;
        for (int frame = 1; frame <= Frames; ++frame) {
            saves.push_back(Save(world.engine)); // saved before this frame
            world.Play(frame);
            straight.push_back(world.Snapshot());
            if (contact < 0 && world.Hits() > 0)
                contact = frame;
        }
    }
    ASSERT_GT(contact, 1) << "the mover reaches the resting object";
    ASSERT_LT(contact, Frames);

    for (int saved = 0; saved <= contact; ++saved) {
        SCOPED_TRACE(saved);
        CentredPair loaded(saves[static_cast<std::size_t>(saved)], ids);
        // The owner attaches the actor again, as a loaded sprite does.
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(loaded.Object(k)->GetCenter(), Math::Vector2D(1, 2));
            loaded.Object(k)->AddCollisionData(actor.get(), 0, 0);
        }
        for (int frame = saved + 1; frame <= Frames; ++frame) {
            loaded.Play(frame);
            EXPECT_TRUE(loaded.Snapshot() == straight[static_cast<std::size_t>(frame - 1)]) << "frame " << frame;
        }
    }

    // Five rounds of save and load give the bytes saved first.
    CentredPair world(actor.get());
    world.Play(1);
    const std::vector<unsigned char> first = Save(world.engine);
    std::vector<unsigned char> bytes = first;
    for (int round = 0; round < 5; ++round) {
        CollisionEngine loaded;
        Core::MemoryFile in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        loaded.Load(in);
        bytes = Save(loaded);
        EXPECT_EQ(FirstDifference(bytes, first), -1) << round;
    }
}
