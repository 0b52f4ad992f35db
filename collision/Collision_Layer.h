#pragma once
// A collision layer: the collision objects of one scene layer in four slot arrays, its
// broad-phase grid and its per-frame pass.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_MainObject.h"
#include "collision/Collision_TileMap.h"
#include "collision/Collision_Utilities.h"

namespace Collision2D {

// One cell of the broad-phase grid: the slots of the objects that touch it.
struct CollisionGridCell {
    // Appends unless the list already holds the slot (static lists) or always (dynamic list).
    void AddDynamicObject(int slot);
    void AddCircle(int slot);
    void AddLineSegment(int slot);

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int dynamicObjectsBuffer = 0;
    std::vector<int> dynamicObjects; // holds dynamicObjectsBuffer entries
    int dynamicObjectsNumber = 0;
    int circlesBuffer = 0;
    std::vector<int> circles;
    int circlesNumber = 0;
    int lineSegmentsBuffer = 0;
    std::vector<int> lineSegments;
    int lineSegmentsNumber = 0;
    // The cell's edges in grid coordinates: top, left, right, bottom.
    Math::LineSegment2D borders[4];
};

// A uniform grid of square cells over a layer. All coordinates inside are relative to origin;
// cell (x, y) is cells[x][y].
class CollisionGrid {
public:
    // Releases the cells and builds new empty ones. Counts below 1 become 1; more than MaxCells
    // cells become fewer, larger ones.
    void SetGrid(const Math::Vector2D& gridOrigin, int gridWidth, int gridHeight, int cellsY, int cellsX,
                 int gridCellSize);
    // The cell that holds a world point, clamped into the grid.
    void GetCell(float x, float y, int& cellX, int& cellY) const
    {
        cellX = CellIndex(x - origin.x, numberOfCellsX);
        cellY = CellIndex(y - origin.y, numberOfCellsY);
    }
    bool IsValidCell(int x, int y) const { return x >= 0 && x < numberOfCellsX && y >= 0 && y < numberOfCellsY; }
    CollisionGridCell* GetCellAt(int x, int y);
    const CollisionGridCell* GetCellAt(int x, int y) const;

    // Cells outside the grid are ignored.
    void ClearDynamicObjects(int x, int y);
    void ClearCircles(int x, int y);
    void ClearLineSegments(int x, int y);
    void AddDynamicObject(int x, int y, int slot);
    // Clamp the cell into the grid first.
    void AddCircle(int x, int y, int slot);
    void AddLineSegment(int x, int y, int slot);

    // Lists a static shape in the cells its outline touches.
    void RegisterStaticCircle(const StaticCollisionCircle& shape, int slot);
    void RegisterStaticLineSegment(const StaticCollisionLineSegment& shape, int slot);

    void Save(Core::File& file) const;
    // Reads into a grid without cells.
    void Load(Core::File& file);

    Math::Vector2D origin;
    int width = 0;
    int height = 0;
    int numberOfCellsY = 0;
    int numberOfCellsX = 0;
    float cellSize = 0.0f;
    std::vector<std::vector<CollisionGridCell>> cells;

    // Most cells a grid holds; a larger set-up gets larger cells over the same area.
    static constexpr int64_t MaxCells = int64_t(1) << 16;
    // The cells that cover countX by countY cells of the given size, at most MaxCells of them:
    // cells k times larger when there are more. Counts and a size below 1 count as 1.
    struct CellFit {
        int64_t countX, countY, size;
    };
    static CellFit FitCells(int64_t countX, int64_t countY, int64_t size);

private:
    bool ClampCell(int& x, int& y) const;
    // The area of a cell in grid coordinates; the sides of border cells lie at infinity.
    void CellBox(int x, int y, float& x0, float& x1, float& y0, float& y1) const;
    // The cell along one axis that holds a grid coordinate, clamped into the grid; 0 without cells.
    int CellIndex(float gridCoordinate, int count) const
    {
        return std::max(std::min(TruncateToInt(gridCoordinate / cellSize), count - 1), 0);
    }
};

class CollisionLayer final : public Core::Base {
public:
    // Takes the next layer index and sets up the default grid: 640 by 480 in cells of 100.
    CollisionLayer();
    // The empty layer that Load fills.
    explicit CollisionLayer(ForLoading);
    CollisionLayer(const CollisionLayer&) = delete;
    CollisionLayer& operator=(const CollisionLayer&) = delete;
    ~CollisionLayer();

    // Stores an object by its kind and takes ownership; answers its ObjectId. Answers 0 and
    // leaves the object with the caller for a kind the layer does not hold or a full range.
    ObjectId AddObject(MainCollisionObject* object, const Math::Vector2D& position);
    ObjectId CloneObject(unsigned localId, const Math::Vector2D& position, Plaxen::GameObject* owner);
    // Each ignores empty slots and slots out of range.
    void RemoveDynamicObject(int slot);
    void RemoveStaticCircle(int slot);
    void RemoveStaticLineSegment(int slot);
    void RemoveTileMap(int slot);
    // Every static shape of the kind, then the slot array; the number stays.
    void RemoveStaticCircles();
    void RemoveStaticLineSegments();

    // The object in a slot of a kind; null for an empty slot or one out of range.
    MainCollisionObject* GetObject(ObjectKind kind, int slot) const;
    DynamicObject* GetDynamicObject(int slot) const;
    StaticCollisionCircle* GetStaticCircle(int slot) const;
    StaticCollisionLineSegment* GetStaticLineSegment(int slot) const;
    TileMap* GetTileMap(int slot) const;
    // One past the highest slot handed out of the kind.
    int GetSlotCount(ObjectKind kind) const;

    void SetGrid(const Math::Vector2D& origin, int width, int height, int cellsY, int cellsX, int cellSize);
    const CollisionGrid& GetGrid() const { return grid; }

