// A layer's static collision files, its static geometry display and its grid display.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "ObjectsTestSupport.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_Circle.h"
#include "framework/Plaxen_Line.h"

using namespace ObjectsTest;

namespace {

// A flat copy of one static segment, so expected rows can be written as plain brace lists. The
// fields follow the order of a file record: 10,20,30,40,2,7 is the two end points, then z, then
// the user id.
struct Segment {
    float x1, y1, x2, y2;
    int z;
    unsigned userId;
};
struct Round {
    float x, y, radius;
    int z;
    unsigned userId;
};

// Gives each test a running game whose level has a single layer. The tests feed that layer through
// its own methods, then read the result back from the collision engine by the layer's collision
// id, so they check what the engine really holds.
class LayerCollisionTest : public GameFixture {
protected:
    void SetUp() override
    {
        StartGame([this](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            layer = CORE_NEW Plaxen::Layer(0.0f);
            level->AddLayer(layer);
            return level;
        });
        game->Frame();
    }

    // Writes the text to a collision file and reads it into the layer.
    void Read(const std::string& text)
    {
        // The counter gives every call its own file name, level0_layer0.txt, level0_layer1.txt and
        // so on, so a test that reads several files never overwrites an earlier one.
        const std::string name = "level0_layer" + std::to_string(files++) + ".txt";
        // The stream is a temporary: it is flushed and closed at the end of this statement. A
        // named stream still open at the next line could leave the layer reading an incomplete
        // file.
        std::ofstream(folder / ("Resources/Layers Collisions/" + name)) << text;
        // The file was written through a path with forward slashes and is read through one with
        // backslashes, so both spellings have to reach the same file.
        layer->ReadInformation_StaticCollision(Plaxen::Game::GetDirectory() + "\\Resources\\Layers Collisions\\" + name);
    }

    // Copies out the segments the engine holds for the layer, in slot order. The result is empty
    // when the engine has no slot array for the layer.
    std::vector<Segment> Segments() const
    {
        std::vector<Segment> out;
        Collision2D::CollisionEngine* engine = game->GetCollisionEngine();
        auto* const* slots = engine->GetStaticLineSegments(layer->GetCollisionId());
        // Slot 0 holds no shape, and the engine's number includes it: one wall gives a number of 2
        // and sits in slot 1. Starting at 0, or treating the number as a count of shapes, would be
        // off by one.
        for (int i = 1; slots && i < engine->GetStaticLineSegmentsNumber(layer->GetCollisionId()); ++i) {
            if (!slots[i])
                continue; // removed geometry leaves its slot empty
            const Math::LineSegment2D& s = *slots[i]->GetLineSegment();
            out.push_back({s.pointA.x, s.pointA.y, s.pointB.x, s.pointB.y, slots[i]->GetZCollision(), slots[i]->GetUserId()});
        }
        return out;
    }

    // The same walk as Segments over the engine's separate circle slots: index 0 is skipped, and
    // so are slots emptied by a removal.
    std::vector<Round> Circles() const
    {
        std::vector<Round> out;
        Collision2D::CollisionEngine* engine = game->GetCollisionEngine();
        auto* const* slots = engine->GetStaticCircles(layer->GetCollisionId());
        for (int i = 1; slots && i < engine->GetStaticCirclesNumber(layer->GetCollisionId()); ++i) {
            if (!slots[i])
                continue;
            const Math::Circle2D& c = *slots[i]->GetCircle();
            out.push_back({c.center.x, c.center.y, c.radius, slots[i]->GetZCollision(), slots[i]->GetUserId()});
        }
        return out;
    }

