// Saves that are not the game's own: cut, damaged and crafted ones, what they may take of the
// running game, and the real saves the saved-game fuzz target starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <list>
#include <string>

#include "SavedGameFixture.h"

using namespace ObjectsTest;

namespace {

// Where a saved layer's collision layer number stands: after its class name and identifier come
// its name, four floats, its index and its cleaned-up byte.
std::size_t LayerCollisionByte(const std::vector<unsigned char>& bytes, const std::string& name)
{
    const std::vector<unsigned char> cls = Stored("Plaxen::Layer");
    const std::vector<unsigned char> own = Stored(name);
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), cls.begin(), cls.end())) != bytes.end(); ++at) {
        const auto named = at + static_cast<long>(cls.size()) + 4;
        if (bytes.end() - named > static_cast<long>(own.size()) && std::equal(own.begin(), own.end(), named))
            return static_cast<std::size_t>(named - bytes.begin()) + own.size() + 16 + 4 + 1;
    }
    ADD_FAILURE() << "no layer " << name;
    return 0;
}

// Where a saved object's collision identifier stands: its identifier, its collision identifier
// and its rigid-body identifier follow one another; the body's comes 4 bytes on.
std::size_t EngineIds(const std::vector<unsigned char>& bytes, const Plaxen::GameObject& object)
{
    std::vector<unsigned char> ids(12);
    PutU32(ids, 0, object.GetID());
    PutU32(ids, 4, object.GetCollisionId());
    PutU32(ids, 8, object.GetPhysicsId());
    const auto at = std::search(bytes.begin(), bytes.end(), ids.begin(), ids.end());
    EXPECT_NE(at, bytes.end()) << object.GetName();
    EXPECT_EQ(std::search(at + 1, bytes.end(), ids.begin(), ids.end()), bytes.end()) << "not unique";
    return static_cast<std::size_t>(at - bytes.begin()) + 4;
}

// Where ground's grid stands in a save of the full level: its origin (-200, -200), width and
// height 400, cells of 200.
std::size_t GroundGridAt(const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> grid(20);
    const float corner = -200.0f;
    std::memcpy(&grid[0], &corner, 4);
    std::memcpy(&grid[4], &corner, 4);
    PutU32(grid, 8, 400);
    PutU32(grid, 12, 400);
    PutU32(grid, 16, 200);
    const auto found = std::search(bytes.begin(), bytes.end(), grid.begin(), grid.end());
    if (found == bytes.end()) {
        ADD_FAILURE() << "no grid of ground";
        return 0;
    }
    return static_cast<std::size_t>(found - bytes.begin());
}

TEST_F(SavedGameTest, DamagedSavesRebuildTheLevelTheGameWasOn)
{
    Start();
    const std::vector<unsigned char> good = SaveToMemory();
    game->GoToLevel(1u);
    game->Frame();
    ASSERT_EQ(game->GetCurrentLevelIndex(), 1u);
    factory->created.clear();

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {{"empty", {}}, {"only the asset count", {2, 0, 0, 0}}};
    for (std::size_t cut : {good.size() / 7, good.size() / 3, good.size() / 2, good.size() - 40, good.size() - 1})
        cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(cut))});
    std::vector<unsigned char> flipped = good;
    flipped[flipped.size() / 2] ^= 0xFF;
    flipped[flipped.size() / 2 + 1] ^= 0x5A;
    cases.push_back({"bytes flipped in the middle", flipped});

    // The identifiers of the rebuilt level's objects, and the next one: a save refused half way
    // leaves nothing behind that the counter would step past.
    auto identifiers = [this] {
        std::vector<uint32_t> ids;
        for (unsigned l = 0; l < Level()->GetLayersCount(); ++l) {
            std::vector<Plaxen::GameObject*> objects;
            Level()->GetLayer(l)->GetHeldObjects(objects);
            for (const Plaxen::GameObject* object : objects)
                ids.push_back(object->GetID());
        }
        ids.push_back(Plaxen::GameObject::GetNextObjectID());
        return ids;
    };
    std::vector<uint32_t> rebuilt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.bytes.size()));
        factory->created.clear();
        const bool loaded = LoadFromMemory(c.bytes);
        if (loaded)
            continue; // a flip may land where it does no harm
        ASSERT_NE(Level(), nullptr);
        if (rebuilt.empty())
            rebuilt = identifiers(); // the empty save, that reads nothing
        EXPECT_EQ(identifiers(), rebuilt);
        EXPECT_EQ(factory->created, (std::vector<uint32_t>{1}));
        EXPECT_EQ(game->GetCurrentLevelIndex(), 1u);
        EXPECT_EQ(Level()->GetName(), "Other");
        EXPECT_EQ(game->GetPhysicsEngine()->GetContactListUpdate(), &Plaxen::Game::OnContact);
        game->Frame();
        game->Frame();
    }
    // The good save still loads afterwards.
    EXPECT_TRUE(LoadFromMemory(good));
    EXPECT_EQ(game->GetCurrentLevelIndex(), 0u);
    EXPECT_NE(Find("hero"), nullptr);
}

