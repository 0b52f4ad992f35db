// The pass keeps what did not change (placed geometry of objects that stayed put, results
// cleared only where written, pools grown on demand, the candidate lists of owners whose cells
// did not change, one placement for every sub-step of a pair that does not move, the static
// marks of type-0 objects made once). A dense randomised scene, changed every frame in every
// way a caller or a script can change it, gives exactly the same world with those savings as
// without them, frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"
#include "core/PAL_FileSystem.h"
#include "script/Lua_ScriptEngine.h"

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

void MixFile(uint64_t& h, const Core::MemoryFile& file)
{
    for (uint32_t i = 0; i < file.GetSize(); ++i)
        Mix(h, file.GetData()[i]);
}

// Everything of an object that the pass writes or a caller reads: its stored record (poses,
// motion, candidates, every counted result record, the scratch position) and its placed
// geometry, scratch rectangle and the owners in its results.
uint64_t Fingerprint(const DynamicObject& o)
{
    Core::MemoryFile file;
    o.Save(file);
    uint64_t h = 1469598103934665603ull;
    MixFile(h, file);
    auto point = [&h](const Math::Vector2D& p) {
        Mix(h, p.x);
        Mix(h, p.y);
    };
    for (const VekRect* r : {&o.boundingRectangle, &o.oldBoundingRectangle, &o.currentBoundingRectangle,
                             &o.sweptBoundingRectangle, &o.boundingRectangleAtTime})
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

// One fingerprint after a frame: of an object in a slot, or (slot 0) of its layer's grid and
// static shapes.
struct Print {
    int frame, layer, slot;
    uint64_t hash;
    bool operator==(const Print&) const = default;
};

struct Totals {
    int rectangles = 0, geometries = 0, circles = 0, lineSegments = 0, tileMaps = 0;
    int listsKept = 0, listsBuilt = 0, restingPairs = 0;
};

Plaxen::GameObject* FakeOwner(int k) { return reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x10000 + 16 * k)); }

// A scene of two layers changed every frame by one seeded generator, so that a run with the
// savings and one without do exactly the same to it.
class Scene {
public:
    Scene(const std::string& mapFile, bool savings, lua_State* L) : savings(savings), L(L)
    {
        for (int k = 0; k < 3; ++k)
            actors[k] = MakeSceneActor(k);
        engine.Clear();
        engine.AddLayer();
        engine.AddLayer();
        engine.SetLayerGrid(0, Point2D(0, 0), 400, 300, 40);
        engine.SetLayerGrid(1, Point2D(-100, -100), 300, 300, 60);
        for (int k = 0; k < 8; ++k)
            AddWall(0);
        AddWall(1);
        for (int k = 0; k < 5; ++k)
            AddCircle(0);
        auto* map = CORE_NEW TileMap();
        map->ReadInformation(mapFile);
        map->SetBoundingRectangle(256, 0, 320, 0);
        map->SetZCollision(1);
        map->SetGameObject(reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x2000)));
        engine.AddObject(map, 0, Vector2D(40, 30));

        // Clusters of objects that touch (12 apart: the small boxes share their sides) or
        // overlap (10 apart), and objects strewn apart.
        for (int k = 0; k < 60; ++k)
            Add(0, Vector2D(100.0f + 12.0f * static_cast<float>(k % 10), 60.0f + 12.0f * static_cast<float>(k / 10)), 0.0f);
        for (int k = 0; k < 30; ++k)
            Add(0, Vector2D(250.0f + 10.0f * static_cast<float>(k % 6), 180.0f + 10.0f * static_cast<float>(k / 6)), 0.0f);
        for (int k = 0; k < 60; ++k)
            Add(0, Vector2D(Uniform(0, 400), Uniform(0, 300)), Chance(0.3f) ? Uniform(0, 360) : 0.0f);
        for (int k = 0; k < 12; ++k)
            Add(1, Vector2D(Uniform(-80, 180), Uniform(-80, 180)), 0.0f);
    }

    ~Scene()
    {
        engine.Clear();
        for (CollisionActor* actor : actors)
            DeleteCollisionActor(actor);
    }

    // Changes the world as the frame's callers might, runs the pass and fingerprints it.
    void Frame(int frame, std::vector<Print>& prints, Totals& totals)
    {
        for (std::size_t k = 0; k < movers.size(); ++k)
            Touch(movers[k]);
        WorldEvents();
        ScriptEvents();
        OutsideEvents();
        // With the savings, now and then one pass without them, and back.
        const bool pause = Chance(0.03f);
        if (savings && pause)
            SetIncrementalPass(false);
        engine.Update(1.0f / 60.0f);
        if (savings && pause)
            SetIncrementalPass(true);
        if (Chance(0.01f))
            SaveAndLoad();
        Fingerprints(frame, prints, totals);
    }