    // A plain pointer set while the level is built in SetUp. The layer is handed to the level, so
    // tests use it without deleting it.
    Plaxen::Layer* layer = nullptr;
    int files = 0;
};

// Runs a table of file texts through one layer and compares what the engine then holds, in file
// order. Later cases depend on the removal at the top of the loop, since reading adds to the
// geometry already there.
TEST_F(LayerCollisionTest, ReadsCollisionFiles)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<Segment> segments;
        std::vector<Round> circles;
    };
    // In the z case 2.9 becomes 2, 300 becomes 300 - 256 = 44, and -1.5 becomes -1, whose low byte
    // is 255. In the truncated case the second record lacks numbers when the circle section
    // begins, so reading ends there and the well-formed circle after it is lost too. Records read
    // before such a stop are kept.
    const std::vector<Case> cases = {
        {"both counts 0", "Lines 0\nCircles 0\n", {}, {}},
        {"commas alone", "Lines 1\n10,20,30,40,2,7\nCircles 1\n5,6,7,1,9\n", {{10, 20, 30, 40, 2, 7}}, {{5, 6, 7, 1, 9}}},
        {"commas and blanks read the same",
         "Lines 1\n 10 , 20 ,\t30 , 40 , 2 , 7\nCircles 1\n5 ; 6 ; 7 ; 1 ; 9",
         {{10, 20, 30, 40, 2, 7}},
         {{5, 6, 7, 1, 9}}},
        {"z is truncated and reduced to its low byte",
         "L 3\n0,0,1,1,2.9,1\n0,0,1,1,300,2\n0,0,1,1,-1.5,3\nC 0",
         {{0, 0, 1, 1, 2, 1}, {0, 0, 1, 1, 44, 2}, {0, 0, 1, 1, 255, 3}},
         {}},
        {"a negative count reads as 0", "L -4\nC 1\n1,2,3,4,5", {}, {{1, 2, 3, 4, 5}}},
        {"a truncated record adds nothing and ends the file", "L 2\n1,2,3,4,5,6\n1,2,3\nC 1\n1,2,3,4,5", {{1, 2, 3, 4, 5, 6}}, {}},
        {"a count larger than the records stops at the end", "L 9\n1,2,3,4,5,6\n", {{1, 2, 3, 4, 5, 6}}, {}},
        {"a missing circle section adds the segments", "L 1 1,2,3,4,5,6", {{1, 2, 3, 4, 5, 6}}, {}},
        {"garbage in a number stops reading", "L 2\n1,2,3,4,5,6\n1,x,3,4,5,6\nC 1\n1,2,3,4,5", {{1, 2, 3, 4, 5, 6}}, {}},
        {"an empty file adds nothing", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the shapes of the previous case. Without this the sizes below would add up from
        // case to case.
        game->GetCollisionEngine()->RemoveStaticGeometry(layer->GetCollisionId());
        Read(c.text);
        const std::vector<Segment> segments = Segments();
        // An ASSERT rather than an EXPECT, because the loop below indexes both lists with the same
        // i and must not run past the shorter one.
        ASSERT_EQ(segments.size(), c.segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_FLOAT_EQ(segments[i].x1, c.segments[i].x1);
            EXPECT_FLOAT_EQ(segments[i].y1, c.segments[i].y1);
            EXPECT_FLOAT_EQ(segments[i].x2, c.segments[i].x2);
            EXPECT_FLOAT_EQ(segments[i].y2, c.segments[i].y2);
            EXPECT_EQ(segments[i].z, c.segments[i].z);
            EXPECT_EQ(segments[i].userId, c.segments[i].userId);
        }
        const std::vector<Round> circles = Circles();
        ASSERT_EQ(circles.size(), c.circles.size());
        for (std::size_t i = 0; i < circles.size(); ++i) {
            EXPECT_FLOAT_EQ(circles[i].x, c.circles[i].x);
            EXPECT_FLOAT_EQ(circles[i].radius, c.circles[i].radius);
            EXPECT_EQ(circles[i].z, c.circles[i].z);
            EXPECT_EQ(circles[i].userId, c.circles[i].userId);
        }
    }
    // A file that is not there adds nothing.
    layer->ReadInformation_StaticCollision(Plaxen::Game::GetDirectory() + "\\Resources\\Layers Collisions\\none.txt");
    // The last case in the table left the layer without segments, so any found here could only
    // come from the missing file.
    EXPECT_TRUE(Segments().empty());
}

