/*
 * Keeps a grid of cells that share animated tiles, and reports which used cells a moving object
 * touches. The grid is filled from a description text or from a stored world; both ways size it in
 * AllocateGrid first, because cells hold pointers into the tile vector and replacing that vector
 * breaks them. Update runs the tile animations and places the bounding rectangle in the world.
 * Collide compares an object's old and current box or hot spots in cell coordinates, writes
 * entries into the pending record of that object's result buffer, and commits the record when
 * something was hit. The queries read the same grid without recording anything, and the last part
 * offers tiles, cells and map to Lua.
 */
#include "collision/Collision_TileMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "collision/Collision_DynamicObject.h"
#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
// Smallest stored sizes, which Load holds counts against before it allocates. A frame is a 4-byte
// image, a 4-byte duration and a 1-byte id, so 9.
constexpr uint64_t StoredFrameBytes = 9;
// A tile without frames: frame count, shown frame and elapsed time at 4 bytes each, plus the
// 1-byte flag.
constexpr uint64_t StoredTileBytes = 13;
// A 4-byte tile index and the 1-byte used flag. These three sizes must follow any change to the
// matching Save methods.
constexpr uint64_t StoredCellBytes = 5;
} // namespace

// Tiles.

void Tile::SetFrames(int n, const std::vector<int>& frameImages, const std::vector<float>& frameDurations,
                     const std::vector<unsigned char>& frameIds)
{
    // A negative count gives a tile without frames. Lists shorter than the count leave the
    // remaining frames at 0, and longer ones are cut, so the three arrays have exactly frameCount
    // elements, which the getters and Update rely on when they index.
    frameCount = n < 0 ? 0 : n;
    std::size_t count = static_cast<std::size_t>(frameCount);
    images.assign(count, 0);
    durations.assign(count, 0.0f);
    ids.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (i < frameImages.size())
            images[i] = frameImages[i];
        if (i < frameDurations.size())
            durations[i] = frameDurations[i];
        if (i < frameIds.size())
            ids[i] = frameIds[i];
    }
    shownFrame = 0;
    elapsed = 0.0f;
    isActivated = true;
}

int Tile::GetCurrentImage() const
{
    // A tile without frames still has shownFrame 0, so the upper bound is what keeps this from
    // indexing an empty array.
    return shownFrame >= 0 && shownFrame < frameCount ? images[static_cast<std::size_t>(shownFrame)] : 0;
}

unsigned char Tile::GetCurrentId() const
{
    // 255 stands for "no id"; the cell queries use the same value for a cell that is outside the
    // grid or unused.
    return shownFrame >= 0 && shownFrame < frameCount ? ids[static_cast<std::size_t>(shownFrame)] : 255;
}

void Tile::Update(float dt)
{
    // Tiles with one frame or none have nothing to advance, and this test also keeps the modulo
    // below from dividing by zero.
    if (!isActivated || frameCount < 2)
        return;
    elapsed += dt;
    // At most one frame passes per call, and time beyond the duration is dropped: with a duration
    // of 0.1 and a dt of 0.25 the tile moves on one frame and starts again from 0. A duration of 0
    // therefore changes the frame on each call.
    if (durations[static_cast<std::size_t>(shownFrame)] <= elapsed) {
        shownFrame = (shownFrame + 1) % frameCount;
        elapsed = 0.0f;
    }
}

// Field order and widths are the stored format: Load reads them back in the same order, and
// StoredFrameBytes and StoredTileBytes are derived from them.
void Tile::Save(Core::File& file) const
{
    file << static_cast<int32_t>(frameCount);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frameCount); ++i)
        file << static_cast<int32_t>(images[i]) << durations[i] << ids[i];
    file << static_cast<int32_t>(shownFrame) << elapsed << isActivated;
}

void Tile::Load(Core::File& file)
{
    int32_t n = 0;
    file >> n;
    // The stored count is checked against 9 bytes a frame before it sizes the arrays, so that a
    // damaged count does not decide how much memory is taken.
    frameCount = Stored::CheckCount(file, n, StoredFrameBytes);
    std::size_t count = static_cast<std::size_t>(frameCount);
    images.assign(count, 0);
    durations.assign(count, 0.0f);
    ids.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        file >> images[i] >> durations[i] >> ids[i];
    file >> shownFrame >> elapsed >> isActivated;
    // Update indexes durations with shownFrame unchecked, so a stored value outside the frames is
    // put back to 0 here.
    if (shownFrame < 0 || shownFrame >= frameCount)
        shownFrame = 0;
}

// Cells.

void Cell::Save(Core::File& file) const { file << static_cast<int32_t>(myTileIndex) << isUsed; }

// The pointer is rebuilt from the stored index, since an address means nothing in a file. The tile
// vector must already have its final size: growing it later would move the tiles and leave MyTile
// dangling. An index outside the vector becomes -1 with no tile, while isUsed keeps its stored
// value.
void Cell::Load(Core::File& file, std::vector<Tile>& tiles)
{
    file >> myTileIndex >> isUsed;
    if (myTileIndex >= 0 && static_cast<std::size_t>(myTileIndex) < tiles.size()) {
        MyTile = &tiles[static_cast<std::size_t>(myTileIndex)];
    } else {
        MyTile = nullptr;
        myTileIndex = -1;
    }
}

// Tile maps.

int TileMap::nextSerialNumber = 1;

TileMap::TileMap() : serialNumber(TakeNextId(nextSerialNumber)) { kind = ObjectKind::TileMap; }

// A copy takes over the position and dimensions but draws its own serial number. AllocateGrid
// gives it blank tiles and cells of the same counts, so the source's frames and cell assignments
// are not carried over. currentBoundingRectangle is not copied either and is first set by the
// copy's Update.
TileMap::TileMap(const TileMap& other)
    : MainCollisionObject(other), serialNumber(TakeNextId(nextSerialNumber)), boundingRectangle(other.boundingRectangle),
      cornerPosition(other.cornerPosition), origin(other.origin), zCollision(other.zCollision),
      cellSize(other.cellSize), width(other.width), height(other.height), rowCount(other.rowCount),
      columnCount(other.columnCount), tileCount(other.tileCount)
{
    kind = ObjectKind::TileMap;
    AllocateGrid();
}