private:
    struct Mover {
        ObjectId id;
        Vector2D at;
        float angle;
        float restless;
        int actor;
        Plaxen::GameObject* owner;
    };

    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }
    bool Chance(float p) { return Uniform(0.0f, 1.0f) < p; }
    int Index(std::size_t n) { return n == 0 ? 0 : static_cast<int>(rng() % n); }

    DynamicObject* Object(const Mover& m) { return static_cast<DynamicObject*>(engine.GetCollisionObject(m.id)); }

    void AddWall(unsigned char layer)
    {
        auto* wall = CORE_NEW StaticCollisionLineSegment();
        Point2D a(Uniform(-20, 420), Uniform(-20, 320));
        wall->SetLineSegment(CORE_NEW Math::LineSegment2D(a, a + Vector2D(Uniform(-120, 120), Uniform(-120, 120))));
        wall->SetUserId(static_cast<unsigned>(100 + statics));
        wall->SetZCollision(1);
        wall->SetGameObject(reinterpret_cast<Plaxen::GameObject*>(uintptr_t(0x1000 + 16 * statics++)));
        staticIds.push_back(engine.AddObject(wall, layer, Vector2D()));
    }

    void AddCircle(unsigned char layer)
    {
        auto* circle = CORE_NEW StaticCollisionCircle();
        circle->SetCircle(CORE_NEW Math::Circle2D(Point2D(Uniform(0, 400), Uniform(0, 300)), Uniform(3, 25)));
        circle->SetUserId(static_cast<unsigned>(200 + statics++));
        circle->SetZCollision(2);
        staticIds.push_back(engine.AddObject(circle, layer, Vector2D()));
    }

    // Most objects sleep for long stretches, awake or not; some fidget, a few run.
    void Add(unsigned char layer, Vector2D at, float angle)
    {
        const int k = serial++;
        auto* object = CORE_NEW DynamicObject();
        const int actor = k % 3;
        object->AddCollisionData(actors[actor], 0, 0);
        object->SetCollisionType(Chance(0.3f));
        object->SetUpdateOnIdle(Chance(0.5f));
        object->SetCollisionThickness(2.0f);
        object->SetBoundingRectangleCheckingTileMap(Chance(0.5f));
        object->SetZCollision(static_cast<unsigned char>(1 + k % 2));
        object->SetCanCollid(1, true);
        object->SetCanCollid(2, Chance(0.8f));
        object->SetGameObject(FakeOwner(k));
        if (Chance(0.3f))
            object->SetCenter(Vector2D(Uniform(-4, 4), Uniform(-4, 4)));
        const float restless = Chance(0.75f) ? 0.004f : Chance(0.85f) ? 0.04f : 0.5f;
        Mover m{0, at, angle, restless, actor, FakeOwner(k)};
        m.id = engine.AddObject(object, layer, at);
        engine.SetObjectOrientation(m.id, angle);
        object->ResetMotion();
        movers.push_back(m);
    }

    // The pose, frame and settings changes of one object.
    void Touch(Mover& m)
    {
        DynamicObject* object = Object(m);
        if (Chance(m.restless)) {
            m.at += Vector2D(Uniform(-6, 6), Uniform(-6, 6));
            engine.SetObjectPosition(m.id, m.at);
        }
        if (Chance(m.restless * 0.3f)) {
            m.angle += Uniform(-30, 30);
            engine.SetObjectOrientation(m.id, m.angle);
        }
        if (Chance(0.004f))
            object->SetCurrentCollisionFrame(0, static_cast<int>(rng() % 2), Chance(0.5f), Chance(0.5f));
        if (Chance(0.003f))
            engine.SetObjectCenter(m.id, Vector2D(Uniform(-4, 4), Uniform(-4, 4)));
        if (Chance(0.003f))
            engine.SetDynamicObjectUpdateOnIdle(m.id, Chance(0.5f));
        if (Chance(0.003f))
            engine.SetDynamicObjectCollisionType(m.id, Chance(0.5f));
        if (Chance(0.003f))
            m.id = engine.SetObjectZCollision(m.id, static_cast<unsigned char>(1 + rng() % 3));
        if (Chance(0.003f))
            engine.SetDynamicObjectCanCollid(m.id, static_cast<unsigned char>(1 + rng() % 3), Chance(0.5f));
        if (Chance(0.002f))
            engine.SetDynamicObjectCollisionThickness(m.id, Uniform(0, 4));
        if (Chance(0.002f))
            engine.SetDynamicObjectBoundingRectangleCheckingTileMap(m.id, Chance(0.5f));
        if (Chance(0.002f)) {
            // A physics step sets the start of the frame.
            engine.SetObjectOldPosition(m.id, m.at + Vector2D(Uniform(-3, 3), 0));
            engine.SetObjectOldOrientation(m.id, m.angle + Uniform(-5, 5));
        }
        if (Chance(0.002f))
            object->ResetMotion();
        if (Chance(0.003f)) {
            // A jump that is no motion: it leaves its cells without sweeping over them.
            m.at = Vector2D(Uniform(0, 400), Uniform(0, 300));
            engine.SetObjectPosition(m.id, m.at);
            engine.SetObjectOldPosition(m.id, m.at);
        }
        if (Chance(0.003f)) {
            // At rest between the signed zeros: no motion, though not bit for bit.
            m.at = Vector2D(-0.0f, m.at.y);
            engine.SetObjectPosition(m.id, m.at);
            engine.SetObjectOldPosition(m.id, Vector2D(0.0f, m.at.y));
        }
        if (Chance(0.003f)) {
            // A frame the actor does not have: out of the pass until it has one again.
            object->SetCurrentCollisionFrame(0, Chance(0.5f) ? 5 : 0, false, false);
        }
        if (Chance(0.002f)) {
            m.owner = FakeOwner(1000 + Index(50));
            object->SetGameObject(m.owner);
        }
        if (Chance(0.002f)) {
            m.actor = Index(3);
            engine.SetObjectCollisionActor(m.id, actors[m.actor]);
        }
    }

    // Objects come and go (their slots reused), move between layers and are copied; the static
    // shapes, the shared actor frames, the grid and the sub-step cap change.
    void WorldEvents()
    {
        if (Chance(0.05f) && movers.size() > 20) {
            const int k = Index(movers.size());
            engine.RemoveObject(movers[static_cast<std::size_t>(k)].id);
            movers.erase(movers.begin() + k);
        }
        if (Chance(0.05f))
            Add(Chance(0.8f) ? 0 : 1, Vector2D(Uniform(0, 400), Uniform(0, 300)), 0.0f);
        if (Chance(0.03f)) {
            // The same slot taken again at once, most likely by an object at the same address.
            Mover& m = movers[static_cast<std::size_t>(Index(movers.size()))];
            const unsigned char layer = engine.GetObjectLayer(m.id);
            engine.RemoveObject(m.id);
            auto* object = CORE_NEW DynamicObject();
            object->AddCollisionData(actors[m.actor], 0, 0);
            object->SetUpdateOnIdle(true);
            object->SetZCollision(1);
            object->SetCanCollid(1, true);
            object->SetCanCollid(2, true);
            object->SetGameObject(m.owner);
            m.id = engine.AddObject(object, layer, m.at);
        }
        if (Chance(0.03f)) {
            // To the other layer: a copy there, the object gone here.
            Mover& m = movers[static_cast<std::size_t>(Index(movers.size()))];
            DynamicObject* copy = Object(m)->Clone();
            const unsigned char layer = engine.GetObjectLayer(m.id) == 0 ? 1 : 0;
            engine.RemoveObject(m.id);
            m.id = engine.AddObject(copy, layer, m.at);
        }
        if (Chance(0.03f)) {
            const Mover& source = movers[static_cast<std::size_t>(Index(movers.size()))];
            Mover m = source;
            m.at += Vector2D(Uniform(-10, 10), Uniform(-10, 10));
            m.owner = FakeOwner(2000 + serial++);
            m.id = engine.CloneObject(source.id, m.at, m.owner);
            if (m.id)
                movers.push_back(m);
        }
        if (Chance(0.02f))
            AddWall(Chance(0.8f) ? 0 : 1);
        if (Chance(0.02f))
            AddCircle(0);
        if (Chance(0.02f) && !staticIds.empty()) {
            const int k = Index(staticIds.size());
            engine.RemoveObject(staticIds[static_cast<std::size_t>(k)]);
            staticIds.erase(staticIds.begin() + k);
        }
        if (Chance(0.01f)) {
            // A shared frame changes for every object that uses it.
            CollisionFrame* frame = actors[Index(3)]->GetFrame(0, Index(2));
            const float s = Uniform(4, 10);
            frame->SetBoundingRectangle(VekRect(s, -s, Uniform(4, 10), -Uniform(4, 10)), true);
        }
        if (Chance(0.004f))
            actors[Index(3)]->GetFrame(0, Index(2))->AddCollisionData(Point2D(Uniform(-5, 5), 0), Uniform(1, 4), 7, true);
        if (Chance(0.01f))
            engine.SetLayerGrid(1, Point2D(Uniform(-150, -50), Uniform(-150, -50)), 300, 300, Chance(0.5f) ? 60 : 100);
        if (Chance(0.01f))
            SetMaximumInterpolationValue(Chance(0.5f) ? 10 : 3);
    }

    // What a script can change of an object, through its script methods.
    void ScriptEvents()
    {
        if (!Chance(0.1f))
            return;
        Mover& m = movers[static_cast<std::size_t>(Index(movers.size()))];
        DynamicObject* object = Object(m);
        object->PushToLua(L);
        lua_setglobal(L, "o");
        const int actor = Index(3);
        actors[actor]->PushToLua(L);
        lua_setglobal(L, "actor");
        VekRect rectangle(Uniform(4, 9), -Uniform(4, 9), Uniform(4, 9), -Uniform(4, 9));
        rectangle.PushToLua(L);
        lua_setglobal(L, "r");
        char chunk[160];
        const float x = m.at.x + Uniform(-5, 5), y = m.at.y + Uniform(-5, 5);
        switch (Index(12)) {
        case 0:
            std::snprintf(chunk, sizeof chunk, "o:SetZCollision(%d)", 1 + Index(3));
            break;
        case 1:
            std::snprintf(chunk, sizeof chunk, "o:SetCanCollid(%d, %s)", 1 + Index(3), Chance(0.5f) ? "true" : "false");
            break;
        case 2:
            std::snprintf(chunk, sizeof chunk, "o:SetUpdateOnIdle(%s)", Chance(0.5f) ? "true" : "false");
            break;
        case 3:
            std::snprintf(chunk, sizeof chunk, "o:SetCollisionType(%s)", Chance(0.5f) ? "true" : "false");
            break;
        case 4:
            std::snprintf(chunk, sizeof chunk, "o:SetPosition({X = %.3f, Y = %.3f})", x, y);
            m.at = Vector2D(x, y);
            break;
        case 5:
            std::snprintf(chunk, sizeof chunk, "o:SetOrientation(%.3f)", Uniform(0, 360));
            break;
        case 6:
            std::snprintf(chunk, sizeof chunk, "o:SetOldPosition({X = %.3f, Y = %.3f})", x, y);
            break;
        case 7:
            std::snprintf(chunk, sizeof chunk, "o:SetCurrentCollisionFrame(0, %d, %s, false)", Index(2),
                          Chance(0.5f) ? "true" : "false");
            break;
        case 8:
            std::snprintf(chunk, sizeof chunk, "o:SetBoundingRectangle(r, true)");
            break;
        case 9:
            std::snprintf(chunk, sizeof chunk, "o:SetCollisionActor(actor, 0, %d)", Index(2));
            m.actor = actor;
            break;
        case 10:
            std::snprintf(chunk, sizeof chunk, "o:SetCollisionThickness(%.3f)", Uniform(0, 4));
            break;
        default:
            std::snprintf(chunk, sizeof chunk, "o:SetOldOrientation(%.3f)", Uniform(0, 360));
            break;
        }
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << chunk;
        for (const char* name : {"o", "actor", "r"}) {
            lua_pushnil(L);
            lua_setglobal(L, name);
        }
    }

    // Callers that reach into an object between passes: results cleared or written, the
    // candidate list and the scratch values touched, the dynamic grid lists written.
    void OutsideEvents()
    {
        if (!Chance(0.4f))
            return;
        Mover& m = movers[static_cast<std::size_t>(Index(movers.size()))];
        DynamicObject* object = Object(m);
        CollisionResultBuffer* results = object->GetCollisionResults();
        switch (Index(9)) {
        case 0:
            engine.ResetCollisionResults(m.id);
            break;
        case 8:
            // Moved and refreshed by the caller: the pass's own refresh then finds the inputs
            // of the refresh before it, not of the pass before.
            m.at += Vector2D(Uniform(-6, 6), Uniform(-6, 6));
            engine.SetObjectPosition(m.id, m.at);
            object->UpdateCurrentGeometry();
            break;
        case 1:
            results->PendingRectangle().id = 77;
            results->CommitRectangleResult();
            break;
        case 2:
            if (results->currentRectanglesNumber > 0)
                results->rectangles[0].contactOrientation = 99.0f;
            break;
        case 3:
            object->UpdateCurrentGeometry();
            object->AddCandidate(1000 + Index(5));
            break;
        case 4:
            object->candidatesCount = 0;
            break;
        case 5:
            object->positionAtTime = Vector2D(1234, 5);
            object->boundingRectangleAtTime = VekRect(1, 2, 3, 4);
            break;
        case 6:
            engine.GetLayer(engine.GetObjectLayer(m.id))->grid.AddDynamicObject(0, 0, 1);
            break;
        default:
            object->EndFrame();
            break;
        }
    }

    // A saved game loaded back: owners and actors attached again, as the framework does.
    void SaveAndLoad()
    {
        Core::MemoryFile file;
        engine.Save(file);
        engine.Clear();
        engine.Load(file);
        for (Mover& m : movers) {
            DynamicObject* object = Object(m);
            object->SetGameObject(m.owner);
            object->AddCollisionData(actors[m.actor], object->animationIndex, object->frameIndex);
        }
    }

    void Fingerprints(int frame, std::vector<Print>& prints, Totals& totals)
    {
        for (int l = 0; l < engine.GetLayerCount(); ++l) {
            const CollisionLayer* layer = engine.GetLayer(static_cast<unsigned>(l));
            totals.listsKept += layer->GetPassCounts().listsKept;
            totals.listsBuilt += layer->GetPassCounts().listsBuilt;
            totals.restingPairs += layer->GetPassCounts().restingPairs;
            Core::MemoryFile file;
            layer->GetGrid().Save(file);
            for (int s = 1; s < layer->GetLineSegmentsNumber(); ++s)
                if (const StaticCollisionLineSegment* shape = layer->GetStaticLineSegment(s))
                    shape->Save(file);
            for (int s = 1; s < layer->GetCirclesNumber(); ++s)
                if (const StaticCollisionCircle* shape = layer->GetStaticCircle(s))
                    shape->Save(file);
            uint64_t h = 1469598103934665603ull;
            MixFile(h, file);
            prints.push_back({frame, l, 0, h});
            for (int s = 1; s < layer->GetDynamicObjectsNumber(); ++s) {
                const DynamicObject* object = layer->GetDynamicObject(s);
                if (!object)
                    continue;
                prints.push_back({frame, l, s, Fingerprint(*object)});
                const CollisionResultBuffer& r = object->collisionResults;
                totals.rectangles += r.currentRectanglesNumber;
                totals.geometries += r.currentDynamicGeometriesNumber;
                totals.circles += r.currentCirclesNumber;
                totals.lineSegments += r.currentLineSegmentsNumber;
                totals.tileMaps += r.currentTileMapsNumber;
            }
        }
    }

    bool savings;
    lua_State* L;
    std::mt19937 rng{20240611u};
    CollisionEngine engine;
    CollisionActor* actors[3] = {};
    std::vector<Mover> movers;
    std::vector<ObjectId> staticIds;
    int serial = 0;
    int statics = 0;
};

