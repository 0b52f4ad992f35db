/*
 * Translates collision object ids and implements the two static shapes, circle and line segment,
 * for the engine and for scripts. A 32-bit id packs a 16-bit local id, a z byte and a layer byte;
 * the local id in turn is a kind's base plus a slot, so decoding an id and then finding its slot
 * leads to an array entry. Each shape owns its geometry through a raw pointer: copies duplicate
 * it, setters take it over and the destructor frees it. Shapes of one class draw their ids from a
 * shared static counter, which is saved with every shape and overwritten by every load.
 */
#include "collision/Collision_MainObject.h"

#include <algorithm>

#include "collision/Collision_Utilities.h"
#include "core/Core_File.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
int maximumInterpolationValue = 20;
}

// The local id fills bits 0 to 15, z bits 16 to 23 and the layer bits 24 to 31: local id 5 on
// layer 1 with z 2 gives 0x01020005. The local id is not masked here, so it must fit in 16 bits or
// it would spill into z.
ObjectId EncodeObjectId(int localId, unsigned char layer, unsigned char z)
{
    return static_cast<ObjectId>(localId) | static_cast<ObjectId>(z) << 16 | static_cast<ObjectId>(layer) << 24;
}

// The inverse of EncodeObjectId: 0x01020005 comes apart into local id 5, z 2 and layer 1.
void DecodeObjectId(ObjectId id, unsigned& localId, unsigned char& layer, unsigned char& z)
{
    localId = id & 0xFFFFu;
    z = static_cast<unsigned char>(id >> 16 & 0xFFu);
    layer = static_cast<unsigned char>(id >> 24 & 0xFFu);
}

// Compares against the bases from the highest down, so the first one reached names the kind; a new
// range has to be inserted in that order. On failure the outputs are ObjectKind::None and slot 0.
bool FindObjectSlot(unsigned localId, ObjectKind& kind, int& slot)
{
    kind = ObjectKind::None;
    slot = 0;
    unsigned base;
    if (localId >= DynamicObjectBase) {
        kind = ObjectKind::DynamicObject;
        base = DynamicObjectBase;
    } else if (localId >= TileMapBase) {
        // This test has to precede the reserved one, which would otherwise take in the tile map
        // ids as well.
        kind = ObjectKind::TileMap;
        base = TileMapBase;
    } else if (localId >= Reserved4Base) {
        return false;
    } else if (localId >= StaticLineSegmentBase) {
        kind = ObjectKind::StaticCollisionLineSegment;
        base = StaticLineSegmentBase;
    } else if (localId >= StaticCircleBase) {
        kind = ObjectKind::StaticCollisionCircle;
        base = StaticCircleBase;
    } else {
        return false;
    }
    slot = static_cast<int>(localId - base);
    // Slot 0 is the base itself and never holds an object. The dynamic branch has no upper bound
    // of its own, so ids from LocalIdEnd on are turned away here. With the dynamic base at 9535,
    // local id 9540 is slot 5, while 9535 is refused.
    if (slot == 0 || localId >= LocalIdEnd) {
        kind = ObjectKind::None;
        slot = 0;
        return false;
    }
    return true;
}

// True for the ids that stand for slot 0 of a range, which FindObjectSlot refuses.
bool IsKindBase(unsigned localId)
{
    return localId == StaticCircleBase || localId == StaticLineSegmentBase || localId == Reserved4Base ||
           localId == Reserved5Base || localId == TileMapBase || localId == DynamicObjectBase;
}

// Adding a slot to the result gives the local id that FindObjectSlot takes apart. The reserved
// kinds have a base here although they have no slots; 0 means the kind has no range.
unsigned GetKindBase(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::DynamicObject:
        return DynamicObjectBase;
    case ObjectKind::StaticCollisionCircle:
        return StaticCircleBase;
    case ObjectKind::StaticCollisionLineSegment:
        return StaticLineSegmentBase;
    case ObjectKind::Reserved4:
        return Reserved4Base;
    case ObjectKind::Reserved5:
        return Reserved5Base;
    case ObjectKind::TileMap:
        return TileMapBase;
    default:
        return 0;
    }
}

