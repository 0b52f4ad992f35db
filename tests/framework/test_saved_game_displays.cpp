// Debug displays saved with their layers and sprites: what a loaded game takes back as its
// displays, and what it leaves alone because it may be the game's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>

#include "SavedGameFixture.h"

using namespace ObjectsTest;

namespace {

// Objects of the layer drawn as lines or circles in that colour, started and not removed.
std::size_t Drawn(Plaxen::Layer* layer, const Math::Color& color)
{
    std::list<Plaxen::GameObject*> objects;
    layer->GetGameObjects(objects);
    return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(), [&](Plaxen::GameObject* o) {
        return (dynamic_cast<Plaxen::Line*>(o) || dynamic_cast<Plaxen::Circle*>(o)) && o->GetModulationColor() == color;
    }));
}

// A layer's grid and static geometry displays are saved as ordinary objects of the layer; the
// loaded layer takes them back as its displays, whether they were shown or hidden at the save,
// settled by a frame or still waiting for one: hiding removes them, showing adds none twice, and
// a save right after the load is the save it came from. Each cycle saves the game the last one
// loaded.
TEST_F(SavedGameTest, LoadedLayerDisplaysHideAndShowAsBeforeTheSave)
{
    Start();
    auto sky = [this] { return Level()->GetLayer("sky"); };       // grid of 3 rows and 4 columns of lines
    const Math::Color grid(0, 0, 1, 1);
    const Math::Color data = Ground()->GetCollisionDataColor();
    sky()->SetLayerPartitionColor(grid);
    // The layer's own line where the grid's first line lies, in another colour, is no display.
    auto* decoy = CORE_NEW Plaxen::Line(Math::Point2D(0, 0), Math::Point2D(300, 0));
    decoy->SetName("decoy");
    sky()->AddGameObject(decoy);

    struct Case {
        bool gridShown, dataShown, settled;
    };
    for (const Case& c : {Case{true, true, true}, Case{false, false, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "grid " << c.gridShown << ", data " << c.dataShown << ", settled " << c.settled);
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            // From the other state, so that a change waiting for a frame is one.
            sky()->SetVisibleLayerPartition(!c.gridShown);
            Ground()->SetVisibleCollisionData(!c.dataShown);
            game->Frame();
            sky()->SetVisibleLayerPartition(c.gridShown);
            Ground()->SetVisibleCollisionData(c.dataShown);
            if (c.settled)
                game->Frame();
            const std::vector<unsigned char> saved = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(saved));
            EXPECT_EQ(SaveToMemory(), saved);
            EXPECT_EQ(sky()->GetVisibleLayerPartition(), c.gridShown);
            EXPECT_EQ(Ground()->GetVisibleCollisionData(), c.dataShown);
            EXPECT_EQ(sky()->GetPartitionLines().size(), c.gridShown ? 7u : 0u);
            EXPECT_EQ(Ground()->GetCollisionDataObjects(false).size(), c.dataShown ? 2u : 0u);
            EXPECT_EQ(Ground()->GetCollisionDataObjects(true).size(), c.dataShown ? 1u : 0u);
            game->Frame();
            EXPECT_EQ(Drawn(sky(), grid), c.gridShown ? 7u : 0u);
            EXPECT_EQ(Drawn(Ground(), data), c.dataShown ? 3u : 0u);
            for (const bool visible : {true, false, true}) {
                sky()->SetVisibleLayerPartition(visible);
                Ground()->SetVisibleCollisionData(visible);
                game->Frame();
                EXPECT_EQ(Drawn(sky(), grid), visible ? 7u : 0u);
                EXPECT_EQ(Drawn(Ground(), data), visible ? 3u : 0u);
            }
            EXPECT_NE(Find("decoy"), nullptr);
        }
    }
}

// A sprite's shown bounding rectangle is four line objects of its layer that the sprite's own
// record does not hold: the loaded sprite takes them back, with their colour, and moves them on
// instead of showing four more; hiding the rectangle removes them. A sprite that moves shows
// where the last collision pass placed it, a frame behind its saved place.
TEST_F(SavedGameTest, ALoadedSpriteTakesItsBoundingRectangleBack)
{
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "moving" : "standing");
        Start();
        auto hero = [this] { return FindSprite("hero"); };
        if (moving)
            game->onPreUpdate = [&hero](float) { hero()->SetPosition(hero()->GetPositionX() + 1.5f, 5.0f); };
        const Math::Color color(1, 0, 1, 1);
        hero()->SetBoundingRectangleColor(color);
        game->Frame();
        ASSERT_EQ(Drawn(Ground(), color), 4u);
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            const std::vector<unsigned char> saved = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(saved));
            EXPECT_EQ(SaveToMemory(), saved);
            EXPECT_EQ(hero()->GetBoundingRectangleColor(), color);
            for (int edge = 0; edge < 4; ++edge)
                EXPECT_NE(hero()->GetBoundingRectangleEdge(edge), nullptr) << edge;
            game->Frame();
            EXPECT_EQ(Drawn(Ground(), color), 4u);
            for (const bool visible : {false, true}) {
                hero()->SetVisibleBoundingRectangle(visible);
                game->Frame();
                game->Frame(); // shown by the first display update, started by the next frame
                EXPECT_EQ(Drawn(Ground(), color), visible ? 4u : 0u);
            }
        }
        game->onPreUpdate = nullptr;
        TearDown();
    }
}