class IncrementalPass : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("incremental_pass_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Resources" / "Scripts");
        PAL::SetApplicationDirectory(folder.c_str());
        InitScriptEngine();
        mapFile = (folder / "map.txt").string();
        std::ofstream(mapFile) << "C: 10\nR: 8\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\n"
                                  "IDs:6\n\nAssignments:6\n(1,1,0)\n(2,5,0)\n(4,3,0)\n(7,2,0)\n(8,6,0)\n(5,5,0)\n";
        maximumInterpolation = GetMaximumInterpolationValue();
    }
    void TearDown() override
    {
        SetIncrementalPass(true);
        RestoreMaximumInterpolationValue(maximumInterpolation);
        ShutdownScriptEngine();
        PAL::SetApplicationDirectory(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::vector<Print> Run(bool savings, Totals& totals)
    {
        SetIncrementalPass(savings);
        RestoreMaximumInterpolationValue(maximumInterpolation);
        std::vector<Print> prints;
        Scene scene(mapFile, savings, GetGlobalLuaState());
        for (int frame = 0; frame < 240 && !HasFatalFailure(); ++frame)
            scene.Frame(frame, prints, totals);
        SetIncrementalPass(true);
        return prints;
    }

    std::filesystem::path folder;
    std::string mapFile;
    int maximumInterpolation = 0;
};

} // namespace

TEST_F(IncrementalPass, ChangingSceneGivesTheSameWorldAsTheFullPassFrameByFrame)
{
    Totals full, saved;
    const std::vector<Print> reference = Run(false, full);
    const std::vector<Print> incremental = Run(true, saved);

    // The scene exercises every kind of result, and the savings: kept lists and resting pairs.
    EXPECT_EQ(full.listsKept + full.restingPairs, 0);
    EXPECT_GT(saved.listsKept, 2000);
    EXPECT_GT(saved.listsBuilt, 2000);
    EXPECT_GT(saved.restingPairs, 2000);
    EXPECT_GT(full.rectangles, 1000);
    EXPECT_GT(full.geometries, 100);
    EXPECT_GT(full.circles, 20);
    EXPECT_GT(full.lineSegments, 20);
    EXPECT_GT(full.tileMaps, 20);
    ASSERT_EQ(incremental.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const Print& r = reference[i];
        ASSERT_EQ(incremental[i], r) << "frame " << r.frame << ", layer " << r.layer
                                     << (r.slot ? ", object in slot " + std::to_string(r.slot) : ", grid and static shapes");
    }
}
