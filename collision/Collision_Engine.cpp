/*
 * Routes work on collision objects from C++ callers and Lua scripts to the layers that hold them.
 * An ObjectId packs a local id, a layer index and a z value; Find unpacks it, turns the local id
 * into a kind and a slot, and asks the layer for the object there. The typed lookups filter the
 * result of Find by kind, so an id that resolves to nothing suitable leads to no action or to
 * null, false, zero or an empty rectangle. The engine owns its layers in one vector whose index is
 * the layer number, so a layer has to be added before a grid or an object can go into it. Save and
 * Load walk that vector in order, and the script methods at the end check their arguments and call
 * the same C++ methods.
 */
#include "collision/Collision_Engine.h"

#include <algorithm>

#include "core/Core_File.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
// The smallest layer record: four empty free lists, four slot array sizes, the two bytes, the
// rectangle, the position and a grid without cells.
constexpr uint64_t StoredLayerBytes = 16 + 32 + 2 + 16 + 8 + 28;
} // namespace

// The layers are held as raw pointers, so destruction goes through Clear, which also resets the
// shared counters.
CollisionEngine::~CollisionEngine() { Clear(); }

// Deletes the layers and restarts the numbering. Pointers and ids obtained earlier must be
// dropped: the same ids can be issued again for different objects.
void CollisionEngine::Clear()
{
    for (CollisionLayer* layer : layers)
        delete layer;
    layers.clear();
    // These resets are static calls, so the counters are shared by the whole program. Clearing or
    // destroying one engine restarts the numbering for another live engine too. They come after
    // the deletion, when this engine's own layers no longer exist.
    CollisionLayer::ResetLayerCounter();
    StaticCollisionCircle::ResetIdCounter();
    StaticCollisionLineSegment::ResetIdCounter();
    TileMap::ResetSerialNumbers();
}

// Returns the index of the new layer, which is also the number that ids carry, or -1 when the
// limit is reached. The first layer gets 0. The engine owns the layer until Clear.
int CollisionEngine::AddLayer()
{
    // An ObjectId has 8 bits for its layer: a 257th layer would share its ids with layer 0.
    if (layers.size() >= MaxLayers)
        return -1;
    layers.push_back(CORE_NEW CollisionLayer());
    return static_cast<int>(layers.size()) - 1;
}

// The one bounds check for layer numbers; the other methods rely on the null it returns. The
// parameter is unsigned, so a failed AddLayer result of -1 passed here becomes a huge number and
// also gives null.
CollisionLayer* CollisionEngine::GetLayer(unsigned layer) const
{
    return layer < layers.size() ? layers[layer] : nullptr;
}

// Derives the number of cells from the area and passes both on to the layer. The division rounds
// down and one is added, so a partial cell at the far edge is covered. With width 800, height 600
// and cell size 64 the counts are 600 / 64 + 1 = 10 and 800 / 64 + 1 = 13. An exact multiple gets
// one cell more than it needs: 100 / 50 + 1 = 3.
void CollisionEngine::SetLayerGrid(unsigned layer, const Math::Point2D& origin, int width, int height, int cellSize)
{
    CollisionLayer* target = GetLayer(layer);
    if (!target)
        return;
    // The lower limit bounds the number of cells and also keeps a zero or negative size out of the
    // divisions below.
    if (cellSize < 50)
        cellSize = 50;
    // The count along the height goes before the count along the width, the reverse of the width
    // and height arguments. Both are integers, so swapping them would compile.
    target->SetGrid(origin, width, height, height / cellSize + 1, width / cellSize + 1, cellSize);
}

// The pointer refers to the grid the layer hands out by reference, so do not keep it past Clear.
// Null means that the layer does not exist.
const CollisionGrid* CollisionEngine::GetLayerGrid(unsigned char layer) const
{
    CollisionLayer* target = GetLayer(layer);
    return target ? &target->GetGrid() : nullptr;
}

// Advances the layers one after another in index order, with the same time step for each.
void CollisionEngine::Update(float dt)
{
    for (CollisionLayer* layer : layers)
        layer->Update(dt);
}

