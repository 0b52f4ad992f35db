/*
 * Keeps a layer's dynamic objects, static circles, static line segments and tile maps in slot
 * arrays and finds which of them meet, with a grid of cells to narrow the search. Storing an
 * object gives it a slot and answers an encoded id; static shapes enter the grid's cell lists at
 * that moment, while Update lists the dynamic objects anew each pass. Update first refreshes
 * geometry, cell lists and per-slot flags, then pairs and tests objects, then tests static shapes
 * and tile maps, and moves objects to their end pose last, so that the tests still see the start
 * poses. The layer owns the objects it has stored and deletes them. Save and Load go through the
 * same fields in the same order, free lists first.
 */
#include "collision/Collision_Layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Core_File.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
// The steps by which slot arrays grow. Loading uses them too: a stored capacity may exceed the
// kind's slot limit by at most one step.
constexpr int DynamicObjectsStep = 25;
constexpr int SlotStep = 10;
constexpr int CellListStep = 10;
// The least a saved cell takes: capacity and number of three empty lists (6 * 4 = 24 bytes) and
// four borders counted at 16 bytes each, 88 in all. The grid's Load uses it to refuse cell counts
// that the rest of the file cannot hold.
constexpr uint64_t StoredCellBytes = 6 * 4 + 4 * 16;

// Appends to a cell list, growing it by the step when full.
void AppendToList(std::vector<int>& list, int& capacity, int& number, int slot)
{
    // The new capacity is reckoned from the number, not from the old capacity, so it has room for
    // the entry whatever the old value was: a full list of 10 goes to 20.
    if (number >= capacity) {
        capacity = number + CellListStep;
        list.resize(static_cast<std::size_t>(capacity));
    }
    // Only the first number entries count. What lies behind them is left over from earlier use,
    // since clearing a list resets its number and keeps the storage.
    list[static_cast<std::size_t>(number++)] = slot;
}

bool ListHolds(const std::vector<int>& list, int number, int slot)
{
    // The search ends at number, not at the end of the vector, or a leftover entry of a cleared
    // list would pass for a listed one.
    return std::find(list.begin(), list.begin() + number, slot) != list.begin() + number;
}

void SaveList(Core::File& file, const std::vector<int>& list, int capacity, int number)
{
    // The capacity is saved with the number, so that a loaded list grows at the same point as the
    // saved one; the unused entries themselves are not written.
    file << static_cast<int32_t>(capacity) << static_cast<int32_t>(number);
    for (int i = 0; i < number; ++i)
        file << static_cast<int32_t>(list[static_cast<std::size_t>(i)]);
}

void LoadList(Core::File& file, std::vector<int>& list, int& capacity, int& number)
{
    int32_t storedCapacity = 0, storedNumber = 0;
    file >> storedCapacity >> storedNumber;
    // The count is checked against the 4 bytes an entry takes in the file before any memory is
    // sized by it.
    number = Stored::CheckCount(file, storedNumber, 4);
    // A cell list may be full: its capacity only has to hold its entries.
    capacity = std::max(number, storedCapacity);
    // A capacity beyond the maximum marks the file as faulty and falls back to the entries
    // actually counted, so that no huge list is allocated for it.
    if (capacity > Stored::MaxCapacity) {
        file.SetError();
        capacity = number;
    }
    list.assign(static_cast<std::size_t>(capacity), 0);
    for (int i = 0; i < number; ++i)
        file >> list[static_cast<std::size_t>(i)];
}

// Slot arrays: capacity = size, always above the number of slots handed out.
template <class T>
void EnsureSlotArray(std::vector<T*>& slots, int& capacity, int number, int step)
{
    // A released array has capacity 0 while its number still stands. With number 5 and step 10 the
    // capacity becomes 15, and the slots below 5 come back as null.
    if (capacity <= number)
        capacity = number + step;
    // Capacity and vector size are separate values, so the size is brought into line even when the
    // capacity alone looked sufficient.
    if (slots.size() != static_cast<std::size_t>(capacity))
        slots.resize(static_cast<std::size_t>(capacity), nullptr);
}

template <class T>
void GrowAfterAppend(std::vector<T*>& slots, int& capacity, int number, int step)
{
    // Called after the number was raised: with capacity 10, the append that makes the number 10
    // grows the array to 20. The slot at number therefore exists before the next object asks for
    // it.
    if (number >= capacity) {
        capacity += step;
        slots.resize(static_cast<std::size_t>(capacity), nullptr);
    }
}

template <class T>
T* SlotAt(const std::vector<T*>& slots, int number, int slot)
{
    // Slot 0 stands for no object. The size is tested besides the number because a released array
    // keeps its number but has no elements.
    if (slot < 1 || slot >= number || static_cast<std::size_t>(slot) >= slots.size())
        return nullptr;
    return slots[static_cast<std::size_t>(slot)];
}

void SaveFreeList(Core::File& file, const std::vector<int>& list)
{
    // The count is the vector's own size, so unlike a cell list a free list has no spare capacity
    // to save.
    file << static_cast<int32_t>(list.size());
    for (int slot : list)
        file << static_cast<int32_t>(slot);
}

void LoadFreeList(Core::File& file, std::vector<int>& list)
{
    int32_t stored = 0;
    file >> stored;
    // Only the count is checked here. The entries can still name slots that do not exist, which
    // CheckFreeList sorts out once the array's number has been read.
    int count = Stored::CheckCount(file, stored, 4);
    list.assign(static_cast<std::size_t>(count), 0);
    for (int& slot : list)
        file >> slot;
}

// Keeps the entries that name a slot of the array once, in their order.
void CheckFreeList(std::vector<int>& list, int number)
{
    // With number 4, the list 2, 2, 0, 3, 7 becomes 2, 3. A slot listed twice would be handed out
    // twice, the second object overwriting the first, and LoadReleasedSlots relies on the entries
    // being distinct.
    std::vector<int> kept;
    for (int slot : list)
        if (slot >= 1 && slot < number && std::find(kept.begin(), kept.end(), slot) == kept.end())
            kept.push_back(slot);
    list.swap(kept);
}

// Whether the segment a-b meets the closed box (whose sides may lie at infinity): the part of
// the segment left after clipping to each side is not empty.
bool SegmentTouchesBox(const Math::Point2D& a, const Math::Point2D& b, float x0, float x1, float y0, float y1)
{
    // The part of the segment still inside, as fractions of the way from a to b: 0 is a, 1 is b.
    // Each clip can only narrow it.
    float from = 0.0f, to = 1.0f;
    Math::Vector2D d = b - a;
    // Keeps the part of the segment where p * t <= q.
    auto clip = [&](float p, float q) {
        // The segment runs parallel to this side, so it lies wholly within or wholly beyond it and
        // there is nothing to divide by.
        if (p == 0.0f)
            return q >= 0.0f;
        // A side at infinity gives an infinite t of the sign that leaves the range as it is, so
        // border cells need no special case.
        float t = q / p;
        if (p < 0.0f)
            from = std::max(from, t);
        else
            to = std::min(to, t);
        return from <= to;
    };
    // From (0, 5) to (10, 5) against x 4 to 6 and y 0 to 10, the x sides narrow the range to 0.4
    // to 0.6 and the parallel y sides accept it, so the segment touches. The chain stops at the
    // first side that leaves nothing.
    return clip(-d.x, a.x - x0) && clip(d.x, x1 - a.x) && clip(-d.y, a.y - y0) && clip(d.y, y1 - a.y);
}

bool IsFree(const std::vector<int>& list, int slot) { return std::find(list.begin(), list.end(), slot) != list.end(); }

// Reads a slot array's capacity and number and checks them against the kind's range; answers
// the capacity as stored.
int LoadSlotArraySize(Core::File& file, ObjectKind kind, int& capacity, int& number, int step)
{
    // The number counts slot 0 as well, so an array without objects has number 1, not 0.
    int32_t storedCapacity = 0, storedNumber = 1;
    file >> storedCapacity >> storedNumber;
    int32_t asStored = storedCapacity;
    int limit = GetKindSlotLimit(kind);
    // A number above the kind's limit is an error; one below 1 is quietly read as an empty array.
    if (storedNumber < 1 || storedNumber > limit) {
        if (storedNumber > limit)
            file.SetError();
        storedNumber = 1;
    }
    number = storedNumber;
    // The capacity must stay above the number, as the slot helpers expect. A stored capacity of 0
    // with number 5 and step 10 is corrected to 15.
    if (storedCapacity <= number || storedCapacity > limit + step)
        storedCapacity = number + step;
    capacity = storedCapacity;
    // The correction hides a stored 0, yet that 0 is how LoadReleasedSlots knows a released array,
    // so the raw value is handed back.
    return asStored;
}