// The distance to the next base, hence an exclusive limit: usable slots run from 1 to the result
// less one. Kinds that cannot be stored, the reserved ones included, get 0.
int GetKindSlotLimit(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::DynamicObject:
        return static_cast<int>(LocalIdEnd - DynamicObjectBase);
    case ObjectKind::StaticCollisionCircle:
        return static_cast<int>(StaticLineSegmentBase - StaticCircleBase);
    case ObjectKind::StaticCollisionLineSegment:
        return static_cast<int>(Reserved4Base - StaticLineSegmentBase);
    case ObjectKind::TileMap:
        return static_cast<int>(DynamicObjectBase - TileMapBase);
    default:
        return 0;
    }
}

// Values of 1 or less are ignored and the current maximum stays.
void SetMaximumInterpolationValue(int n)
{
    if (n > 1)
        maximumInterpolationValue = n;
}

int GetMaximumInterpolationValue() { return maximumInterpolationValue; }

// Unlike the setter, this accepts 1 as well; zero and negative values still change nothing.
void RestoreMaximumInterpolationValue(int n)
{
    if (n >= 1)
        maximumInterpolationValue = n;
}

// Turns a fractional step count into a whole one between 1 and the smaller of the adjustable
// maximum and MaxSubSteps.
int SubStepsFor(float steps)
{
    const int most = std::min(maximumInterpolationValue, MaxSubSteps);
    // Written as a negated comparison so that NaN also ends up at the maximum. It comes before the
    // cast because converting a float too large for int is undefined.
    if (!(steps < static_cast<float>(most)))
        return most;
    // The cast drops the fraction: 3.7 gives 3 steps, and 0.4 would give 0 but is raised to 1.
    return std::max(static_cast<int>(steps), 1);
}

void MainCollisionObject::Save(Core::File& file) const { file << static_cast<int32_t>(kind); }

void MainCollisionObject::Load(Core::File& file)
{
    int32_t k = -1;
    file >> k;
    kind = static_cast<ObjectKind>(k);
    // The record holds only the kind, so the owner has to be attached again after loading.
    owner = nullptr;
}

MainCollisionObject* MainCollisionObject::Clone() const { return CORE_NEW MainCollisionObject(*this); }

// Static circles.

int StaticCollisionCircle::nextId = 1;

StaticCollisionCircle::StaticCollisionCircle() : id(TakeNextId(nextId)) { kind = ObjectKind::StaticCollisionCircle; }

// Duplicates the geometry, since a shared pointer would be deleted by both destructors. The copy
// gets an id of its own but keeps the user id.
StaticCollisionCircle::StaticCollisionCircle(const StaticCollisionCircle& other)
    : MainCollisionObject(other), id(TakeNextId(nextId)), userId(other.userId), zCollision(other.zCollision), tested(other.tested)
{
    if (other.circle)
        circle = CORE_NEW Math::Circle2D(*other.circle);
}

// Replaces everything but the id, which stays that of the assigned-to shape.
StaticCollisionCircle& StaticCollisionCircle::operator=(const StaticCollisionCircle& other)
{
    if (this == &other)
        return *this;
    MainCollisionObject::operator=(other);
    zCollision = other.zCollision;
    userId = other.userId;
    tested = other.tested;
    // The new geometry is made before the old is deleted, so an allocation that throws leaves the
    // pointer valid.
    Math::Circle2D* copy = other.circle ? CORE_NEW Math::Circle2D(*other.circle) : nullptr;
    delete circle;
    circle = copy;
    return *this;
}

StaticCollisionCircle::~StaticCollisionCircle() { delete circle; }

StaticCollisionCircle* StaticCollisionCircle::Clone() const { return CORE_NEW StaticCollisionCircle(*this); }