// Removes the circles and line segments of one layer. Dynamic objects and tile maps are not
// touched by these calls, and an unknown layer is ignored.
void CollisionEngine::RemoveStaticGeometry(unsigned char layer)
{
    if (CollisionLayer* target = GetLayer(layer)) {
        target->RemoveStaticCircles();
        target->RemoveStaticLineSegments();
    }
}

// Returns the id the layer assigns, or 0 when the layer does not exist. In that case the object
// has not been handed to anything, so it stays with the caller.
ObjectId CollisionEngine::AddObject(MainCollisionObject* object, unsigned char layer, const Math::Vector2D& position)
{
    CollisionLayer* target = GetLayer(layer);
    return target ? target->AddObject(object, position) : 0;
}

// The copy goes into the same layer as its source, because the layer index comes from the source
// id. The z part of that id is decoded but not passed on. An unknown layer gives 0.
ObjectId CollisionEngine::CloneObject(ObjectId id, const Math::Vector2D& position, Plaxen::GameObject* owner)
{
    unsigned localId;
    unsigned char layer, z;
    DecodeObjectId(id, localId, layer, z);
    CollisionLayer* target = GetLayer(layer);
    return target ? target->CloneObject(localId, position, owner) : 0;
}

// Each kind has its own removal method in the layer and is addressed by slot, so the id is
// resolved to layer, kind and slot first. An id without an object does nothing, which makes a
// second removal harmless while the slot is still empty.
void CollisionEngine::RemoveObject(ObjectId id)
{
    CollisionLayer* layer = nullptr;
    ObjectKind kind = ObjectKind::None;
    int slot = 0;
    if (!Find(id, &layer, &kind, &slot))
        return;
    switch (kind) {
    case ObjectKind::DynamicObject:
        layer->RemoveDynamicObject(slot);
        break;
    case ObjectKind::StaticCollisionCircle:
        layer->RemoveStaticCircle(slot);
        break;
    case ObjectKind::StaticCollisionLineSegment:
        layer->RemoveStaticLineSegment(slot);
        break;
    case ObjectKind::TileMap:
        layer->RemoveTileMap(slot);
        break;
    default:
        break;
    }
}

MainCollisionObject* CollisionEngine::GetCollisionObject(ObjectId id) const { return Find(id); }

// Resolves an id in three steps that can each fail: local id to kind and slot, layer index to
// layer, slot to object. The z value takes no part, so two ids that differ just in z lead to the
// same object. The output pointers may be null and are written on success alone, so callers must
// initialise their variables.
MainCollisionObject* CollisionEngine::Find(ObjectId id, CollisionLayer** layerOut, ObjectKind* kindOut,
                                           int* slotOut) const
{
    unsigned localId;
    unsigned char layerIndex, z;
    DecodeObjectId(id, localId, layerIndex, z);
    ObjectKind kind;
    int slot;
    if (!FindObjectSlot(localId, kind, slot))
        return nullptr;
    CollisionLayer* layer = GetLayer(layerIndex);
    if (!layer)
        return nullptr;
    MainCollisionObject* object = layer->GetObject(kind, slot);
    // An empty slot leaves the outputs as they were. The typed lookups depend on this: their kind
    // stays None and they return null.
    if (object) {
        if (layerOut)
            *layerOut = layer;
        if (kindOut)
            *kindOut = kind;
        if (slotOut)
            *slotOut = slot;
    }
    return object;
}

// The cast is valid because it is done after the kind has been compared. Ids of static shapes and
// tile maps give null, just like unknown ids.
DynamicObject* CollisionEngine::FindDynamicObject(ObjectId id) const
{
    ObjectKind kind = ObjectKind::None;
    MainCollisionObject* object = Find(id, nullptr, &kind);
    return kind == ObjectKind::DynamicObject ? static_cast<DynamicObject*>(object) : nullptr;
}

// Works like FindDynamicObject for tile maps. Methods that accept both kinds try the dynamic
// lookup first and come here when it fails, which costs a second Find.
TileMap* CollisionEngine::FindTileMap(ObjectId id) const
{
    ObjectKind kind = ObjectKind::None;
    MainCollisionObject* object = Find(id, nullptr, &kind);
    return kind == ObjectKind::TileMap ? static_cast<TileMap*>(object) : nullptr;
}

