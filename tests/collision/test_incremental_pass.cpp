// The pass keeps what did not change (placed geometry of objects that stayed put, results
// cleared only where written, pools grown on demand). A dense randomised scene run for many
// frames gives exactly the same objects and result records with those savings as without.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"

using namespace Collision2D;
using Math::Point2D;
using Math::Vector2D;

namespace {

CollisionActor* MakeSceneActor(int kind)
{
    auto* actor = CORE_NEW CollisionActor();
    auto* animation = CORE_NEW CollisionAnimation();
    for (int f = 0; f < 2; ++f) {
        auto* frame = CORE_NEW CollisionFrame();
        float s = 6.0f + 2.0f * static_cast<float>(f);
        frame->SetBoundingRectangle(VekRect(s, -s, s, -s), true);
        if (kind != 2) {
            // Sides facing out.
            frame->AddCollisionData(Point2D(s, s), Point2D(s, -s), 1, true);
            frame->AddCollisionData(Point2D(-s, -s), Point2D(-s, s), 2, true);
            if (kind == 0 || f == 0) {
                frame->AddCollisionData(Point2D(-s, s), Point2D(s, s), 3, true);
                frame->AddCollisionData(Point2D(s, -s), Point2D(-s, -s), 4, true);
            }
        }
        if (kind != 0) {
            frame->AddCollisionData(Point2D(1, 0), s - 2.0f, 5, true);
            if (f == 1)
                frame->AddCollisionData(Point2D(-2, 1), 2.0f, 6, true);
        }
        frame->AddCollisionData(Point2D(s, 0), true);
        frame->AddCollisionData(Point2D(0, -s), true);
        animation->AddCollisionFrame(frame);
    }
    actor->AddCollisionAnimation(animation);
    return actor;
}

template <class T>
void Mix(uint64_t& h, const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
}

// Everything of an object that the pass writes or a caller reads: its stored record (poses,
// motion, candidates, every counted result record) and its placed geometry and owners.
uint64_t Fingerprint(const DynamicObject& o)
{
    Core::MemoryFile file;
    o.Save(file);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; i < file.GetSize(); ++i)
        Mix(h, file.GetData()[i]);
    auto point = [&h](const Math::Vector2D& p) {
        Mix(h, p.x);
        Mix(h, p.y);
    };
    for (const VekRect* r : {&o.boundingRectangle, &o.oldBoundingRectangle, &o.currentBoundingRectangle,
                             &o.sweptBoundingRectangle})
        for (float side : {r->top, r->left, r->right, r->bottom})
            Mix(h, side);
    for (auto* list : {&o.oldLineSegments, &o.currentLineSegments})
        for (const Math::LineSegment2D* s : *list) {
            point(s->pointA);
            point(s->pointB);
        }
    for (auto* list : {&o.oldCircles, &o.currentCircles})
        for (const Math::Circle2D* c : *list) {
            point(c->center);
            Mix(h, c->radius);
        }
    for (auto* list : {&o.oldHotSpots, &o.currentHotSpots})
        for (const Math::Vector2D* p : *list)
            point(*p);
    const CollisionResultBuffer& r = o.collisionResults;
    for (int i = 0; i < r.currentRectanglesNumber; ++i)
        Mix(h, r.rectangles[static_cast<std::size_t>(i)].gameObject);
    for (int i = 0; i < r.currentDynamicGeometriesNumber; ++i)
        Mix(h, r.dynamicGeometries[static_cast<std::size_t>(i)].gameObject);
    for (int i = 0; i < r.currentCirclesNumber; ++i)
        Mix(h, r.circles[static_cast<std::size_t>(i)].gameObject);
    for (int i = 0; i < r.currentLineSegmentsNumber; ++i)
        Mix(h, r.lineSegments[static_cast<std::size_t>(i)].gameObject);
    for (int i = 0; i < r.currentTileMapsNumber; ++i)
        Mix(h, r.tileMaps[static_cast<std::size_t>(i)].gameObject);
    return h;
}

struct Totals {
    int rectangles = 0, geometries = 0, circles = 0, lineSegments = 0, tileMaps = 0;
};