// A static slot array released by the removal of all its shapes saves capacity 0 and lists
// every slot as free: it is read back released, so that it saves the same record again.
// The free list has been checked against number (>= 1): its slots are distinct and in
// [1, number), so it lists every slot exactly when it holds number - 1 of them.
template <class T>
bool LoadReleasedSlots(int storedCapacity, std::vector<T*>& slots, int& capacity, int number,
                       const std::vector<int>& free)
{
    // Number 4 with free slots 1, 2 and 3 and capacity 0 is a released array; with only two of
    // them free, a record follows in the file and the normal loading has to read it.
    if (storedCapacity != 0 || free.size() != static_cast<std::size_t>(number - 1))
        return false;
    // The number is left alone, so that shapes added later go on after the slots already used.
    slots.clear();
    capacity = 0;
    return true;
}

template <class T>
void SaveSlots(Core::File& file, const std::vector<T*>& slots, int capacity, int number)
{
    // Records carry no slot number. Loading puts them back by skipping the slots of the free list,
    // so each empty slot below number has to be in that list, or the records after it would land
    // in the wrong slots.
    file << static_cast<int32_t>(capacity) << static_cast<int32_t>(number);
    for (int slot = 1; slot < number && static_cast<std::size_t>(slot) < slots.size(); ++slot)
        if (slots[static_cast<std::size_t>(slot)])
            slots[static_cast<std::size_t>(slot)]->Save(file);
}

template <class T, class Make>
void LoadSlots(Core::File& file, std::vector<T*>& slots, int capacity, int number, const std::vector<int>& free,
               Make make)
{
    // The old pointers are overwritten without being deleted; the caller must have deleted their
    // objects before.
    slots.assign(static_cast<std::size_t>(capacity), nullptr);
    // Loading stops at the first file error and leaves the remaining slots null, which the lookups
    // report as no object.
    for (int slot = 1; slot < number && !file.HasError(); ++slot) {
        if (IsFree(free, slot))
            continue;
        T* object = make();
        object->Load(file);
        // The slot array takes ownership here, including of an object whose record could not be
        // read to its end.
        slots[static_cast<std::size_t>(slot)] = object;
    }
}

template <class T>
void DeleteAll(std::vector<T*>& slots)
{
    // The pointers are set to null so that the array can stay in use without pointing at deleted
    // objects; empty slots pass through harmlessly, as deleting null does nothing.
    for (T*& object : slots) {
        delete object;
        object = nullptr;
    }
}
} // namespace

// Grid cells.

void CollisionGridCell::AddDynamicObject(int slot)
{
    // There is no search for duplicates, unlike in the static lists: Update enters each slot once
    // per cell and pass, and the lists are too busy to be searched each time.
    AppendToList(dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber, slot);
}

void CollisionGridCell::AddCircle(int slot)
{
    // The walk around a circle can come back to a cell, and the disc test afterwards offers the
    // same cells again, so the list is asked first.
    if (!ListHolds(circles, circlesNumber, slot))
        AppendToList(circles, circlesBuffer, circlesNumber, slot);
}

void CollisionGridCell::AddLineSegment(int slot)
{
    if (!ListHolds(lineSegments, lineSegmentsNumber, slot))
        AppendToList(lineSegments, lineSegmentsBuffer, lineSegmentsNumber, slot);
}

void CollisionGridCell::Save(Core::File& file) const
{
    // The lists follow each other without any mark between them, so this order and the one in Load
    // must stay the same.
    SaveList(file, dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber);
    SaveList(file, circles, circlesBuffer, circlesNumber);
    SaveList(file, lineSegments, lineSegmentsBuffer, lineSegmentsNumber);
    for (const Math::LineSegment2D& border : borders)
        border.Save(file);
}

void CollisionGridCell::Load(Core::File& file)
{
    LoadList(file, dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber);
    LoadList(file, circles, circlesBuffer, circlesNumber);
    LoadList(file, lineSegments, lineSegmentsBuffer, lineSegmentsNumber);
    for (Math::LineSegment2D& border : borders)
        border.Load(file);
}

// The grid.

CollisionGrid::CellFit CollisionGrid::FitCells(int64_t countX, int64_t countY, int64_t size)
{
    // Counts and size are raised to 1, so a grid set with zero or negative values still has one
    // cell and a size to divide by.
    countX = std::max<int64_t>(countX, 1);
    countY = std::max<int64_t>(countY, 1);
    size = std::max<int64_t>(size, 1);
    // Too many cells for memory: cells k times larger cover the same area.
    if (countX * countY > MaxCells) {
        // Rounds up, so that no strip at the edge is lost: 7 cells joined by threes need 3 cells.
        auto cover = [](int64_t count, int64_t k) { return (count + k - 1) / k; };
        // Joining k by k cells divides their number by about k squared, so the root of the excess
        // is the first guess: four times MaxCells gives 2.
        auto k = static_cast<int64_t>(std::sqrt(static_cast<double>(countX) * static_cast<double>(countY) / MaxCells));
        // A small excess has a root below 2 that truncates to 1, which would join nothing.
        k = std::max<int64_t>(k, 2);
        // Rounding up in both directions can leave the product slightly too large, so k is raised
        // until it fits.
        while (cover(countX, k) * cover(countY, k) > MaxCells)
            ++k;
        countX = cover(countX, k);
        countY = cover(countY, k);
        // The size is held to the largest int, even if the cells then cover less than the area
        // asked for.
        size = std::min<int64_t>(size * k, std::numeric_limits<int>::max());
    }
    return {countX, countY, size};
}

void CollisionGrid::SetGrid(const Math::Vector2D& gridOrigin, int gridWidth, int gridHeight, int cellsY, int cellsX,
                            int gridCellSize)
{
    // The lists of static shapes go with the old cells. Shapes are entered only when they are
    // stored, so the grid should be set before they are added.
    cells.clear();
    origin = gridOrigin;
    width = gridWidth;
    height = gridHeight;
    // Mind the order: SetGrid takes the rows before the columns, FitCells the columns first.
    const CellFit fit = FitCells(cellsX, cellsY, gridCellSize);
    numberOfCellsY = static_cast<int>(fit.countY);
    numberOfCellsX = static_cast<int>(fit.countX);
    cellSize = static_cast<float>(fit.size);
    // The outer index is x and the inner one y; Save and Load walk the cells in the same column
    // order.
    cells.assign(static_cast<std::size_t>(numberOfCellsX),
                 std::vector<CollisionGridCell>(static_cast<std::size_t>(numberOfCellsY)));
    for (int x = 0; x < numberOfCellsX; ++x) {
        for (int y = 0; y < numberOfCellsY; ++y) {
            // Cell bounds are relative to the origin, which is why shapes have the origin
            // subtracted before they are compared with them. Column 2 with a size of 100 spans 200
            // to 300.
            float x0 = static_cast<float>(x) * cellSize, x1 = static_cast<float>(x + 1) * cellSize;
            float y0 = static_cast<float>(y) * cellSize, y1 = static_cast<float>(y + 1) * cellSize;
            Math::LineSegment2D* b = cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)].borders;
            b[0] = Math::LineSegment2D({x0, y1}, {x1, y1});
            b[1] = Math::LineSegment2D({x0, y0}, {x0, y1});
            b[2] = Math::LineSegment2D({x1, y1}, {x1, y0});
            b[3] = Math::LineSegment2D({x1, y0}, {x0, y0});
        }
    }
}

CollisionGridCell* CollisionGrid::GetCellAt(int x, int y)
{
    // The vectors are tested as well as the counts, since the two are stored separately. The
    // callers use the null answer to pass over positions outside the grid.
    if (!IsValidCell(x, y) || static_cast<std::size_t>(x) >= cells.size() ||
        static_cast<std::size_t>(y) >= cells[static_cast<std::size_t>(x)].size())
        return nullptr;
    return &cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
}

const CollisionGridCell* CollisionGrid::GetCellAt(int x, int y) const
{
    // Casting the const away is harmless here because the other overload changes nothing; the
    // result is const again.
    return const_cast<CollisionGrid*>(this)->GetCellAt(x, y);
}

void CollisionGrid::ClearDynamicObjects(int x, int y)
{
    // Only the number is reset. The list keeps its storage, so filling it again needs no
    // allocation until it outgrows it.
    if (CollisionGridCell* cell = GetCellAt(x, y))
        cell->dynamicObjectsNumber = 0;
}

void CollisionGrid::ClearCircles(int x, int y)
{
    if (CollisionGridCell* cell = GetCellAt(x, y))
        cell->circlesNumber = 0;
}

void CollisionGrid::ClearLineSegments(int x, int y)
{
    if (CollisionGridCell* cell = GetCellAt(x, y))
        cell->lineSegmentsNumber = 0;
}

void CollisionGrid::AddDynamicObject(int x, int y, int slot)
{
    // A position outside the grid is dropped here, whereas the static shapes are moved to the
    // nearest border cell.
    if (CollisionGridCell* cell = GetCellAt(x, y))
        cell->AddDynamicObject(slot);
}

