#include "collision/Collision_TileMap.h"

#include "core/Core_File.h"

namespace Collision2D {

namespace {
constexpr uint64_t StoredFrameBytes = 9;
constexpr uint64_t StoredTileBytes = 13;
constexpr uint64_t StoredCellBytes = 5;
} // namespace

// Tiles.

void Tile::SetFrames(int n, const std::vector<int>& frameImages, const std::vector<float>& frameDurations,
                     const std::vector<unsigned char>& frameIds)
{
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
    return shownFrame >= 0 && shownFrame < frameCount ? images[static_cast<std::size_t>(shownFrame)] : 0;
}

unsigned char Tile::GetCurrentId() const
{
    return shownFrame >= 0 && shownFrame < frameCount ? ids[static_cast<std::size_t>(shownFrame)] : 255;
}

void Tile::Update(float dt)
{
    if (!isActivated || frameCount < 2)
        return;
    elapsed += dt;
    if (durations[static_cast<std::size_t>(shownFrame)] <= elapsed) {
        shownFrame = (shownFrame + 1) % frameCount;
        elapsed = 0.0f;
    }
}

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
    frameCount = Stored::CheckCount(file, n, StoredFrameBytes);
    std::size_t count = static_cast<std::size_t>(frameCount);
    images.assign(count, 0);
    durations.assign(count, 0.0f);
    ids.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        file >> images[i] >> durations[i] >> ids[i];
    file >> shownFrame >> elapsed >> isActivated;
    if (shownFrame < 0 || shownFrame >= frameCount)
        shownFrame = 0;
}

// Cells.

void Cell::Save(Core::File& file) const { file << static_cast<int32_t>(myTileIndex) << isUsed; }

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

TileMap::TileMap() : serialNumber(nextSerialNumber++) { kind = ObjectKind::TileMap; }

TileMap::TileMap(const TileMap& other)
    : MainCollisionObject(other), serialNumber(nextSerialNumber++), boundingRectangle(other.boundingRectangle),
      cornerPosition(other.cornerPosition), origin(other.origin), zCollision(other.zCollision),
      cellSize(other.cellSize), width(other.width), height(other.height), rowCount(other.rowCount),
      columnCount(other.columnCount), tileCount(other.tileCount)
{
    kind = ObjectKind::TileMap;
    AllocateGrid();
}

TileMap& TileMap::operator=(const TileMap& other)
{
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
    AllocateGrid();
    return *this;
}

TileMap* TileMap::Clone() const { return CORE_NEW TileMap(*this); }

void TileMap::AllocateGrid()
{
    tiles.assign(static_cast<std::size_t>(tileCount < 0 ? 0 : tileCount), Tile());
    cells.assign(static_cast<std::size_t>(columnCount < 0 ? 0 : columnCount),
                 std::vector<Cell>(static_cast<std::size_t>(rowCount < 0 ? 0 : rowCount)));
}

void TileMap::SetOrigin(const Math::Vector2D& o)
{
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
    currentBoundingRectangle =
        VekRect(boundingRectangle.top + cornerPosition.y, boundingRectangle.left + cornerPosition.x,
                boundingRectangle.right + cornerPosition.x, boundingRectangle.bottom + cornerPosition.y);
}

void TileMap::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    file << static_cast<int32_t>(nextSerialNumber) << static_cast<int32_t>(serialNumber);
    boundingRectangle.Save(file);
    file << cornerPosition << zCollision;
    file << static_cast<int32_t>(cellSize) << static_cast<int32_t>(width) << static_cast<int32_t>(height)
         << static_cast<int32_t>(rowCount) << static_cast<int32_t>(columnCount) << static_cast<int32_t>(tileCount);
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
    tileCount = Stored::CheckCount(file, tileTotal, StoredTileBytes);
    columnCount = columns < 0 ? 0 : columns;
    rowCount = rows < 0 ? 0 : rows;
    // A grid without cells in one direction has none at all (and allocates no empty columns).
    if (columnCount == 0 || rowCount == 0)
        columnCount = rowCount = 0;
    uint64_t cellTotal = static_cast<uint64_t>(columnCount) * static_cast<uint64_t>(rowCount);
    uint64_t remaining = file.GetRemaining();
    if (file.HasError() ||
        (remaining != Core::File::UnknownRemaining && cellTotal * StoredCellBytes > remaining) ||
        cellTotal > (uint64_t(1) << 22)) {
        file.SetError();
        columnCount = rowCount = 0;
    }
    AllocateGrid();
    for (Tile& tile : tiles)
        tile.Load(file);
    for (std::vector<Cell>& column : cells)
        for (Cell& cell : column)
            cell.Load(file, tiles);
}

} // namespace Collision2D