// A layer lets an object go by its own identifier and its own name: a save whose layers keep one
// under another identifier or name, twice, or in two layers, would leave it in the layer, torn
// down, after it went, and in every later save. Such saves are refused as damaged ones are.
TEST_F(SavedGameTest, SavesWhoseLayersKeepAnObjectWhereItsLeavingMissesItAreRefused)
{
    Start();
    const std::vector<unsigned char> good = SaveToMemory();
    Plaxen::Layer* sky = Level()->GetLayer("sky");
    Plaxen::Layer* ground = Level()->GetLayer("ground");
    // A layer's live objects follow its names as identifiers and references; the reference to an
    // object read before is its class and stream number.
    auto reference = [&good](const Plaxen::GameObject& object) {
        std::vector<unsigned char> key(4);
        PutU32(key, 0, object.GetID());
        key.push_back(1);
        const std::vector<unsigned char> cls = Stored(object.GetClassName());
        key.insert(key.end(), cls.begin(), cls.end());
        const auto at = std::search(good.begin(), good.end(), key.begin(), key.end());
        EXPECT_NE(at, good.end()) << object.GetID();
        return std::vector<unsigned char>(at + 4, at + 4 + 1 + static_cast<long>(cls.size()) + 4);
    };
    // One more object in the list of sky's unnamed objects (the grid lines), at its end.
    auto listedInSky = [&](const std::vector<unsigned char>& object) {
        std::vector<unsigned char> bytes = good;
        const std::size_t unnamed = LayerCollisionByte(bytes, "sky") + 1 + 4 + 4;
        uint32_t count = 0;
        std::memcpy(&count, &bytes[unnamed], 4);
        PutU32(bytes, unnamed, count + 1);
        const std::vector<unsigned char> next = Stored("caption");
        const auto end = std::search(bytes.begin() + static_cast<long>(unnamed), bytes.end(), next.begin(), next.end());
        bytes.insert(end, object.begin(), object.end());
        return bytes;
    };
    std::vector<unsigned char> otherId = good;
    const Plaxen::GameObject& rock = *Find("rock");
    PutU32(otherId, EngineIds(good, rock) - 4, rock.GetID() + 1000);
    std::vector<unsigned char> otherName = good;
    {
        const std::vector<unsigned char> name = Stored("caption");
        const auto key = std::search(otherName.begin(), otherName.end(), name.begin(), name.end());
        const auto own = std::search(key + 1, otherName.end(), name.begin(), name.end());
        ASSERT_NE(own, otherName.end());
        own[4] = 'C';
    }
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"kept under an identifier that is not its own", otherId},
        {"kept under a name that is not its own", otherName},
        {"listed twice", listedInSky(reference(*sky->GetPartitionLines()[0]))},
        {"held by two layers", listedInSky(reference(*ground->GetCollisionDataObjects(false)[0]))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        factory->created.clear();
        EXPECT_FALSE(LoadFromMemory(c.bytes));
        EXPECT_EQ(factory->created, (std::vector<uint32_t>{0})) << "the level the game was on is built again";
        game->Frame();
    }
    EXPECT_TRUE(LoadFromMemory(good));
}