bool CollisionGrid::ClampCell(int& x, int& y) const
{
    // The upper bound comes first, so that a grid without cells gives -1 and then 0, which the
    // final check still has to turn down. With six columns, x = 9 becomes 5.
    if (x > numberOfCellsX - 1)
        x = numberOfCellsX - 1;
    if (y > numberOfCellsY - 1)
        y = numberOfCellsY - 1;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    return IsValidCell(x, y);
}

void CollisionGrid::AddCircle(int x, int y, int slot)
{
    if (ClampCell(x, y))
        if (CollisionGridCell* cell = GetCellAt(x, y))
            cell->AddCircle(slot);
}

void CollisionGrid::AddLineSegment(int x, int y, int slot)
{
    if (ClampCell(x, y))
        if (CollisionGridCell* cell = GetCellAt(x, y))
            cell->AddLineSegment(slot);
}

void CollisionGrid::CellBox(int x, int y, float& x0, float& x1, float& y0, float& y1) const
{
    // Border cells reach out to infinity: points outside the grid map into them.
    const float far = std::numeric_limits<float>::infinity();
    // With six columns of size 100, column 0 reaches from minus infinity to 100 and column 5 from
    // 500 to infinity. In a grid of one column both ends are infinite.
    x0 = x == 0 ? -far : static_cast<float>(x) * cellSize;
    x1 = x == numberOfCellsX - 1 ? far : static_cast<float>(x + 1) * cellSize;
    y0 = y == 0 ? -far : static_cast<float>(y) * cellSize;
    y1 = y == numberOfCellsY - 1 ? far : static_cast<float>(y + 1) * cellSize;
}

void CollisionGrid::RegisterStaticCircle(const StaticCollisionCircle& shape, int slot)
{
    // Without a circle or without cells nothing is listed, and the shape will not be found through
    // the grid.
    if (!shape.circle || cells.empty())
        return;
    // Walk the outline in steps of one degree.
    Math::Vector2D c = Math::Vector2D(shape.circle->center) - origin;
    float r = shape.circle->radius;
    int previousX = -1, previousY = -1;
    const double fullTurn = 2.0 * 3.14159265358979323846;
    // 0.01745 is one degree in radians, so the loop makes about 360 steps whatever the radius;
    // their length grows with it.
    for (float a = 0.0f; a < fullTurn; a += 0.017453292f) {
        // Points are rounded to whole units before the division: 149.6 becomes 150 and falls into
        // cell 1 at a size of 100.
        int px = TruncateToInt(c.x + std::cos(a) * r + 0.5f);
        int py = TruncateToInt(c.y + std::sin(a) * r + 0.5f);
        int cellX = TruncateToInt(static_cast<float>(px) / cellSize);
        int cellY = TruncateToInt(static_cast<float>(py) / cellSize);
        // Neighbouring steps mostly stay in one cell; adding only on a change spares the search
        // through its list. AddCircle clamps, so points beyond the grid end up in the border
        // cells.
        if (cellX != previousX || cellY != previousY) {
            previousX = cellX;
            previousY = cellY;
            AddCircle(cellX, cellY, slot);
        }
    }
    // The walk can step over cells of a large circle and never lists those inside it: every
    // cell the disc touches is listed as well.
    if (!(r >= 0.0f))
        return;
    // Only a radius of zero or more gets this far, and NaN fails that test too. The range is that
    // of the square around the circle. At radius 10000 a step of the walk is about 175 long and
    // jumps over cells of 100, which this pass fills in.
    int fromX = CellIndex(c.x - r, numberOfCellsX), toX = CellIndex(c.x + r, numberOfCellsX);
    int fromY = CellIndex(c.y - r, numberOfCellsY), toY = CellIndex(c.y + r, numberOfCellsY);
    for (int x = fromX; x <= toX; ++x) {
        for (int y = fromY; y <= toY; ++y) {
            float x0, x1, y0, y1;
            // The extended box is used, so a disc lying beyond the grid still touches the border
            // cells on its side.
            CellBox(x, y, x0, x1, y0, y1);
            // The square's corner cells may lie outside the disc; they are left out here.
            if (CircleTouchesRectangle(c.x, c.y, r, x0, x1, y0, y1))
                AddCircle(x, y, slot);
        }
    }
}

void CollisionGrid::RegisterStaticLineSegment(const StaticCollisionLineSegment& shape, int slot)
{
    if (!shape.lineSegment || cells.empty())
        return;
    // Both ends are moved into the grid's own coordinates, where the cell borders were built.
    Math::Point2D a = shape.lineSegment->pointA - origin;
    Math::Point2D b = shape.lineSegment->pointB - origin;
    Math::LineSegment2D segment(a, b);
    // The range is clamped into the grid like every point is: a segment beyond the grid is
    // listed in the border cells that objects out there are listed in.
    int fromX = CellIndex(std::min(a.x, b.x), numberOfCellsX), toX = CellIndex(std::max(a.x, b.x), numberOfCellsX);
    int fromY = CellIndex(std::min(a.y, b.y), numberOfCellsY), toY = CellIndex(std::max(a.y, b.y), numberOfCellsY);
    auto inBox = [](const Math::Point2D& p, float x0, float x1, float y0, float y1) {
        // Both ends of each range are included, so a point on a shared side belongs to the cells
        // on both sides of it.
        return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
    };
    for (int x = fromX; x <= toX; ++x) {
        for (int y = fromY; y <= toY; ++y) {
            CollisionGridCell* cell = GetCellAt(x, y);
            if (!cell)
                continue;
            float x0 = static_cast<float>(x) * cellSize, x1 = static_cast<float>(x + 1) * cellSize;
            float y0 = static_cast<float>(y) * cellSize, y1 = static_cast<float>(y + 1) * cellSize;
            // A segment wholly inside a cell crosses none of its borders, so the end points are
            // asked first.
            bool touches = inBox(a, x0, x1, y0, y1) || inBox(b, x0, x1, y0, y1);
            for (int k = 0; k < 4 && !touches; ++k) {
                // This finds a segment that passes through the cell with both ends outside. One
                // running along a border counts as overlapping it and is listed on both sides.
                Math::ClassifyResult result = Math::ClassifyLineSegments(segment, cell->borders[k]);
                touches = result == Math::ClassifyResult::Intersecting || result == Math::ClassifyResult::Overlapping;
            }
            if (!touches) {
                float ex0, ex1, ey0, ey1;
                CellBox(x, y, ex0, ex1, ey0, ey1);
                // The box differs from the plain cell only at the edge of the grid, so inner cells
                // skip the second test. With six columns of 100, a vertical segment at x = 700 is
                // clamped to column 5, crosses none of its borders, and is listed through the box
                // that reaches to infinity.
                touches = (ex0 != x0 || ex1 != x1 || ey0 != y0 || ey1 != y1) &&
                          SegmentTouchesBox(a, b, ex0, ex1, ey0, ey1);
            }
            if (touches)
                cell->AddLineSegment(slot);
        }
    }
}

void CollisionGrid::Save(Core::File& file) const
{
    // Rows are written before columns, and Load reads them in that order. The cells follow without
    // a count of their own, so these two numbers must agree with the vectors.
    file << origin << static_cast<int32_t>(width) << static_cast<int32_t>(height) << static_cast<int32_t>(numberOfCellsY)
         << static_cast<int32_t>(numberOfCellsX) << cellSize;
    for (const std::vector<CollisionGridCell>& column : cells)
        for (const CollisionGridCell& cell : column)
            cell.Save(file);
}

void CollisionGrid::Load(Core::File& file)
{
    cells.clear();
    int32_t cellsY = 0, cellsX = 0;
    file >> origin >> width >> height >> cellsY >> cellsX >> cellSize;
    // Written so that NaN is replaced as well as zero and negative sizes.
    if (!(cellSize > 0.0f))
        cellSize = 1.0f; // keeps the point-to-cell division defined
    numberOfCellsY = std::max(cellsY, 0);
    numberOfCellsX = std::max(cellsX, 0);
    // A grid without cells in one direction has none at all (and allocates no empty columns).
    if (numberOfCellsX == 0 || numberOfCellsY == 0)
        numberOfCellsX = numberOfCellsY = 0;
    // Two ints multiplied as 64-bit values cannot overflow, so the checks below see the true
    // number of cells.
    uint64_t total = static_cast<uint64_t>(numberOfCellsX) * static_cast<uint64_t>(numberOfCellsY);
    uint64_t remaining = file.GetRemaining();
    // A grid of 10 by 10 needs at least 8800 more bytes. The limit of 4194304 cells also holds
    // when the file cannot tell how much remains.
    if (file.HasError() || (remaining != Core::File::UnknownRemaining && total * StoredCellBytes > remaining) ||
        total > (uint64_t(1) << 22)) {
        file.SetError();
        numberOfCellsX = numberOfCellsY = 0;
    }
    if (numberOfCellsX == 0 || numberOfCellsY == 0)
        numberOfCellsX = numberOfCellsY = 0; // no cells: a lone count must not allocate
    cells.assign(static_cast<std::size_t>(numberOfCellsX),
                 std::vector<CollisionGridCell>(static_cast<std::size_t>(numberOfCellsY)));
    // The static lists come back from the file with their slot numbers, so Load does not register
    // the shapes again.
    for (std::vector<CollisionGridCell>& column : cells)
        for (CollisionGridCell& cell : column)
            cell.Load(file);
}

