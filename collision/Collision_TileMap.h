#pragma once
// Tile maps: a grid of square cells, each may be given a tile, a short looping animation whose
// frames carry an image number, a display time and the id that collision results report.
#include <list>
#include <string>
#include <vector>

#include "collision/Collision_MainObject.h"
#include "collision/Collision_Utilities.h"

template <class T>
struct LuaMethodEntry;

namespace Collision2D {

class DynamicObject;

class Tile final : public Core::Base {
public:
    void SetFrames(int n, const std::vector<int>& images, const std::vector<float>& durations,
                   const std::vector<unsigned char>& ids);
    int GetCurrentImage() const;
    unsigned char GetCurrentId() const;
    // Advances at most one frame per call; the time beyond the duration is dropped.
    void Update(float dt);

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<Tile> ScriptMethods[];
    int ScriptCurrentId(lua_State* L);
    int ScriptCurrentImage(lua_State* L);

    std::vector<int> images;
    std::vector<float> durations;
    std::vector<unsigned char> ids;
    int frameCount = 0;
    int shownFrame = 0;
    float elapsed = 0.0f;
    bool isActivated = false;
};

class Cell final : public Core::Base {
public:
    // 255 without a tile.
    unsigned char GetId() const { return MyTile ? MyTile->GetCurrentId() : 255; }
    int GetImage() const { return MyTile ? MyTile->GetCurrentImage() : 0; }

    void Save(Core::File& file) const;
    // The tile is found by its stored index in the map's tiles.
    void Load(Core::File& file, std::vector<Tile>& tiles);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<Cell> ScriptMethods[];
    int ScriptId(lua_State* L);
    int ScriptMyImage(lua_State* L);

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

    // Reads the grid, the tiles and the cell assignments from a description file. A file that
    // cannot be opened, or that ends inside its header, leaves the map as it was; values that
    // name no cell or tile are passed over.
    void ReadInformation(std::string path);

    // Cell (c, r); null for indices outside the grid.
    Cell* GetCell(int c, int r);
    bool GetCellUsed(int c, int r) const;
    // Indices outside the grid are ignored.
    void SetCellUsed(int c, int r, bool used);
    // The column or row of a world coordinate, truncated toward zero (not clamped).
    int ColumnOf(float x) const;
    int RowOf(float y) const;
    // Query directions: 1 up, 2 down, 3 left, 4 right, 5 up-right, 6 down-right, 7 up-left,
    // 8 down-left. 255 when the neighbour is outside the grid or not used.
    unsigned char GetCollidedCellId(Math::Point2D p, int direction) const;
    void GetCollidedCellsIDWithBoundingRectangle(const DynamicObject* object, int direction,
                                                 std::list<unsigned char>& out) const;
    void GetCollidedCellsIDWithHotSpots(const DynamicObject* object, int direction,
                                        std::list<unsigned char>& out) const;

    // The tile-map test of the collision pass: the cells the object touches this frame go into
    // one tile-map result of its buffer, committed when there is any.
    void Collide(DynamicObject* object, unsigned char layerIndex);
    bool CollideBoundingRectangle(DynamicObject* object);
    bool CollideHotSpots(DynamicObject* object);
    void AddEdgeEntries(DynamicObject* object, int side, bool& hit);
    void AddHotSpotStaticEntry(DynamicObject* object, int hotSpotIndex, bool& hit);
    // A sub-stepped form of the bounding-rectangle mode; the pass does not use it.
    bool CollideBoundingRectangleSubStepped(DynamicObject* object, float step);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<TileMap> ScriptMethods[];
    int ScriptReadInformation(lua_State* L);
    int ScriptSetPosition(lua_State* L);
    int ScriptSetZCollision(lua_State* L);
    int ScriptDimension(lua_State* L);
    int ScriptWidth(lua_State* L);
    int ScriptHeight(lua_State* L);
    int ScriptNumberOfRows(lua_State* L);
    int ScriptNumberOfColumns(lua_State* L);
    int ScriptSetBoundingRectangle(lua_State* L);
    int ScriptGetBoundingRectangle(lua_State* L);
    int ScriptGetCell(lua_State* L);
    int ScriptGetCellUsed(lua_State* L);
    int ScriptGetCollidedCellId(lua_State* L);
    int ScriptGetCollidedCellsIDWithBoundingRectangle(lua_State* L);
    int ScriptGetCollidedCellsIDWithHotSpots(lua_State* L);
    int ScriptGetCurrentBoundingRectangle(lua_State* L);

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
    int slotIndex = 0;                    // the layer's slot, which results name it by; not stored

private:
    // Used cell: inside the grid and marked used.
    bool IsUsed(int c, int r) const { return IsValidCell(c, r) && cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)].isUsed; }
    // A new entry for cell (c, r) reached at a side, with the object position it begins at.
    void AddNewCellEntry(DynamicObject* object, int c, int r, int side, int hotSpotIndex, Math::Point2D position,
                         float zAngle);
    // tileCount tiles and columnCount x rowCount cells, all in their initial state.
    void AllocateGrid();
    static int nextSerialNumber;
};

} // namespace Collision2D