// An object mounted on one of another layer's is read inside that object's record, and its own
// layer with it, before the object's own fields: such a save is no misfiled one.
TEST_F(SavedGameTest, AnObjectMountedOnAnotherLayersLoadsBackAsSaved)
{
    Start();
    Find("hero")->Mount(Find("caption"));
    game->Frame();
    const std::vector<unsigned char> saved = SaveToMemory();
    ASSERT_TRUE(LoadFromMemory(saved));
    EXPECT_EQ(SaveToMemory(), saved);
    EXPECT_EQ(Find("caption")->GetMountSupport(), Find("hero"));
    EXPECT_EQ(Find("caption")->GetLayer(), Level()->GetLayer("sky"));
}

// Every display of the level hidden, its layers' and its sprites'.
void HideDisplays(Plaxen::Level& level)
{
    for (unsigned l = 0; l < level.GetLayersCount(); ++l) {
        Plaxen::Layer* layer = level.GetLayer(l);
        layer->SetVisibleCollisionData(false);
        layer->SetVisibleLayerPartition(false);
        std::list<Plaxen::GameObject*> objects;
        layer->GetGameObjects(objects);
        for (Plaxen::GameObject* object : objects)
            if (auto* sprite = dynamic_cast<Plaxen::Sprite*>(object)) {
                sprite->SetVisibleCollisionData(false);
                sprite->SetVisibleBoundingRectangle(false);
            }
    }
}

// A save that loads gives a game whose own saves load back as the same bytes. Tried with single
// bytes changed among the display objects of a real save (the full level with every display
// shown): each edited save that loads has its displays hidden and plays a few frames, as a game
// would, before it saves.
TEST_F(SavedGameTest, AnEditedSaveThatLoadsGivesAGameWhoseSavesLoadBackTheSame)
{
    Start(false);
    const std::vector<unsigned char> good = SaveToMemory();
    std::size_t from = good.size(), to = 0;
    for (const char* shown : {"Plaxen::Line", "Plaxen::Circle"}) {
        const std::vector<unsigned char> cls = Stored(shown);
        for (auto at = good.begin(); (at = std::search(at, good.end(), cls.begin(), cls.end())) != good.end(); ++at) {
            from = std::min(from, static_cast<std::size_t>(at - good.begin()) - 1);
            to = std::max(to, static_cast<std::size_t>(at - good.begin()) + 200);
        }
    }
    ASSERT_LT(from, to);
    to = std::min(to, good.size());

    constexpr std::size_t Stride = 37; // every byte takes minutes under the sanitizers
    std::size_t loaded = 0;
    for (std::size_t at = from; at < to; at += Stride)
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::vector<unsigned char> edited = good;
            edited[at] ^= flip;
            if (!LoadFromMemory(edited))
                continue;
            ++loaded;
            SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << static_cast<int>(flip));
            game->Frame();
            HideDisplays(*Level());
            game->Frame();
            game->Frame();
            const std::vector<unsigned char> saved = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(saved));
            ASSERT_EQ(SaveToMemory(), saved);
        }
    EXPECT_GT(loaded, 0u);
}

TEST_F(SavedGameTest, LayersTakeTheCollisionLayersTheirSaveNamesOnceInLevelOrder)
{
    Start();
    const std::vector<unsigned char> good = SaveToMemory();
    ASSERT_TRUE(LoadFromMemory(good));
    EXPECT_EQ(Level()->GetLayer("sky")->GetCollisionId(), 1);
    EXPECT_NE(Level()->GetLayer("sky")->GetCollisionLayer(), nullptr);

    // Ground's number, taken by ground before; a number the collision engine does not have.
    for (const unsigned char number : {0, 7}) {
        SCOPED_TRACE(static_cast<int>(number));
        std::vector<unsigned char> bytes = good;
        bytes[LayerCollisionByte(bytes, "sky")] = number;
        ASSERT_TRUE(LoadFromMemory(bytes));
        Plaxen::Layer* ground = Level()->GetLayer("ground");
        Plaxen::Layer* sky = Level()->GetLayer("sky");
        EXPECT_EQ(ground->GetCollisionId(), 0);
        EXPECT_NE(ground->GetCollisionLayer(), sky->GetCollisionLayer());
        EXPECT_EQ(sky->GetCollisionLayer(), nullptr);
        EXPECT_EQ(sky->AddCollisionData(Math::Point2D(0, 0), 5.0f, 0, 1), 0u);
        sky->Cleanup();
        EXPECT_EQ(StaticShapes(0), 3) << "ground's walls stay";
    }
}