// Layers.

unsigned char CollisionLayer::layerCounter = 0;

// The index comes from a counter shared by the layers. It is an unsigned char, so after 255 it
// starts again at 0 and indices repeat.
CollisionLayer::CollisionLayer() : layerIndex(layerCounter++)
{
    dynamicObjects.assign(static_cast<std::size_t>(dynamicObjectsBuffer), nullptr);
    staticCircles.assign(static_cast<std::size_t>(circlesBuffer), nullptr);
    staticLineSegments.assign(static_cast<std::size_t>(lineSegmentsBuffer), nullptr);
    tileMaps.assign(static_cast<std::size_t>(tileMapsBuffer), nullptr);
    // The default grid has four rows and six columns of 100, thus 600 by 400. The width of 640 and
    // height of 480 are merely kept; they do not set the number of cells.
    grid.SetGrid(Math::Vector2D(0.0f, 0.0f), 640, 480, 4, 6, 100);
}

// Takes no index from the counter and allocates no arrays, since Load replaces both; a layer made
// this way is to be loaded before use.
CollisionLayer::CollisionLayer(ForLoading) {}

CollisionLayer::~CollisionLayer()
{
    DeleteAll(dynamicObjects);
    DeleteAll(staticCircles);
    DeleteAll(staticLineSegments);
    DeleteAll(tileMaps);
}

// Answers 0 when the kind has no slot left. The layer then has not taken the object, and it stays
// with the caller.
ObjectId CollisionLayer::StoreDynamicObject(DynamicObject* object, const Math::Vector2D& position)
{
    int slot;
    bool reuse = !freeDynamicObjects.empty();
    if (reuse) {
        // The slot that was freed longest ago is used first. It was within the limit when first
        // handed out, so only a new slot is checked.
        slot = freeDynamicObjects.front();
    } else {
        slot = dynamicObjectsNumber;
        if (slot >= GetKindSlotLimit(ObjectKind::DynamicObject))
            return 0;
    }
    // Runs before the object is written, because the array may be smaller than its number says.
    EnsureSlotArray(dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber, DynamicObjectsStep);
    dynamicObjects[static_cast<std::size_t>(slot)] = object;
    object->slotIndex = slot;
    object->SetPosition(position);
    if (reuse) {
        // Free list and number are changed after the object is in place, so each slot is either
        // occupied or free, and the growth check sees the new number.
        freeDynamicObjects.erase(freeDynamicObjects.begin());
    } else {
        ++dynamicObjectsNumber;
        GrowAfterAppend(dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber, DynamicObjectsStep);
    }
    // The slot is added to the base of its kind, so the one local number tells both kind and slot
    // when an id is looked up.
    return EncodeObjectId(static_cast<int>(DynamicObjectBase) + slot, layerIndex, object->zCollision);
}

ObjectId CollisionLayer::StoreStaticCircle(StaticCollisionCircle* circle)
{
    // A new slot is taken even when removed circles have left gaps. The cells still list the slot
    // of a removed circle, so a new circle put there would be looked for in the old one's cells.
    int slot = circlesNumber;
    if (slot >= GetKindSlotLimit(ObjectKind::StaticCollisionCircle))
        return 0;
    EnsureSlotArray(staticCircles, circlesBuffer, circlesNumber, SlotStep);
    staticCircles[static_cast<std::size_t>(slot)] = circle;
    circle->slotIndex = slot;
    // The only time the circle is entered in the grid: if its geometry changed later, the lists
    // would still follow the old outline.
    grid.RegisterStaticCircle(*circle, slot);
    ++circlesNumber;
    GrowAfterAppend(staticCircles, circlesBuffer, circlesNumber, SlotStep);
    return EncodeObjectId(static_cast<int>(StaticCircleBase) + slot, layerIndex, circle->zCollision);
}

ObjectId CollisionLayer::StoreStaticLineSegment(StaticCollisionLineSegment* segment)
{
    // Segments follow the rules of circles: no slot is reused, and 0 means that the segment was
    // not taken.
    int slot = lineSegmentsNumber;
    if (slot >= GetKindSlotLimit(ObjectKind::StaticCollisionLineSegment))
        return 0;
    EnsureSlotArray(staticLineSegments, lineSegmentsBuffer, lineSegmentsNumber, SlotStep);
    staticLineSegments[static_cast<std::size_t>(slot)] = segment;
    segment->slotIndex = slot;
    grid.RegisterStaticLineSegment(*segment, slot);
    ++lineSegmentsNumber;
    GrowAfterAppend(staticLineSegments, lineSegmentsBuffer, lineSegmentsNumber, SlotStep);
    return EncodeObjectId(static_cast<int>(StaticLineSegmentBase) + slot, layerIndex, segment->zCollision);
}

// Tile maps are not entered in the grid; Update compares each map's rectangle with the active
// objects directly.
ObjectId CollisionLayer::StoreTileMap(TileMap* map, const Math::Vector2D& position)
{
    int slot = tileMapsNumber;
    if (slot >= GetKindSlotLimit(ObjectKind::TileMap))
        return 0;
    EnsureSlotArray(tileMaps, tileMapsBuffer, tileMapsNumber, SlotStep);
    tileMaps[static_cast<std::size_t>(slot)] = map;
    map->slotIndex = slot;
    map->SetPosition(position);
    ++tileMapsNumber;
    GrowAfterAppend(tileMaps, tileMapsBuffer, tileMapsNumber, SlotStep);
    return EncodeObjectId(static_cast<int>(TileMapBase) + slot, layerIndex, map->zCollision);
}

ObjectId CollisionLayer::AddObject(MainCollisionObject* object, const Math::Vector2D& position)
{
    if (!object)
        return 0;
    // The kind chooses the array and the cast confirms it: an object whose kind and class disagree
    // is not stored, and the answer is 0. In that case the caller keeps ownership.
    switch (object->kind) {
    case ObjectKind::DynamicObject:
        if (auto* dynamic = dynamic_cast<DynamicObject*>(object))
            return StoreDynamicObject(dynamic, position);
        break;
    case ObjectKind::StaticCollisionCircle:
        // The position is not used for static shapes, which are stored where their own geometry
        // lies.
        if (auto* circle = dynamic_cast<StaticCollisionCircle*>(object))
            return StoreStaticCircle(circle);
        break;
    case ObjectKind::StaticCollisionLineSegment:
        if (auto* segment = dynamic_cast<StaticCollisionLineSegment*>(object))
            return StoreStaticLineSegment(segment);
        break;
    case ObjectKind::TileMap:
        if (auto* map = dynamic_cast<TileMap*>(object))
            return StoreTileMap(map, position);
        break;
    default:
        break;
    }
    return 0;
}

ObjectId CollisionLayer::CloneObject(unsigned localId, const Math::Vector2D& position, Plaxen::GameObject* owner)
{
    // Zero and the bare base of a kind name no object, so there is nothing to copy.
    if (localId == 0 || IsKindBase(localId))
        return 0;
    ObjectKind kind;
    int slot;
    // A local id that belongs to no slot is handed back encoded for this layer, with collision
    // layer 0; nothing is copied.
    if (!FindObjectSlot(localId, kind, slot))
        return EncodeObjectId(static_cast<int>(localId), layerIndex, 0);

    // Stays 0 when the slot is empty or the copy finds no room.
    ObjectId id = 0;
    switch (kind) {
    case ObjectKind::StaticCollisionCircle:
        if (StaticCollisionCircle* source = GetStaticCircle(slot)) {
            StaticCollisionCircle* copy = source->Clone();
            // The assignment inside the condition is meant: a copy that could not be stored has no
            // owner yet and is deleted here.
            if (!(id = StoreStaticCircle(copy)))
                delete copy;
        }
        break;
    case ObjectKind::StaticCollisionLineSegment:
        if (StaticCollisionLineSegment* source = GetStaticLineSegment(slot)) {
            StaticCollisionLineSegment* copy = source->Clone();
            if (!(id = StoreStaticLineSegment(copy)))
                delete copy;
        }
        break;
    case ObjectKind::TileMap:
        if (TileMap* source = GetTileMap(slot)) {
            // Tile maps and dynamic objects take the new position and owner, while copies of
            // static shapes stay where their source is.
            TileMap* copy = source->Clone();
            copy->SetGameObject(owner);
            if (!(id = StoreTileMap(copy, position)))
                delete copy;
        }
        break;
    case ObjectKind::DynamicObject:
        if (DynamicObject* source = GetDynamicObject(slot)) {
            DynamicObject* copy = source->Clone();
            copy->SetGameObject(owner);
            if (!(id = StoreDynamicObject(copy, position)))
                delete copy;
        }
        break;
    default:
        break;
    }
    return id;
}

