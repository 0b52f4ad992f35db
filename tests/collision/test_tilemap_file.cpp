// Tile-map description files, cell queries and the tile-map test of the pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_TileMap.h"

using namespace Collision2D;

namespace {

namespace fs = std::filesystem;

// Three columns, two rows of 32; two tiles; three assignments, one naming no cell.
const char* const WellFormed = "C: 3\n"
                               "R: 2\n"
                               "Cell:32\n"
                               "Tiles Count:2\n"
                               "\n"
                               "Tile 0\n"
                               "N:   2\n"
                               "Durations: 0.5 0.25\n"
                               "Image Nums:  4 5\n"
                               "IDs:7 264\n"
                               "\n"
                               "Tile 1\n"
                               "N:   1\n"
                               "Durations: 1\n"
                               "Image Nums:  9\n"
                               "IDs:3\n"
                               "\n"
                               "Assignments:4\n"
                               "(0,0,0)\n"
                               "(2,1,1)\n"
                               "(5,0,1)\n"
                               "(1,0,0)\n";

class TileMapFileTest : public testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        std::string path = (fs::temp_directory_path() / ("tilemap_" + std::to_string(::getpid()) + "_" +
                                                         std::to_string(counter++) + ".txt"))
                               .string();
        std::ofstream(path, std::ios::binary) << text;
        written.push_back(path);
        return path;
    }
    void TearDown() override
    {
        for (const std::string& p : written)
            std::remove(p.c_str());
    }
    std::vector<std::string> written;
    int counter = 0;
};

} // namespace

TEST_F(TileMapFileTest, ReadsGridTilesAndAssignments)
{
    TileMap map;
    map.ReadInformation(Write(WellFormed));
    EXPECT_EQ(map.GetColumnCount(), 3);
    EXPECT_EQ(map.GetRowCount(), 2);
    EXPECT_EQ(map.GetCellSize(), 32);
    EXPECT_EQ(map.GetWidth(), 96);
    EXPECT_EQ(map.GetHeight(), 64);
    ASSERT_EQ(map.tiles.size(), 2u);
    EXPECT_EQ(map.tiles[0].frameCount, 2);
    EXPECT_FLOAT_EQ(map.tiles[0].durations[1], 0.25f);
    EXPECT_EQ(map.tiles[0].images[1], 5);
    EXPECT_EQ(map.tiles[0].ids[1], 8); // low 8 bits of 264
    EXPECT_EQ(map.GetCell(0, 0)->GetId(), 7);
    EXPECT_EQ(map.GetCell(2, 1)->GetImage(), 9);
    EXPECT_TRUE(map.GetCellUsed(1, 0));
    EXPECT_FALSE(map.GetCellUsed(0, 1));
    EXPECT_EQ(map.GetCell(0, 1)->GetId(), 255);
    EXPECT_EQ(map.GetCell(3, 0), nullptr);

    // Tiles animate per tile: every cell of tile 0 shows its second frame.
    map.Update(0.6f);
    EXPECT_EQ(map.GetCell(1, 0)->GetId(), 8);
    EXPECT_EQ(map.GetCell(0, 0)->GetImage(), 5);
}

TEST_F(TileMapFileTest, CarriageReturnsAreNotContent)
{
    std::string text = WellFormed;
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    TileMap map;
    map.ReadInformation(Write(crlf));
    EXPECT_EQ(map.GetColumnCount(), 3);
    EXPECT_EQ(map.tiles[0].ids[1], 8);
    EXPECT_EQ(map.GetCell(2, 1)->GetId(), 3);
}

TEST_F(TileMapFileTest, DamagedFilesNeitherHangNorWriteOutsideTheMap)
{
    TileMap map;
    map.ReadInformation("/nonexistent/tiles.txt");
    EXPECT_EQ(map.GetColumnCount(), 0);

    // A header that ends early leaves the map as it was.
    map.ReadInformation(Write(WellFormed));
    map.ReadInformation(Write("C: 3\nR: 2\nCe"));
    EXPECT_EQ(map.GetColumnCount(), 3);
    EXPECT_TRUE(map.GetCellUsed(0, 0));

    const std::string full = WellFormed;
    for (std::size_t cut = 20; cut < full.size(); cut += 7) {
        TileMap partial;
        partial.ReadInformation(Write(full.substr(0, cut)));
        EXPECT_LE(partial.tiles.size(), 2u) << cut;
        for (const Tile& tile : partial.tiles)
            EXPECT_LE(tile.frameCount, 2) << cut;
    }

    // Huge and negative counts, long fields, tile indices outside the tiles.
    TileMap odd;
    odd.ReadInformation(Write("C: 99999999\nR: 99999999\nCell:32\nTiles Count:-4\n\nAssignments:1000000000\n(0,0,0)\n"));
    EXPECT_EQ(odd.GetColumnCount(), 0);
    EXPECT_TRUE(odd.tiles.empty());
    TileMap wrong;
    wrong.ReadInformation(Write("C: 2\nR: 1\nCell:0\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\n"
                                "IDs:1\n\nAssignments:2\n(0,0,7)\n(1,0,000000000000000000000)\n"));
    EXPECT_EQ(wrong.GetColumnCount(), 2);
    EXPECT_FALSE(wrong.GetCellUsed(0, 0));
    EXPECT_TRUE(wrong.GetCellUsed(1, 0));
    // A cell size of 0 maps no point to a cell.
    EXPECT_EQ(wrong.GetCollidedCellId(Math::Point2D(0, 0), 4), 255);
}

