// Saved games that collide on as the game that saved them: the collision objects come back
// with the centres their shapes turn about.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <set>
#include <string>
#include <cstring>
#include <vector>

#include "SavedGameFixture.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Line.h"
#include "framework/Plaxen_Sprite.h"

using namespace ObjectsTest;

namespace {

constexpr int Frames = 30;

// Two sprites with centre (1, 2): "resting" turned 30 degrees, "mover" moving into it two
// units a frame; "bystander", far off and turned 45 degrees, has a collision object its centre
// never reached (as in games before the centre went with the collision object).
class CentredSpritesTest : public SavedGameTest {
protected:
    void Start(bool centreFirst)
    {
        StartGame([this, centreFirst](uint32_t) { return Build(centreFirst); });
        game->onPreUpdate = [this](float) {
            if (Plaxen::Sprite* mover = FindSprite("mover"))
                mover->SetPosition(-40.0f + 2.0f * static_cast<float>(++frame), 1.0f);
        };
        game->Frame();
        frame = 0;
    }

    Plaxen::Level* Build(bool centreFirst)
    {
        auto* level = CORE_NEW Plaxen::Level();
        game->AddCollisionAssets(MakeActor({{2, 1}}));
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        layer->SetName("ground");
        level->AddLayer(layer);
        layer->SetCollisionProperties(Math::Vector2D(-100, -100), 200, 200, 50);
        struct Placed {
            const char* name;
            float x, y, angle;
        };
        for (const Placed& p : {Placed{"resting", 0, 1, 30}, Placed{"mover", -40, 1, 0}, Placed{"bystander", 60, 40, 45}}) {
            auto* sprite = CORE_NEW Plaxen::Sprite(SheetAnimation(1, p.name));
            sprite->SetName(p.name);
            sprite->SetPosition(p.x, p.y);
            sprite->SetRotationAngle(p.angle);
            auto* object = CORE_NEW Collision2D::DynamicObject();
            object->AddCollisionData(game->GetCollisionAssets().front(), 0, 0);
            object->SetCollisionType(true);
            object->SetCanCollid(0, true);
            sprite->SetCollisionActorIndex(0);
            if (centreFirst)
                sprite->SetCenter(1.0f, 2.0f);
            sprite->AddCollision(object, layer->GetCollisionId());
            if (!centreFirst)
                sprite->SetCenter(1.0f, 2.0f);
            if (std::strcmp(p.name, "bystander") == 0)
                object->SetCenter(Math::Vector2D(0, 0));
            layer->AddGameObject(sprite);
        }
        return level;
    }

    // The collision poses, centres, placed shapes and hits of the last frame, and its results.
    struct Snapshot {
        std::vector<float> geometry;
        std::vector<unsigned char> results;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const
    {
        Snapshot s;
        Core::MemoryFile results;
        for (const char* name : {"resting", "mover", "bystander"}) {
            Plaxen::Sprite* sprite = FindSprite(name);
            const Collision2D::DynamicObject* o = sprite->GetCollisionObject();
            s.geometry.insert(s.geometry.end(), {o->position.x, o->position.y, o->center.x, o->center.y, o->orientation});
            for (const Math::LineSegment2D* l : o->currentLineSegments)
                s.geometry.insert(s.geometry.end(), {l->pointA.x, l->pointA.y, l->pointB.x, l->pointB.y});
            for (const Math::Circle2D* c : o->currentCircles)
                s.geometry.insert(s.geometry.end(), {c->center.x, c->center.y});
            const Plaxen::CollisionInfo info = sprite->GetCollisionInfo();
            s.geometry.push_back(static_cast<float>(info.GetNumberOfCollidedSprites(true)));
            s.geometry.push_back(static_cast<float>(info.GetNumberOfCollidedSprites(false)));
            o->GetCollisionResults()->Save(results);
        }
        s.results = Bytes(results);
        return s;
    }
    int Hits() const { return FindSprite("mover")->GetCollisionInfo().GetNumberOfCollidedSprites(true); }

    // The save in the older form: each tile-map byte without the centre (1, 2) behind it.
    static std::vector<unsigned char> OlderForm(std::vector<unsigned char> save, int& stripped)
    {
        const unsigned char centred[] = {0x81, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40};
        stripped = 0;
        for (std::size_t at = 0; at + sizeof centred <= save.size(); ++at) {
            if (std::memcmp(&save[at], centred, sizeof centred) == 0) {
                save[at] = 1;
                save.erase(save.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                           save.begin() + static_cast<std::ptrdiff_t>(at + sizeof centred));
                ++stripped;
            }
        }
        return save;
    }