void CollisionLayer::RemoveDynamicObject(int slot)
{
    // A second removal of the same slot finds null and ends here, so no slot gets into the free
    // list twice.
    DynamicObject* object = GetDynamicObject(slot);
    if (!object)
        return;
    delete object;
    dynamicObjects[static_cast<std::size_t>(slot)] = nullptr;
    // The slot goes to the end of the list, so its number, and with it the local id, can later
    // stand for another object.
    freeDynamicObjects.push_back(slot);
}

CollisionLayer::DynamicSlots CollisionLayer::GetDynamicSlots() const
{
    // The free list is handed over for later comparison with GiveBackDynamicSlots, which needs its
    // contents from before the objects were added.
    return {dynamicObjectsNumber, dynamicObjectsBuffer, dynamicObjects.size(), freeDynamicObjects};
}

bool CollisionLayer::GiveBackDynamicSlots(const DynamicSlots& before)
{
    // Going back is possible only to a smaller or equal state; nothing has been changed when the
    // answer is false.
    if (before.number > dynamicObjectsNumber || before.size > dynamicObjects.size())
        return false;
    auto empty = [this](int slot) {
        return slot < 0 || static_cast<std::size_t>(slot) >= dynamicObjects.size() ||
               !dynamicObjects[static_cast<std::size_t>(slot)];
    };
    // Slots handed out since then must be empty again, or going back would lose their objects.
    for (int slot = before.number; slot < dynamicObjectsNumber; ++slot)
        if (!empty(slot))
            return false;
    // The same goes for slots that were free before and may have been reused in between.
    for (int slot : before.free)
        if (!empty(slot))
            return false;
    // Say the number was 5 with no free slots, and two objects were added and removed: now it is 7
    // with 5 and 6 free. Going back makes it 5 with an empty list, so the next object gets slot 5
    // as if nothing had happened.
    dynamicObjectsNumber = before.number;
    dynamicObjectsBuffer = before.buffer;
    dynamicObjects.resize(before.size, nullptr);
    freeDynamicObjects = before.free;
    return true;
}

void CollisionLayer::RemoveStaticCircle(int slot)
{
    StaticCollisionCircle* shape = GetStaticCircle(slot);
    if (!shape)
        return;
    delete shape;
    staticCircles[static_cast<std::size_t>(slot)] = nullptr;
    // Not reused; the list tells a saved layer which slots hold no record.
    freeCircles.push_back(slot);
}

void CollisionLayer::RemoveStaticLineSegment(int slot)
{
    // The cells are not searched for the segment: they go on listing its slot, and the static test
    // passes over it because the lookup gives null.
    StaticCollisionLineSegment* shape = GetStaticLineSegment(slot);
    if (!shape)
        return;
    delete shape;
    staticLineSegments[static_cast<std::size_t>(slot)] = nullptr;
    freeLineSegments.push_back(slot);
}

void CollisionLayer::RemoveTileMap(int slot)
{
    TileMap* map = GetTileMap(slot);
    if (!map)
        return;
    delete map;
    tileMaps[static_cast<std::size_t>(slot)] = nullptr;
    freeTileMaps.push_back(slot);
}

void CollisionLayer::RemoveStaticCircles()
{
    // The loop comes before the clearing: it deletes the shapes and enters each slot as free,
    // which a saved layer needs to be read back as released.
    for (int slot = 1; slot < circlesNumber; ++slot)
        RemoveStaticCircle(slot);
    staticCircles.clear();
    staticCircles.shrink_to_fit();
    // The number is kept. The next stored circle therefore rebuilds the array through
    // EnsureSlotArray and continues after the old slots.
    circlesBuffer = 0;
}

void CollisionLayer::RemoveStaticLineSegments()
{
    for (int slot = 1; slot < lineSegmentsNumber; ++slot)
        RemoveStaticLineSegment(slot);
    staticLineSegments.clear();
    staticLineSegments.shrink_to_fit();
    lineSegmentsBuffer = 0;
}

MainCollisionObject* CollisionLayer::GetObject(ObjectKind kind, int slot) const
{
    // Empty slots, slots out of range and kinds without an array here all give null.
    switch (kind) {
    case ObjectKind::DynamicObject:
        return GetDynamicObject(slot);
    case ObjectKind::StaticCollisionCircle:
        return GetStaticCircle(slot);
    case ObjectKind::StaticCollisionLineSegment:
        return GetStaticLineSegment(slot);
    case ObjectKind::TileMap:
        return GetTileMap(slot);
    default:
        return nullptr;
    }
}

DynamicObject* CollisionLayer::GetDynamicObject(int slot) const
{
    return SlotAt(dynamicObjects, dynamicObjectsNumber, slot);
}

StaticCollisionCircle* CollisionLayer::GetStaticCircle(int slot) const
{
    return SlotAt(staticCircles, circlesNumber, slot);
}

StaticCollisionLineSegment* CollisionLayer::GetStaticLineSegment(int slot) const
{
    return SlotAt(staticLineSegments, lineSegmentsNumber, slot);
}

TileMap* CollisionLayer::GetTileMap(int slot) const { return SlotAt(tileMaps, tileMapsNumber, slot); }

int CollisionLayer::GetSlotCount(ObjectKind kind) const
{
    // This is the bound for loops over slots, not a count of objects: it includes slot 0 and the
    // slots of removed objects.
    switch (kind) {
    case ObjectKind::DynamicObject:
        return dynamicObjectsNumber;
    case ObjectKind::StaticCollisionCircle:
        return circlesNumber;
    case ObjectKind::StaticCollisionLineSegment:
        return lineSegmentsNumber;
    case ObjectKind::TileMap:
        return tileMapsNumber;
    default:
        return 0;
    }
}

void CollisionLayer::SetGrid(const Math::Vector2D& origin, int width, int height, int cellsY, int cellsX,
                             int cellSize)
{
    grid.SetGrid(origin, width, height, cellsY, cellsX, cellSize);
}

StaticCollisionLineSegment* const* CollisionLayer::GetLineSegments() const
{
    // Null tells that the array was released. Otherwise the array holds nulls too, at slot 0 and
    // at each removed shape, so callers have to test every element.
    return staticLineSegments.empty() ? nullptr : staticLineSegments.data();
}

StaticCollisionCircle* const* CollisionLayer::GetCircles() const
{
    return staticCircles.empty() ? nullptr : staticCircles.data();
}

namespace {
// How many objects ahead the walks over objects and over an owner's partners ask for the next
// ones' state.
constexpr int FetchAhead = 8;

// What the pass learns of each dynamic slot at its refresh, kept apart from the objects so that
// the later steps pass over resting objects without reading them.
enum PassFlag : unsigned char {
    Active = 1,    // has a current frame and takes part
    Owner = 2,     // moving or awake: may own pairs and meets the static shapes
    EndFrame = 4,  // its end pose differs from its start pose (bit for bit)
    Moving = 8,    // moved or turned this frame
    Awake = 16,    // has update on idle
    Unchanged = 32, // listed in the same cells as in the pass before, with the same inputs
    Shapes = 64     // of a collision type that meets static shapes (not 0)
};
} // namespace

void CollisionLayer::PrepareMemory(int slots)
{
    const CollisionGrid& g = grid;
    if (!SameBits(memoryOrigin, g.origin) || !SameBits(memoryCellSize, g.cellSize) ||
        memoryCellsX != g.numberOfCellsX || memoryCellsY != g.numberOfCellsY) {
        // Cell ranges of another grid mean nothing here.
        slotMemory.clear();
        // The grid's shape is remembered to notice a change at the next pass. Old cell ranges
        // would index the new change marks wrongly, which is why they are dropped together.
        memoryOrigin = g.origin;
        memoryCellSize = g.cellSize;
        memoryCellsX = g.numberOfCellsX;
        memoryCellsY = g.numberOfCellsY;
        cellChanged.assign(static_cast<std::size_t>(memoryCellsX) * static_cast<std::size_t>(memoryCellsY), 0);
        passNumber = 0;
    }
    // A cell counts as changed when its mark equals the pass number, so raising the number clears
    // all marks at once. When the counter wraps to 0 the marks are wiped, or very old ones would
    // seem current again.
    if (++passNumber == 0) {
        std::fill(cellChanged.begin(), cellChanged.end(), 0);
        passNumber = 1;
    }
    // The array only grows here. Update itself clears entries beyond the slots in use, as it must
    // first mark their cells.
    if (slotMemory.size() < static_cast<std::size_t>(slots))
        slotMemory.resize(static_cast<std::size_t>(slots));
    if (pairedIn.size() < static_cast<std::size_t>(slots))
        pairedIn.resize(static_cast<std::size_t>(slots), 0);
    if (pairingViews.size() < static_cast<std::size_t>(slots))
        pairingViews.resize(static_cast<std::size_t>(slots));
}

void CollisionLayer::MarkCellsChanged(const int* cells)
{
    // The four numbers are least x, least y, greatest x and greatest y, both ends included.
    for (int x = cells[0]; x <= cells[2]; ++x)
        for (int y = cells[1]; y <= cells[3]; ++y)
            if (grid.IsValidCell(x, y))
                cellChanged[ChangeIndex(x, y)] = passNumber;
}