    // The static slot arrays (slot 0 unused, empty slots null); null once released.
    StaticCollisionLineSegment* const* GetLineSegments() const;
    StaticCollisionCircle* const* GetCircles() const;
    int GetLineSegmentsNumber() const { return lineSegmentsNumber; }
    int GetCirclesNumber() const { return circlesNumber; }
    // The dynamic slot array, indexed by local id - 9535.
    DynamicObject* const* GetDynamicObjects() const { return dynamicObjects.data(); }
    int GetDynamicObjectsNumber() const { return dynamicObjectsNumber; }
    unsigned char GetLayerIndex() const { return layerIndex; }

    // The per-frame pass.
    void Update(float dt);
    // What the last pass kept from the one before: owners' candidate lists taken over rather
    // than built, and pairs of objects that do not move tested from one placement each.
    struct PassCounts {
        int listsBuilt = 0;
        int listsKept = 0;
        int restingPairs = 0;
    };
    const PassCounts& GetPassCounts() const { return passCounts; }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    // The dynamic slots as they stand: taken before a change that may be undone.
    struct DynamicSlots {
        int number = 1;
        int buffer = 0;
        std::size_t size = 0;
        std::vector<int> free;
    };
    DynamicSlots GetDynamicSlots() const;
    // Once every slot taken since `before` is empty again, the slots are as they were then (an
    // object made and let go leaves no trace); false, changing nothing, otherwise.
    bool GiveBackDynamicSlots(const DynamicSlots& before);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<CollisionLayer> ScriptMethods[];
    int ScriptGetLineSegments(lua_State* L);
    int ScriptGetCircles(lua_State* L);
    int ScriptGetLineSegmentsNumber(lua_State* L);
    int ScriptGetCirclesNumber(lua_State* L);

    // The class-wide counter new layers take their index from.
    static unsigned char GetLayerCounter() { return layerCounter; }
    static void ResetLayerCounter() { layerCounter = 0; }

    std::vector<DynamicObject*> dynamicObjects; // slot arrays; capacity = size
    std::vector<StaticCollisionCircle*> staticCircles;
    std::vector<StaticCollisionLineSegment*> staticLineSegments;
    std::vector<TileMap*> tileMaps;
    int dynamicObjectsNumber = 1;
    int circlesNumber = 1;
    int lineSegmentsNumber = 1;
    int tileMapsNumber = 1;
    unsigned char layerIndex = 0;
    VekRect layerRectangle;
    Math::Vector2D layerPosition;
    std::vector<int> freeDynamicObjects; // oldest first
    std::vector<int> freeCircles;
    std::vector<int> freeLineSegments;
    std::vector<int> freeTileMaps;
    int dynamicObjectsBuffer = 25;
    int circlesBuffer = 10;
    int lineSegmentsBuffer = 10;
    int tileMapsBuffer = 10;
    CollisionGrid grid;

private:
    // Per dynamic slot, what the running pass learnt at its refresh (working storage).
    std::vector<unsigned char> passState;
    // What the pass keeps of each dynamic slot for the next one, to tell what changed.
    struct SlotMemory {
        const DynamicObject* object = nullptr; // the object the slot held
        uint32_t refreshes = 0;                 // its refresh count after the pass's refresh
        bool listed = false;                    // it was listed in the grid, in cells
        int cells[4] = {};                      // min x, min y, max x, max y
        bool paired = false;                    // it owned pairs: its candidate list was built
        int candidatesCount = 0;
        uint32_t candidateWrites = 0;
    };
    std::vector<SlotMemory> slotMemory;
    PassCounts passCounts;
    // Per grid cell (at ChangeIndex), the pass in which an object entered it, left it or changed
    // in it.
    std::vector<uint32_t> cellChanged;
    uint32_t passNumber = 0;
    // The grid the memory was kept for.
    Math::Vector2D memoryOrigin;
    float memoryCellSize = 0.0f;
    int memoryCellsX = 0;
    int memoryCellsY = 0;
    // Per slot, what pairing reads of an active object, side by side for owners that walk
    // cells of many objects.
    struct PairingView {
        VekRect swept;
        int slotIndex = 0;
        unsigned char zCollision = 0;
    };
    std::vector<PairingView> pairingViews;
    // Per slot index, the pairing that last took it as a candidate: a list takes each once.
    std::vector<uint32_t> pairedIn;
    uint32_t pairing = 0;

    // Forgets what the pass kept when the grid is another one; sizes the memory.
    void PrepareMemory(int slots);
    // The entry of cellChanged for a valid cell.
    std::size_t ChangeIndex(int x, int y) const
    {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(memoryCellsY) + static_cast<std::size_t>(y);
    }
    void MarkCellsChanged(const int* cells);
    bool AnyCellChanged(const int* cells) const;
    // Every owner's candidate list, pair by pair in every cell.
    void PairInCells();
    // Builds an owner's candidate list from the objects listed in its cells, in the order the
    // cells and their lists give: the same list as pairing in every cell.
    void PairOwner(DynamicObject& o, int slot);
    // The dynamic narrow phase of an owner: each of its candidates in the order recorded.
    void TestCandidates(DynamicObject& o, bool incremental);
    // Sweeps a moving object, or tests a resting one, against the static shapes of its cells.
    void TestStaticShapes(DynamicObject& o, bool swept);
    ObjectId StoreDynamicObject(DynamicObject* object, const Math::Vector2D& position);
    ObjectId StoreStaticCircle(StaticCollisionCircle* circle);
    ObjectId StoreStaticLineSegment(StaticCollisionLineSegment* segment);
    ObjectId StoreTileMap(TileMap* map, const Math::Vector2D& position);

    static unsigned char layerCounter;
};

} // namespace Collision2D