TEST_F(SavedGameTest, EngineObjectsTwoObjectsNameBelongToTheLastOfThem)
{
    Start();
    const uint32_t collision = Find("hero")->GetCollisionId();
    const uint32_t body = Find("hero")->GetPhysicsId();
    ASSERT_NE(collision, 0u);
    ASSERT_NE(body, 0u);
    std::vector<unsigned char> bytes = SaveToMemory();
    const std::size_t rock = EngineIds(bytes, *Find("rock")); // read after the hero: names in order
    PutU32(bytes, rock, collision);
    PutU32(bytes, rock + 4, body);
    ASSERT_TRUE(LoadFromMemory(bytes));

    Plaxen::GameObject* hero = Find("hero");
    Plaxen::GameObject* loadedRock = Find("rock");
    EXPECT_EQ(loadedRock->GetCollisionId(), collision);
    EXPECT_EQ(loadedRock->GetPhysicsId(), body);
    EXPECT_EQ(hero->GetCollisionId(), 0u);
    EXPECT_EQ(hero->GetPhysicsId(), 0u);
    // The hero goes without taking them along.
    hero->Destroy();
    game->Frame();
    game->Frame();
    ASSERT_NE(loadedRock->GetCollisionObject(), nullptr);
    EXPECT_EQ(loadedRock->GetCollisionObject()->GetGameObject(), loadedRock);
    ASSERT_NE(Body(body), nullptr);
    EXPECT_EQ(Body(body)->GetOwner(), loadedRock);
}

// Objects and layers the stream made that the level does not hold go with the stream.
TEST_F(SavedGameTest, WhatOnlyTheStreamHeldTakesNothingOfTheLoadedGameWithIt)
{
    Start();
    Plaxen::Camera* listener = Plaxen::Camera::GetActiveListener();
    std::vector<unsigned char> bytes;
    {
        // A layer outside the level, reached through the listener saved on its own.
        Core::SmartPtr<Plaxen::Layer> stray(CORE_NEW Plaxen::Layer(2.0f));
        stray->SetName("stray");
        auto* watcher = CORE_NEW Plaxen::Camera(50.0f);
        watcher->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 1.0f, Math::Vector2D(0, 0)),
                                       Physics2D::IntegrationEuler);
        stray->AddGameObject(watcher);
        Plaxen::Camera::SetActiveListener(watcher);
        bytes = SaveToMemory();
        Plaxen::Camera::SetActiveListener(listener);
        // Crafted: the stray layer names ground's collision layer, its camera the hero's
        // collision object and body.
        bytes[LayerCollisionByte(bytes, "stray")] = 0;
        const std::size_t ids = EngineIds(bytes, *watcher);
        PutU32(bytes, ids, Find("hero")->GetCollisionId());
        PutU32(bytes, ids + 4, Find("hero")->GetPhysicsId());
    }
    ASSERT_TRUE(LoadFromMemory(bytes));
    EXPECT_EQ(Plaxen::Camera::GetActiveListener(), nullptr);
    Plaxen::GameObject* hero = Find("hero");
    ASSERT_NE(hero->GetCollisionObject(), nullptr);
    EXPECT_EQ(hero->GetCollisionObject()->GetGameObject(), hero);
    ASSERT_NE(Body(hero->GetPhysicsId()), nullptr);
    EXPECT_EQ(Body(hero->GetPhysicsId())->GetOwner(), hero);
    EXPECT_EQ(StaticShapes(0), 3);
}