bool CollisionLayer::AnyCellChanged(const int* cells) const
{
    for (int x = cells[0]; x <= cells[2]; ++x)
        for (int y = cells[1]; y <= cells[3]; ++y)
            if (!grid.IsValidCell(x, y) || cellChanged[ChangeIndex(x, y)] == passNumber)
                return true;
    return false;
}

void CollisionLayer::PairOwner(DynamicObject& o, int slot)
{
    // Each call gets its own number, so that the marks of earlier owners need no clearing; only a
    // wrap to 0 makes that necessary.
    if (++pairing == 0) {
        std::fill(pairedIn.begin(), pairedIn.end(), 0);
        pairing = 1;
    }
    // A moving object owns the pair before an awake one, and on a tie the first argument wins,
    // which is the lower slot. If slot 3 is awake and slot 7 moves, 7 owns the pair; if both move,
    // 3 does. Slot 0 is no object, so 0 means nobody. PairInCells decides in the same order, and
    // the two must agree.
    auto owns = [this](int a, int b) {
        const unsigned char fa = passState[static_cast<std::size_t>(a)], fb = passState[static_cast<std::size_t>(b)];
        return (fa & Moving)   ? a
               : (fb & Moving) ? b
               : (fa & Awake)  ? a
               : (fb & Awake)  ? b
                               : 0;
    };
    // A pair is given to its owner from each cell both are listed in, the object of the lower
    // slot asked whether it collides with the other; an entry is recorded once.
    const PairingView& self = pairingViews[static_cast<std::size_t>(slot)];
    for (int x = o.cellMinX; x <= o.cellMaxX; ++x) {
        for (int y = o.cellMinY; y <= o.cellMaxY; ++y) {
            const CollisionGridCell* cell = grid.GetCellAt(x, y);
            if (!cell)
                continue;
            const int* entries = cell->dynamicObjects.data();
            for (int k = 0; k < cell->dynamicObjectsNumber; ++k) {
                const int e = entries[k];
                if (e == slot)
                    continue;
                const bool first = slot < e; // lists hold ascending slots
                if (owns(first ? slot : e, first ? e : slot) != slot)
                    continue;
                // Rectangle, slot and collision layer come from the view, so most partners are
                // rejected without reading the object itself.
                const PairingView& view = pairingViews[static_cast<std::size_t>(e)];
                const PairingView& a = first ? self : view;
                const PairingView& b = first ? view : self;
                if (!RectanglesOverlap(a.swept, b.swept) ||
                    !(first ? o : *dynamicObjects[static_cast<std::size_t>(e)]).GetCanCollid(b.zCollision))
                    continue;
                const int partner = view.slotIndex;
                // Such a number has no place among the marks, so the candidate goes through
                // AddCandidate instead.
                if (partner < 1 || static_cast<std::size_t>(partner) >= pairedIn.size()) {
                    o.AddCandidate(partner);
                } else if (pairedIn[static_cast<std::size_t>(partner)] != pairing) {
                    // Objects that share four cells meet four times in this walk; the mark lets
                    // the first meeting through without searching the list.
                    pairedIn[static_cast<std::size_t>(partner)] = pairing;
                    o.AppendCandidate(partner);
                }
            }
        }
    }
}

void CollisionLayer::PairInCells()
{
    auto has = [this](int slot, unsigned char flag) { return (passState[static_cast<std::size_t>(slot)] & flag) != 0; };
    for (std::vector<CollisionGridCell>& column : grid.cells) {
        for (CollisionGridCell& cell : column) {
            const int* entries = cell.dynamicObjects.data();
            // Counts the owners among the entries from k on. At zero no further pair can matter,
            // and the loop over the cell ends early.
            int owners = 0;
            for (int k = 0; k < cell.dynamicObjectsNumber; ++k)
                owners += has(entries[k], Owner) ? 1 : 0;
            for (int k = 0; owners > 0 && k + 1 < cell.dynamicObjectsNumber; ++k) {
                bool aOwns = has(entries[k], Owner);
                DynamicObject* a = nullptr;
                for (int l = k + 1; l < cell.dynamicObjectsNumber; ++l) {
                    // Of a pair at least one has to be an owner. With entries 1, 2 and 3 of which
                    // only 2 is one, the pairs 1-2 and 2-3 are looked at and 1-3 is passed over.
                    if (!aOwns && !has(entries[l], Owner))
                        continue;
                    // The first object is fetched only once a pair needs it, so cells full of
                    // resting objects are not read.
                    if (!a)
                        a = GetDynamicObject(entries[k]);
                    DynamicObject* b = GetDynamicObject(entries[l]);
                    if (!a || !b || !a->GetCanCollid(b->zCollision) ||
                        !RectanglesOverlap(a->sweptBoundingRectangle, b->sweptBoundingRectangle))
                        continue;
                    // The order is moving before awake and lower slot before higher. The last
                    // branch needs no test, as one of the two is an owner and the others have been
                    // ruled out.
                    if (a->moving)
                        a->AddCandidate(b->slotIndex);
                    else if (b->moving)
                        b->AddCandidate(a->slotIndex);
                    else if (a->updateOnIdle)
                        a->AddCandidate(b->slotIndex);
                    else
                        b->AddCandidate(a->slotIndex);
                }
                if (aOwns)
                    --owners; // pairs further on need an owner among the later entries
            }
        }
    }
}