// Takes ownership of the pointer. Passing the circle already held is harmless, and null leaves the
// shape without geometry.
void StaticCollisionCircle::SetCircle(Math::Circle2D* c)
{
    if (c != circle)
        delete circle;
    circle = c;
}

// The field order is the record format and must match Load. The class counter goes into each
// record along with the shape's own id.
void StaticCollisionCircle::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    // A shape without geometry still writes a whole record, so that it can be read back.
    (circle ? *circle : Math::Circle2D()).Save(file);
    file << static_cast<int32_t>(nextId) << static_cast<int32_t>(id) << static_cast<uint32_t>(userId) << zCollision
         << tested;
}

// Replaces the geometry and the id taken at construction with the stored ones.
void StaticCollisionCircle::Load(Core::File& file)
{
    MainCollisionObject::Load(file);
    auto* c = CORE_NEW Math::Circle2D();
    c->Load(file);
    SetCircle(c);
    int32_t counter = 1;
    file >> counter >> id >> userId >> zCollision >> tested;
    // The counter belongs to the whole class, so after several loads the last record read decides
    // it.
    nextId = counter;
}

// Static line segments.

int StaticCollisionLineSegment::nextId = 1;

StaticCollisionLineSegment::StaticCollisionLineSegment() : id(TakeNextId(nextId))
{
    kind = ObjectKind::StaticCollisionLineSegment;
}

// As with circles: own geometry, a new id, the same user id.
StaticCollisionLineSegment::StaticCollisionLineSegment(const StaticCollisionLineSegment& other)
    : MainCollisionObject(other), id(TakeNextId(nextId)), userId(other.userId), zCollision(other.zCollision), tested(other.tested)
{
    if (other.lineSegment)
        lineSegment = CORE_NEW Math::LineSegment2D(*other.lineSegment);
}

// The id stays, and the new segment is allocated before the old one goes.
StaticCollisionLineSegment& StaticCollisionLineSegment::operator=(const StaticCollisionLineSegment& other)
{
    if (this == &other)
        return *this;
    MainCollisionObject::operator=(other);
    zCollision = other.zCollision;
    userId = other.userId;
    tested = other.tested;
    Math::LineSegment2D* copy = other.lineSegment ? CORE_NEW Math::LineSegment2D(*other.lineSegment) : nullptr;
    delete lineSegment;
    lineSegment = copy;
    return *this;
}

StaticCollisionLineSegment::~StaticCollisionLineSegment() { delete lineSegment; }

StaticCollisionLineSegment* StaticCollisionLineSegment::Clone() const
{
    return CORE_NEW StaticCollisionLineSegment(*this);
}

// Takes ownership; the segment already held is not deleted when it is passed again.
void StaticCollisionLineSegment::SetLineSegment(Math::LineSegment2D* segment)
{
    if (segment != lineSegment)
        delete lineSegment;
    lineSegment = segment;
}

// Same layout as the circle record, with the segment in place of the circle; an absent segment is
// written as a default one.
void StaticCollisionLineSegment::Save(Core::File& file) const
{
    MainCollisionObject::Save(file);
    (lineSegment ? *lineSegment : Math::LineSegment2D()).Save(file);
    file << static_cast<int32_t>(nextId) << static_cast<int32_t>(id) << static_cast<uint32_t>(userId) << zCollision
         << tested;
}

void StaticCollisionLineSegment::Load(Core::File& file)
{
    MainCollisionObject::Load(file);
    auto* segment = CORE_NEW Math::LineSegment2D();
    segment->Load(file);
    SetLineSegment(segment);
    int32_t counter = 1;
    file >> counter >> id >> userId >> zCollision >> tested;
    // Overwrites the class-wide counter, as in the circle's Load.
    nextId = counter;
}

} // namespace Collision2D

// Script interface of the static shapes.