// The game's own objects named "mine", each once.
std::vector<Plaxen::GameObject*> Mine()
{
    std::list<Plaxen::GameObject*> found;
    Plaxen::GameObject::FindObjectsByName("mine", found);
    std::vector<Plaxen::GameObject*> mine(found.begin(), found.end());
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    return mine;
}

Plaxen::Line* MyLine(const Math::Point2D& a, const Math::Point2D& b, float z, const Math::Color& color)
{
    auto* line = CORE_NEW Plaxen::Line(a, b);
    line->SetName("mine");
    line->SetZOrder(z);
    line->SetVisible(true);
    line->SetModulationColor(color);
    return line;
}

// The game's own lines and circles that look just like a display's, made before the display was
// shown: a load leaves them to the game. Hiding the display takes the display away and leaves
// them, in the game and in its next save.
TEST_F(SavedGameTest, TheGamesOwnObjectsThatLookLikeADisplayStayTheGames)
{
    const Math::Color color(0.25f, 0.5f, 1.0f, 1.0f);
    enum class Display { Grid, Data, Rectangle };
    struct Case {
        const char* what;
        Display display;
        const char* layer;
        std::size_t mine;  // the game's own objects
        std::size_t shown; // objects of the display
        std::function<void(Plaxen::Layer&, const Plaxen::Sprite&)> make;
        std::size_t left = 0; // display objects the save cannot tell from the game's, left shown
    };
    const std::vector<Case> cases = {
        {"a line on a grid line", Display::Grid, "sky", 1, 7,
         [&](Plaxen::Layer& layer, const Plaxen::Sprite&) {
             layer.AddGameObject(MyLine(Math::Point2D(0, 0), Math::Point2D(300, 0), 0.0f, color));
         }},
        {"the whole grid, made in one go as the grid is", Display::Grid, "sky", 7, 7,
         [&](Plaxen::Layer& layer, const Plaxen::Sprite&) {
             for (float y : {0.0f, 100.0f, 200.0f})
                 layer.AddGameObject(MyLine(Math::Point2D(0, y), Math::Point2D(300, y), 0.0f, color));
             for (float x : {0.0f, 100.0f, 200.0f, 300.0f})
                 layer.AddGameObject(MyLine(Math::Point2D(x, 0), Math::Point2D(x, 200), 0.0f, color));
         },
         7},
        {"a line on a static segment", Display::Data, "ground", 1, 3,
         [&](Plaxen::Layer& layer, const Plaxen::Sprite&) {
             layer.AddGameObject(MyLine(Math::Point2D(-100, -60), Math::Point2D(100, -60), 0.0f, color));
         }},
        {"a circle on a static circle", Display::Data, "ground", 1, 3,
         [&](Plaxen::Layer& layer, const Plaxen::Sprite&) {
             auto* circle = CORE_NEW Plaxen::Circle(15.0f);
             circle->SetName("mine");
             circle->SetPosition(Math::Vector2D(0, 80));
             circle->SetVisible(true);
             circle->SetModulationColor(color);
             layer.AddGameObject(circle);
         }},
        {"a box of four lines at a sprite's display depth", Display::Rectangle, "ground", 4, 4,
         [&](Plaxen::Layer& layer, const Plaxen::Sprite& hero) {
             // Made one after another as the sprite makes its edges: top, right, bottom, left.
             const Math::Point2D tl(-50, 40), tr(-30, 40), br(-30, 20), bl(-50, 20);
             for (const auto& [a, b] : {std::pair{tl, tr}, std::pair{tr, br}, std::pair{br, bl}, std::pair{bl, tl}})
                 layer.AddGameObject(MyLine(a, b, hero.GetDisplayDepth(), color));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        auto layer = [&] { return Level()->GetLayer(c.layer); };
        auto hero = [this] { return FindSprite("hero"); };
        auto show = [&](bool shown) {
            switch (c.display) {
            case Display::Grid:
                layer()->SetLayerPartitionColor(color);
                layer()->SetVisibleLayerPartition(shown);
                break;
            case Display::Data:
                layer()->SetCollisionDataColor(color);
                layer()->SetVisibleCollisionData(shown);
                break;
            case Display::Rectangle:
                hero()->SetBoundingRectangleColor(color);
                hero()->SetVisibleBoundingRectangle(shown);
                break;
            }
            game->Frame();
            game->Frame();
        };
        show(false);
        c.make(*layer(), *hero());
        game->Frame();
        show(true);
        ASSERT_EQ(Drawn(layer(), color), c.mine + c.shown);

        const std::vector<unsigned char> saved = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(saved));
        EXPECT_EQ(SaveToMemory(), saved);
        ASSERT_EQ(Mine().size(), c.mine);
        show(false);
        EXPECT_EQ(Mine().size(), c.mine) << "hiding the display destroyed the game's own objects";
        for (Plaxen::GameObject* mine : Mine())
            EXPECT_FALSE(mine->IsDestroyRequested());
        EXPECT_EQ(Drawn(layer(), color), c.mine + c.left) << "the display stays on screen";

        ASSERT_TRUE(LoadFromMemory(SaveToMemory()));
        EXPECT_EQ(Mine().size(), c.mine) << "the next save lacks the game's own objects";
        TearDown();
    }
}

// Sprites at one depth whose rectangles were shown at different times: each takes its own back,
// in its own colour.
TEST_F(SavedGameTest, SpritesAtOneDepthTakeTheirOwnRectanglesBack)
{
    Start();
    auto hero = [this] { return FindSprite("hero"); };
    auto rock = [this] { return FindSprite("rock"); };
    const Math::Color heroColor(0, 0, 1, 1), rockColor(1, 0, 0, 1);
    rock()->SetZOrder(hero()->GetZOrder());
    hero()->SetVisibleBoundingRectangle(false);
    rock()->SetBoundingRectangleColor(rockColor);
    rock()->SetVisibleBoundingRectangle(true);
    game->Frame();
    game->Frame();
    hero()->SetBoundingRectangleColor(heroColor);
    hero()->SetVisibleBoundingRectangle(true);
    game->Frame();
    game->Frame();
    ASSERT_EQ(Drawn(Ground(), heroColor), 4u);
    ASSERT_EQ(Drawn(Ground(), rockColor), 4u);

    ASSERT_TRUE(LoadFromMemory(SaveToMemory()));
    EXPECT_EQ(hero()->GetBoundingRectangleColor(), heroColor);
    EXPECT_EQ(rock()->GetBoundingRectangleColor(), rockColor);
    for (int edge = 0; edge < 4; ++edge) {
        ASSERT_NE(hero()->GetBoundingRectangleEdge(edge), nullptr);
        ASSERT_NE(rock()->GetBoundingRectangleEdge(edge), nullptr);
        EXPECT_EQ(hero()->GetBoundingRectangleEdge(edge)->GetModulationColor(), heroColor);
        EXPECT_EQ(rock()->GetBoundingRectangleEdge(edge)->GetModulationColor(), rockColor);
    }
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), heroColor), 4u);
    EXPECT_EQ(Drawn(Ground(), rockColor), 4u);
    hero()->SetVisibleBoundingRectangle(false);
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), heroColor), 0u);
    EXPECT_EQ(Drawn(Ground(), rockColor), 4u);
}