// Covers the overload that takes two lists and an offset. It shifts each shape, appends it to the
// caller's list and also adds it to the engine.
TEST_F(LayerCollisionTest, OffsetFormMovesTheShapesAndListsThem)
{
    const std::string path = folder / "offset.txt";
    std::ofstream(path) << "L 1\n1,2,3,4,5\nC 1\n1,1,2,3\n";
    std::vector<Math::LineSegment2D> segments;
    std::vector<Math::Circle2D> circles;
    // With the offset (10, 20), the end points (1, 2) and (3, 4) become (11, 22) and (13, 24), and
    // the centre (1, 1) becomes (11, 21). The radius is a length, so it stays 2.
    layer->ReadInformation_StaticCollision(segments, circles, Math::Vector2D(10, 20),
                                           Plaxen::Game::GetDirectory() + "\\offset.txt");
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].pointA, Math::Point2D(11, 22));
    EXPECT_EQ(segments[0].pointB, Math::Point2D(13, 24));
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].center, Math::Point2D(11, 21));
    EXPECT_FLOAT_EQ(circles[0].radius, 2.0f);
    ASSERT_EQ(Segments().size(), 1u);
    EXPECT_EQ(Segments()[0].z, 5);
    // Records of this form end with z and carry no user id: the 5 in 1,2,3,4,5 is z, and the id
    // stays 0.
    EXPECT_EQ(Segments()[0].userId, 0u);
    EXPECT_EQ(Circles()[0].z, 3);
}

TEST_F(LayerCollisionTest, AddCollisionDataToAMissingCollisionLayerKeepsNothing)
{
    Core::SmartPtr<Plaxen::Layer> fileLayer(CORE_NEW Plaxen::Layer());
    // The same kind of call works while the collision layer exists, so the 0 below is due to the
    // Clear and not to the arguments.
    EXPECT_NE(layer->AddCollisionData(Math::Point2D(0, 0), Math::Point2D(1, 1), 0, 1), 0u);
    // Empties the engine while the Plaxen layer lives on with its old number. Adding through that
    // number must then be refused with 0.
    game->GetCollisionEngine()->Clear();
    EXPECT_EQ(layer->AddCollisionData(Math::Point2D(0, 0), 2.0f, 0, 1), 0u);
}

// Fills the engine to its last layer, gives that layer known contents, lets one layer too many try
// every kind of change, and then checks that the last layer is untouched.
TEST_F(LayerCollisionTest, ALayerPastTheCollisionEnginesLimitHasNoCollisionLayerAndTouchesNoOther)
{
    Collision2D::CollisionEngine* engine = game->GetCollisionEngine();
    std::vector<Core::SmartPtr<Plaxen::Layer>> layers;
    // Constructing a layer is what registers it with the engine, and that is what ends this loop.
    // The fixture's own layer already counts, so the last one made here gets number 255, the
    // highest of 256.
    while (engine->GetLayerCount() < static_cast<int>(Collision2D::CollisionEngine::MaxLayers))
        layers.emplace_back(CORE_NEW Plaxen::Layer(0.0f));
    Plaxen::Layer* last = layers.back().Get();
    ASSERT_EQ(last->GetCollisionId(), 255);
    // The grid and the wall are markers: 400 by 400 with cells of 100 differs from the values the
    // extra layer asks for below, so a change landing on layer 255 would show.
    last->SetCollisionProperties(Math::Vector2D(0, 0), 400, 400, 100);
    ASSERT_NE(last->AddCollisionData(Math::Point2D(0, 0), Math::Point2D(10, 0), 0, 7), 0u);

    {
        // The inner block destroys this layer before the final checks, so they also cover what its
        // destruction does to the other layers.
        Core::SmartPtr<Plaxen::Layer> extra(CORE_NEW Plaxen::Layer(0.0f));
        EXPECT_FALSE(extra->HasCollisionLayer());
        EXPECT_EQ(extra->GetCollisionId(), Plaxen::Layer::NoCollisionLayer);
        EXPECT_EQ(extra->GetCollisionLayer(), nullptr);
        EXPECT_EQ(extra->AddCollisionData(Math::Point2D(0, 0), Math::Point2D(5, 5), 0, 1), 0u);
        EXPECT_EQ(extra->AddCollisionData(Math::Point2D(0, 0), 3.0f, 0, 2), 0u);
        extra->SetCollisionProperties(Math::Vector2D(0, 0), 4000, 4000, 50);
        extra->SetVisibleCollisionData(true);
        EXPECT_TRUE(extra->GetCollisionDataObjects(false).empty());
        // Nor do objects that ask for its number.
        Core::SmartPtr<Plaxen::GameObject> object(CORE_NEW Plaxen::GameObject());
        auto* dynamic = CORE_NEW Collision2D::DynamicObject();
        EXPECT_EQ(object->AddCollision(dynamic, extra->GetCollisionId()), 0u);
        // The refused add did not take the object over, so the test still owns it and has to
        // delete it.
        delete dynamic;
    } // cleaned up as it goes

    EXPECT_EQ(engine->GetLayerCount(), 256);
    // The number includes unused slot 0: one wall makes 2 here, while the circle number further
    // down stays 1 because no circle was added.
    EXPECT_EQ(engine->GetStaticLineSegmentsNumber(255), 2);
    ASSERT_NE(engine->GetStaticLineSegments(255), nullptr);
    EXPECT_NE(engine->GetStaticLineSegments(255)[1], nullptr) << "the last layer's wall is still there";
    EXPECT_EQ(engine->GetStaticCirclesNumber(255), 1);
    EXPECT_EQ(engine->GetLayerGrid(255)->width, 400);
    EXPECT_EQ(engine->GetLayerGrid(255)->cellSize, 100.0f);
}