namespace Collision2D {

namespace {

// One getter body for both shapes, with the geometry member chosen at compile time. The cast is
// unchecked, so object must really be a Shape. Without geometry it answers 0, meaning no results
// for Lua.
template <class Shape, class Geometry, Geometry* Shape::*Member>
int GetGeometryProperty(lua_State* L, Core::Base* object, const char* metatable)
{
    Geometry* g = static_cast<Shape*>(object)->*Member;
    return g ? Script::PushGeometry(L, *g, metatable) : 0;
}

int GetCircleProperty(lua_State* L, Core::Base* object)
{
    return GetGeometryProperty<StaticCollisionCircle, Math::Circle2D, &StaticCollisionCircle::circle>(L, object,
                                                                                                       "Circle2D");
}

// The assigned value is at stack index 3. It is written into the circle the shape already has; a
// shape without one ignores the assignment, whereas the SetCircle method would give it a circle.
void SetCircleProperty(lua_State* L, Core::Base* object)
{
    auto* shape = static_cast<StaticCollisionCircle*>(object);
    if (auto* value = Script::CheckedGeometry<Math::Circle2D>(L, 3, "Circle2D"))
        if (shape->circle)
            *shape->circle = *value;
}

int GetSegmentProperty(lua_State* L, Core::Base* object)
{
    return GetGeometryProperty<StaticCollisionLineSegment, Math::LineSegment2D, &StaticCollisionLineSegment::lineSegment>(
        L, object, "LineSegment2D");
}

// Copies into the existing segment and, like the circle property, does nothing when there is none.
void SetSegmentProperty(lua_State* L, Core::Base* object)
{
    auto* shape = static_cast<StaticCollisionLineSegment*>(object);
    if (auto* value = Script::CheckedGeometry<Math::LineSegment2D>(L, 3, "LineSegment2D"))
        if (shape->lineSegment)
            *shape->lineSegment = *value;
}

// The null entry marks the end of the table.
const Script::Property StaticCircleProperties[] = {
    {"circle", GetCircleProperty, SetCircleProperty},
    {nullptr, nullptr, nullptr},
};

const Script::Property StaticSegmentProperties[] = {
    {"lineSegment", GetSegmentProperty, SetSegmentProperty},
    {nullptr, nullptr, nullptr},
};

} // namespace

int StaticCollisionCircle::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "StaticCollisionCircle"); }

// The returned 0 is the number of Lua results. A call without arguments leaves the value as it
// was.
int StaticCollisionCircle::ScriptSetZCollision(lua_State* L)
{
    if (Script::Count(L) >= 1)
        zCollision = Script::Byte(L, 1);
    return 0;
}

// The shape keeps its own copy: the script's circle stays the script's.
int StaticCollisionCircle::ScriptSetCircle(lua_State* L)
{
    if (Script::Count(L) >= 1)
        if (auto* value = Script::CheckedGeometry<Math::Circle2D>(L, 1, "Circle2D"))
            SetCircle(CORE_NEW Math::Circle2D(*value));
    return 0;
}

int StaticCollisionCircle::ScriptGetCircle(lua_State* L)
{
    // Without a circle the one result is nil, not whatever lies on top of the stack.
    if (circle)
        Script::PushGeometry(L, *circle, "Circle2D");
    else
        lua_pushnil(L);
    return 1;
}

int StaticCollisionCircle::ScriptGetId(lua_State* L)
{
    lua_pushnumber(L, id);
    return 1;
}

// The conversion to unsigned wraps negative integers, so they read back as large positive numbers.
int StaticCollisionCircle::ScriptSetUserId(lua_State* L)
{
    if (Script::Count(L) >= 1)
        userId = static_cast<unsigned>(Script::Integer(L, 1));
    return 0;
}

int StaticCollisionCircle::ScriptGetUserId(lua_State* L)
{
    lua_pushnumber(L, userId);
    return 1;
}

int StaticCollisionCircle::ScriptGetZ_Collision(lua_State* L)
{
    lua_pushnumber(L, zCollision);
    return 1;
}