// Moves a dynamic object or a tile map. Static circles and line segments match neither lookup, so
// their ids are ignored.
void CollisionEngine::SetObjectPosition(ObjectId id, const Math::Vector2D& position)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetPosition(position);
    else if (TileMap* map = FindTileMap(id))
        map->SetPosition(position);
}

void CollisionEngine::SetObjectPosition(ObjectId id, float x, float y)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetPosition(Math::Vector2D(x, y));
    else if (TileMap* map = FindTileMap(id))
        map->cornerPosition = Math::Vector2D(x, y);
}

// Applies to dynamic objects; a tile map id is accepted by SetObjectPosition but has no effect
// here.
void CollisionEngine::SetObjectOldPosition(ObjectId id, const Math::Vector2D& position)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetOldPosition(position);
}

void CollisionEngine::SetObjectOrientation(ObjectId id, float degrees)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetOrientation(degrees);
}

void CollisionEngine::SetObjectOldOrientation(ObjectId id, float degrees)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetOldOrientation(degrees);
}

// For a tile map the given centre is passed on as its origin.
void CollisionEngine::SetObjectCenter(ObjectId id, const Math::Vector2D& centre)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetCenter(centre);
    else if (TileMap* map = FindTileMap(id))
        map->SetOrigin(centre);
}

// Results exist for dynamic objects here, so any other id gives null and callers must test for it.
// The buffer belongs to the object side and is not for the caller to delete.
CollisionResultBuffer* CollisionEngine::GetCollisionResults(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetCollisionResults() : nullptr;
}

// False covers both an object without results and an id that names no dynamic object.
bool CollisionEngine::ObjectInCollision(ObjectId id) const
{
    const CollisionResultBuffer* results = GetCollisionResults(id);
    return results && results->HasResults();
}

void CollisionEngine::ResetCollisionResults(ObjectId id)
{
    if (CollisionResultBuffer* results = GetCollisionResults(id))
        results->Reset();
}

// The z value is part of the id, so changing it yields a new id, which the caller should store in
// place of the old one. The old id still finds the object, because Find ignores z, but it carries
// the outdated value.
ObjectId CollisionEngine::SetObjectZCollision(ObjectId id, unsigned char z)
{
    unsigned localId;
    unsigned char layerIndex, oldZ;
    DecodeObjectId(id, localId, layerIndex, oldZ);
    ObjectKind kind = ObjectKind::None;
    MainCollisionObject* object = Find(id, nullptr, &kind);
    // Nothing was found. A local id that is zero or the base value of a kind gives 0; any other id
    // comes back unchanged.
    if (!object)
        return localId == 0 || IsKindBase(localId) ? 0 : id;
    unsigned char stored = z;
    switch (kind) {
    case ObjectKind::DynamicObject:
        static_cast<DynamicObject*>(object)->SetZCollision(z);
        // The value is read back because the returned id must carry the z that the dynamic object
        // really holds, even if its setter keeps something other than what was passed.
        stored = static_cast<DynamicObject*>(object)->GetZCollision();
        break;
    case ObjectKind::StaticCollisionCircle:
        static_cast<StaticCollisionCircle*>(object)->SetZCollision(z);
        break;
    case ObjectKind::StaticCollisionLineSegment:
        static_cast<StaticCollisionLineSegment*>(object)->SetZCollision(z);
        break;
    case ObjectKind::TileMap:
        static_cast<TileMap*>(object)->SetZCollision(z);
        break;
    default:
        return id;
    }
    // Local id and layer stay as they were; z alone is replaced.
    return EncodeObjectId(static_cast<int>(localId), layerIndex, stored);
}

void CollisionEngine::SetDynamicObjectCanCollid(ObjectId id, unsigned char z, bool flag)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetCanCollid(z, flag);
}

// An unknown id reads as false, the same answer as a z value with which the object cannot collide.
bool CollisionEngine::GetDynamicObjectCanCollid(ObjectId id, unsigned char z) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object && object->GetCanCollid(z);
}