TileMap& TileMap::operator=(const TileMap& other)
{
    // Without this test a self-assignment would reach AllocateGrid and wipe the map's own tiles
    // and cells.
    if (this == &other)
        return *this;
    MainCollisionObject::operator=(other);
    cellSize = other.cellSize;
    width = other.width;
    height = other.height;
    rowCount = other.rowCount;
    columnCount = other.columnCount;
    tileCount = other.tileCount;
    zCollision = other.zCollision;
    boundingRectangle = other.boundingRectangle;
    cornerPosition = other.cornerPosition;
    origin = other.origin;
    // As with the copy constructor, the target ends up with a blank grid of the new size. It keeps
    // its own serial number, and its world rectangle stays as it was until the next Update.
    AllocateGrid();
    return *this;
}

TileMap* TileMap::Clone() const { return CORE_NEW TileMap(*this); }

// Discards the old contents and builds blank tiles and cells from the current counts. Cells are
// indexed column first, cells[c][r]. Both vectors are replaced together, so no cell is left
// pointing at a tile of the old vector; Cell or Tile pointers obtained earlier are invalid
// afterwards.
void TileMap::AllocateGrid()
{
    if (columnCount <= 0 || rowCount <= 0)
        columnCount = rowCount = 0; // a grid without cells along one axis has none
    tiles.assign(static_cast<std::size_t>(tileCount < 0 ? 0 : tileCount), Tile());
    cells.assign(static_cast<std::size_t>(columnCount < 0 ? 0 : columnCount),
                 std::vector<Cell>(static_cast<std::size_t>(rowCount < 0 ? 0 : rowCount)));
}

void TileMap::SetOrigin(const Math::Vector2D& o)
{
    // Keeps cornerPosition + origin constant, so the map's reference point stays put while the
    // corner shifts. With a corner at 100 and an origin of 10, a new origin of 30 moves the corner
    // to 80, and the sum is still 110. The old origin must be used before it is overwritten.
    cornerPosition = cornerPosition + origin - o;
    origin = o;
}

void TileMap::SetBoundingRectangle(float top, float left, float right, float bottom)
{
    boundingRectangle = VekRect(top, left, right, bottom);
}

void TileMap::Update(float dt)
{
    for (Tile& tile : tiles)
        tile.Update(dt);
    // boundingRectangle is relative to the corner and this one is in world coordinates. Moving the
    // map or changing its rectangle shows up here only after the next Update.
    currentBoundingRectangle =
        VekRect(boundingRectangle.top + cornerPosition.y, boundingRectangle.left + cornerPosition.x,
                boundingRectangle.right + cornerPosition.x, boundingRectangle.bottom + cornerPosition.y);
}

void TileMap::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    // The counter is process-wide, yet each map stores it next to its own number, so loading a map
    // also sets the counter that later maps draw from.
    file << static_cast<int32_t>(nextSerialNumber) << static_cast<int32_t>(serialNumber);
    boundingRectangle.Save(file);
    file << cornerPosition << zCollision;
    file << static_cast<int32_t>(cellSize) << static_cast<int32_t>(width) << static_cast<int32_t>(height)
         << static_cast<int32_t>(rowCount) << static_cast<int32_t>(columnCount) << static_cast<int32_t>(tileCount);
    // Tiles go before cells, and cells column by column, which is the order in which Load consumes
    // them.
    for (const Tile& tile : tiles)
        tile.Save(file);
    for (const std::vector<Cell>& column : cells)
        for (const Cell& cell : column)
            cell.Save(file);
}

void TileMap::Load(Core::File& file)
{
    MainCollisionObject::Load(file);
    int32_t counter = 1;
    file >> counter >> serialNumber;
    nextSerialNumber = counter;
    boundingRectangle.Load(file);
    file >> cornerPosition >> zCollision;
    int32_t rows = 0, columns = 0, tileTotal = 0;
    file >> cellSize >> width >> height >> rows >> columns >> tileTotal;
    // At least 13 bytes a tile must be plausible before the tile vector is sized from this count.
    tileCount = Stored::CheckCount(file, tileTotal, StoredTileBytes);
    columnCount = columns < 0 ? 0 : columns;
    rowCount = rows < 0 ? 0 : rows;
    // A grid without cells in one direction has none at all (and allocates no empty columns).
    if (columnCount == 0 || rowCount == 0)
        columnCount = rowCount = 0;
    // Two non-negative 32-bit counts multiply without overflow in 64 bits; in int, 65,536 by
    // 65,536 would already overflow.
    uint64_t cellTotal = static_cast<uint64_t>(columnCount) * static_cast<uint64_t>(rowCount);
    uint64_t remaining = file.GetRemaining();
    // A grid is refused if its cells need more bytes than are left, at 5 a cell, or if it has more
    // than 2^22 (4,194,304) cells. The second limit also covers streams that cannot tell how much
    // remains, and totals so large that the multiplication by 5 wraps. A refused grid marks the
    // file as failed and is emptied before anything is allocated.
    if (file.HasError() ||
        (remaining != Core::File::UnknownRemaining && cellTotal * StoredCellBytes > remaining) ||
        cellTotal > (uint64_t(1) << 22)) {
        file.SetError();
        columnCount = rowCount = 0;
    }
    // Must come before the loops below: it gives the tile vector the size that the cells' pointers
    // depend on.
    AllocateGrid();
    for (Tile& tile : tiles)
        tile.Load(file);
    for (std::vector<Cell>& column : cells)
        for (Cell& cell : column)
            cell.Load(file, tiles);
}

} // namespace Collision2D

// The description file.

namespace Collision2D {

namespace {

// Reads the description text as a sequence of characters; a carriage return before a line
// feed is not content. Past the end every read fails and nothing is consumed.
class DescriptionReader {
public:
    explicit DescriptionReader(std::string text)
    {
        content.reserve(text.size());
        // Dropping the carriage return makes each line end one character long, so the fixed Skip
        // counts in ReadInformation fit files with either kind of line end.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                content.push_back(text[i]);
    }