int StaticCollisionLineSegment::PushToLua(lua_State* L)
{
    return Core::PushObjectToLua(L, this, "StaticCollisionLineSegment");
}

int StaticCollisionLineSegment::ScriptSetZCollision(lua_State* L)
{
    if (Script::Count(L) >= 1)
        zCollision = Script::Byte(L, 1);
    return 0;
}

// Stores a copy, so the segment passed in remains the script's own.
int StaticCollisionLineSegment::ScriptSetLineSegment(lua_State* L)
{
    if (Script::Count(L) >= 1)
        if (auto* value = Script::CheckedGeometry<Math::LineSegment2D>(L, 1, "LineSegment2D"))
            SetLineSegment(CORE_NEW Math::LineSegment2D(*value));
    return 0;
}

// Answers exactly one value in either case, nil when there is no segment.
int StaticCollisionLineSegment::ScriptGetLineSegment(lua_State* L)
{
    if (lineSegment)
        Script::PushGeometry(L, *lineSegment, "LineSegment2D");
    else
        lua_pushnil(L);
    return 1;
}

int StaticCollisionLineSegment::ScriptGetId(lua_State* L)
{
    lua_pushnumber(L, id);
    return 1;
}

int StaticCollisionLineSegment::ScriptSetUserId(lua_State* L)
{
    if (Script::Count(L) >= 1)
        userId = static_cast<unsigned>(Script::Integer(L, 1));
    return 0;
}

int StaticCollisionLineSegment::ScriptGetUserId(lua_State* L)
{
    lua_pushnumber(L, userId);
    return 1;
}

int StaticCollisionLineSegment::ScriptGetZ_Collision(lua_State* L)
{
    lua_pushnumber(L, zCollision);
    return 1;
}

// Pairs each script name with its member function, up to the null entry.
const LuaMethodEntry<StaticCollisionCircle> StaticCollisionCircle::ScriptMethods[] = {
    {"SetZCollision", &StaticCollisionCircle::ScriptSetZCollision},
    {"SetCircle", &StaticCollisionCircle::ScriptSetCircle},
    {"GetCircle", &StaticCollisionCircle::ScriptGetCircle},
    {"GetId", &StaticCollisionCircle::ScriptGetId},
    {"SetUserId", &StaticCollisionCircle::ScriptSetUserId},
    {"GetUserId", &StaticCollisionCircle::ScriptGetUserId},
    {"GetZ_Collision", &StaticCollisionCircle::ScriptGetZ_Collision},
    {nullptr, nullptr},
};

const LuaMethodEntry<StaticCollisionLineSegment> StaticCollisionLineSegment::ScriptMethods[] = {
    {"SetZCollision", &StaticCollisionLineSegment::ScriptSetZCollision},
    {"SetLineSegment", &StaticCollisionLineSegment::ScriptSetLineSegment},
    {"GetLineSegment", &StaticCollisionLineSegment::ScriptGetLineSegment},
    {"GetId", &StaticCollisionLineSegment::ScriptGetId},
    {"SetUserId", &StaticCollisionLineSegment::ScriptSetUserId},
    {"GetUserId", &StaticCollisionLineSegment::ScriptGetUserId},
    {"GetZ_Collision", &StaticCollisionLineSegment::ScriptGetZ_Collision},
    {nullptr, nullptr},
};

} // namespace Collision2D

// The property tables have internal linkage, so this registration has to stay in the same source
// file as they do. It stands outside the namespace, hence the qualified names.
COLLISION_SCRIPT_CLASS(Collision2D::StaticCollisionCircle, "StaticCollisionCircle",
                       Collision2D::StaticCollisionCircle::ScriptMethods, Collision2D::StaticCircleProperties)
COLLISION_SCRIPT_CLASS(Collision2D::StaticCollisionLineSegment, "StaticCollisionLineSegment",
                       Collision2D::StaticCollisionLineSegment::ScriptMethods, Collision2D::StaticSegmentProperties)