// A destroyed sprite's rectangle stays in its layer; a sprite at the same depth whose own
// rectangle is not drawn yet does not take it.
TEST_F(SavedGameTest, ASpriteDoesNotTakeADestroyedSpritesRectangle)
{
    Start();
    auto hero = [this] { return FindSprite("hero"); };
    auto rock = [this] { return FindSprite("rock"); };
    const Math::Color heroColor(0, 0, 1, 1), rockColor(1, 0, 0, 1);
    rock()->SetZOrder(hero()->GetZOrder());
    rock()->SetBoundingRectangleColor(rockColor);
    rock()->SetVisibleBoundingRectangle(true);
    hero()->SetVisibleBoundingRectangle(false);
    game->Frame();
    game->Frame();
    rock()->Destroy();
    game->Frame();
    ASSERT_EQ(rock(), nullptr);
    ASSERT_EQ(Drawn(Ground(), rockColor), 4u) << "the destroyed sprite's rectangle stays";
    // Shown again, and saved before the next frame draws it.
    hero()->SetBoundingRectangleColor(heroColor);
    hero()->SetVisibleBoundingRectangle(true);

    ASSERT_TRUE(LoadFromMemory(SaveToMemory()));
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_EQ(hero()->GetBoundingRectangleEdge(edge), nullptr) << edge;
    game->Frame();
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), rockColor), 4u);
    hero()->SetVisibleBoundingRectangle(false);
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), rockColor), 4u) << "hiding the sprite's rectangle removed another's";
}