TEST_F(LayerCollisionTest, ShowsTheStaticGeometryOnceAndHidesItAtTheNextUpdate)
{
    Read("L 2\n0,0,10,0,1,1\n10,0,10,10,1,2\nC 1\n5,5,3,1,3\n");
    layer->SetCollisionDataColor(Math::Color(1, 0, 0, 1));
    layer->SetVisibleCollisionData(true);
    // The argument picks the list: false gives the lines drawn for segments, true the circles.
    ASSERT_EQ(layer->GetCollisionDataObjects(false).size(), 2u);
    ASSERT_EQ(layer->GetCollisionDataObjects(true).size(), 1u);
    auto* circle = dynamic_cast<Plaxen::Circle*>(layer->GetCollisionDataObjects(true)[0].Get());
    ASSERT_NE(circle, nullptr);
    EXPECT_FLOAT_EQ(circle->GetRadius(), 3.0f);
    EXPECT_EQ(circle->GetPosition(), Math::Vector2D(5, 5));
    EXPECT_FLOAT_EQ(circle->GetModulationColor().r, 1.0f);
    // Index 1 is the second record of the file, the segment from (10, 0) to (10, 10), so the
    // display keeps the order of the file.
    auto* line = dynamic_cast<Plaxen::Line*>(layer->GetCollisionDataObjects(false)[1].Get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPointB(), Math::Point2D(10, 10));

    // Again: nothing new. After more geometry: only the new shapes.
    layer->SetVisibleCollisionData(true);
    EXPECT_EQ(layer->GetCollisionDataObjects(false).size(), 2u);
    layer->AddCollisionData(Math::Point2D(0, 0), Math::Point2D(0, 5), 0, 4);
    layer->SetVisibleCollisionData(true);
    EXPECT_EQ(layer->GetCollisionDataObjects(false).size(), 3u);
    // The layer's object count is read only after a frame, when the shapes have been taken in: 3
    // lines and 1 circle make 4.
    game->Frame();
    EXPECT_EQ(layer->GetGameObjectsCount(), 4u);

    layer->SetCollisionDataColor(Math::Color(0, 1, 0, 1));
    // The circle was created under the old colour, so the new colour has to reach shapes already
    // on display.
    EXPECT_FLOAT_EQ(circle->GetModulationColor().g, 1.0f);
    // Hiding empties the display lists at once, but the layer still counts its 4 objects until the
    // next frame removes them.
    layer->SetVisibleCollisionData(false);
    EXPECT_TRUE(layer->GetCollisionDataObjects(false).empty());
    EXPECT_EQ(layer->GetGameObjectsCount(), 4u) << "removed at the next update";
    game->Frame();
    EXPECT_EQ(layer->GetGameObjectsCount(), 0u);
}