namespace {

// An object whose box is 10 by 10 about its position, with one hot spot at its centre.
struct Box {
    CollisionTest::ActorPtr actor;
    DynamicObject object;
    explicit Box(bool rectangleMode)
    {
        auto* a = CORE_NEW CollisionActor();
        auto* animation = CORE_NEW CollisionAnimation();
        auto* frame = CORE_NEW CollisionFrame();
        frame->SetBoundingRectangle(VekRect(5, -5, 5, -5), true);
        frame->AddCollisionData(Math::Point2D(0, 0), true);
        animation->AddCollisionFrame(frame);
        a->AddCollisionAnimation(animation);
        actor.reset(a);
        object.AddCollisionData(a, 0, 0);
        object.SetBoundingRectangleCheckingTileMap(rectangleMode);
    }
    void Move(Math::Vector2D from, Math::Vector2D to)
    {
        object.SetPosition(from);
        object.ResetMotion();
        object.SetPosition(to);
        object.UpdateCurrentGeometry();
    }
};

} // namespace

TEST_F(TileMapFileTest, BoundingRectangleModeReportsNewAndStaticCells)
{
    TileMap map;
    map.ReadInformation(Write("C: 4\nR: 3\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\nIDs:6\n\n"
                              "Assignments:3\n(2,1,0)\n(1,1,0)\n(1,2,0)\n"));
    map.slotIndex = 4;
    map.SetZCollision(9);
    Box box(true);
    // The right side moves from x = 60 into column 2 at x = 70.
    box.Move({55, 48}, {65, 48});
    map.Collide(&box.object, 1);
    const CollisionResultBuffer& results = *box.object.GetCollisionResults();
    ASSERT_EQ(results.currentTileMapsNumber, 1);
    const TMAP_C& hit = results.tileMaps[0];
    EXPECT_EQ(static_cast<ObjectId>(hit.id), EncodeObjectId(8535 + 4, 1, 9));
    ASSERT_EQ(hit.currentNewIdsNumber, 1u);
    const TMAP_DATA& entry = hit.newEntries[0];
    EXPECT_EQ(entry.cellX, 2);
    EXPECT_EQ(entry.cellY, 1);
    EXPECT_EQ(entry.collisionSide, 1);
    EXPECT_EQ(entry.id, 6);
    EXPECT_EQ(entry.normal, Math::Vector2D(-1, 0));
    // The right side sits on the cell's face x = 64 when the object is at x = 59.
    EXPECT_FLOAT_EQ(entry.position.x, 59.0f);
    EXPECT_FLOAT_EQ(entry.position.y, 48.0f);
    // Static edges top, left, bottom, each over the used cells of row 1 or column 1; the
    // corner cells are listed once per edge that holds them.
    ASSERT_EQ(hit.currentStaticIdsNumber, 5u);
    const int expected[5][2] = {{3, 1}, {3, 2}, {2, 1}, {6, 1}, {6, 2}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(hit.staticEntries[static_cast<std::size_t>(k)].collisionSide, expected[k][0]) << k;
        EXPECT_EQ(hit.staticEntries[static_cast<std::size_t>(k)].cellX, expected[k][1]) << k;
        EXPECT_EQ(hit.staticEntries[static_cast<std::size_t>(k)].cellY, 1) << k;
    }

    // Queries: the rectangle's right edge with direction 4, the neighbour above (1, 1).
    std::list<unsigned char> ids;
    map.GetCollidedCellsIDWithBoundingRectangle(&box.object, 4, ids);
    EXPECT_EQ(ids, std::list<unsigned char>({6}));
    EXPECT_EQ(map.GetCollidedCellId(Math::Point2D(40, 40), 1), 6);
    EXPECT_EQ(map.GetCollidedCellId(Math::Point2D(40, 70), 1), 255);
}