    bool AtEnd() const { return position >= content.size(); }
    std::size_t Remaining() const { return content.size() - position; }
    // Stops at the end of the text, so Remaining cannot wrap below zero.
    void Skip(std::size_t count) { position = std::min(content.size(), position + count); }
    void SkipLine()
    {
        while (!AtEnd() && content[position] != '\n')
            ++position;
        Skip(1);
    }
    // The text up to one of the terminators, which is consumed; at most 11 characters of it
    // count. False when the text ends first.
    bool Field(const char* terminators, std::string& field)
    {
        field.clear();
        while (!AtEnd()) {
            char c = content[position++];
            // strchr also finds the terminating zero of its string, so a zero byte in the text
            // ends a field just as a listed terminator does.
            if (std::strchr(terminators, c))
                return true;
            // Further characters are consumed but dropped, which keeps the position right after
            // the terminator however long the field is. "0.12345678901" is read as "0.123456789".
            if (field.size() < MaxFieldLength)
                field.push_back(c);
        }
        return false;
    }
    // The value is set even when the text ends first; an empty or non-numeric field gives 0. The
    // longest int, -2147483648, has exactly the 11 characters that Field keeps.
    bool Integer(const char* terminators, int& value)
    {
        std::string field;
        bool ended = Field(terminators, field);
        value = static_cast<int>(std::strtol(field.c_str(), nullptr, 10));
        return ended;
    }
    bool Number(const char* terminators, float& value)
    {
        std::string field;
        bool ended = Field(terminators, field);
        value = std::strtof(field.c_str(), nullptr);
        return ended;
    }

private:
    static constexpr std::size_t MaxFieldLength = 11;
    std::string content;
    std::size_t position = 0;
};

// Bounds that keep a damaged description from asking for unbounded memory: a map of at most
// 65,536 cells, and no more tiles than the rest of the text can describe (a tile takes at
// least 36 characters).
constexpr int MaxDescriptionCells = 1 << 16;
// Follows from the steps that ReadInformation takes for a tile without frames: 1 for the skipped
// line's end, 5 before the frame count, 1 for its line end, then 11, 13, 4 and 1, which makes 36.
// Change it together with those skips.
constexpr std::size_t MinTileCharacters = 36;

bool ReadWholeFile(const std::string& path, std::string& text)
{
    // Opened in binary mode so that the characters arrive unaltered on any platform;
    // DescriptionReader deals with the line ends. False means that the file could not be opened.
    std::FILE* file = std::fopen(PAL::ToNativePath(path.c_str()).c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return true;
}

} // namespace

// Reads the format by position: labels are skipped by length and their wording is not compared. If
// the file cannot be opened or the header ends early, the map keeps its previous state, because no
// member is written before all four header numbers are in. After that the old grid is replaced,
// and text that stops early leaves the remaining tiles and cells blank.
void TileMap::ReadInformation(std::string path)
{
    std::string text;
    if (!ReadWholeFile(path, text))
        return;
    DescriptionReader in(std::move(text));
    int header[4] = {};
    // Characters in front of each header number, in order: columns, rows, cell size, tile count.
    const std::size_t labels[4] = {3, 3, 5, 12};
    for (int k = 0; k < 4; ++k) {
        in.Skip(labels[k]);
        if (!in.Integer("\n", header[k]))
            return;
    }
    int columns = std::max(header[0], 0), rows = std::max(header[1], 0);
    // Multiplied in 64 bits so that two large numbers cannot overflow. 256 by 256 is just allowed;
    // 300 by 300 gives 90,000 cells and leaves the grid empty, though the tiles are still read.
    if (static_cast<int64_t>(columns) * rows > MaxDescriptionCells)
        columns = rows = 0;
    cellSize = header[2];
    columnCount = columns;
    rowCount = rows;
    // The + 1 leaves room for a last tile that is cut short. With 100 characters left, at most 100
    // / 36 + 1 = 3 tiles are allocated, whatever the header says.
    tileCount = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(header[3], 0)),
                                                        in.Remaining() / MinTileCharacters + 1));
    width = static_cast<int>(static_cast<int64_t>(columnCount) * cellSize);
    height = static_cast<int>(static_cast<int64_t>(rowCount) * cellSize);
    AllocateGrid();
    in.Skip(1);

    for (int t = 0; t < tileCount && !in.AtEnd(); ++t) {
        in.SkipLine();
        in.Skip(5);
        int n = 0;
        in.Integer("\n", n);
        n = std::max(n, 0);
        std::vector<float> durations;
        std::vector<int> images;
        std::vector<unsigned char> ids;
        in.Skip(11);
        // Stopping at the end of the text bounds the work and memory by the text's length, not by
        // the stated count n. Each value consumes one space or line feed, so two separators in a
        // row would read as an extra value of 0.
        for (int f = 0; f < n && !in.AtEnd(); ++f) {
            float duration = 0.0f;
            in.Number(" \n", duration);
            durations.push_back(duration);
        }
        in.Skip(13);
        for (int f = 0; f < n && !in.AtEnd(); ++f) {
            int image = 0;
            in.Integer(" \n", image);
            images.push_back(image);
        }
        in.Skip(4);
        for (int f = 0; f < n && !in.AtEnd(); ++f) {
            int id = 0;
            in.Integer(" \n", id);
            // Ids wrap into one byte: 256 becomes 0, and -1 becomes 255, which the queries cannot
            // tell from "no cell".
            ids.push_back(static_cast<unsigned char>(id & 0xFF));
        }
        in.Skip(1);
        // A tile whose lists end early keeps the frames it got.
        int frames = static_cast<int>(std::min({durations.size(), images.size(), ids.size()}));
        tiles[static_cast<std::size_t>(t)].SetFrames(frames, images, durations, ids);
    }

    in.Skip(12);
    int assignments = 0;
    in.Integer("\n", assignments);
    // Each record is one character, then column, row and tile index, then one more character:
    // "(3,2,0)" and its line end put tile 0 into column 3, row 2. All three numbers count from 0.
    for (int a = 0; a < assignments && !in.AtEnd(); ++a) {
        int c = 0, r = 0, t = 0;
        in.Skip(1);
        in.Integer(",", c);
        in.Integer(",", r);
        in.Integer(")", t);
        in.Skip(1);
        // The record has been consumed completely by now, so skipping a bad one leaves the reader
        // at the start of the next.
        if (!IsValidCell(c, r) || t < 0 || t >= tileCount)
            continue;
        Cell& cell = cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
        // Pointer and index are set together, since drawing on the tile uses the pointer while
        // Save writes the index. Several cells may point at one tile and then share its animation.
        cell.MyTile = &tiles[static_cast<std::size_t>(t)];
        cell.myTileIndex = t;
        cell.isUsed = true;
    }
}

