/*
 * Checks how a CollisionGrid maps points to cells and in which cells it lists static shapes and
 * dynamic objects. The tests build a small grid at the origin, register shapes under slot numbers
 * of their own choosing and then search the cells for those numbers. Coordinates and shapes beyond
 * the grid are clamped to its border cells, which the expected sets rely on. The last tests cover
 * how the cell lists grow and that saving, loading and copying keep their contents.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "collision/Collision_Layer.h"
#include "core/Core_File.h"

using namespace Collision2D;

namespace {

// SetGrid takes the number of rows before the number of columns, the reverse of the order here.
// MakeGrid(6, 4) covers x from 0 to 600 and y from 0 to 400.
CollisionGrid MakeGrid(int cellsX, int cellsY, int cellSize = 100)
{
    CollisionGrid grid;
    grid.SetGrid(Math::Vector2D(0, 0), cellsX * cellSize, cellsY * cellSize, cellsY, cellsX, cellSize);
    return grid;
}

// Reads only the first circlesNumber entries, since a list's buffer can be longer than its
// contents. Returning a set hides a slot listed twice in one cell, so duplicates have to be
// checked through the count.
std::set<std::pair<int, int>> CellsListingCircle(const CollisionGrid& grid, int slot)
{
    std::set<std::pair<int, int>> found;
    for (int x = 0; x < grid.numberOfCellsX; ++x)
        for (int y = 0; y < grid.numberOfCellsY; ++y) {
            const CollisionGridCell* cell = grid.GetCellAt(x, y);
            for (int i = 0; i < cell->circlesNumber; ++i)
                if (cell->circles[static_cast<std::size_t>(i)] == slot)
                    found.insert({x, y});
        }
    return found;
}

std::set<std::pair<int, int>> CellsListingSegment(const CollisionGrid& grid, int slot)
{
    std::set<std::pair<int, int>> found;
    for (int x = 0; x < grid.numberOfCellsX; ++x)
        for (int y = 0; y < grid.numberOfCellsY; ++y) {
            const CollisionGridCell* cell = grid.GetCellAt(x, y);
            for (int i = 0; i < cell->lineSegmentsNumber; ++i)
                if (cell->lineSegments[static_cast<std::size_t>(i)] == slot)
                    found.insert({x, y});
        }
    return found;
}

} // namespace

TEST(CollisionGrid, PointsMapToCellsClampedIntoTheGrid)
{
    CollisionGrid grid = MakeGrid(6, 4);
    struct Case {
        float x, y;
        int cellX, cellY;
    };
    // The grid ends at (600, 400), so (650, 470) falls back to the last cell (5, 3). The 1e30
    // values need clamping before the conversion to int, which is undefined for floats outside
    // int's range.
    const Case cases[] = {{-20, 50, 0, 0}, {650, 470, 5, 3}, {599.9f, 399.9f, 5, 3}, {150, 250, 1, 2},
                          {-1e30f, 1e30f, 0, 3}};
    for (const Case& c : cases) {
        // Start values that no cell has, so an output left unwritten fails the test.
        int x = -1, y = -1;
        grid.GetCell(c.x, c.y, x, y);
        EXPECT_EQ(x, c.cellX) << c.x;
        EXPECT_EQ(y, c.cellY) << c.y;
    }
}

TEST(CollisionGrid, CellBordersRunAroundTheCell)
{
    CollisionGrid grid = MakeGrid(3, 3);
    // Column 1 and row 2 span x from 100 to 200 and y from 200 to 300. Border 0 runs along y =
    // 300, and borders 1 and 3 meet at the corner (100, 200).
    const CollisionGridCell* cell = grid.GetCellAt(1, 2);
    EXPECT_EQ(cell->borders[0].pointA, Math::Point2D(100, 300));
    EXPECT_EQ(cell->borders[0].pointB, Math::Point2D(200, 300));
    EXPECT_EQ(cell->borders[1].pointA, Math::Point2D(100, 200));
    EXPECT_EQ(cell->borders[2].pointA, Math::Point2D(200, 300));
    EXPECT_EQ(cell->borders[3].pointB, Math::Point2D(100, 200));
}

TEST(CollisionGrid, StaticCirclesAreListedInEveryCellTheyTouch)
{
    CollisionGrid grid = MakeGrid(6, 6);
    StaticCollisionCircle small, large, huge, beyond;
    small.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(150, 150), 10));
    large.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(250, 250), 140));
    // So large that one-degree steps along its outline jump over whole cells.
    huge.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(300, -20000), 20150));
    beyond.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(-300, 250), 20));
    grid.RegisterStaticCircle(small, 1);
    grid.RegisterStaticCircle(large, 2);
    // One degree along this outline is about 352 units, more than three cells, so sampled points
    // alone would miss columns.
    grid.RegisterStaticCircle(huge, 3);
    grid.RegisterStaticCircle(beyond, 4);
    // The circle spans 140 to 160 on both axes, well inside cell (1, 1).
    EXPECT_EQ(CellsListingCircle(grid, 1), (std::set<std::pair<int, int>>{{1, 1}}));
    // Cell (2, 2) lies wholly inside the large circle: an object there is inside it too.
    EXPECT_EQ(CellsListingCircle(grid, 2), (std::set<std::pair<int, int>>{
                                               {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}));
    // The huge circle rises to y = 150 and stays above y = 100 across the grid's width.
    std::set<std::pair<int, int>> bottomRows;
    // At the grid's edges, 300 units from the center line, the outline is still at about y =
    // 147.8. Row 1 is therefore touched in each column, while row 2, from y = 200, is out of
    // reach.
    for (int x = 0; x < 6; ++x) {
        bottomRows.insert({x, 0});
        bottomRows.insert({x, 1});
    }
    EXPECT_EQ(CellsListingCircle(grid, 3), bottomRows);
    // Beyond the left edge of the grid: the border cell that points out there map to.
    EXPECT_EQ(CellsListingCircle(grid, 4), (std::set<std::pair<int, int>>{{0, 2}}));
    // Each cell lists a slot once.
    int listed = grid.GetCellAt(1, 1)->circlesNumber;
    // Slot 1 is already listed in cell (1, 1), so adding it again must leave the count alone.
    grid.AddCircle(1, 1, 1);
    EXPECT_EQ(grid.GetCellAt(1, 1)->circlesNumber, listed);
}

TEST(CollisionGrid, StaticLineSegmentsAreListedInTheCellsTheyCross)
{
    CollisionGrid grid = MakeGrid(6, 4);
    StaticCollisionLineSegment outside, across, diagonal;
    outside.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(-250, 30), Math::Point2D(-150, 80)));
    across.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(50, 50), Math::Point2D(250, 50)));
    diagonal.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(10, 10), Math::Point2D(290, 190)));
    grid.RegisterStaticLineSegment(outside, 1);
    grid.RegisterStaticLineSegment(across, 2);
    grid.RegisterStaticLineSegment(diagonal, 3);
    // Wholly left of the grid: listed in the border cell that points out there map to.
    EXPECT_EQ(CellsListingSegment(grid, 1), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(CellsListingSegment(grid, 2), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}));
    // The box (0..2, 0..1) holds six cells; the segment misses (0, 1) and (2, 0).
    EXPECT_EQ(CellsListingSegment(grid, 3), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}}));
}

TEST(CollisionGrid, SegmentsBeyondTheGridAreListedInItsBorderCells)
{
    CollisionGrid grid = MakeGrid(6, 4);
    StaticCollisionLineSegment above, corner, outsideCorner;
    // Above the grid across two columns; beyond the bottom-left corner crossing both borders'
    // extensions; and one that stays outside the corner cell's reach (x < 0 and y > 400).
    above.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(150, 900), Math::Point2D(250, 950)));
    corner.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(-100, 50), Math::Point2D(50, -100)));
    outsideCorner.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(-300, 450), Math::Point2D(-200, 420)));
    grid.RegisterStaticLineSegment(above, 1);
    grid.RegisterStaticLineSegment(corner, 2);
    grid.RegisterStaticLineSegment(outsideCorner, 3);
    // Clamping works on each axis separately: y falls back to row 3, while x = 150 and x = 250
    // keep columns 1 and 2.
    EXPECT_EQ(CellsListingSegment(grid, 1), (std::set<std::pair<int, int>>{{1, 3}, {2, 3}}));
    // The segment lies on x + y = -50 and never enters the grid, but both of its ends clamp to
    // cell (0, 0).
    EXPECT_EQ(CellsListingSegment(grid, 2), (std::set<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(CellsListingSegment(grid, 3), (std::set<std::pair<int, int>>{{0, 3}}));
}

TEST(CollisionGrid, CellListsGrowByTen)
{
    CollisionGrid grid = MakeGrid(2, 2);
    // Ten entries fill the first buffer exactly; the list grows only when the eleventh arrives.
    for (int slot = 1; slot <= 10; ++slot)
        grid.AddDynamicObject(0, 0, slot);
    EXPECT_EQ(grid.GetCellAt(0, 0)->dynamicObjectsBuffer, 10);
    grid.AddDynamicObject(0, 0, 11);
    EXPECT_EQ(grid.GetCellAt(0, 0)->dynamicObjectsBuffer, 20);
    EXPECT_EQ(grid.GetCellAt(0, 0)->dynamicObjectsNumber, 11);
    grid.ClearDynamicObjects(0, 0);
    EXPECT_EQ(grid.GetCellAt(0, 0)->dynamicObjectsNumber, 0);
    // Clearing resets the count and keeps the buffer, so refilling the cell needs no new
    // allocation up to 20 entries.
    EXPECT_EQ(grid.GetCellAt(0, 0)->dynamicObjectsBuffer, 20);
    // Cells out of range are ignored; static additions are clamped in.
    grid.AddDynamicObject(5, 5, 1);
    // Column 7 clamps to 1 and row -3 to 0, so slot 4 ends up in cell (1, 0).
    grid.AddCircle(7, -3, 4);
    EXPECT_EQ(grid.GetCellAt(1, 0)->circlesNumber, 1);
}

TEST(CollisionGrid, RecordRoundTripAndCopy)
{
    CollisionGrid grid = MakeGrid(3, 2, 50);
    // Twelve circles push the list past its first ten, so the record holds a grown buffer as well
    // as short and empty lists.
    for (int slot = 1; slot <= 12; ++slot)
        grid.AddCircle(2, 1, slot);
    grid.AddLineSegment(0, 0, 3);
    Core::MemoryFile file;
    grid.Save(file);
    CollisionGrid loaded;
    loaded.Load(file);
    EXPECT_FALSE(file.HasError());
    Core::MemoryFile again;
    loaded.Save(again);
    ASSERT_EQ(again.GetSize(), file.GetSize());
    // Comparing two saved records covers whatever Save writes: a value that Load brings back
    // differently shows up as a different byte.
    EXPECT_EQ(std::memcmp(again.GetData(), file.GetData(), file.GetSize()), 0);
    CollisionGrid copy = loaded;
    EXPECT_EQ(copy.GetCellAt(2, 1)->circlesNumber, 12);
    // The copy keeps the grown buffer size and not just the 12 entries in use.
    EXPECT_EQ(copy.GetCellAt(2, 1)->circlesBuffer, 20);
}