void CollisionEngine::SetDynamicObjectCollisionType(ObjectId id, bool type)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetCollisionType(type);
}

// 0 is also the answer for an id that names no dynamic object, so it does not prove that the
// object exists.
unsigned char CollisionEngine::GetDynamicObjectCollisionType(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetCollisionType() : 0;
}

void CollisionEngine::SetDynamicObjectUpdateOnIdle(ObjectId id, bool flag)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetUpdateOnIdle(flag);
}

bool CollisionEngine::GetDynamicObjectUpdateOnIdle(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object && object->GetUpdateOnIdle();
}

void CollisionEngine::SetDynamicObjectCollisionThickness(ObjectId id, float thickness)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetCollisionThickness(thickness);
}

float CollisionEngine::GetDynamicObjectCollisionThickness(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetCollisionThickness() : 0.0f;
}

void CollisionEngine::SetDynamicObjectBoundingRectangleCheckingTileMap(ObjectId id, bool flag)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->SetBoundingRectangleCheckingTileMap(flag);
}

bool CollisionEngine::GetDynamicObjectBoundingRectangleCheckingTileMap(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object && object->GetBoundingRectangleCheckingTileMap();
}

// The two zeros are fixed for this path; callers that need other values have to use
// AddCollisionData on the object itself.
void CollisionEngine::SetObjectCollisionActor(ObjectId id, CollisionActor* actor)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->AddCollisionData(actor, 0, 0);
}

void CollisionEngine::SetObjectBoundingRectangle(ObjectId id, const VekRect& rectangle)
{
    if (DynamicObject* object = FindDynamicObject(id))
        object->boundingRectangle = rectangle;
    else if (TileMap* map = FindTileMap(id))
        map->currentBoundingRectangle = rectangle;
}

// Static shapes and unknown ids give a default-constructed rectangle, so a caller cannot tell
// failure from an object that has such a rectangle.
VekRect CollisionEngine::GetObjectBoundingRectangle(ObjectId id) const
{
    if (DynamicObject* object = FindDynamicObject(id))
        return object->GetBoundingRectangle();
    if (TileMap* map = FindTileMap(id))
        return map->GetBoundingRectangle();
    return VekRect();
}

VekRect CollisionEngine::GetCurrentObjectBoundingRectangle(ObjectId id) const
{
    if (DynamicObject* object = FindDynamicObject(id))
        return object->GetCurrentBoundingRectangle();
    if (TileMap* map = FindTileMap(id))
        return map->GetCurrentBoundingRectangle();
    return VekRect();
}

// This and the following list getters return null when the id names no dynamic object. The lists
// hold raw pointers that remain with their owner; do not delete them or keep them beyond the
// removal of the object.
const std::vector<DynamicCollisionLineSegment*>* CollisionEngine::GetDynamicObjectLineSegments(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetLineSegments() : nullptr;
}

const std::vector<DynamicCollisionCircle*>* CollisionEngine::GetDynamicObjectCircles(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetCircles() : nullptr;
}

const std::vector<DynamicCollisionHotSpot*>* CollisionEngine::GetDynamicObjectHotSpots(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? object->GetHotSpots() : nullptr;
}

const std::vector<Math::LineSegment2D*>* CollisionEngine::GetCurrentDynamicObjectLineSegments(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetCurrentLineSegments() : nullptr;
}

const std::vector<Math::Circle2D*>* CollisionEngine::GetCurrentDynamicObjectCircles(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetCurrentCircles() : nullptr;
}

const std::vector<Math::Vector2D*>* CollisionEngine::GetCurrentDynamicObjectHotSpots(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetCurrentHotSpots() : nullptr;
}

const std::vector<Math::LineSegment2D*>* CollisionEngine::GetOldDynamicObjectLineSegments(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetOldLineSegments() : nullptr;
}

const std::vector<Math::Circle2D*>* CollisionEngine::GetOldDynamicObjectCircles(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetOldCircles() : nullptr;
}

const std::vector<Math::Vector2D*>* CollisionEngine::GetOldDynamicObjectHotSpots(ObjectId id) const
{
    DynamicObject* object = FindDynamicObject(id);
    return object ? &object->GetOldHotSpots() : nullptr;
}