// Cell queries.

Cell* TileMap::GetCell(int c, int r)
{
    // Null outside the grid. The pointer holds until the grid is allocated again by
    // ReadInformation, Load or an assignment.
    return IsValidCell(c, r) ? &cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] : nullptr;
}

bool TileMap::GetCellUsed(int c, int r) const { return IsUsed(c, r); }

void TileMap::SetCellUsed(int c, int r, bool used)
{
    if (Cell* cell = GetCell(c, r))
        cell->isUsed = used;
}

int TileMap::ColumnOf(float x) const
{
    // The result is not limited to the grid, so callers test it with IsUsed or clamp it. With the
    // corner at 100 and cells of 32, x = 170 lies 70 / 32 = 2.19 cells in, so in column 2. A cell
    // size of 0 or less gives -1, which avoids the division and names no column.
    return cellSize > 0 ? TruncateToInt((x - cornerPosition.x) / static_cast<float>(cellSize)) : -1;
}

int TileMap::RowOf(float y) const
{
    return cellSize > 0 ? TruncateToInt((y - cornerPosition.y) / static_cast<float>(cellSize)) : -1;
}

namespace {
// Offsets of the neighbour in a query direction; false for other directions.
bool Neighbour(int direction, int& dc, int& dr)
{
    // Column and row steps for directions 1 to 8: up, down, left, right, upper right, lower right,
    // upper left, lower left, where up means a higher row. These query directions are numbered
    // differently from the collision sides used by the tile-map test below.
    static const int offsets[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    if (direction < 1 || direction > 8)
        return false;
    dc = offsets[direction - 1][0];
    dr = offsets[direction - 1][1];
    return true;
}
} // namespace

// Looks at the neighbour of the point's cell, not at the cell itself. An unknown direction, a
// place outside the grid and an unused cell all give 255.
unsigned char TileMap::GetCollidedCellId(Math::Point2D p, int direction) const
{
    int dc, dr;
    if (!Neighbour(direction, dc, dr))
        return 255;
    int c = ColumnOf(p.x) + dc, r = RowOf(p.y) + dr;
    return IsUsed(c, r) ? cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].GetId() : 255;
}

// Unlike the point query, this reads the cells under the box's own edge on the given side, not the
// cells beyond it. Unused cells are left out, and any previous content of the list is dropped even
// if there is no object.
void TileMap::GetCollidedCellsIDWithBoundingRectangle(const DynamicObject* object, int direction,
                                                      std::list<unsigned char>& out) const
{
    out.clear();
    if (!object)
        return;
    const VekRect& box = object->currentBoundingRectangle;
    int left = ColumnOf(box.left), right = ColumnOf(box.right);
    int bottom = RowOf(box.bottom), top = RowOf(box.top);
    auto add = [&](int c, int r) {
        if (IsUsed(c, r))
            out.push_back(cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].GetId());
    };
    auto row = [&](int r) {
        for (int c = left; c <= right; ++c)
            add(c, r);
    };
    auto column = [&](int c) {
        for (int r = bottom; r <= top; ++r)
            add(c, r);
    };
    switch (direction) {
    case 1: row(top); break;
    case 2: row(bottom); break;
    case 3: column(left); break;
    case 4: column(right); break;
    // The corner cell belongs to the row and to the column and is then added once more, so it can
    // appear three times. For a box over columns 2 to 3 and rows 4 to 5, direction 5 visits (2,5),
    // (3,5), (3,4), (3,5), (3,5).
    case 5: row(top); column(right); add(right, top); break;
    case 6: row(bottom); column(right); add(right, bottom); break;
    case 7: row(top); column(left); add(left, top); break;
    case 8: row(bottom); column(left); add(left, bottom); break;
    default: break;
    }
}

void TileMap::GetCollidedCellsIDWithHotSpots(const DynamicObject* object, int direction,
                                             std::list<unsigned char>& out) const
{
    out.clear();
    if (!object || !object->currentFrame)
        return;
    // The frame's list and the list of placed hot spots may differ in length; only indices that
    // both have are used.
    std::size_t n = std::min(object->currentFrame->hotSpots.size(), object->currentHotSpots.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char id = GetCollidedCellId(Math::Point2D(*object->currentHotSpots[i]), direction);
        // Misses leave no gap, so a position in the list does not tell which hot spot an id came
        // from.
        if (id != 255)
            out.push_back(id);
    }
}

// The tile-map test.

namespace {
// Normals point back against the motion that reached the side: code 1 is a move to the right,
// which meets the cell's left face, so the normal is (-1, 0). Diagonal normals are not of unit
// length.
Math::Vector2D SideNormal(int side)
{
    switch (side) {
    case 1: return {-1, 0};
    case 2: return {1, 0};
    case 3: return {0, -1};
    case 4: return {-1, -1};
    case 5: return {1, -1};
    case 6: return {0, 1};
    case 7: return {-1, 1};
    case 8: return {1, 1};
    default: return {};
    }
}

// The code is a horizontal part, 1 for right or 2 for left, plus a vertical part, 3 for up or 6
// for down; 0 means the same cell. Going from column 2, row 5 to column 3, row 4 gives 1 + 6 = 7.
// Both parts can be recovered with % 3, which CollideBoundingRectangle does.
int DirectionCode(int oc, int orow, int nc, int nrow)
{
    int k = oc < nc ? 1 : nc < oc ? 2 : 0;
    return k + (orow < nrow ? 3 : nrow < orow ? 6 : 0);
}

// The record being filled for the current map. Entries are added to it exactly where hit is set,
// so a test without a hit leaves no entries behind and the record can stay uncommitted for the
// next map.
TMAP_C& PendingTileMapRecord(DynamicObject* object)
{
    CollisionResultBuffer& results = object->collisionResults;
    return results.tileMaps[static_cast<std::size_t>(results.currentTileMapsNumber)];
}
} // namespace

// Indexes the grid unchecked: callers must have passed the cell through IsUsed first.
void TileMap::AddNewCellEntry(DynamicObject* object, int c, int r, int side, int hotSpotIndex, Math::Point2D position,
                              float zAngle)
{
    TMAP_DATA entry;
    entry.id = cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].GetId();
    entry.cellX = c;
    entry.cellY = r;
    entry.collisionSide = side;
    entry.hotSpotIndex = hotSpotIndex;
    entry.position = position;
    entry.normal = SideNormal(side);
    entry.zAngle = zAngle;
    PendingTileMapRecord(object).AddNewEntry(entry);
}

