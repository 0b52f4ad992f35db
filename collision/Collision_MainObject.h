#pragma once
// Object identifiers of the collision world, the common base of every collision object that
// a layer holds, and the static shapes of a layer.
#include <cstdint>

#include "core/Core_Object.h"
#include "core/math/Math_Circle2D.h"
#include "core/math/Math_LineSegment2D.h"

namespace Core {
class File;
}
namespace Plaxen {
class GameObject;
}

template <class T>
struct LuaMethodEntry;

namespace Collision2D {

// Hands out the counter's value and advances it. Counters come back from stored worlds, so one
// may stand at the top of the range: it wraps round (modulo 2^32) instead of overflowing.
inline int TakeNextId(int& counter)
{
    const int id = counter;
    counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
    return id;
}


// Bits 0-15 the local id (kind base + slot), 16-23 the z-collision value when the id was
// formed, 24-31 the layer index.
using ObjectId = uint32_t;

enum class ObjectKind : int32_t {
    None = -1,
    DynamicObject = 0,
    StaticCollisionCircle = 2,
    StaticCollisionLineSegment = 3,
    Reserved4 = 4,
    Reserved5 = 5,
    TileMap = 6,
};

// First local id of each kind's range; slot 0 is never used, so a base names nothing.
inline constexpr unsigned StaticCircleBase = 535;
inline constexpr unsigned StaticLineSegmentBase = 3535;
inline constexpr unsigned Reserved4Base = 6535;
inline constexpr unsigned Reserved5Base = 7535;
inline constexpr unsigned TileMapBase = 8535;
inline constexpr unsigned DynamicObjectBase = 9535;
// One past the highest local id of all.
inline constexpr unsigned LocalIdEnd = 65536;

ObjectId EncodeObjectId(int localId, unsigned char layer, unsigned char z);
void DecodeObjectId(ObjectId id, unsigned& localId, unsigned char& layer, unsigned char& z);

// Kind and slot that a local id names. False for ids that name no object: 0 to 534, the
// reserved ranges and the kind bases.
bool FindObjectSlot(unsigned localId, ObjectKind& kind, int& slot);
bool IsKindBase(unsigned localId);
// The kind's base local id, and how many slots (slot 0 included) its range has room for.
unsigned GetKindBase(ObjectKind kind);
int GetKindSlotLimit(ObjectKind kind);

// Process-wide cap of the sub-steps of every dynamic object's frame motion; 20 at start.
void SetMaximumInterpolationValue(int n); // ignores n <= 1
int GetMaximumInterpolationValue();
// A stored value, as a dynamic object's record carries it, kept as it is so that a save
// loaded and saved again is the same. Values below 1 would leave motions without sub-steps and
// are ignored.
void RestoreMaximumInterpolationValue(int n);
// Most sub-steps a frame's motion is cut into, whatever the cap: a cap read from a damaged save
// must not cut a far motion into billions of them, each tested against every partner and
// shape. A move of up to 1,000 units (about the window's width) is still cut as finely as
// the cap asks.
inline constexpr int MaxSubSteps = 1000;
// How many sub-steps a frame's motion of about `steps` (one a unit moved or a degree turned)
// is cut into: at least 1, no more than the cap nor MaxSubSteps.
int SubStepsFor(float steps);

// Tag of the constructors that build an empty object for its Load.
struct ForLoading {};
inline constexpr ForLoading forLoading{};

class MainCollisionObject : public Core::Base {
public:
    MainCollisionObject() = default;
    MainCollisionObject(const MainCollisionObject&) = default;
    MainCollisionObject& operator=(const MainCollisionObject&) = default;
    // Virtual so that an object handed over as a MainCollisionObject can be deleted by it.
    virtual ~MainCollisionObject() = default;

    ObjectKind GetKind() const { return kind; }
    void SetGameObject(Plaxen::GameObject* object) { owner = object; }
    Plaxen::GameObject* GetGameObject() const { return owner; }

    // The kind as a 4-byte integer; loading clears the owner.
    void Save(Core::File& file) const;
    void Load(Core::File& file);
    MainCollisionObject* Clone() const;

    ObjectKind kind = ObjectKind::None;
    Plaxen::GameObject* owner = nullptr; // not owned
};

// A circle of a layer's fixed geometry, in world coordinates.
class StaticCollisionCircle : public MainCollisionObject {
public:
    StaticCollisionCircle();
    StaticCollisionCircle(const StaticCollisionCircle& other);
    StaticCollisionCircle& operator=(const StaticCollisionCircle& other);
    ~StaticCollisionCircle() override;
    StaticCollisionCircle* Clone() const;

    // The shape owns the circle from then on.
    void SetCircle(Math::Circle2D* c);
    Math::Circle2D* GetCircle() const { return circle; }
    int GetId() const { return id; }
    void SetUserId(unsigned value) { userId = value; }
    unsigned GetUserId() const { return userId; }
    void SetZCollision(unsigned char z) { zCollision = z; }
    unsigned char GetZCollision() const { return zCollision; }

    static void ResetIdCounter() { nextId = 1; }
    static int GetNextId() { return nextId; }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<StaticCollisionCircle> ScriptMethods[];
    int ScriptSetZCollision(lua_State* L);
    int ScriptSetCircle(lua_State* L);
    int ScriptGetCircle(lua_State* L);
    int ScriptGetId(lua_State* L);
    int ScriptSetUserId(lua_State* L);
    int ScriptGetUserId(lua_State* L);
    int ScriptGetZ_Collision(lua_State* L);

    Math::Circle2D* circle = nullptr;
    int id;
    unsigned userId = 0;
    unsigned char zCollision = 0;
    bool tested = false; // set by the layer pass once tested against the current object
    int slotIndex = 0;   // the layer's slot, which results name it by; not stored

private:
    static int nextId;
};

// A line segment of a layer's fixed geometry, in world coordinates.
class StaticCollisionLineSegment : public MainCollisionObject {
public:
    StaticCollisionLineSegment();
    StaticCollisionLineSegment(const StaticCollisionLineSegment& other);
    StaticCollisionLineSegment& operator=(const StaticCollisionLineSegment& other);
    ~StaticCollisionLineSegment() override;
    StaticCollisionLineSegment* Clone() const;

    // The shape owns the segment from then on.
    void SetLineSegment(Math::LineSegment2D* segment);
    Math::LineSegment2D* GetLineSegment() const { return lineSegment; }
    int GetId() const { return id; }
    void SetUserId(unsigned value) { userId = value; }
    unsigned GetUserId() const { return userId; }
    void SetZCollision(unsigned char z) { zCollision = z; }
    unsigned char GetZCollision() const { return zCollision; }

    static void ResetIdCounter() { nextId = 1; }
    static int GetNextId() { return nextId; }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    int PushToLua(lua_State* L) override;
    static const LuaMethodEntry<StaticCollisionLineSegment> ScriptMethods[];
    int ScriptSetZCollision(lua_State* L);
    int ScriptSetLineSegment(lua_State* L);
    int ScriptGetLineSegment(lua_State* L);
    int ScriptGetId(lua_State* L);
    int ScriptSetUserId(lua_State* L);
    int ScriptGetUserId(lua_State* L);
    int ScriptGetZ_Collision(lua_State* L);

    Math::LineSegment2D* lineSegment = nullptr;
    int id;
    unsigned userId = 0;
    unsigned char zCollision = 0;
    bool tested = false;
    int slotIndex = 0; // the layer's slot; not stored

private:
    static int nextId;
};

} // namespace Collision2D