// Returns a slot array rather than a packed list: entries can be null and the usable slots start
// at 1. Use it together with GetStaticLineSegmentsNumber, as PushStaticSlots does.
StaticCollisionLineSegment* const* CollisionEngine::GetStaticLineSegments(unsigned char layer) const
{
    CollisionLayer* target = GetLayer(layer);
    return target ? target->GetLineSegments() : nullptr;
}

StaticCollisionCircle* const* CollisionEngine::GetStaticCircles(unsigned char layer) const
{
    CollisionLayer* target = GetLayer(layer);
    return target ? target->GetCircles() : nullptr;
}

// Serves as the exclusive upper limit for slot numbers, not as a count of existing segments, since
// empty slots below it are included. A missing layer gives 0, so a loop over its slots does not
// run.
int CollisionEngine::GetStaticLineSegmentsNumber(unsigned char layer) const
{
    CollisionLayer* target = GetLayer(layer);
    return target ? target->GetLineSegmentsNumber() : 0;
}

int CollisionEngine::GetStaticCirclesNumber(unsigned char layer) const
{
    CollisionLayer* target = GetLayer(layer);
    return target ? target->GetCirclesNumber() : 0;
}

// Writes the number of layers and then the layers in index order. Load must read in exactly this
// order, and the order preserves the layer indices contained in ids.
void CollisionEngine::Save(Core::File& file) const
{
    file << static_cast<uint32_t>(layers.size());
    for (const CollisionLayer* layer : layers)
        layer->Save(file);
}

// Appends to the layers already present. For saved ids to keep their meaning the engine has to be
// empty: with two layers present, the saved layer 0 would end up at index 2.
void CollisionEngine::Load(Core::File& file)
{
    int32_t stored = 0;
    // Read as a signed 32-bit value although Save writes an unsigned one. The width is the same,
    // and at most MaxLayers is ever written, so valid counts agree.
    file >> stored;
    // The count comes from the file, so it is checked before use against the smallest possible
    // layer record, 102 bytes.
    int count = Stored::CheckCount(file, stored, StoredLayerBytes);
    for (int i = 0; i < count && !file.HasError(); ++i) {
        // The limit applies to existing and loaded layers together, for the same reason as in
        // AddLayer. Exceeding it marks the file as failed, and layers loaded up to that point
        // remain.
        if (layers.size() >= MaxLayers) {
            file.SetError();
            break;
        }
        auto* layer = CORE_NEW CollisionLayer(forLoading);
        // Stored before its contents are read, so the engine already owns the layer if reading
        // fails and Clear will delete it.
        layers.push_back(layer);
        layer->Load(file);
    }
}

} // namespace Collision2D

// Script interface.