void CollisionLayer::Update(float dt)
{
    const bool incremental = IsIncrementalPass();
    // The loops index the array directly, so they are held to its size as well as to the number.
    const int slots = std::min(dynamicObjectsNumber, static_cast<int>(dynamicObjects.size()));
    passCounts = PassCounts();
    // Must come before any cell is marked, since it sets the number used for marking and makes
    // room for the arrays written below.
    PrepareMemory(std::max(slots, 1));
    // Slots beyond the array (after a load that shrank it) hold nothing any more.
    for (std::size_t slot = static_cast<std::size_t>(std::max(slots, 1)); slot < slotMemory.size(); ++slot) {
        // The cells of a slot that is gone are marked, so that objects which had it as a partner
        // build their lists again.
        if (slotMemory[slot].listed)
            MarkCellsChanged(slotMemory[slot].cells);
        slotMemory[slot] = SlotMemory();
    }

    // Refresh every object's frame geometry and list the active ones in the cells their swept
    // rectangles cover, in one walk over the objects: with many resting objects the walk is
    // bound by reading them, so each is read once, its successors fetched ahead. Cells that an
    // object entered, left or changed in are marked.
    passState.assign(static_cast<std::size_t>(std::max(dynamicObjectsNumber, 1)), 0);
    for (std::vector<CollisionGridCell>& column : grid.cells)
        for (CollisionGridCell& cell : column)
            cell.dynamicObjectsNumber = 0;
    // Slots are entered in rising order, and this alone keeps the cell lists ascending, as
    // PairOwner expects.
    for (int slot = 1; slot < slots; ++slot) {
        if (slot + FetchAhead < slots)
            if (const DynamicObject* ahead = dynamicObjects[static_cast<std::size_t>(slot + FetchAhead)])
                ahead->PrefetchRefreshState();
        DynamicObject* o = dynamicObjects[static_cast<std::size_t>(slot)];
        SlotMemory& memory = slotMemory[static_cast<std::size_t>(slot)];
        if (o)
            o->UpdateCurrentGeometry();
        // An object without a current frame keeps flags of 0 and enters no cell, so the later
        // steps ignore it.
        if (!o || !o->currentFrame) {
            if (memory.listed)
                MarkCellsChanged(memory.cells);
            memory = SlotMemory();
            memory.object = o;
            continue;
        }
        unsigned char flags = Active;
        if (o->moving || o->updateOnIdle)
            flags |= Owner;
        if (o->moving)
            flags |= Moving;
        if (o->updateOnIdle)
            flags |= Awake;
        if (o->collisionType != 0)
            flags |= Shapes;
        if (!SameBits(o->position, o->oldPosition) || !SameBits(o->orientation, o->oldOrientation))
            flags |= EndFrame;
        const VekRect& swept = o->sweptBoundingRectangle;
        int cells[4];
        grid.GetCell(swept.left, swept.bottom, cells[0], cells[1]);
        grid.GetCell(swept.right, swept.top, cells[2], cells[3]);
        // Written only when they change, like the refresh's own values.
        if (o->cellMinX != cells[0] || o->cellMinY != cells[1] || o->cellMaxX != cells[2] || o->cellMaxY != cells[3]) {
            o->cellMinX = cells[0];
            o->cellMinY = cells[1];
            o->cellMaxX = cells[2];
            o->cellMaxY = cells[3];
        }
        // Unchanged since the pass before: no refresh between (a caller's) to compare with.
        const bool refreshedOnce = o->GetRefreshes() == memory.refreshes + 1;
        memory.refreshes = o->GetRefreshes();
        // All of these are needed: a reused slot may hold another object, a refresh in between may
        // have hidden a change, and equal inputs could still lead to other cells.
        if (incremental && memory.listed && memory.object == o && refreshedOnce && o->HasSameInputs() &&
            std::equal(cells, cells + 4, memory.cells)) {
            flags |= Unchanged;
        } else {
            // Both the old and the new cells are marked. When an object goes from cell 2 to cell
            // 3, its neighbours in 2 must drop it and those in 3 must find it.
            if (memory.listed)
                MarkCellsChanged(memory.cells);
            MarkCellsChanged(cells);
            memory.object = o;
            memory.listed = true;
            std::copy(cells, cells + 4, memory.cells);
        }
        passState[static_cast<std::size_t>(slot)] = flags;
        // A copy of what pairing asks of a partner, so that PairOwner can work from one compact
        // array.
        PairingView& view = pairingViews[static_cast<std::size_t>(slot)];
        view.swept = swept;
        view.slotIndex = o->slotIndex;
        view.zCollision = o->zCollision;
        for (int x = cells[0]; x <= cells[2]; ++x)
            for (int y = cells[1]; y <= cells[3]; ++y)
                grid.AddDynamicObject(x, y, slot);
    }
    bool anyTileMap = false;
    for (int slot = 1; slot < tileMapsNumber; ++slot)
        if (TileMap* map = GetTileMap(slot)) {
            // Maps are updated once, before any object is tested against their rectangles.
            map->Update(dt);
            anyTileMap = true;
        }
    auto has = [this](int slot, unsigned char flag) { return (passState[static_cast<std::size_t>(slot)] & flag) != 0; };

    // Candidate pairs: objects sharing a cell, given to the one that moved (or stays awake).
    // Two resting objects that neither stays awake are never paired, so they are not read.
    // With the savings each owner's list is built from its own cells, right before the owner's
    // narrow phase (which changes nothing the pairing reads), and an owner that did not change,
    // in cells where nothing changed, has the list of the pass before.
    if (!incremental)
        PairInCells();
    // An owner whose list is kept empty is not read at all; of those further on the others'
    // lines are asked for, and the lists of those whose lines have come.
    auto keptEmpty = [&](int slot) {
        const SlotMemory& memory = slotMemory[static_cast<std::size_t>(slot)];
        // Used only to decide what to fetch ahead. It leaves out whether a cell changed, so a
        // wrong guess costs time but does not alter a result.
        return has(slot, Unchanged) && memory.paired && memory.candidatesCount == 0;
    };
    for (int slot = 1; slot < slots; ++slot) {
        SlotMemory& memory = slotMemory[static_cast<std::size_t>(slot)];
        if (!has(slot, Owner) || !incremental) {
            // A list not built by PairOwner in this pass must not be taken over by the next one.
            memory.paired = false;
            if (has(slot, Owner))
                TestCandidates(*dynamicObjects[static_cast<std::size_t>(slot)], false);
            continue;
        }
        // Fetching goes in two stages: 16 slots ahead the object's own state, 8 slots ahead its
        // lists, whose addresses can be read once that state has arrived.
        const int later = slot + 2 * FetchAhead, sooner = slot + FetchAhead;
        if (later < slots && has(later, Owner) && !keptEmpty(later))
            dynamicObjects[static_cast<std::size_t>(later)]->PrefetchPairState(true);
        if (sooner < slots && has(sooner, Owner) && !keptEmpty(sooner))
            dynamicObjects[static_cast<std::size_t>(sooner)]->PrefetchPairLists(true);
        // The owner itself being unchanged is not enough: a neighbour entering or leaving one of
        // its cells alters the list too.
        const bool keep = has(slot, Unchanged) && memory.paired && !AnyCellChanged(memory.cells);
        if (keep && memory.candidatesCount == 0) {
            ++passCounts.listsKept; // the refresh emptied the list, as it was
            continue;
        }
        DynamicObject* o = dynamicObjects[static_cast<std::size_t>(slot)];
        // The refresh sets the count to zero but the entries remain. As long as nothing has been
        // written to the list since, restoring the count brings the old list back.
        if (keep && o->GetCandidateWrites() == memory.candidateWrites) {
            o->candidatesCount = memory.candidatesCount;
            ++passCounts.listsKept;
        } else {
            PairOwner(*o, slot);
            ++passCounts.listsBuilt;
        }
        // What is remembered is the list as paired, taken down before the tests run.
        memory.paired = true;
        memory.candidatesCount = o->candidatesCount;
        memory.candidateWrites = o->GetCandidateWrites();
        TestCandidates(*o, true);
    }

    // Static shapes, each at most once per object, then the tile maps. Objects of collision type
    // 0 are tested against no static shape: of their walks only the marks the last walk leaves
    // are seen, so only the last one is made, at the end.
    int lastMarker = 0;
    for (int slot = 1; slot < slots; ++slot) {
        // Resting objects that are not awake are visited only for the tile maps, and only if there
        // are any.
        if (!has(slot, Owner) && !(anyTileMap && has(slot, Active)))
            continue;
        DynamicObject* o = nullptr;
        if (has(slot, Owner)) {
            if (has(slot, Shapes) || !incremental) {
                o = dynamicObjects[static_cast<std::size_t>(slot)];
                TestStaticShapes(*o, o->moving);
                // A walk that was really made clears and sets the marks anew, so an earlier
                // skipped one no longer shows.
                lastMarker = 0;
            } else {
                lastMarker = slot;
            }
        }
        if (!anyTileMap)
            continue;
        // Fetched here once more because it is still null for objects that did not walk the static
        // shapes.
        o = dynamicObjects[static_cast<std::size_t>(slot)];
        for (int m = 1; m < tileMapsNumber; ++m) {
            TileMap* map = GetTileMap(m);
            if (map && o->GetCanCollid(map->zCollision) &&
                RectanglesOverlap(o->sweptBoundingRectangle, map->currentBoundingRectangle))
                map->Collide(o, layerIndex);
        }
    }
    if (lastMarker) {
        DynamicObject* o = dynamicObjects[static_cast<std::size_t>(lastMarker)];
        TestStaticShapes(*o, o->moving);
    }

    // An object whose end pose is its start pose already is where EndFrame would put it.
    for (int slot = 1; slot < slots; ++slot)
        if (has(slot, EndFrame))
            dynamicObjects[static_cast<std::size_t>(slot)]->EndFrame();
}

void CollisionLayer::TestCandidates(DynamicObject& o, bool incremental)
{
    // A partner takes part when the refresh found it active; what else decides the test the
    // pass's flags say, so that a partner is read only by its test. Partners lie anywhere in the
    // layer: those further on are asked for, their lines and then their next results.
    const int count = o.candidatesCount;
    auto flagsOf = [this](int slot) -> unsigned char {
        // A number outside the pass's slots gets no flags and so counts as inactive.
        return slot >= 1 && static_cast<std::size_t>(slot) < passState.size() ? passState[static_cast<std::size_t>(slot)]
                                                                              : 0;
    };
    for (int c = 0; c < count; ++c) {
        if (incremental) {
            if (c + 2 * FetchAhead < count) {
                const int ahead = o.GetCandidate(c + 2 * FetchAhead);
                if (flagsOf(ahead) & Active)
                    dynamicObjects[static_cast<std::size_t>(ahead)]->PrefetchPairState(false);
            }
            if (c + FetchAhead < count) {
                const int ahead = o.GetCandidate(c + FetchAhead);
                if (flagsOf(ahead) & Active)
                    dynamicObjects[static_cast<std::size_t>(ahead)]->PrefetchPairLists(false);
            }
        }
        const int slot = o.GetCandidate(c);
        const unsigned char flags = flagsOf(slot);
        if (!(flags & Active))
            continue;
        DynamicObject* p = dynamicObjects[static_cast<std::size_t>(slot)];
        // The collision type of o decides. Type 1 tests geometry when the partner's type is not 0;
        // types above 1 are passed over; what remains, type 0 or a partner of type 0, compares
        // rectangles.
        if (o.collisionType == 1 && (flags & Shapes)) {
            o.CollideGeometry(p, &layerIndex);
        } else if (o.collisionType > 1) {
            continue;
        } else if (incremental && !o.moving && !(flags & Moving)) {
            // Placed once for every sub-step.
            o.CollideRestingRectangles(p, &layerIndex);
            ++passCounts.restingPairs;
        } else {
            o.CollideRectangles(p, &layerIndex);
        }
    }
}

