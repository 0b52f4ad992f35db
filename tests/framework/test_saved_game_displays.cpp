// Debug displays saved with their layers and sprites: what a loaded game takes back as its
// displays, and what it leaves alone because it may be the game's own.
#include <gtest/gtest.h>

#include <algorithm>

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
    auto ground = [this] { return Level()->GetLayer("ground"); }; // 2 static segments and a circle
    const Math::Color grid(0, 0, 1, 1);
    const Math::Color data = ground()->GetCollisionDataColor();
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
            ground()->SetVisibleCollisionData(!c.dataShown);
            game->Frame();
            sky()->SetVisibleLayerPartition(c.gridShown);
            ground()->SetVisibleCollisionData(c.dataShown);
            if (c.settled)
                game->Frame();
            const std::vector<unsigned char> saved = SaveToMemory();
            ASSERT_TRUE(LoadFromMemory(saved));
            EXPECT_EQ(SaveToMemory(), saved);
            EXPECT_EQ(sky()->GetVisibleLayerPartition(), c.gridShown);
            EXPECT_EQ(ground()->GetVisibleCollisionData(), c.dataShown);
            EXPECT_EQ(sky()->GetPartitionLines().size(), c.gridShown ? 7u : 0u);
            EXPECT_EQ(ground()->GetCollisionDataObjects(false).size(), c.dataShown ? 2u : 0u);
            EXPECT_EQ(ground()->GetCollisionDataObjects(true).size(), c.dataShown ? 1u : 0u);
            game->Frame();
            EXPECT_EQ(Drawn(sky(), grid), c.gridShown ? 7u : 0u);
            EXPECT_EQ(Drawn(ground(), data), c.dataShown ? 3u : 0u);
            for (const bool visible : {true, false, true}) {
                sky()->SetVisibleLayerPartition(visible);
                ground()->SetVisibleCollisionData(visible);
                game->Frame();
                EXPECT_EQ(Drawn(sky(), grid), visible ? 7u : 0u);
                EXPECT_EQ(Drawn(ground(), data), visible ? 3u : 0u);
            }
            EXPECT_NE(Find("decoy"), nullptr);
        }
    }
}

// A sprite's shown bounding rectangle is four line objects of its layer that the sprite's own
// record does not hold: the loaded sprite takes them back, with their colour, and moves them on
// instead of showing four more; hiding the rectangle removes them.
TEST_F(SavedGameTest, ALoadedSpriteTakesItsBoundingRectangleBack)
{
    Start();
    auto hero = [this] { return dynamic_cast<Plaxen::Sprite*>(Find("hero")); };
    auto ground = [this] { return Level()->GetLayer("ground"); };
    const Math::Color color(1, 0, 1, 1);
    hero()->SetBoundingRectangleColor(color);
    game->Frame();
    ASSERT_EQ(Drawn(ground(), color), 4u);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        const std::vector<unsigned char> saved = SaveToMemory();
        ASSERT_TRUE(LoadFromMemory(saved));
        EXPECT_EQ(SaveToMemory(), saved);
        EXPECT_EQ(hero()->GetBoundingRectangleColor(), color);
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_NE(hero()->GetBoundingRectangleEdge(edge), nullptr) << edge;
        game->Frame();
        EXPECT_EQ(Drawn(ground(), color), 4u);
        for (const bool visible : {false, true}) {
            hero()->SetVisibleBoundingRectangle(visible);
            game->Frame();
            game->Frame(); // shown by the first display update, started by the next frame
            EXPECT_EQ(Drawn(ground(), color), visible ? 4u : 0u);
        }
    }
}

} // namespace