// The game takes an edge of a sprite's shown rectangle away (destroys it, or removes it from the
// layer), and saves before the layer lets it go or after: the loaded sprite holds what the
// running one does, both draw the edge anew once it has gone, and save, load and save give the
// same bytes.
TEST_F(SavedGameTest, AnEdgeTheGameTakesFromASpritesRectangleIsDrawnAnewInBothGames)
{
    for (const bool destroyed : {true, false})
        for (const bool frame : {false, true}) {
            SCOPED_TRACE(testing::Message() << (destroyed ? "destroyed" : "removed") << (frame ? ", a frame" : ""));
            Start();
            auto hero = [this] { return FindSprite("hero"); };
            const Math::Color color(1, 0, 1, 1);
            hero()->SetBoundingRectangleColor(color);
            game->Frame();
            Core::SmartPtr<Plaxen::Line> taken(hero()->GetBoundingRectangleEdge(1));
            ASSERT_TRUE(taken);
            if (destroyed)
                taken->Destroy();
            else
                Ground()->RemoveGameObject(taken.Get());
            if (frame)
                game->Frame();
            const std::vector<unsigned char> first = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(first));
            const std::vector<unsigned char> second = SaveToMemory();
            EXPECT_EQ(second.size(), first.size());
            EXPECT_TRUE(second == first);
            for (int i = 0; i < 3; ++i)
                game->Frame();
            EXPECT_EQ(Drawn(Ground(), color), 4u);
            for (int edge = 0; edge < 4; ++edge) {
                Plaxen::Line* shown = hero()->GetBoundingRectangleEdge(edge);
                ASSERT_NE(shown, nullptr) << edge;
                EXPECT_FALSE(shown->IsTornDown()) << edge;
            }
            const std::vector<unsigned char> later = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(later));
            EXPECT_TRUE(SaveToMemory() == later);
            TearDown();
        }
}

// Static geometry added after its display was shown: the loaded layer takes back what was shown
// and shows only the new shape next time.
TEST_F(SavedGameTest, GeometryAddedAfterItsDisplayIsShownOnceAfterALoad)
{
    Start();
    const Math::Color data = Ground()->GetCollisionDataColor();
    ASSERT_EQ(Drawn(Ground(), data), 3u);
    ASSERT_NE(Ground()->AddCollisionData(Math::Point2D(-100, 60), Math::Point2D(-100, -60), 1, 14), 0u);
    ASSERT_NE(Ground()->AddCollisionData(Math::Point2D(-80, 80), 5.0f, 1, 15), 0u);

    ASSERT_TRUE(LoadFromMemory(SaveToMemory()));
    EXPECT_EQ(Ground()->GetCollisionDataObjects(false).size(), 2u);
    EXPECT_EQ(Ground()->GetCollisionDataObjects(true).size(), 1u);
    Ground()->SetVisibleCollisionData(true);
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), data), 5u);
    Ground()->SetVisibleCollisionData(false);
    game->Frame();
    EXPECT_EQ(Drawn(Ground(), data), 0u);
}

// A save written before sprites stored their rectangles (kept among the saved-game fuzz target's
// seeds: the full level) loads: the layers take their displays back, while the lines of the
// sprite's shown rectangle stay the layer's and the sprite draws its rectangle anew.
TEST_F(SavedGameTest, ASaveFromBeforeSpritesStoredTheirRectanglesLoads)
{
    Start(false);
    const std::vector<unsigned char> old = ReadAll(ENGINE_SOURCE_DIR "/fuzz/corpus/saved_game/full_level_rectangle_not_stored");
    ASSERT_FALSE(old.empty());
    ASSERT_TRUE(LoadFromMemory(old));
    auto* hero = FindSprite("hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->GetVisibleBoundingRectangle());
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_EQ(hero->GetBoundingRectangleEdge(edge), nullptr) << edge;
    EXPECT_EQ(Level()->GetLayer("sky")->GetPartitionLines().size(), 7u);
    EXPECT_EQ(Ground()->GetCollisionDataObjects(false).size(), 2u);
    EXPECT_EQ(Ground()->GetCollisionDataObjects(true).size(), 1u);
    game->Frame();
    game->Frame();
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_NE(hero->GetBoundingRectangleEdge(edge), nullptr) << edge;
    const std::vector<unsigned char> saved = SaveToMemory();
    ASSERT_TRUE(LoadFromMemory(saved));
    EXPECT_EQ(SaveToMemory(), saved);
}

} // namespace