// The fingerprints of every object after every frame of the scene.
std::vector<uint64_t> RunScene(const std::string& mapFile, Totals& totals)
{
    std::mt19937 rng(20240611u);
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    auto chance = [&](float p) { return uniform(0.0f, 1.0f) < p; };

    CollisionActor* actors[3] = {MakeSceneActor(0), MakeSceneActor(1), MakeSceneActor(2)};
    std::vector<uint64_t> prints;
    {
        CollisionEngine engine;
        engine.Clear();
        engine.AddLayer();
        engine.SetLayerGrid(0, Point2D(0, 0), 400, 300, 50);
        for (int k = 0; k < 8; ++k) {
            auto* wall = CORE_NEW StaticCollisionLineSegment();
            Point2D a(uniform(-20, 420), uniform(-20, 320));
            wall->SetLineSegment(CORE_NEW Math::LineSegment2D(a, a + Vector2D(uniform(-120, 120), uniform(-120, 120))));
            wall->SetUserId(static_cast<unsigned>(100 + k));
            wall->SetZCollision(1);
            wall->SetGameObject(reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x1000 + 16 * k)));
            engine.AddObject(wall, 0, Vector2D());
        }
        for (int k = 0; k < 5; ++k) {
            auto* circle = CORE_NEW StaticCollisionCircle();
            circle->SetCircle(CORE_NEW Math::Circle2D(Point2D(uniform(0, 400), uniform(0, 300)), uniform(3, 25)));
            circle->SetUserId(static_cast<unsigned>(200 + k));
            circle->SetZCollision(2);
            engine.AddObject(circle, 0, Vector2D());
        }
        auto* map = CORE_NEW TileMap();
        map->ReadInformation(mapFile);
        map->SetBoundingRectangle(256, 0, 320, 0);
        map->SetZCollision(1);
        map->SetGameObject(reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x2000)));
        engine.AddObject(map, 0, Vector2D(40, 30));

        struct Mover {
            ObjectId id;
            Vector2D at;
            float angle;
            float restless;
        };
        std::vector<Mover> movers;
        for (int k = 0; k < 140; ++k) {
            auto* object = CORE_NEW DynamicObject();
            object->AddCollisionData(actors[k % 3], 0, 0);
            object->SetCollisionType(chance(0.5f));
            object->SetUpdateOnIdle(chance(0.2f));
            object->SetCollisionThickness(2.0f);
            object->SetBoundingRectangleCheckingTileMap(chance(0.5f));
            object->SetZCollision(static_cast<unsigned char>(1 + k % 2));
            object->SetCanCollid(1, true);
            object->SetCanCollid(2, chance(0.8f));
            object->SetGameObject(reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x10000 + 16 * k)));
            if (chance(0.3f))
                object->SetCenter(Vector2D(uniform(-4, 4), uniform(-4, 4)));
            Mover m{0, Vector2D(uniform(0, 400), uniform(0, 300)), chance(0.3f) ? uniform(0, 360) : 0.0f,
                    chance(0.5f) ? 0.03f : 0.4f};
            m.id = engine.AddObject(object, 0, m.at);
            engine.SetObjectOrientation(m.id, m.angle);
            object->ResetMotion();
            movers.push_back(m);
        }

        for (int frame = 0; frame < 150; ++frame) {
            for (Mover& m : movers) {
                auto* object = static_cast<DynamicObject*>(engine.GetCollisionObject(m.id));
                if (chance(m.restless)) {
                    m.at += Vector2D(uniform(-6, 6), uniform(-6, 6));
                    engine.SetObjectPosition(m.id, m.at);
                }
                if (chance(m.restless * 0.3f)) {
                    m.angle += uniform(-30, 30);
                    engine.SetObjectOrientation(m.id, m.angle);
                }
                if (chance(0.02f))
                    object->SetCurrentCollisionFrame(0, static_cast<int>(rng() % 2), chance(0.5f), chance(0.5f));
                if (chance(0.005f))
                    engine.SetObjectCenter(m.id, Vector2D(uniform(-4, 4), uniform(-4, 4)));
            }
            engine.Update(1.0f / 60.0f);
            for (const Mover& m : movers) {
                const auto* object = static_cast<const DynamicObject*>(engine.GetCollisionObject(m.id));
                prints.push_back(Fingerprint(*object));
                const CollisionResultBuffer& r = object->collisionResults;
                totals.rectangles += r.currentRectanglesNumber;
                totals.geometries += r.currentDynamicGeometriesNumber;
                totals.circles += r.currentCirclesNumber;
                totals.lineSegments += r.currentLineSegmentsNumber;
                totals.tileMaps += r.currentTileMapsNumber;
            }
        }
        engine.Clear();
    }
    for (CollisionActor* actor : actors)
        DeleteCollisionActor(actor);
    return prints;
}

} // namespace

TEST(IncrementalPass, DenseRandomSceneGivesTheSameResultsAsTheFullPass)
{
    std::string mapFile = (std::filesystem::temp_directory_path() /
                           ("incremental_pass_map_" + std::to_string(::getpid()) + ".txt"))
                              .string();
    std::ofstream(mapFile) << "C: 10\nR: 8\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\n"
                              "IDs:6\n\nAssignments:6\n(1,1,0)\n(2,5,0)\n(4,3,0)\n(7,2,0)\n(8,6,0)\n(5,5,0)\n";

    Totals full, incremental;
    SetIncrementalPass(false);
    std::vector<uint64_t> reference = RunScene(mapFile, full);
    SetIncrementalPass(true);
    std::vector<uint64_t> saved = RunScene(mapFile, incremental);
    std::remove(mapFile.c_str());

    // The scene exercises every kind of result.
    EXPECT_GT(full.rectangles, 100);
    EXPECT_GT(full.geometries, 100);
    EXPECT_GT(full.circles, 20);
    EXPECT_GT(full.lineSegments, 20);
    EXPECT_GT(full.tileMaps, 20);
    ASSERT_EQ(saved.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ(saved[i], reference[i]) << "frame " << i / 140 << ", object " << i % 140;
}
