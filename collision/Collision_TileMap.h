#pragma once
// Tile maps: a grid of square cells, each may be given a tile, a short looping animation whose
// frames carry an image number, a display time and the id that collision results report.
#include <vector>

#include "collision/Collision_MainObject.h"
#include "collision/Collision_Utilities.h"

namespace Collision2D {

class Tile {
public:
    void SetFrames(int n, const std::vector<int>& images, const std::vector<float>& durations,
                   const std::vector<unsigned char>& ids);
    int GetCurrentImage() const;
    unsigned char GetCurrentId() const;
    // Advances at most one frame per call; the time beyond the duration is dropped.
    void Update(float dt);

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    std::vector<int> images;
    std::vector<float> durations;
    std::vector<unsigned char> ids;
    int frameCount = 0;
    int shownFrame = 0;
    float elapsed = 0.0f;
    bool isActivated = false;
};

class Cell {
public:
    // 255 without a tile.
    unsigned char GetId() const { return MyTile ? MyTile->GetCurrentId() : 255; }
    int GetImage() const { return MyTile ? MyTile->GetCurrentImage() : 0; }

    void Save(Core::File& file) const;
    // The tile is found by its stored index in the map's tiles.
    void Load(Core::File& file, std::vector<Tile>& tiles);

    Tile* MyTile = nullptr; // an element of the map's tiles
    bool isUsed = false;
    int myTileIndex = -1;
};

class TileMap : public MainCollisionObject {
public:
    TileMap();
    // A copy has the source's grid and placement, with no tile frames and no cell assignments.
    TileMap(const TileMap& other);
    TileMap& operator=(const TileMap& other);
    ~TileMap() override = default;
    TileMap* Clone() const;

    // p is the world position of the map's reference point.
    void SetPosition(const Math::Vector2D& p) { cornerPosition = p - origin; }
    // Moves the reference point within the map; the map stays where it is in the world.
    void SetOrigin(const Math::Vector2D& o);
    Math::Vector2D GetOrigin() const { return origin; }
    void SetZCollision(unsigned char z) { zCollision = z; }
    unsigned char GetZCollision() const { return zCollision; }
    void SetBoundingRectangle(float top, float left, float right, float bottom);
    VekRect GetBoundingRectangle() const { return boundingRectangle; }
    VekRect GetCurrentBoundingRectangle() const { return currentBoundingRectangle; }
    int GetCellSize() const { return cellSize; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetRowCount() const { return rowCount; }
    int GetColumnCount() const { return columnCount; }
    bool IsValidCell(int c, int r) const { return c >= 0 && c < columnCount && r >= 0 && r < rowCount; }

    // Tile animations, then the world rectangle.
    void Update(float dt);

    static void ResetSerialNumbers() { nextSerialNumber = 1; }
    static int GetNextSerialNumber() { return nextSerialNumber; }

    void Save(Core::File& file) const;
    // Expects a new map.
    void Load(Core::File& file);

    std::vector<Tile> tiles;
    VekRect currentBoundingRectangle;
    int serialNumber;
    VekRect boundingRectangle;
    Math::Vector2D cornerPosition;
    Math::Vector2D origin;
    unsigned char zCollision = 0;
    int cellSize = 0;
    int width = 0;
    int height = 0;
    int rowCount = 0;
    int columnCount = 0;
    int tileCount = 0;
    std::vector<std::vector<Cell>> cells; // cells[column][row], row 0 at the bottom

private:
    // tileCount tiles and columnCount x rowCount cells, all in their initial state.
    void AllocateGrid();
    static int nextSerialNumber;
};

} // namespace Collision2D