void CollisionLayer::TestStaticShapes(DynamicObject& o, bool swept)
{
    // Marks are cleared for every object that walks its cells, so that each object meets each
    // shape once.
    for (int s = 1; s < circlesNumber; ++s)
        if (StaticCollisionCircle* shape = GetStaticCircle(s))
            shape->tested = false;
    for (int s = 1; s < lineSegmentsNumber; ++s)
        if (StaticCollisionLineSegment* shape = GetStaticLineSegment(s))
            shape->tested = false;
    // Objects of type 0 still walk the cells and set the marks, but no test is made for them.
    bool test = o.collisionType != 0;
    for (int x = o.cellMinX; x <= o.cellMaxX; ++x) {
        for (int y = o.cellMinY; y <= o.cellMaxY; ++y) {
            CollisionGridCell* cell = grid.GetCellAt(x, y);
            if (!cell)
                continue;
            for (int k = 0; k < cell->circlesNumber; ++k) {
                StaticCollisionCircle* shape = GetStaticCircle(cell->circles[static_cast<std::size_t>(k)]);
                // A shape refused for its collision layer is not marked, so it is asked again in
                // the next shared cell, with no effect beyond the repeated question.
                if (!shape || shape->tested || !o.GetCanCollid(shape->zCollision))
                    continue;
                if (test) {
                    // A moving object is tested along its path, a resting one only where it
                    // stands.
                    if (swept)
                        o.SweepStaticCircle(shape, &layerIndex);
                    else
                        o.TestStaticCircle(shape, &layerIndex);
                }
                // A shape listed in several cells is met again in each of them; the mark makes
                // sure that the test runs once.
                shape->tested = true;
            }
            for (int k = 0; k < cell->lineSegmentsNumber; ++k) {
                StaticCollisionLineSegment* shape = GetStaticLineSegment(cell->lineSegments[static_cast<std::size_t>(k)]);
                if (!shape || shape->tested || !o.GetCanCollid(shape->zCollision))
                    continue;
                if (test) {
                    if (swept)
                        o.SweepStaticLineSegment(shape, &layerIndex);
                    else
                        o.TestStaticLineSegment(shape, &layerIndex);
                }
                shape->tested = true;
            }
        }
    }
}

void CollisionLayer::Save(Core::File& file) const
{
    // The free lists come first because they tell Load which slots have a record in the arrays
    // that follow.
    SaveFreeList(file, freeDynamicObjects);
    SaveFreeList(file, freeCircles);
    SaveFreeList(file, freeLineSegments);
    SaveFreeList(file, freeTileMaps);
    SaveSlots(file, dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber);
    SaveSlots(file, staticCircles, circlesBuffer, circlesNumber);
    SaveSlots(file, staticLineSegments, lineSegmentsBuffer, lineSegmentsNumber);
    SaveSlots(file, tileMaps, tileMapsBuffer, tileMapsNumber);
    // The counter shared by the layers is saved with each layer, next to its own index.
    file << layerCounter << layerIndex;
    layerRectangle.Save(file);
    file << layerPosition;
    grid.Save(file);
}

void CollisionLayer::Load(Core::File& file)
{
    // What was remembered belongs to the objects about to be deleted. A new object could lie at
    // the same address and pass for the old one.
    slotMemory.clear();
    // The objects go before the arrays are refilled, since LoadSlots overwrites the pointers.
    DeleteAll(dynamicObjects);
    DeleteAll(staticCircles);
    DeleteAll(staticLineSegments);
    DeleteAll(tileMaps);
    LoadFreeList(file, freeDynamicObjects);
    LoadFreeList(file, freeCircles);
    LoadFreeList(file, freeLineSegments);
    LoadFreeList(file, freeTileMaps);

    LoadSlotArraySize(file, ObjectKind::DynamicObject, dynamicObjectsBuffer, dynamicObjectsNumber, DynamicObjectsStep);
    // The list can be checked only now that the number is known, and has to be checked before
    // LoadSlots uses it to skip slots.
    CheckFreeList(freeDynamicObjects, dynamicObjectsNumber);
    LoadSlots(file, dynamicObjects, dynamicObjectsBuffer, dynamicObjectsNumber, freeDynamicObjects,
              [] { return CORE_NEW DynamicObject(forLoading); });
    // The capacity as stored is kept for the static arrays because these can be saved in released
    // form; dynamic objects and tile maps have no such form.
    int stored = LoadSlotArraySize(file, ObjectKind::StaticCollisionCircle, circlesBuffer, circlesNumber, SlotStep);
    CheckFreeList(freeCircles, circlesNumber);
    if (!LoadReleasedSlots(stored, staticCircles, circlesBuffer, circlesNumber, freeCircles))
        LoadSlots(file, staticCircles, circlesBuffer, circlesNumber, freeCircles,
                  [] { return CORE_NEW StaticCollisionCircle(); });
    stored = LoadSlotArraySize(file, ObjectKind::StaticCollisionLineSegment, lineSegmentsBuffer, lineSegmentsNumber,
                               SlotStep);
    CheckFreeList(freeLineSegments, lineSegmentsNumber);
    if (!LoadReleasedSlots(stored, staticLineSegments, lineSegmentsBuffer, lineSegmentsNumber, freeLineSegments))
        LoadSlots(file, staticLineSegments, lineSegmentsBuffer, lineSegmentsNumber, freeLineSegments,
                  [] { return CORE_NEW StaticCollisionLineSegment(); });
    LoadSlotArraySize(file, ObjectKind::TileMap, tileMapsBuffer, tileMapsNumber, SlotStep);
    CheckFreeList(freeTileMaps, tileMapsNumber);
    LoadSlots(file, tileMaps, tileMapsBuffer, tileMapsNumber, freeTileMaps, [] { return CORE_NEW TileMap(); });

    // The array position decides: whatever slot a record may have brought along is overwritten, so
    // lookup and object agree.
    for (int slot = 1; slot < dynamicObjectsNumber; ++slot)
        if (DynamicObject* object = GetDynamicObject(slot))
            object->slotIndex = slot;
    for (int slot = 1; slot < circlesNumber; ++slot)
        if (StaticCollisionCircle* shape = GetStaticCircle(slot))
            shape->slotIndex = slot;
    for (int slot = 1; slot < lineSegmentsNumber; ++slot)
        if (StaticCollisionLineSegment* shape = GetStaticLineSegment(slot))
            shape->slotIndex = slot;
    for (int slot = 1; slot < tileMapsNumber; ++slot)
        if (TileMap* map = GetTileMap(slot))
            map->slotIndex = slot;

    // Loading sets the shared counter as well, so layers made afterwards continue from the saved
    // value.
    file >> layerCounter >> layerIndex;
    layerRectangle.Load(file);
    file >> layerPosition;
    // The cells refer to static shapes by slot, which is why the shapes had to return to the slots
    // they were saved from.
    grid.Load(file);
}

} // namespace Collision2D

// Script interface.

namespace Collision2D {

namespace {
// The occupied slots 1 .. number - 1 of a static slot array, each pushed by its own push.
template <class Shape>
int PushSlots(lua_State* L, Shape* const* slots, int number)
{
    // For a released array the script call returns no value at all, not an empty table.
    if (!slots)
        return 0;
    lua_createtable(L, 0, 0);
    // Keys run on without gaps and are not slot numbers: with slots 1 and 3 occupied, the table
    // has keys 1 and 2.
    int key = 1;
    for (int slot = 1; slot < number; ++slot) {
        if (!slots[slot])
            continue;
        slots[slot]->PushToLua(L);
        // The table lies just below the pushed shape, hence -2. The call pops the shape, leaving
        // the table on top for the next round and as the result.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}
} // namespace

int CollisionLayer::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionLayer"); }

int CollisionLayer::ScriptGetLineSegments(lua_State* L)
{
    // The smaller of number and size bounds the loop, as the number outlasts a released array.
    return PushSlots(L, GetLineSegments(), std::min<int>(lineSegmentsNumber, static_cast<int>(staticLineSegments.size())));
}

int CollisionLayer::ScriptGetCircles(lua_State* L)
{
    return PushSlots(L, GetCircles(), std::min<int>(circlesNumber, static_cast<int>(staticCircles.size())));
}

int CollisionLayer::ScriptGetLineSegmentsNumber(lua_State* L)
{
    // Gives the number of slots, with slot 0 and removed segments counted, so it can exceed the
    // length of the table from GetLineSegments.
    lua_pushnumber(L, lineSegmentsNumber);
    return 1;
}

int CollisionLayer::ScriptGetCirclesNumber(lua_State* L)
{
    // Counted in the same way as for segments: the value is a slot bound, not the number of
    // circles present.
    lua_pushnumber(L, circlesNumber);
    return 1;
}

// The entry of two nulls marks the end of the table, so new methods belong before it.
const LuaMethodEntry<CollisionLayer> CollisionLayer::ScriptMethods[] = {
    {"GetLineSegments", &CollisionLayer::ScriptGetLineSegments},
    {"GetCircles", &CollisionLayer::ScriptGetCircles},
    {"GetLineSegmentsNumber", &CollisionLayer::ScriptGetLineSegmentsNumber},
    {"GetCirclesNumber", &CollisionLayer::ScriptGetCirclesNumber},
    {nullptr, nullptr},
};

} // namespace Collision2D

LUA_REGISTER_METHODS(Collision2D::CollisionLayer, "CollisionLayer", Collision2D::CollisionLayer::ScriptMethods)