namespace Collision2D {

namespace {
// Keeps the low 32 bits of the script value, so an id that reaches Lua as a negative number
// regains its unsigned bit pattern: -1 becomes 4294967295.
ObjectId IdArgument(lua_State* L, int index) { return static_cast<ObjectId>(Script::Integer(L, index) & 0xFFFFFFFF); }

// Builds a Lua array from a slot array. Slot 0 is skipped, and the key grows just for filled
// slots, so the table has no gaps: with number 4 and slots 1 and 3 filled, the shapes get keys 1
// and 2. The keys are therefore not slot numbers. A null array returns no value at all, whereas an
// array without shapes returns an empty table.
template <class Shape>
int PushStaticSlots(lua_State* L, Shape* const* slots, int number)
{
    if (!slots)
        return 0;
    lua_createtable(L, 0, 0);
    int key = 1;
    for (int slot = 1; slot < number; ++slot) {
        if (!slots[slot])
            continue;
        // PushToLua has to leave exactly one value on the stack, because the next call expects the
        // table directly below it and pops that value.
        slots[slot]->PushToLua(L);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// Null means that the id named no dynamic object, and the script then receives no value instead of
// an empty table. The callback returns how many values it pushed, 0 for a null entry.
template <class Shape>
int PushShapeList(lua_State* L, const std::vector<Shape*>* list)
{
    if (!list)
        return 0;
    return Script::PushList(L, *list, [L](Shape* s) { return s ? s->PushToLua(L) : 0; });
}

// Like PushShapeList, but for plain geometry pushed through Script::PushGeometry. The caller names
// the metatable, which must match the geometry type of the list.
template <class Geometry>
int PushGeometryList(lua_State* L, const std::vector<Geometry*>* list, const char* metatable)
{
    if (!list)
        return 0;
    return Script::PushList(L, *list, [L, metatable](Geometry* g) { return g ? Script::PushGeometry(L, *g, metatable) : 0; });
}
} // namespace

// The class name has to equal the one in the registration at the end, so that the script object
// finds its methods.
int CollisionEngine::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CollisionEngine"); }

// As in the script methods below, arguments are numbered from 1 and the return value is the number
// of results left for Lua. With too few arguments nothing is changed or returned.
int CollisionEngine::ScriptSetMaximumInterpolationValue(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetMaximumInterpolationValue(static_cast<int>(Script::Integer(L, 1)));
    return 0;
}

int CollisionEngine::ScriptGetMaximumInterpolationValue(lua_State* L)
{
    lua_pushinteger(L, GetMaximumInterpolationValue());
    return 1;
}

int CollisionEngine::ScriptObjectInCollision(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushboolean(L, ObjectInCollision(IdArgument(L, 1)));
    return 1;
}

// Returns the new id to the script, which should replace its old one. It is pushed as a number,
// since Lua's default double holds any 32-bit id exactly.
int CollisionEngine::ScriptSetObjectZCollision(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    lua_pushnumber(L, SetObjectZCollision(IdArgument(L, 1), Script::Byte(L, 2)));
    return 1;
}

int CollisionEngine::ScriptGetObjectZCollision(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushinteger(L, GetObjectZCollision(IdArgument(L, 1)));
    return 1;
}

int CollisionEngine::ScriptSetDynamicObjectCanCollid(lua_State* L)
{
    if (Script::Count(L) >= 3)
        SetDynamicObjectCanCollid(IdArgument(L, 1), Script::Byte(L, 2), Script::Flag(L, 3));
    return 0;
}

int CollisionEngine::ScriptGetDynamicObjectCanCollid(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    lua_pushboolean(L, GetDynamicObjectCanCollid(IdArgument(L, 1), Script::Byte(L, 2)));
    return 1;
}

int CollisionEngine::ScriptSetDynamicObjectCollisionType(lua_State* L)
{
    if (Script::Count(L) >= 2)
        SetDynamicObjectCollisionType(IdArgument(L, 1), Script::Flag(L, 2));
    return 0;
}

// The type is reduced to a boolean, matching the flag that the setter takes. An unknown id gives
// false.
int CollisionEngine::ScriptGetDynamicObjectCollisionType(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushboolean(L, GetDynamicObjectCollisionType(IdArgument(L, 1)) != 0);
    return 1;
}

int CollisionEngine::ScriptSetDynamicObjectUpdateOnIdle(lua_State* L)
{
    if (Script::Count(L) >= 1)
        SetDynamicObjectUpdateOnIdle(IdArgument(L, 1), Script::Flag(L, 2));
    return 0;
}

int CollisionEngine::ScriptGetDynamicObjectUpdateOnIdle(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushboolean(L, GetDynamicObjectUpdateOnIdle(IdArgument(L, 1)));
    return 1;
}

int CollisionEngine::ScriptSetDynamicObjectCollisionThickness(lua_State* L)
{
    if (Script::Count(L) >= 2)
        SetDynamicObjectCollisionThickness(IdArgument(L, 1), Script::Number(L, 2));
    return 0;
}

int CollisionEngine::ScriptGetDynamicObjectCollisionThickness(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushnumber(L, GetDynamicObjectCollisionThickness(IdArgument(L, 1)));
    return 1;
}

int CollisionEngine::ScriptSetDynamicObjectBoundingRectangleCheckingTileMap(lua_State* L)
{
    if (Script::Count(L) >= 2)
        SetDynamicObjectBoundingRectangleCheckingTileMap(IdArgument(L, 1), Script::Flag(L, 2));
    return 0;
}

int CollisionEngine::ScriptGetDynamicObjectBoundingRectangleCheckingTileMap(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushboolean(L, GetDynamicObjectBoundingRectangleCheckingTileMap(IdArgument(L, 1)));
    return 1;
}

// The slot limit is the smaller of the layer's number and the actual vector size, so the loop
// cannot run past the array. With number 10 and size 8, slots 1 to 7 are visited.
int CollisionEngine::ScriptGetStaticLineSegments(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    unsigned char layer = Script::Byte(L, 1);
    CollisionLayer* target = GetLayer(layer);
    if (!target)
        return 0;
    return PushStaticSlots(L, target->GetLineSegments(),
                           std::min<int>(target->GetLineSegmentsNumber(), static_cast<int>(target->staticLineSegments.size())));
}

int CollisionEngine::ScriptGetStaticCircles(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    CollisionLayer* target = GetLayer(Script::Byte(L, 1));
    if (!target)
        return 0;
    return PushStaticSlots(L, target->GetCircles(),
                           std::min<int>(target->GetCirclesNumber(), static_cast<int>(target->staticCircles.size())));
}

int CollisionEngine::ScriptGetStaticLineSegmentsNumber(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushnumber(L, GetStaticLineSegmentsNumber(Script::Byte(L, 1)));
    return 1;
}

int CollisionEngine::ScriptGetStaticCirclesNumber(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    lua_pushnumber(L, GetStaticCirclesNumber(Script::Byte(L, 1)));
    return 1;
}

int CollisionEngine::ScriptGetDynamicObjectLineSegments(lua_State* L)
{
    return Script::Count(L) < 1 ? 0 : PushShapeList(L, GetDynamicObjectLineSegments(IdArgument(L, 1)));
}

int CollisionEngine::ScriptGetDynamicObjectCircles(lua_State* L)
{
    return Script::Count(L) < 1 ? 0 : PushShapeList(L, GetDynamicObjectCircles(IdArgument(L, 1)));
}

int CollisionEngine::ScriptGetDynamicObjectHotSpots(lua_State* L)
{
    return Script::Count(L) < 1 ? 0 : PushShapeList(L, GetDynamicObjectHotSpots(IdArgument(L, 1)));
}

int CollisionEngine::ScriptGetCurrentDynamicObjectLineSegments(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    return PushGeometryList(L, GetCurrentDynamicObjectLineSegments(IdArgument(L, 1)), "LineSegment2D");
}

int CollisionEngine::ScriptGetCurrentDynamicObjectCircles(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    return PushGeometryList(L, GetCurrentDynamicObjectCircles(IdArgument(L, 1)), "Circle2D");
}

// The hot spots are vectors but reach the script as points, so this method has its own callback
// instead of using PushGeometryList.
int CollisionEngine::ScriptGetCurrentDynamicObjectHotSpots(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    const std::vector<Math::Vector2D*>* list = GetCurrentDynamicObjectHotSpots(IdArgument(L, 1));
    if (!list)
        return 0;
    return Script::PushList(L, *list, [L](Math::Vector2D* h) {
        if (!h)
            return 0;
        PushPoint2D(L, h->x, h->y);
        return 1;
    });
}

int CollisionEngine::ScriptSetObjectBoundingRectangle(lua_State* L)
{
    if (Script::Count(L) < 2)
        return 0;
    // The rectangle is used when the second argument yields a VekRect; a null result leaves the
    // object as it is.
    if (const VekRect* r = CheckObjectArgument<VekRect>(L, 2))
        SetObjectBoundingRectangle(IdArgument(L, 1), *r);
    return 0;
}

// The rectangle is a temporary that ends with this statement, so what PushToLua leaves in Lua must
// not refer to its address. Unknown ids push a default rectangle rather than nothing.
int CollisionEngine::ScriptGetObjectBoundingRectangle(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    return GetObjectBoundingRectangle(IdArgument(L, 1)).PushToLua(L);
}

int CollisionEngine::ScriptGetCurrentObjectBoundingRectangle(lua_State* L)
{
    if (Script::Count(L) < 1)
        return 0;
    return GetCurrentObjectBoundingRectangle(IdArgument(L, 1)).PushToLua(L);
}

// Maps the names used in scripts to the methods above; changing a string breaks the scripts that
// call it. The pair of null pointers marks the end and must stay last, so new entries go before
// it.
const LuaMethodEntry<CollisionEngine> CollisionEngine::ScriptMethods[] = {
    {"SetMaximumInterpolationValue", &CollisionEngine::ScriptSetMaximumInterpolationValue},
    {"GetMaximumInterpolationValue", &CollisionEngine::ScriptGetMaximumInterpolationValue},
    {"ObjectInCollision", &CollisionEngine::ScriptObjectInCollision},
    {"SetObjectZCollision", &CollisionEngine::ScriptSetObjectZCollision},
    {"GetObjectZCollision", &CollisionEngine::ScriptGetObjectZCollision},
    {"SetDynamicObjectCanCollid", &CollisionEngine::ScriptSetDynamicObjectCanCollid},
    {"GetDynamicObjectCanCollid", &CollisionEngine::ScriptGetDynamicObjectCanCollid},
    {"SetDynamicObjectCollisionType", &CollisionEngine::ScriptSetDynamicObjectCollisionType},
    {"GetDynamicObjectCollisionType", &CollisionEngine::ScriptGetDynamicObjectCollisionType},
    {"SetDynamicObjectUpdateOnIdle", &CollisionEngine::ScriptSetDynamicObjectUpdateOnIdle},
    {"GetDynamicObjectUpdateOnIdle", &CollisionEngine::ScriptGetDynamicObjectUpdateOnIdle},
    {"SetDynamicObjectCollisionThickness", &CollisionEngine::ScriptSetDynamicObjectCollisionThickness},
    {"GetDynamicObjectCollisionThickness", &CollisionEngine::ScriptGetDynamicObjectCollisionThickness},
    {"SetDynamicObjectBoundingRectangleCheckingTileMap",
     &CollisionEngine::ScriptSetDynamicObjectBoundingRectangleCheckingTileMap},
    {"GetDynamicObjectBoundingRectangleCheckingTileMap",
     &CollisionEngine::ScriptGetDynamicObjectBoundingRectangleCheckingTileMap},
    {"GetStaticLineSegments", &CollisionEngine::ScriptGetStaticLineSegments},
    {"GetStaticCircles", &CollisionEngine::ScriptGetStaticCircles},
    {"GetStaticLineSegmentsNumber", &CollisionEngine::ScriptGetStaticLineSegmentsNumber},
    {"GetStaticCirclesNumber", &CollisionEngine::ScriptGetStaticCirclesNumber},
    {"GetDynamicObjectLineSegments", &CollisionEngine::ScriptGetDynamicObjectLineSegments},
    {"GetDynamicObjectCircles", &CollisionEngine::ScriptGetDynamicObjectCircles},
    {"GetDynamicObjectHotSpots", &CollisionEngine::ScriptGetDynamicObjectHotSpots},
    {"GetCurrentDynamicObjectLineSegments", &CollisionEngine::ScriptGetCurrentDynamicObjectLineSegments},
    {"GetCurrentDynamicObjectCircles", &CollisionEngine::ScriptGetCurrentDynamicObjectCircles},
    {"GetCurrentDynamicObjectHotSpots", &CollisionEngine::ScriptGetCurrentDynamicObjectHotSpots},
    {"SetObjectBoundingRectangle", &CollisionEngine::ScriptSetObjectBoundingRectangle},
    {"GetObjectBoundingRectangle", &CollisionEngine::ScriptGetObjectBoundingRectangle},
    {"GetCurrentObjectBoundingRectangle", &CollisionEngine::ScriptGetCurrentObjectBoundingRectangle},
    {nullptr, nullptr},
};

} // namespace Collision2D

// Stands outside the namespace, hence the fully qualified names.
LUA_REGISTER_METHODS(Collision2D::CollisionEngine, "CollisionEngine", Collision2D::CollisionEngine::ScriptMethods)