// Adds the used cells under one edge of the current box as static entries, which have no contact
// position or normal. Only the single sides 1, 2, 3 and 6 do anything here; corner codes fall
// through to the default.
void TileMap::AddEdgeEntries(DynamicObject* object, int side, bool& hit)
{
    const VekRect& box = object->currentBoundingRectangle;
    int left = ColumnOf(box.left), right = ColumnOf(box.right);
    int bottom = RowOf(box.bottom), top = RowOf(box.top);
    auto add = [&](int c, int r) {
        if (!IsUsed(c, r))
            return;
        TMAP_DATA_BASE entry;
        entry.id = cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].GetId();
        entry.cellX = c;
        entry.cellY = r;
        entry.collisionSide = side;
        entry.hotSpotIndex = 0;
        PendingTileMapRecord(object).AddStaticEntry(entry);
        hit = true;
    };
    switch (side) {
    case 1:
    case 2:
        for (int r = bottom; r <= top; ++r)
            add(side == 1 ? right : left, r);
        break;
    case 3:
    case 6:
        for (int c = left; c <= right; ++c)
            add(c, side == 3 ? top : bottom);
        break;
    default:
        break;
    }
}

bool TileMap::CollideBoundingRectangle(DynamicObject* object)
{
    PendingTileMapRecord(object).gameObject = owner;
    bool hit = false;
    const VekRect& before = object->oldBoundingRectangle;
    const VekRect& now = object->currentBoundingRectangle;
    int oL = ColumnOf(before.left), oR = ColumnOf(before.right), oB = RowOf(before.bottom), oT = RowOf(before.top);
    int nL = ColumnOf(now.left), nR = ColumnOf(now.right), nB = RowOf(now.bottom), nT = RowOf(now.top);
    // A direction counts only when the leading edge enters another column or row; movement within
    // the same cells gives 0. Should the box grow on both sides, right wins over left and up over
    // down.
    int k = oR < nR ? 1 : nL < oL ? 2 : 0;
    k += oT < nT ? 3 : nB < oB ? 6 : 0;

    const Math::Vector2D& p = object->position;
    float cs = static_cast<float>(cellSize);
    auto entry = [&](int c, int r, int side) {
        if (!IsUsed(c, r))
            return;
        Math::Point2D at(p.x, p.y);
        // A corner code is its horizontal part plus its vertical part: both sides reach the cell.
        int horizontal = side % 3, vertical = side - horizontal;
        // Gives the object's position at which its edge just meets the cell's face. For side 1
        // with the corner at 0, cells of 32, column 3 and a right edge 10 beyond the position,
        // that is 96 - 10 = 86. Coordinates that the side does not concern keep the object's
        // current value.
        if (horizontal == 1)
            at.x = cornerPosition.x + static_cast<float>(c) * cs - (now.right - p.x);
        else if (horizontal == 2)
            at.x = cornerPosition.x + static_cast<float>(c + 1) * cs - (now.left - p.x);
        if (vertical == 3)
            at.y = cornerPosition.y + static_cast<float>(r) * cs - (now.top - p.y);
        else if (vertical == 6)
            at.y = cornerPosition.y + static_cast<float>(r + 1) * cs - (now.bottom - p.y);
        AddNewCellEntry(object, c, r, side, 0, at, 0.0f);
        hit = true;
    };
    auto column = [&](int c, int from, int to, int side) {
        for (int r = from; r <= to; ++r)
            entry(c, r, side);
    };
    auto row = [&](int r, int from, int to, int side) {
        for (int c = from; c <= to; ++c)
            entry(c, r, side);
    };
    // Static edges after the new entries, by direction code.
    static const int edges[9][5] = {{6, 3, 2, 1, 0}, {3, 2, 6, 0, 0}, {3, 1, 6, 0, 0}, {1, 2, 6, 0, 0}, {2, 6, 0, 0, 0},
                                    {1, 6, 0, 0, 0}, {3, 2, 1, 0, 0}, {3, 2, 0, 0, 0}, {3, 1, 0, 0, 0}};
    // Straight moves list the newly entered column or row over the box's current extent. Diagonal
    // moves use the old extent, so that each list belongs to one side only. A box going from
    // columns 2-3, rows 4-5 to columns 3-4, rows 5-6 has code 4: column 4 at rows 4-5, row 6 at
    // columns 2-3, and cell (4,6) is left for the corner entry.
    switch (k) {
    case 1: column(nR, nB, nT, 1); break;
    case 2: column(nL, nB, nT, 2); break;
    case 3: row(nT, nL, nR, 3); break;
    case 6: row(nB, nL, nR, 6); break;
    case 4: column(nR, oB, oT, 1); row(nT, oL, oR, 3); break;
    case 5: column(nL, oB, oT, 2); row(nT, oL, oR, 3); break;
    case 7: column(nR, oB, oT, 1); row(nB, oL, oR, 6); break;
    case 8: column(nL, oB, oT, 2); row(nB, oL, oR, 6); break;
    default: break;
    }
    // A diagonal move also reaches the cell diagonally ahead, in neither list above.
    if (k == 4 || k == 5 || k == 7 || k == 8)
        entry(k == 4 || k == 7 ? nR : nL, k == 4 || k == 5 ? nT : nB, k);
    // Each row of the table names the sides that gave no new entries for that code, padded with 0.
    // Code 4 covers sides 1 and 3, so 2 and 6 remain; code 0 checks all four.
    for (int side : edges[k])
        if (side)
            AddEdgeEntries(object, side, hit);
    return hit;
}

void TileMap::AddHotSpotStaticEntry(DynamicObject* object, int i, bool& hit)
{
    // The count tests are needed before the clamps, since std::clamp requires that its lower bound
    // not exceed the upper one, and an empty grid would give 0 and -1.
    if (!object->currentFrame || i < 0 || i >= static_cast<int>(object->currentFrame->hotSpots.size()) ||
        i >= static_cast<int>(object->currentHotSpots.size()) || columnCount < 1 || rowCount < 1)
        return;
    const Math::Vector2D& spot = *object->currentHotSpots[static_cast<std::size_t>(i)];
    // A hot spot outside the map is treated as lying in the nearest border cell.
    int c = std::clamp(ColumnOf(spot.x), 0, columnCount - 1);
    int r = std::clamp(RowOf(spot.y), 0, rowCount - 1);
    if (!IsUsed(c, r))
        return;
    TMAP_DATA_BASE entry;
    entry.id = cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].GetId();
    entry.cellX = c;
    entry.cellY = r;
    entry.collisionSide = 0;
    entry.hotSpotIndex = i;
    PendingTileMapRecord(object).AddStaticEntry(entry);
    hit = true;
}