TEST_F(TileMapFileTest, HotSpotModeReportsTheCellEntered)
{
    TileMap map;
    map.ReadInformation(Write("C: 4\nR: 4\nCell:10\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\nIDs:2\n\n"
                              "Assignments:2\n(1,1,0)\n(2,2,0)\n"));
    Box box(false);
    // Up the column x = 15 from row 0 into row 1.
    box.Move({15, 8}, {15, 12});
    map.Collide(&box.object, 0);
    ASSERT_EQ(box.object.GetCollisionResults()->currentTileMapsNumber, 1);
    const TMAP_C& hit = box.object.GetCollisionResults()->tileMaps[0];
    ASSERT_EQ(hit.currentNewIdsNumber, 1u);
    EXPECT_EQ(hit.newEntries[0].collisionSide, 3);
    EXPECT_FLOAT_EQ(hit.newEntries[0].position.y, 10.0f);
    // Diagonally through the corner (20, 20) of cell (2, 2): one corner entry.
    Box diagonal(false);
    diagonal.Move({18, 18}, {22, 22});
    map.Collide(&diagonal.object, 0);
    const TMAP_C& corner = diagonal.object.GetCollisionResults()->tileMaps[0];
    ASSERT_EQ(corner.currentNewIdsNumber, 1u);
    EXPECT_EQ(corner.newEntries[0].collisionSide, 4);
    EXPECT_EQ(corner.newEntries[0].normal, Math::Vector2D(-1, -1));
    // Resting in an unused cell: nothing is committed.
    Box resting(false);
    resting.Move({35, 35}, {35, 35});
    map.Collide(&resting.object, 0);
    EXPECT_EQ(resting.object.GetCollisionResults()->currentTileMapsNumber, 0);
}

TEST_F(TileMapFileTest, DiagonalMoveReachesTheCellDiagonallyAhead)
{
    // Only cell (2, 2) is used; the box moves from the middle of cell (1, 1) up and to the
    // right until its top-right corner lies inside (2, 2).
    TileMap map;
    map.ReadInformation(Write("C: 4\nR: 3\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\nIDs:6\n\n"
                              "Assignments:1\n(2,2,0)\n"));
    Box box(true);
    box.Move({55, 55}, {65, 65});
    map.Collide(&box.object, 1);
    const CollisionResultBuffer& results = *box.object.GetCollisionResults();
    ASSERT_EQ(results.currentTileMapsNumber, 1);
    const TMAP_C& hit = results.tileMaps[0];
    ASSERT_EQ(hit.currentNewIdsNumber, 1u);
    EXPECT_EQ(hit.currentStaticIdsNumber, 0u);
    const TMAP_DATA& entry = hit.newEntries[0];
    EXPECT_EQ(entry.cellX, 2);
    EXPECT_EQ(entry.cellY, 2);
    EXPECT_EQ(entry.collisionSide, 4);
    EXPECT_EQ(entry.normal, Math::Vector2D(-1, -1));
    // Both the right and the top side sit on the cell's faces x = 64 and y = 64.
    EXPECT_FLOAT_EQ(entry.position.x, 59.0f);
    EXPECT_FLOAT_EQ(entry.position.y, 59.0f);

    // The other three diagonals, each into a used corner cell of its own.
    const struct {
        Math::Vector2D from, to;
        int side, cellX, cellY;
        Math::Vector2D normal, position;
    } cases[] = {
        {{73, 55}, {63, 65}, 5, 1, 2, {1, -1}, {69, 59}},
        {{55, 41}, {65, 31}, 7, 2, 0, {-1, 1}, {59, 37}},
        {{73, 41}, {63, 31}, 8, 1, 0, {1, 1}, {69, 37}},
    };
    TileMap corners;
    corners.ReadInformation(Write("C: 4\nR: 3\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\nImage Nums:  1\nIDs:6\n\n"
                                  "Assignments:3\n(1,2,0)\n(2,0,0)\n(1,0,0)\n"));
    for (const auto& c : cases) {
        Box mover(true);
        mover.Move(c.from, c.to);
        corners.Collide(&mover.object, 1);
        const TMAP_C& record = mover.object.GetCollisionResults()->tileMaps[0];
        ASSERT_EQ(mover.object.GetCollisionResults()->currentTileMapsNumber, 1) << c.side;
        ASSERT_GE(record.currentNewIdsNumber, 1u) << c.side;
        const TMAP_DATA& last = record.newEntries[record.currentNewIdsNumber - 1];
        EXPECT_EQ(last.collisionSide, c.side);
        EXPECT_EQ(last.cellX, c.cellX) << c.side;
        EXPECT_EQ(last.cellY, c.cellY) << c.side;
        EXPECT_EQ(last.normal, c.normal) << c.side;
        EXPECT_FLOAT_EQ(last.position.x, c.position.x) << c.side;
        EXPECT_FLOAT_EQ(last.position.y, c.position.y) << c.side;
    }
}