    // Plays the straight run: each frame's snapshot, and the save made after it (index 0: before
    // the first frame).
    void Run(std::vector<Snapshot>& snapshots, std::vector<std::vector<unsigned char>>& saves, int& contact)
    {
        contact = -1;
        saves.push_back(SaveToMemory());
        while (frame < Frames) {
            game->Frame();
            snapshots.push_back(Take());
            saves.push_back(SaveToMemory());
            if (contact < 0 && Hits() > 0)
                contact = frame;
        }
    }

    // Loads the save made after frame `saved` and plays on, frame by frame as the straight run.
    void PlayOnFrom(const std::vector<unsigned char>& save, int saved, const std::vector<Snapshot>& straight)
    {
        ASSERT_TRUE(LoadFromMemory(save));
        frame = saved;
        for (const char* name : {"resting", "mover"})
            EXPECT_EQ(FindSprite(name)->GetCollisionObject()->GetCenter(), Math::Vector2D(1, 2)) << name;
        EXPECT_EQ(FindSprite("bystander")->GetCollisionObject()->GetCenter(), Math::Vector2D(0, 0));
        while (frame < Frames) {
            game->Frame();
            EXPECT_TRUE(Take() == straight[static_cast<std::size_t>(frame - 1)]) << "frame " << frame;
        }
    }

    int frame = 0;
};

// Saved after every frame up to and at the contact and loaded, the game collides frame by frame
// as the game that saved; a load followed by a save gives the bytes loaded, round after round.
TEST_F(CentredSpritesTest, ALoadedGameCollidesFrameByFrameAsTheGameThatSaved)
{
    Start(false);
    std::vector<Snapshot> straight;
    std::vector<std::vector<unsigned char>> saves;
    int contact = -1;
    Run(straight, saves, contact);
    ASSERT_GT(contact, 1) << "the mover reaches the resting sprite";
    ASSERT_LT(contact, Frames);

    for (int saved = 0; saved <= contact; ++saved) {
        SCOPED_TRACE(saved);
        PlayOnFrom(saves[static_cast<std::size_t>(saved)], saved, straight);
    }

    const std::vector<unsigned char>& atContact = saves[static_cast<std::size_t>(contact)];
    std::vector<unsigned char> bytes = atContact;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(LoadFromMemory(bytes));
        bytes = SaveToMemory();
        EXPECT_EQ(bytes, atContact) << round;
    }
}

// A centre set before the collision data reaches the collision object as one set after it: the
// two games collide alike.
TEST_F(CentredSpritesTest, ACentreSetBeforeTheCollisionDataReachesTheCollisionObject)
{
    Start(false);
    std::vector<Snapshot> after;
    std::vector<std::vector<unsigned char>> saves;
    int contact = -1;
    Run(after, saves, contact);
    game->Shutdown();
    game = nullptr;

    Start(true);
    EXPECT_EQ(FindSprite("resting")->GetCollisionObject()->GetCenter(), Math::Vector2D(1, 2));
    std::vector<Snapshot> before;
    saves.clear();
    Run(before, saves, contact);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t f = 0; f < before.size(); ++f)
        EXPECT_TRUE(before[f] == after[f]) << "frame " << f + 1;
}

// Saves written before collision objects stored their centres load as they did: a record that
// names no centre is one of centre (0, 0), at its stored position, whatever that position
// resembles; a load followed by a save gives the bytes loaded, round after round.
TEST_F(CentredSpritesTest, OlderSavesLoadAsTheyDid)
{
    Start(false);
    std::vector<Snapshot> straight;
    std::vector<std::vector<unsigned char>> saves;
    int contact = -1;
    Run(straight, saves, contact);
    ASSERT_GT(contact, 1);

    for (const int saved : {0, contact}) {
        SCOPED_TRACE(saved);
        int stripped = 0;
        const std::vector<unsigned char> old = OlderForm(saves[static_cast<std::size_t>(saved)], stripped);
        ASSERT_EQ(stripped, 2);
        std::vector<unsigned char> bytes = old;
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(LoadFromMemory(bytes));
            for (const char* name : {"resting", "mover", "bystander"})
                EXPECT_EQ(FindSprite(name)->GetCollisionObject()->GetCenter(), Math::Vector2D(0, 0)) << name;
            bytes = SaveToMemory();
            EXPECT_EQ(bytes, old) << round;
        }
    }
}