// Handles each hot spot on its own. One that stayed in its cell gives a static entry, one that
// changed column or row gives one new entry, and one that changed both is split into the two grid
// lines it crossed, in the order of crossing.
bool TileMap::CollideHotSpots(DynamicObject* object)
{
    PendingTileMapRecord(object).gameObject = owner;
    bool hit = false;
    if (!object->currentFrame || columnCount < 1 || rowCount < 1)
        return hit;
    std::size_t count = std::min({object->currentFrame->hotSpots.size(), object->currentHotSpots.size(),
                                  object->oldHotSpots.size()});
    const Math::Vector2D& p = object->position;
    const Math::Vector2D& o = object->oldPosition;
    float cs = static_cast<float>(cellSize);
    auto clampedCell = [&](const Math::Vector2D& spot, int& c, int& r) {
        c = std::clamp(ColumnOf(spot.x), 0, columnCount - 1);
        r = std::clamp(RowOf(spot.y), 0, rowCount - 1);
    };
    for (std::size_t k = 0; k < count; ++k) {
        int i = static_cast<int>(k);
        // Entries hold positions of the object, not of the hot spot, so this offset is subtracted
        // from each face or corner coordinate.
        Math::Vector2D offset = *object->currentHotSpots[k] - p;
        int oc, orow, nc, nrow;
        clampedCell(*object->oldHotSpots[k], oc, orow);
        clampedCell(*object->currentHotSpots[k], nc, nrow);
        int code = DirectionCode(oc, orow, nc, nrow);
        // The object position at which the hot spot reaches the face of a side; the other
        // coordinate is on the object's path (its end point for a straight move).
        auto positionFor = [&](int side, bool onPath) {
            Math::Point2D at(p.x, p.y);
            float dx = p.x - o.x, dy = p.y - o.y;
            if (side == 1 || side == 2) {
                at.x = cornerPosition.x + static_cast<float>(side == 1 ? nc : nc + 1) * cs - offset.x;
                // The other coordinate is found by following the line from the old to the current
                // position. A path without horizontal movement has no slope and keeps the end
                // point's value.
                if (onPath && dx != 0.0f)
                    at.y = o.y + (at.x - o.x) * (dy / dx);
            } else {
                at.y = cornerPosition.y + static_cast<float>(side == 3 ? nrow : nrow + 1) * cs - offset.y;
                // dy must not be 0 because the slope is the divisor here. With dx at 0 the path is
                // vertical, and p.x already lies on it.
                if (onPath && dy != 0.0f && dx != 0.0f)
                    at.x = o.x + (at.y - o.y) / (dy / dx);
            }
            return at;
        };
        auto add = [&](int c, int r, int side, bool onPath) {
            if (!IsUsed(c, r))
                return;
            AddNewCellEntry(object, c, r, side, i, positionFor(side, onPath), object->oldOrientation);
            hit = true;
        };
        switch (code) {
        case 0:
            AddHotSpotStaticEntry(object, i, hit);
            break;
        case 1:
        case 2:
        case 3:
        case 6:
            add(nc, nrow, code, false);
            break;
        default: {
            bool right = code == 4 || code == 7, up = code == 4 || code == 5;
            Math::Vector2D corner(static_cast<float>(right ? nc : nc + 1) * cs,
                                  static_cast<float>(up ? nrow : nrow + 1) * cs);
            // The object position at which the hot spot would pass exactly through the new cell's
            // corner nearest to where it came from: the lower left corner for a move right and up,
            // the upper right one for left and down.
            Math::Vector2D P = cornerPosition + corner - offset;
            // The sign tells on which side of that corner the path runs. For a move from (0,0) to
            // (10,20) with P at (8,8), d = 8 * 20 - 10 * 8 = 80. The path is steeper than the way
            // to the corner, so it meets the horizontal grid line first. Codes 5 and 7 are mirror
            // images, hence the swapped signs below.
            float d = (P.x - o.x) * (p.y - o.y) - (p.x - o.x) * (P.y - o.y);
            int horizontal = right ? 1 : 2, vertical = up ? 3 : 6;
            bool verticalLineFirst = (code == 4 || code == 8) ? d < 0.0f : d > 0.0f;
            bool horizontalLineFirst = (code == 4 || code == 8) ? d > 0.0f : d < 0.0f;
            if (verticalLineFirst) {
                // The spot first enters the new column while still in its old row, then crosses
                // into the new row, so the two entries get different cells and sides.
                add(nc, orow, horizontal, true);
                add(nc, nrow, vertical, true);
            } else if (horizontalLineFirst) {
                add(oc, nrow, vertical, true);
                add(nc, nrow, horizontal, true);
            } else if (IsUsed(nc, nrow)) {
                // The path goes exactly through the corner, so neither line comes first: one entry
                // with the corner code and the corner position stands for both.
                AddNewCellEntry(object, nc, nrow, code, i, Math::Point2D(P), object->oldOrientation);
                hit = true;
            }
            break;
        }
        }
    }
    return hit;
}

void TileMap::Collide(DynamicObject* object, unsigned char layerIndex)
{
    if (!object)
        return;
    // The object chooses the test. Both fill the pending record and return whether they added
    // anything.
    bool hit = object->boundingRectangleCheckingTileMap ? CollideBoundingRectangle(object) : CollideHotSpots(object);
    if (!hit)
        return;
    TMAP_C& record = PendingTileMapRecord(object);
    // The id must be written before the commit. By the layout given with ObjectId, slot 1 on layer
    // 2 with z-collision 3 has local id 8536 (0x2158) and full id 0x02032158.
    record.id = static_cast<int>(EncodeObjectId(static_cast<int>(TileMapBase) + slotIndex, layerIndex, zCollision));
    object->collisionResults.CommitTileMapResult();
}