// A damaged save can give a layer's grid an origin no integer holds: showing the grid then shows
// nothing, as for a grid without cells, instead of overflowing.
TEST_F(SavedGameTest, AGridOriginNoIntegerHoldsShowsNoGrid)
{
    Start();
    const std::vector<unsigned char> good = SaveToMemory();
    const std::size_t at = GroundGridAt(good);

    struct Case {
        float x, y;
        std::size_t lines;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{nan, 0, 0}, Case{0, 1e30f, 0}, Case{-inf, -inf, 0}, Case{-1e19f, 5, 0},
                          Case{3e9f, -3e9f, 8}, Case{10.75f, -20.75f, 8}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::vector<unsigned char> bytes = good;
        std::memcpy(&bytes[at], &c.x, 4);
        std::memcpy(&bytes[at + 4], &c.y, 4);
        ASSERT_TRUE(LoadFromMemory(bytes));
        Plaxen::Layer* ground = Level()->GetLayer("ground");
        ground->SetVisibleLayerPartition(true);
        EXPECT_EQ(ground->GetPartitionLines().size(), c.lines);
        if (c.lines == 0)
            continue;
        auto* first = static_cast<Plaxen::Line*>(ground->GetPartitionLines()[0].Get());
        EXPECT_EQ(first->GetPointA(), Math::Point2D(std::trunc(c.x), std::trunc(c.y)));
    }
}

// A damaged save can give a layer's grid any extent and cell size: the grid shown has no more
// rows or columns than a square collision grid holds, larger cells over the stored extent,
// instead of a line object for each of billions of rows and columns.
TEST_F(SavedGameTest, AHugeSavedGridIsShownInNoMoreRowsAndColumnsThanACollisionGridHolds)
{
    Start();
    const std::vector<unsigned char> good = SaveToMemory();
    const std::size_t at = GroundGridAt(good) + 8; // width, height, cell size

    struct Case {
        int32_t width, height, cell;
        std::size_t horizontal, vertical; // lines shown
    };
    const int32_t most = std::numeric_limits<int32_t>::max();
    const int32_t least = std::numeric_limits<int32_t>::min();
    for (const Case& c : {Case{400, 400, 200, 4, 4}, Case{most, most, 1, 257, 257}, Case{most, 400, 1, 2, 257},
                          Case{100000, 1000, 1, 4, 257}, Case{least, most, 1, 257, 2}, Case{most, most, most, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " in cells of " << c.cell);
        std::vector<unsigned char> bytes = good;
        PutU32(bytes, at, static_cast<uint32_t>(c.width));
        PutU32(bytes, at + 4, static_cast<uint32_t>(c.height));
        PutU32(bytes, at + 8, static_cast<uint32_t>(c.cell));
        ASSERT_TRUE(LoadFromMemory(bytes));
        Plaxen::Layer* ground = Level()->GetLayer("ground");
        ground->SetVisibleLayerPartition(true);
        std::size_t horizontal = 0, vertical = 0;
        for (const auto& object : ground->GetPartitionLines()) {
            auto* line = static_cast<Plaxen::Line*>(object.Get());
            const Math::Point2D a = line->GetPointA(), b = line->GetPointB();
            if (a.y == b.y) {
                ++horizontal;
                EXPECT_GE(b.x - a.x, static_cast<float>(c.width));
            } else {
                ++vertical;
                EXPECT_GE(b.y - a.y, static_cast<float>(c.height));
            }
        }
        EXPECT_EQ(horizontal, c.horizontal);
        EXPECT_EQ(vertical, c.vertical);
    }
}

// A save whose rock names the hero's collision object and body: the rock, read last, owns them,
// and its collision object holds the shapes of one frame, once, as the game it saves loads them.
// Among them a save written before collision objects stored their centres, damaged besides in
// its actor's frame rectangle, the rock's collision layers and an edge of the hero's shown
// rectangle (found by outside testing, kept among the fuzz target's seeds).
TEST_F(SavedGameTest, AnEngineObjectTwoRecordsNameHoldsTheShapesOfOneFrameOnce)
{
    Start(false);
    const std::string ownShapes = Shapes(Find("rock"));
    std::vector<unsigned char> crafted = SaveToMemory();
    const std::size_t rock = EngineIds(crafted, *Find("rock"));
    PutU32(crafted, rock, Find("hero")->GetCollisionId());
    PutU32(crafted, rock + 4, Find("hero")->GetPhysicsId());
    const uint32_t heroCollision = Find("hero")->GetCollisionId();
    struct Case {
        const char* what;
        std::vector<unsigned char> save;
    };
    const Case cases[] = {
        {"a save of this build", crafted},
        {"an older save", ReadAll(ENGINE_SOURCE_DIR "/fuzz/corpus/saved_game/rock_names_hero_engine_objects")},
        {"an older save, damaged besides",
         ReadAll(ENGINE_SOURCE_DIR "/fuzz/corpus/saved_game/older_rock_names_hero_engine_objects_damaged")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.save.empty());
        ASSERT_TRUE(LoadFromMemory(c.save));
        EXPECT_EQ(Find("rock")->GetCollisionId(), heroCollision);
        EXPECT_EQ(Find("hero")->GetCollisionId(), 0u);
        EXPECT_EQ(Shapes(Find("rock")), ownShapes);
        game->Frame();
        EXPECT_EQ(Shapes(Find("rock")), ownShapes);
        const std::vector<unsigned char> saved = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(saved));
        EXPECT_EQ(Shapes(Find("rock")), ownShapes);
        EXPECT_TRUE(SaveToMemory() == saved);
    }
}

