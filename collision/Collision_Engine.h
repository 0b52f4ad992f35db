#pragma once
// The collision world of one game: an ordered list of collision layers, every object in them
// named from outside by its ObjectId.
#include <vector>

#include "collision/Collision_Layer.h"

namespace Collision2D {

class CollisionEngine final : public Core::Base {
public:
    CollisionEngine() = default;
    // The same empty engine; the argument is not used.
    explicit CollisionEngine(lua_State*) {}
    CollisionEngine(const CollisionEngine&) = delete;
    CollisionEngine& operator=(const CollisionEngine&) = delete;
    ~CollisionEngine();

    // Deletes every layer and resets the layer counter and the static shapes' and tile maps'
    // serial counters.
    void Clear();
    // ObjectIds name a layer in 8 bits.
    static constexpr std::size_t MaxLayers = 256;
    // Appends an empty layer and answers its index, or -1 when the engine already has
    // MaxLayers layers.
    int AddLayer();
    int GetLayerCount() const { return static_cast<int>(layers.size()); }
    CollisionLayer* GetLayer(unsigned layer) const;
    // Cell counts are size / cell size + 1; a cell size below 50 becomes 50. Rebuilding the
    // grid forgets the static shapes listed before, so it comes first.
    void SetLayerGrid(unsigned layer, const Math::Point2D& origin, int width, int height, int cellSize);
    // Null for an index out of range.
    const CollisionGrid* GetLayerGrid(unsigned char layer) const;
    // Runs every layer's pass, in layer order.
    void Update(float dt);
    // Deletes a layer's static circles and line segments and their slot arrays.
    void RemoveStaticGeometry(unsigned char layer);

    // Takes ownership and answers the new ObjectId; answers 0 and leaves the object with the
    // caller when the layer index is out of range or the layer does not take it.
    ObjectId AddObject(MainCollisionObject* object, unsigned char layer, const Math::Vector2D& position);
    ObjectId CloneObject(ObjectId id, const Math::Vector2D& position, Plaxen::GameObject* owner);
    void RemoveObject(ObjectId id);
    // Null for ids that name no object.
    MainCollisionObject* GetCollisionObject(ObjectId id) const;

    // Id-routed operations: ids that name no object of a kind they act on are ignored, and
    // getters then answer null, 0 or false.
    void SetObjectPosition(ObjectId id, const Math::Vector2D& position);
    void SetObjectPosition(ObjectId id, float x, float y);
    void SetObjectOldPosition(ObjectId id, const Math::Vector2D& position);
    void SetObjectOrientation(ObjectId id, float degrees);
    void SetObjectOldOrientation(ObjectId id, float degrees);
    void SetObjectCenter(ObjectId id, const Math::Vector2D& centre);
    CollisionResultBuffer* GetCollisionResults(ObjectId id) const;
    bool ObjectInCollision(ObjectId id) const;
    void ResetCollisionResults(ObjectId id);
    // Answers the id rebuilt with the value now stored.
    ObjectId SetObjectZCollision(ObjectId id, unsigned char z);
    // From the id's bits, not from the object.
    unsigned char GetObjectZCollision(ObjectId id) const { return static_cast<unsigned char>(id >> 16 & 0xFF); }
    unsigned char GetObjectLayer(ObjectId id) const { return static_cast<unsigned char>(id >> 24 & 0xFF); }
    void SetDynamicObjectCanCollid(ObjectId id, unsigned char z, bool flag);
    bool GetDynamicObjectCanCollid(ObjectId id, unsigned char z) const;
    void SetDynamicObjectCollisionType(ObjectId id, bool type);
    unsigned char GetDynamicObjectCollisionType(ObjectId id) const;
    void SetDynamicObjectUpdateOnIdle(ObjectId id, bool flag);
    bool GetDynamicObjectUpdateOnIdle(ObjectId id) const;
    void SetDynamicObjectCollisionThickness(ObjectId id, float thickness);
    float GetDynamicObjectCollisionThickness(ObjectId id) const;
    void SetDynamicObjectBoundingRectangleCheckingTileMap(ObjectId id, bool flag);
    bool GetDynamicObjectBoundingRectangleCheckingTileMap(ObjectId id) const;
    void SetObjectCollisionActor(ObjectId id, CollisionActor* actor);
    void SetObjectBoundingRectangle(ObjectId id, const VekRect& rectangle);
    VekRect GetObjectBoundingRectangle(ObjectId id) const;
    VekRect GetCurrentObjectBoundingRectangle(ObjectId id) const;
    const std::vector<DynamicCollisionLineSegment*>* GetDynamicObjectLineSegments(ObjectId id) const;
    const std::vector<DynamicCollisionCircle*>* GetDynamicObjectCircles(ObjectId id) const;
    const std::vector<DynamicCollisionHotSpot*>* GetDynamicObjectHotSpots(ObjectId id) const;
    const std::vector<Math::LineSegment2D*>* GetCurrentDynamicObjectLineSegments(ObjectId id) const;
    const std::vector<Math::Circle2D*>* GetCurrentDynamicObjectCircles(ObjectId id) const;
    const std::vector<Math::Vector2D*>* GetCurrentDynamicObjectHotSpots(ObjectId id) const;
    const std::vector<Math::LineSegment2D*>* GetOldDynamicObjectLineSegments(ObjectId id) const;
    const std::vector<Math::Circle2D*>* GetOldDynamicObjectCircles(ObjectId id) const;
    const std::vector<Math::Vector2D*>* GetOldDynamicObjectHotSpots(ObjectId id) const;