// Samples the box along the frame's motion and turn instead of comparing just its two ends. step
// is the fraction of the motion between samples. It fills the pending record but neither sets its
// id nor commits it, which is left to the caller.
bool TileMap::CollideBoundingRectangleSubStepped(DynamicObject* object, float step)
{
    PendingTileMapRecord(object).gameObject = owner;
    bool hit = false;
    // Written this way round so that a NaN is refused along with 0 and negative steps, with which
    // the loop would not advance towards its end.
    if (!(step > 0.0f))
        return hit;
    const VekRect& before = object->oldBoundingRectangle;
    int leftmost = ColumnOf(before.left), rightmost = ColumnOf(before.right);
    int lowest = RowOf(before.bottom), highest = RowOf(before.top);
    // The old box relative to the old position, so that each sample can turn it and place it at an
    // intermediate position.
    VekRect local(before.top - object->oldPosition.y, before.left - object->oldPosition.x,
                  before.right - object->oldPosition.x, before.bottom - object->oldPosition.y);
    bool sideHit[9] = {};
    float cs = static_cast<float>(cellSize);
    // A step of 0.25 samples at 0.25, 0.5, 0.75 and 1; the starting box is not sampled, as its
    // cells are the initial extent.
    for (float t = step; t <= 1.0f; t += step) {
        VekRect box;
        float angle = t * object->orientationChange;
        TransformRectangle(local, box, object->oldPosition + object->displacement * t, angle);
        int L = ColumnOf(box.left), R = ColumnOf(box.right), B = RowOf(box.bottom), T = RowOf(box.top);
        const Math::Vector2D& p = object->position;
        auto entry = [&](int c, int r, int side) {
            if (!IsUsed(c, r))
                return;
            Math::Point2D at(p.x, p.y);
            switch (side) {
            case 1: at.x = cornerPosition.x + static_cast<float>(c) * cs - (box.right - p.x); break;
            case 2: at.x = cornerPosition.x + static_cast<float>(c + 1) * cs - (box.left - p.x); break;
            case 3: at.y = cornerPosition.y + static_cast<float>(r) * cs - (box.top - p.y); break;
            case 6: at.y = cornerPosition.y + static_cast<float>(r + 1) * cs - (box.bottom - p.y); break;
            default: break;
            }
            AddNewCellEntry(object, c, r, side, 0, at, angle);
            hit = sideHit[side] = true;
        };
        // The extent only widens, so a column or row is listed when the box first goes beyond it
        // and not again in later samples. The four tests are independent because a turning box can
        // spread to several sides in one sample; a corner cell may then be entered once for each
        // side.
        if (L < leftmost) {
            leftmost = L;
            for (int r = B; r <= T; ++r)
                entry(L, r, 2);
        }
        if (R > rightmost) {
            rightmost = R;
            for (int r = B; r <= T; ++r)
                entry(R, r, 1);
        }
        if (B < lowest) {
            lowest = B;
            for (int c = L; c <= R; ++c)
                entry(c, B, 6);
        }
        if (T > highest) {
            highest = T;
            for (int c = L; c <= R; ++c)
                entry(c, T, 3);
        }
    }
    // Sides that reached nothing new during the whole motion are checked for cells under the
    // current box's edge.
    for (int side : {1, 3, 6, 2})
        if (!sideHit[side])
            AddEdgeEntries(object, side, hit);
    return hit;
}

} // namespace Collision2D

// Script interface.