// The bystander's collision object, whose centre stayed at the origin, placed by itself where
// the sprite's position less the sprite's centre puts it: nothing in the record tells it from one
// the centre reached, so a load leaves its centre at the origin, in either form of the record,
// and it collides on as in the game that saved.
TEST_F(CentredSpritesTest, AStoredPositionNeverNamesACentre)
{
    Start(false);
    Plaxen::Sprite* bystander = FindSprite("bystander");
    bystander->GetCollisionObject()->SetPosition(bystander->GetPosition() - bystander->GetCenter());
    auto placed = [this] {
        const Collision2D::DynamicObject* o = FindSprite("bystander")->GetCollisionObject();
        std::vector<float> out{o->position.x, o->position.y, o->center.x, o->center.y};
        for (const Math::LineSegment2D* l : o->currentLineSegments)
            out.insert(out.end(), {l->pointA.x, l->pointA.y, l->pointB.x, l->pointB.y});
        return out;
    };
    const std::vector<unsigned char> saved = SaveToMemory();
    game->Frame();
    const std::vector<float> straight = placed();
    ASSERT_EQ(straight[2], 0.0f);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older form" : "current form");
        int stripped = 0;
        ASSERT_TRUE(LoadFromMemory(older ? OlderForm(saved, stripped) : saved));
        EXPECT_EQ(FindSprite("bystander")->GetCollisionObject()->GetCenter(), Math::Vector2D(0, 0));
        game->Frame();
        EXPECT_EQ(placed(), straight);
    }
}

// A centre a peer's records carry reaches the copy's collision object as one the game sets: the
// pivot stays where it was until the first state record places the copy there.
TEST_F(CentredSpritesTest, ACentreFromAPeerReachesTheCollisionObject)
{
    Start(false);
    Plaxen::Sprite* host = FindSprite("resting");
    auto* copy = static_cast<Plaxen::Sprite*>(FindSprite("mover")->Clone());
    Level()->GetLayer("ground")->AddGameObject(copy);
    struct Case {
        bool tick;
        Math::Vector2D centre;
    };
    for (const Case& c : {Case{false, Math::Vector2D(3, -1)}, Case{true, Math::Vector2D(-2, 5)}}) {
        SCOPED_TRACE(c.tick ? "state record" : "creation record");
        host->SetCenter(c.centre);
        const Math::Vector2D pivot = copy->GetCollisionObject()->position + copy->GetCollisionObject()->center;
        Core::MemoryFile record;
        if (c.tick)
            host->NetworkSyncSend(record);
        else
            host->NetworkSave(record);
        Core::MemoryFile in(record.GetData(), record.GetSize());
        if (c.tick)
            copy->NetworkSyncReceive(in);
        else
            copy->NetworkLoad(in);
        const Collision2D::DynamicObject* object = copy->GetCollisionObject();
        EXPECT_EQ(object->GetCenter(), c.centre);
        EXPECT_EQ(object->position + object->center, c.tick ? copy->GetPosition() : pivot);
    }
}

// The full level's hero plays an animation its actor has no collision frame for: its collision
// object keeps the rectangles it placed last, and the sprite draws them. A load gives them back
// as the saving game had them, and the loaded game draws them where the saving game did.
TEST_F(SavedGameTest, AnObjectWithoutACollisionFrameKeepsItsRectanglesThroughALoad)
{
    Start();
    auto rectangles = [this] {
        const Collision2D::DynamicObject* o = FindSprite("hero")->GetCollisionObject();
        return std::vector<Collision2D::VekRect>{o->oldBoundingRectangle, o->currentBoundingRectangle,
                                                 o->sweptBoundingRectangle, o->boundingRectangleAtTime};
    };
    auto edges = [this] {
        std::vector<float> out;
        for (int e = 0; e < 4; ++e) {
            const Plaxen::Line* edge = FindSprite("hero")->GetBoundingRectangleEdge(e);
            out.insert(out.end(), {edge->GetPointA().x, edge->GetPointA().y, edge->GetPointB().x, edge->GetPointB().y});
        }
        return out;
    };
    ASSERT_EQ(FindSprite("hero")->GetCollisionObject()->GetCurrentFrame(), nullptr);
    const std::vector<Collision2D::VekRect> saving = rectangles();
    ASSERT_NE(saving[1], Collision2D::VekRect(0, 0, 1, 1));
    const std::vector<float> drawn = edges();
    const std::vector<unsigned char> saved = SaveToMemory();

    ASSERT_TRUE(LoadFromMemory(saved));
    EXPECT_EQ(rectangles(), saving);
    EXPECT_EQ(SaveToMemory(), saved);
    game->Frame();
    EXPECT_EQ(rectangles(), saving);
    EXPECT_EQ(edges(), drawn);
}