// Removed geometry leaves empty slots before the new shapes: showing twice still shows each once.
TEST_F(LayerCollisionTest, EmptySlotsDoNotMakeTheDisplayRepeatItself)
{
    Read("L 2\n0,0,1,0,1,1\n0,0,0,1,1,2\nC 0\n");
    game->GetCollisionEngine()->RemoveStaticGeometry(layer->GetCollisionId());
    layer->AddCollisionData(Math::Point2D(5, 5), Math::Point2D(6, 6), 0, 3);
    for (int call = 0; call < 2; ++call)
        layer->SetVisibleCollisionData(true);
    // Counts the entries that hold an object instead of taking the size of the list, so an empty
    // entry is not mistaken for a shown shape.
    int shown = 0;
    for (const auto& object : layer->GetCollisionDataObjects(false))
        shown += object ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

// A 1000 by 500 layer with cells of 100 has 500 / 100 + 1 = 6 rows and 1000 / 100 + 1 = 11
// columns. That takes 7 horizontal lines, each 11 * 100 = 1100 long, and 12 vertical ones, each 6
// * 100 = 600 long.
TEST_F(LayerCollisionTest, GridDisplayCoversTheCellsFromTheOrigin)
{
    layer->SetCollisionProperties(Math::Vector2D(0, 0), 1000, 500, 100);
    layer->SetLayerPartitionColor(Math::Color(0, 0, 1, 1));
    layer->SetVisibleLayerPartition(true);
    const auto& lines = layer->GetPartitionLines();
    ASSERT_EQ(lines.size(), 7u + 12u);
    int horizontal = 0, vertical = 0;
    for (const auto& object : lines) {
        auto* line = dynamic_cast<Plaxen::Line*>(object.Get());
        ASSERT_NE(line, nullptr);
        const Math::Point2D a = line->GetPointA(), b = line->GetPointB();
        if (a.y == b.y) {
            ++horizontal;
            EXPECT_FLOAT_EQ(b.x - a.x, 1100.0f);
        } else {
            ++vertical;
            EXPECT_FLOAT_EQ(b.y - a.y, 600.0f);
        }
        EXPECT_FLOAT_EQ(line->GetModulationColor().b, 1.0f);
    }
    EXPECT_EQ(horizontal, 7);
    EXPECT_EQ(vertical, 12);
    layer->SetVisibleLayerPartition(true);
    EXPECT_EQ(lines.size(), 19u) << "shown lines stay as they are";
    layer->SetVisibleLayerPartition(false);
    EXPECT_TRUE(layer->GetPartitionLines().empty());
    EXPECT_FALSE(layer->GetVisibleLayerPartition());
}

// The engine raises a cell size of 20 to 50 for its own grid, while the display is still drawn
// from the 20 that was given.
TEST_F(LayerCollisionTest, SmallCellsAreRaisedForTheEngineButShownAsGiven)
{
    layer->SetCollisionProperties(Math::Vector2D(10, 20), 100, 40, 20);
    const Collision2D::CollisionGrid* grid = game->GetCollisionEngine()->GetLayerGrid(layer->GetCollisionId());
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid->cellSize, 50.0f);
    layer->SetVisibleLayerPartition(true);
    // rows 40 / 20 + 1 = 3, columns 100 / 20 + 1 = 6: 4 horizontal and 7 vertical lines.
    ASSERT_EQ(layer->GetPartitionLines().size(), 11u);
    auto* first = static_cast<Plaxen::Line*>(layer->GetPartitionLines()[0].Get());
    EXPECT_EQ(first->GetPointA(), Math::Point2D(10, 20));
    // The line runs across all 6 columns, so it ends at 10 + 6 * 20 = 130, past the layer's own
    // right edge at 110.
    EXPECT_EQ(first->GetPointB(), Math::Point2D(130, 20));

    for (int cell : {0, -5}) {
        // Lines already shown are not rebuilt by another show, so the old ones must be hidden
        // first or they would still be there after the new cell size is set.
        layer->SetVisibleLayerPartition(false);
        layer->SetCollisionProperties(Math::Vector2D(0, 0), 100, 100, cell);
        layer->SetVisibleLayerPartition(true);
        EXPECT_TRUE(layer->GetPartitionLines().empty()) << "cell size " << cell;
    }
}

} // namespace