namespace Collision2D {

namespace {

// The property functions cast without a check, so each must be listed only in the table of its own
// class. Getters return the number of values they pushed; setters find the assigned value at stack
// index 3.
int GetActivated(lua_State* L, Core::Base* object)
{
    lua_pushboolean(L, static_cast<Tile*>(object)->isActivated);
    return 1;
}

void SetActivated(lua_State* L, Core::Base* object) { static_cast<Tile*>(object)->isActivated = Script::Flag(L, 3); }

int GetMyTile(lua_State* L, Core::Base* object)
{
    Tile* tile = static_cast<Cell*>(object)->MyTile;
    return tile ? tile->PushToLua(L) : 0;
}

// Copies the given tile into the cell's tile; a cell without a tile has nothing to copy into.
void SetMyTile(lua_State* L, Core::Base* object)
{
    Tile* tile = static_cast<Cell*>(object)->MyTile;
    if (const Tile* value = CheckObjectArgument<Tile>(L, 3))
        if (tile && tile != value)
            *tile = *value;
}

int GetCellUsedProperty(lua_State* L, Core::Base* object)
{
    lua_pushboolean(L, static_cast<Cell*>(object)->isUsed);
    return 1;
}

void SetCellUsedProperty(lua_State* L, Core::Base* object) { static_cast<Cell*>(object)->isUsed = Script::Flag(L, 3); }

int GetTileIndex(lua_State* L, Core::Base* object)
{
    lua_pushinteger(L, static_cast<Cell*>(object)->myTileIndex);
    return 1;
}

void SetTileIndex(lua_State* L, Core::Base* object)
{
    // Changes the number alone. MyTile stays on its tile, while Save stores this index and Load
    // then links the cell by it.
    static_cast<Cell*>(object)->myTileIndex = static_cast<int>(Script::Integer(L, 3));
}

// A null name ends the table, so new properties go before that row; the same holds for the method
// tables below.
const Script::Property TileProperties[] = {
    {"isActivated", GetActivated, SetActivated},
    {nullptr, nullptr, nullptr},
};

const Script::Property CellProperties[] = {
    {"MyTile", GetMyTile, SetMyTile},
    {"isUsed", GetCellUsedProperty, SetCellUsedProperty},
    {"myTileIndex", GetTileIndex, SetTileIndex},
    {nullptr, nullptr, nullptr},
};

int PushIds(lua_State* L, const std::list<unsigned char>& ids)
{
    return Script::PushList(L, ids, [L](unsigned char id) {
        lua_pushnumber(L, id);
        return 1;
    });
}

} // namespace

// The name must equal the one under which the class is registered at the end, and likewise for
// Cell and TileMap.
int Tile::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Tile"); }

int Tile::ScriptCurrentId(lua_State* L)
{
    lua_pushnumber(L, GetCurrentId());
    return 1;
}

int Tile::ScriptCurrentImage(lua_State* L)
{
    lua_pushnumber(L, GetCurrentImage());
    return 1;
}

int Cell::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Cell"); }

int Cell::ScriptId(lua_State* L)
{
    lua_pushnumber(L, GetId());
    return 1;
}

int Cell::ScriptMyImage(lua_State* L)
{
    lua_pushnumber(L, GetImage());
    return 1;
}

int TileMap::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionTileMap"); }

int TileMap::ScriptReadInformation(lua_State* L)
{
    // The script methods ignore a call with too few arguments: they change nothing and return no
    // value. luaL_checkstring raises a Lua error if the argument is neither a string nor a number.
    if (Script::Count(L) >= 1)
        ReadInformation(luaL_checkstring(L, 1));
    return 0;
}

int TileMap::ScriptSetPosition(lua_State* L)
{
    if (Script::Count(L) >= 1 && lua_istable(L, 1))
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int TileMap::ScriptSetZCollision(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetZCollision(Script::Byte(L, 1));
    return 0;
}

int TileMap::ScriptDimension(lua_State* L)
{
    // Scripts get the edge length of a cell under this name; Width and Height give the size of the
    // whole grid.
    lua_pushnumber(L, cellSize);
    return 1;
}

int TileMap::ScriptWidth(lua_State* L)
{
    lua_pushnumber(L, width);
    return 1;
}

int TileMap::ScriptHeight(lua_State* L)
{
    lua_pushnumber(L, height);
    return 1;
}

int TileMap::ScriptNumberOfRows(lua_State* L)
{
    lua_pushnumber(L, rowCount);
    return 1;
}

int TileMap::ScriptNumberOfColumns(lua_State* L)
{
    lua_pushnumber(L, columnCount);
    return 1;
}

int TileMap::ScriptSetBoundingRectangle(lua_State* L)
{
    if (Script::Count(L) >= 4)
        SetBoundingRectangle(Script::Number(L, 1), Script::Number(L, 2), Script::Number(L, 3), Script::Number(L, 4));
    return 0;
}

int TileMap::ScriptGetBoundingRectangle(lua_State* L) { return boundingRectangle.PushToLua(L); }

// A cell outside the grid gives nothing.
int TileMap::ScriptGetCell(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    // Column first, then row, both counted from 0 as in the C++ grid and not from 1 as is usual in
    // Lua.
    Cell* cell = GetCell(static_cast<int>(Script::Integer(L, 1)), static_cast<int>(Script::Integer(L, 2)));
    return cell ? cell->PushToLua(L) : 0;
}

int TileMap::ScriptGetCellUsed(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    lua_pushboolean(L, GetCellUsed(static_cast<int>(Script::Integer(L, 1)), static_cast<int>(Script::Integer(L, 2))));
    return 1;
}

int TileMap::ScriptGetCollidedCellId(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    // Scripts see the plain 255 for "no cell" here, whereas the two list queries return lists of
    // ids.
    lua_pushinteger(L, GetCollidedCellId(ReadPoint2D(L, 1), static_cast<int>(Script::Integer(L, 2))));
    return 1;
}

int TileMap::ScriptGetCollidedCellsIDWithBoundingRectangle(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    std::list<unsigned char> ids;
    GetCollidedCellsIDWithBoundingRectangle(CheckObjectArgument<DynamicObject>(L, 1),
                                            static_cast<int>(Script::Integer(L, 2)), ids);
    return PushIds(L, ids);
}

int TileMap::ScriptGetCollidedCellsIDWithHotSpots(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    std::list<unsigned char> ids;
    GetCollidedCellsIDWithHotSpots(CheckObjectArgument<DynamicObject>(L, 1),
                                   static_cast<int>(Script::Integer(L, 2)), ids);
    return PushIds(L, ids);
}

// Holds the rectangle as of the last Update, so a position set since then is not in it yet.
int TileMap::ScriptGetCurrentBoundingRectangle(lua_State* L) { return currentBoundingRectangle.PushToLua(L); }

const LuaMethodEntry<Tile> Tile::ScriptMethods[] = {
    {"CurrentId", &Tile::ScriptCurrentId},
    {"CurrentImage", &Tile::ScriptCurrentImage},
    {nullptr, nullptr},
};

const LuaMethodEntry<Cell> Cell::ScriptMethods[] = {
    {"Id", &Cell::ScriptId},
    {"MyImage", &Cell::ScriptMyImage},
    {nullptr, nullptr},
};

const LuaMethodEntry<TileMap> TileMap::ScriptMethods[] = {
    {"ReadInformation", &TileMap::ScriptReadInformation},
    {"SetPosition", &TileMap::ScriptSetPosition},
    {"SetZCollision", &TileMap::ScriptSetZCollision},
    {"Dimension", &TileMap::ScriptDimension},
    {"Width", &TileMap::ScriptWidth},
    {"Height", &TileMap::ScriptHeight},
    {"NumberOfRows", &TileMap::ScriptNumberOfRows},
    {"NumberOfColumns", &TileMap::ScriptNumberOfColumns},
    {"SetBoundingRectangle", &TileMap::ScriptSetBoundingRectangle},
    {"GetBoundingRectangle", &TileMap::ScriptGetBoundingRectangle},
    {"GetCell", &TileMap::ScriptGetCell},
    {"GetCellUsed", &TileMap::ScriptGetCellUsed},
    {"GetCollidedCellId", &TileMap::ScriptGetCollidedCellId},
    {"GetCollidedCellsIDWithBoundingRectangle", &TileMap::ScriptGetCollidedCellsIDWithBoundingRectangle},
    {"GetCollidedCellsIDWithHotSpots", &TileMap::ScriptGetCollidedCellsIDWithHotSpots},
    {"GetCurrentBoundingRectangle", &TileMap::ScriptGetCurrentBoundingRectangle},
    {nullptr, nullptr},
};

} // namespace Collision2D

// Stands outside the namespace, hence the qualified names. Tile and Cell register properties as
// well as methods; the map registers methods alone.
COLLISION_SCRIPT_CLASS(Collision2D::Tile, "Tile", Collision2D::Tile::ScriptMethods, Collision2D::TileProperties)
COLLISION_SCRIPT_CLASS(Collision2D::Cell, "Cell", Collision2D::Cell::ScriptMethods, Collision2D::CellProperties)
LUA_REGISTER_METHODS(Collision2D::TileMap, "CollisionTileMap", Collision2D::TileMap::ScriptMethods)