    // A layer's static slot arrays (null when released or out of range) and their slot counts
    // (one past the highest slot used; 0 for a layer out of range).
    StaticCollisionLineSegment* const* GetStaticLineSegments(unsigned char layer) const;
    StaticCollisionCircle* const* GetStaticCircles(unsigned char layer) const;
    int GetStaticLineSegmentsNumber(unsigned char layer) const;
    int GetStaticCirclesNumber(unsigned char layer) const;

    // A u32 layer count, then each layer's record. Loaded layers go behind those present.
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<CollisionEngine> ScriptMethods[];
    int ScriptSetMaximumInterpolationValue(lua_State* L);
    int ScriptGetMaximumInterpolationValue(lua_State* L);
    int ScriptObjectInCollision(lua_State* L);
    int ScriptSetObjectZCollision(lua_State* L);
    int ScriptGetObjectZCollision(lua_State* L);
    int ScriptSetDynamicObjectCanCollid(lua_State* L);
    int ScriptGetDynamicObjectCanCollid(lua_State* L);
    int ScriptSetDynamicObjectCollisionType(lua_State* L);
    int ScriptGetDynamicObjectCollisionType(lua_State* L);
    int ScriptSetDynamicObjectUpdateOnIdle(lua_State* L);
    int ScriptGetDynamicObjectUpdateOnIdle(lua_State* L);
    int ScriptSetDynamicObjectCollisionThickness(lua_State* L);
    int ScriptGetDynamicObjectCollisionThickness(lua_State* L);
    int ScriptSetDynamicObjectBoundingRectangleCheckingTileMap(lua_State* L);
    int ScriptGetDynamicObjectBoundingRectangleCheckingTileMap(lua_State* L);
    int ScriptGetStaticLineSegments(lua_State* L);
    int ScriptGetStaticCircles(lua_State* L);
    int ScriptGetStaticLineSegmentsNumber(lua_State* L);
    int ScriptGetStaticCirclesNumber(lua_State* L);
    int ScriptGetDynamicObjectLineSegments(lua_State* L);
    int ScriptGetDynamicObjectCircles(lua_State* L);
    int ScriptGetDynamicObjectHotSpots(lua_State* L);
    int ScriptGetCurrentDynamicObjectLineSegments(lua_State* L);
    int ScriptGetCurrentDynamicObjectCircles(lua_State* L);
    int ScriptGetCurrentDynamicObjectHotSpots(lua_State* L);
    int ScriptSetObjectBoundingRectangle(lua_State* L);
    int ScriptGetObjectBoundingRectangle(lua_State* L);
    int ScriptGetCurrentObjectBoundingRectangle(lua_State* L);

private:
    // The object an id names and the layer that holds it.
    MainCollisionObject* Find(ObjectId id, CollisionLayer** layer = nullptr, ObjectKind* kind = nullptr,
                              int* slot = nullptr) const;
    DynamicObject* FindDynamicObject(ObjectId id) const;
    TileMap* FindTileMap(ObjectId id) const;

    std::vector<CollisionLayer*> layers;
};

} // namespace Collision2D