// Before the identifier counter stepped past identifiers live objects carry, a game whose counter
// wrapped round gave a new object the identifier of a live one, and its saves hold two records
// under one identifier: here "older" and "twin", copies of the resting sprite. In one layer the
// later one took the layer's live list under it and the older one stayed filed by name (out of
// the mover's way here: the game that saved wrote no collision partners for it); in two layers
// each is its layer's, both where the mover hits them. The save cannot tell which of the two the
// identifier names, and a load loses neither: both keep it, where the save holds them, and a load
// followed by a save gives the bytes read, and the layers draw both, as in the game that saved.
// What the game looks up later goes by identity: the mover's collision partners are the objects
// it hit; objects made after the load take identifiers of their own; and either one leaving takes
// nothing of the other.
TEST_F(CentredSpritesTest, ASaveWhoseRecordsShareAnIdentifierKeepsBoth)
{
    constexpr uint32_t Shared = 0x7A7A7A7Au;
    for (const bool oneLayer : {true, false}) {
        SCOPED_TRACE(oneLayer ? "in one layer" : "in two layers");
        Start(false);
        Plaxen::Layer* ground = Level()->GetLayer("ground");
        Plaxen::Layer* other = ground;
        if (!oneLayer) {
            other = CORE_NEW Plaxen::Layer(1.0f);
            other->SetName("upper");
            Level()->AddLayer(other);
        }
        const uint32_t next = Plaxen::GameObject::GetNextObjectID();
        Plaxen::GameObject::SetNextObjectID(Shared);
        auto* older = static_cast<Plaxen::Sprite*>(FindSprite("resting")->Clone());
        older->SetName("older");
        if (oneLayer)
            older->SetPosition(60.0f, -40.0f);
        ground->AddGameObject(older);
        auto* twin = static_cast<Plaxen::Sprite*>(FindSprite("resting")->Clone());
        twin->SetName("twin");
        other->AddGameObject(twin);
        Plaxen::GameObject::SetNextObjectID(next);
        ASSERT_EQ(twin->GetID(), Shared + 1);
        const int hits = oneLayer ? 2 : 3;
        while (frame < Frames && Hits() < hits)
            game->Frame();
        ASSERT_EQ(Hits(), hits);
        std::list<Plaxen::GameObject*> live;
        ground->GetGameObjects(live);
        // Whether the object's node hangs under the layer's: whether the layer draws it.
        auto drawn = [](const Plaxen::Layer* layer, const Engine::Node* node) {
            for (std::size_t i = 0; i < layer->GetNode()->GetChildCount(); ++i)
                if (layer->GetNode()->GetChild(i).Get() == node)
                    return true;
            return false;
        };
        ASSERT_TRUE(drawn(ground, older->GetNode()) && drawn(other, twin->GetNode()));
        std::vector<unsigned char> save = SaveToMemory();
        // The twin's record, its live list's entry and the mover's partner carry the older's
        // identifier; in one layer, the live list holds the twin under it.
        ASSERT_GE(ShareIdentifier(save, Shared, older, oneLayer ? &live : nullptr), 3u);

        ASSERT_TRUE(LoadFromMemory(save));
        EXPECT_EQ(SaveToMemory(), save) << "a load followed by a save gives other bytes";
        older = FindSprite("older");
        twin = FindSprite("twin");
        ASSERT_TRUE(older && twin);
        EXPECT_EQ(older->GetID(), Shared);
        EXPECT_EQ(twin->GetID(), Shared);
        ground = Level()->GetLayer("ground");
        other = oneLayer ? ground : Level()->GetLayer("upper");
        EXPECT_EQ(other->GetGameObject(Shared), twin);
        if (!oneLayer) {
            EXPECT_EQ(ground->GetGameObject(Shared), older);
        }
        const Plaxen::CollisionInfo info = FindSprite("mover")->GetCollisionInfo();
        ASSERT_EQ(info.GetNumberOfCollidedSprites(true), hits);
        std::set<const Plaxen::GameObject*> partners;
        for (int i = 0; i < hits; ++i)
            partners.insert(info.GetCollidedSprite(i, true));
        std::set<const Plaxen::GameObject*> hit{FindSprite("resting"), twin};
        if (!oneLayer)
            hit.insert(older);
        EXPECT_EQ(partners, hit);
        EXPECT_TRUE(drawn(ground, older->GetNode())) << "the loaded game does not draw the older one";
        EXPECT_TRUE(drawn(other, twin->GetNode()));
        Core::SmartPtr<Plaxen::GameObject> made(CORE_NEW Plaxen::GameObject());
        EXPECT_NE(made->GetID(), Shared);
        // The later one leaves, then the older one: each takes nothing of the other.
        twin->Destroy();
        game->Frame();
        EXPECT_EQ(FindSprite("twin"), nullptr);
        ASSERT_EQ(FindSprite("older"), older);
        EXPECT_FALSE(older->IsTornDown());
        EXPECT_NE(older->GetCollisionObject(), nullptr);
        const Core::SmartPtr<Engine::Node> olderNode(older->GetNode());
        older->Destroy();
        game->Frame();
        EXPECT_EQ(FindSprite("older"), nullptr);
        EXPECT_FALSE(drawn(ground, olderNode.Get()));
        EXPECT_TRUE(ground->HoldsItsObjectsAsItKeepsThem());
        made = nullptr;
        game->Shutdown(); // the next case starts a game of its own
        game = nullptr;
        frame = 0;
    }
}

} // namespace