// Writes real saves of the full level (framework classes only) into the folder the environment
// names: the seeds of the saved-game fuzz target. Skipped otherwise.
TEST_F(SavedGameTest, WriteFuzzSeeds)
{
    const char* out = std::getenv("ENGINE_SAVED_GAME_SEEDS");
    if (!out)
        GTEST_SKIP() << "set ENGINE_SAVED_GAME_SEEDS to a folder to write the seeds";
    Start(false);
    auto write = [&](const char* name, const std::vector<unsigned char>& bytes) {
        std::ofstream(std::string(out) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<unsigned char> full = SaveToMemory();
    write("full_level", full);
    // Collision objects whose records carry their centres: the hero's, set before its collision
    // data, and the rock's, set after.
    FindSprite("rock")->SetCenter(-3.0f, 4.0f);
    write("centres_stored", SaveToMemory());
    FindSprite("rock")->SetCenter(0.0f, 0.0f);
    // Stored numbers naming what is another's or nothing: a layer's collision layer, an
    // object's collision object and body.
    for (const auto& [name, number] : {std::pair{"sky_on_ground_layer", 0}, std::pair{"sky_on_no_layer", 9}}) {
        std::vector<unsigned char> bytes = full;
        bytes[LayerCollisionByte(bytes, "sky")] = static_cast<unsigned char>(number);
        write(name, bytes);
    }
    std::vector<unsigned char> shared = full;
    const std::size_t rock = EngineIds(shared, *Find("rock"));
    PutU32(shared, rock, Find("hero")->GetCollisionId());
    PutU32(shared, rock + 4, Find("hero")->GetPhysicsId());
    write("rock_names_hero_engine_objects", shared);
    // Ground's grid 2^31 - 1 by 2^31 - 1 in cells of 1.
    std::vector<unsigned char> huge = full;
    const std::size_t grid = GroundGridAt(huge) + 8;
    PutU32(huge, grid, static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
    PutU32(huge, grid + 4, static_cast<uint32_t>(std::numeric_limits<int32_t>::max()));
    PutU32(huge, grid + 8, 1);
    write("ground_grid_of_huge_extent", huge);
    // An edge of the hero's shown rectangle destroyed by the game, saved before its layer lets it go.
    FindSprite("hero")->GetBoundingRectangleEdge(1)->Destroy();
    write("hero_rectangle_edge_destroyed", SaveToMemory());
    game->GoToLevel(1u);
    game->Frame();
    write("other_level", SaveToMemory());
}

} // namespace

namespace {

// Every save among the fuzz target's seeds, each a save an earlier build wrote (or one damaged
// from it): one that loads gives a game whose own save loads and saves back the same.
TEST_F(SavedGameTest, EachSeedSaveThatLoadsGivesAGameWhoseSaveLoadsBack)
{
    Start(false);
    const std::filesystem::path folder = ENGINE_SOURCE_DIR "/fuzz/corpus/saved_game";
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        seeds.push_back(entry.path());
    std::ranges::sort(seeds);
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.filename().string());
        const std::vector<unsigned char> bytes = ReadAll(seed.string());
        if (!LoadFromMemory(bytes))
            continue;
        const std::vector<unsigned char> saved = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(saved));
        EXPECT_TRUE(SaveToMemory() == saved);
    }
}

} // namespace
