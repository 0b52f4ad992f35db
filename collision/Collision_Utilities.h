#pragma once
// Rectangles of the collision world, the result records that a collision pass writes and the
// per-object buffer that holds them, and the checks that keep stored counts honest.
#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/Core_Object.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"

namespace Core {
class File;
}
namespace Plaxen {
class GameObject;
}

namespace Collision2D {

// Axis-aligned rectangle; y points up, so top > bottom in a proper rectangle.
struct VekRect final : Core::Base {
    float top = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    VekRect() = default;
    VekRect(float t, float l, float r, float b) : top(t), left(l), right(r), bottom(b) {}
    VekRect(const VekRect& other) : Core::Base(), top(other.top), left(other.left), right(other.right), bottom(other.bottom) {}
    VekRect& operator=(const VekRect& other)
    {
        top = other.top;
        left = other.left;
        right = other.right;
        bottom = other.bottom;
        return *this;
    }
    // Script constructor: the four sides from arguments 1 to 4 when all are given.
    explicit VekRect(lua_State* L);

    // top, left, right, bottom as 4-byte floats.
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    // Pushes a copy that the script owns: the userdata holds the rectangle itself, so it stays
    // valid for as long as the script keeps it.
    int PushToLua(lua_State* L) override;
};

inline bool operator==(const VekRect& a, const VekRect& b)
{
    return a.top == b.top && a.left == b.left && a.right == b.right && a.bottom == b.bottom;
}

// Overlapping or touching (shared edges and corners count). Inline, like the intersection: the
// pass pairs and tests objects with them.
inline bool RectanglesOverlap(const VekRect& a, const VekRect& b)
{
    bool horizontal = (b.right >= a.left && b.right <= a.right) || (b.left >= a.left && b.left <= a.right) ||
                      (b.left <= a.left && a.right <= b.right);
    bool vertical = (b.bottom >= a.bottom && b.bottom <= a.top) || (b.top >= a.bottom && b.top <= a.top) ||
                    (b.bottom <= a.bottom && a.top <= b.top);
    return horizontal && vertical;
}
// Writes the intersection; true only when it is at least one unit wide and high.
inline bool IntersectRectangles(const VekRect& a, const VekRect& b, VekRect& out)
{
    out.right = std::min(a.right, b.right);
    out.bottom = std::max(a.bottom, b.bottom);
    out.left = std::max(a.left, b.left);
    out.top = std::min(a.top, b.top);
    // Compared as floats: a width truncated to int is positive exactly from one unit on, and
    // sides a script placed at NaN or beyond an int convert to nothing.
    return out.right - out.left >= 1.0f && out.top - out.bottom >= 1.0f;
}
// The first inside the second, edges included.
bool RectangleInside(const VekRect& inner, const VekRect& outer);
void UniteRectangles(const VekRect& a, const VekRect& b, VekRect& out);
// Places a rectangle given in an object's own coordinates: turned about its own origin by
// degrees, then moved by position; out is the axis-aligned box of the result.
void TransformRectangle(const VekRect& r, VekRect& out, Math::Vector2D position, float degrees);
// 1 above, 2 below, 4 right, 8 left.
int ComputeOutcode(float x, float y, float xMin, float xMax, float yMin, float yMax);
// Border crossings of a segment with a box (edges 0 top, 1 left, 2 bottom, 3 right); returns
// how many were written (at most 2).
int ClipLineSegmentToRectangle(float x0, float y0, float x1, float y1, float xMin, float xMax, float yMin,
                               float yMax, Math::Point2D* points, unsigned char* edges);
// Radians, between -pi/2 and 3pi/2, of a unit direction.
float AngleOfDirection(float x, float y);
bool CircleTouchesRectangle(float x, float y, float radius, float xMin, float xMax, float yMin, float yMax);

// Bit for bit: -0 and 0 differ, a NaN equals itself. What a pass keeps from a frame before is
// kept only when its inputs are the same in this sense.
// Inline: the refresh of every resting object compares its inputs with these.
inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Both coordinates in one comparison: a vector is two floats and nothing else.
inline bool SameBits(const Math::Vector2D& a, const Math::Vector2D& b)
{
    static_assert(std::is_trivially_copyable_v<Math::Vector2D> && sizeof(Math::Vector2D) == 2 * sizeof(float));
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool SameBits(const VekRect& a, const VekRect& b)
{
    // Field by field: the vtable pointer is no part of the value.
    return SameBits(a.top, b.top) && SameBits(a.left, b.left) && SameBits(a.right, b.right) &&
           SameBits(a.bottom, b.bottom);
}
// Integers, enums and pointers: equal values have equal bits.
template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>)
inline bool SameBits(T a, T b)
{
    return a == b;
}

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
inline int TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Off, every refresh of a dynamic object places its shapes anew and every reset of a result
// buffer clears its whole pools: the pass without its savings, for comparison. Results are the
// same either way.
void SetIncrementalPass(bool on);
bool IsIncrementalPass();

// Own-shape user id entry that holds no user id.
inline constexpr int NO_USER_ID = 192038273;

class COLLISION_C {
public:
    COLLISION_C() = default;
    COLLISION_C(const COLLISION_C&) = default;
    COLLISION_C& operator=(const COLLISION_C&) = default;
    virtual ~COLLISION_C() = default;

    virtual void Save(Core::File& file) const;
    virtual void Load(Core::File& file);

    int id = 0; // ObjectId of the object collided with
    Math::Point2D contactPosition;
    float contactOrientation = 0.0f;
    float penetrationDistance = 0.0f;
};

// Rectangle overlap of two objects of collision type 0.
class BRECT_C {
public:
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    Plaxen::GameObject* gameObject = nullptr; // not saved
    int id = 0;
    VekRect rectangleIntersection;
    Math::Point2D contactPosition;
    float contactOrientation = 0.0f;
};

// Hit on a shape: the common layout of CIR_C and LNS_C.
class ShapeCollisionRecord : public COLLISION_C {
public:
    static constexpr int MaxPoints = 4;

    ShapeCollisionRecord();
    void Save(Core::File& file) const override;
    void Load(Core::File& file) override;

    Plaxen::GameObject* gameObject = nullptr; // not saved
    Math::Point2D contactPoint[MaxPoints];
    Math::Vector2D normal[MaxPoints];
    int numberOfIntersectedPoints = 0;
    unsigned userId = 0;
    int myCircleUserId[MaxPoints];
    int myLineSegmentUserId[MaxPoints];
};

// Counts a committed record. The capacity grows by its step as a stored and reported value,
// while the pool holds only the records written so far and the next one to fill.
template <class Pool, class Count>
inline void CommitRecord(Pool& pool, Count& count, Count& capacity, Count delta)
{
    if (++count >= capacity)
        capacity += delta;
    if (pool.size() <= static_cast<std::size_t>(count)) [[unlikely]]
        pool.resize(static_cast<std::size_t>(count) + 1);
}
// The record a pool fills next, its pool marked in written.
template <class Pool>
inline auto& PendingRecord(Pool& pool, int count, unsigned char& written, unsigned char bit)
{
    written |= bit;
    return pool[static_cast<std::size_t>(count)];
}

// Hit on a circle.
class CIR_C : public ShapeCollisionRecord {};
// Hit on a line segment.
class LNS_C : public ShapeCollisionRecord {};

// Hit on another dynamic object's geometry.
class DGEO_C : public COLLISION_C {
public:
    DGEO_C();
    void Save(Core::File& file) const override;
    void Load(Core::File& file) override;

    void CommitLineSegmentResult();
    void CommitCircleResult();

    Plaxen::GameObject* gameObject = nullptr; // not saved
    std::vector<LNS_C> lineSegments;
    std::vector<CIR_C> circles;
    int currentLineSegmentsNumber = 0;
    int currentCirclesNumber = 0;
    int deltaBuffer = 5;
    int buffer_LineSegments = 5;
    int buffer_Circles = 5;
};

struct TMAP_DATA_BASE {
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    unsigned char id = 0;
    int cellX = 0;
    int cellY = 0;
    int collisionSide = 0;
    int hotSpotIndex = 0;
};

struct TMAP_DATA : TMAP_DATA_BASE {
    void Save(Core::File& file) const;
    void Load(Core::File& file);

    Math::Point2D position;
    Math::Vector2D normal;
    float zAngle = 0.0f;
};

// Hit on a tile map.
class TMAP_C : public COLLISION_C {
public:
    TMAP_C();
    void Save(Core::File& file) const override;
    void Load(Core::File& file) override;

    void AddNewEntry(TMAP_DATA entry);
    void AddStaticEntry(TMAP_DATA_BASE entry);

    Plaxen::GameObject* gameObject = nullptr; // not saved
    unsigned deltaBuffer = 5;
    unsigned currentNewIdsNumber = 0;
    unsigned currentStaticIdsNumber = 0;
    unsigned buffer_NewIds = 20;
    unsigned buffer_StaticIds = 20;
    std::vector<TMAP_DATA> newEntries;
    std::vector<TMAP_DATA_BASE> staticEntries;
};

// One dynamic object's results of the current pass: five pools of records reused from frame
// to frame. The record at index count of a pool always exists and is the next one to fill.
class CollisionResultBuffer {
public:
    CollisionResultBuffer();

    // Inline: the pass commits every rectangle result of every pair.
    void CommitRectangleResult()
    {
        written |= RectanglesWritten;
        CommitRecord(rectangles, currentRectanglesNumber, buffer_Rectangles, deltaBuffer);
    }
    void CommitDynamicGeometryResult();
    void CommitCircleResult();
    void CommitLineSegmentResult();
    void CommitTileMapResult();

    // The pending record of a pool, to be filled by the narrow phase.
    BRECT_C& PendingRectangle()
    {
        return PendingRecord(rectangles, currentRectanglesNumber, written, RectanglesWritten);
    }
    DGEO_C& PendingDynamicGeometry();
    CIR_C& PendingCircle();
    LNS_C& PendingLineSegment();
    TMAP_C& PendingTileMap();

    // Counts back to 0 and own-shape user ids back to NO_USER_ID; contact data stays.
    void Reset();
    bool HasResults() const;

    void Save(Core::File& file) const;
    void Load(Core::File& file);

    // The pools written since the last reset, a bit each: the next reset clears the records of
    // those only, and has nothing to do when none was written, so that a resting object that met
    // nothing does not touch its pools. Set by the pending-record accessors, the commits and
    // loading.
    enum : unsigned char {
        RectanglesWritten = 1,
        GeometriesWritten = 2,
        CirclesWritten = 4,
        LineSegmentsWritten = 8,
        TileMapsWritten = 16,
        AllWritten = 31
    };
    unsigned char written = AllWritten;
    // What a rectangle result and a reset read and write come first, side by side.
    std::vector<BRECT_C> rectangles;
    int currentRectanglesNumber = 0;
    int buffer_Rectangles = 5;
    int deltaBuffer = 5;
    int currentDynamicGeometriesNumber = 0;
    int currentCirclesNumber = 0;
    int currentLineSegmentsNumber = 0;
    int currentTileMapsNumber = 0;
    std::vector<DGEO_C> dynamicGeometries;
    std::vector<CIR_C> circles;
    std::vector<LNS_C> lineSegments;
    std::vector<TMAP_C> tileMaps;
    int buffer_DynamicGeometries = 5;
    int buffer_Circles = 5;
    int buffer_LineSegments = 5;
    int buffer_TileMaps = 20;
    int initialBuffer_TileMaps = 20;
};

// Conversion of result records into script tables made by the script's own constructors
// ("CreateCIR_C" ...). Each answers the stack index of the table, or -1 for a null record.
int PushCOLLISION_C(lua_State* L, const COLLISION_C* record);
int PushBRECT_C(lua_State* L, const BRECT_C* record);
int PushCIR_C(lua_State* L, const CIR_C* record);
int PushLNS_C(lua_State* L, const LNS_C* record);
int PushDGEO_C(lua_State* L, const DGEO_C* record);
int PushTMAP_DATA_BASE(lua_State* L, const TMAP_DATA_BASE* record);
int PushTMAP_DATA(lua_State* L, const TMAP_DATA* record);
int PushTMAP_C(lua_State* L, const TMAP_C* record);
// A rectangle as a plain table with "top", "left", "right", "bottom".
int PushVekRect(lua_State* L, const VekRect& rectangle);
// Four values as one array table through the script's "CreateArrayTable".
int PushPoint2DArray(lua_State* L, const Math::Point2D* points);
int PushVector2DArray(lua_State* L, const Math::Vector2D* vectors);
int PushIntArray(lua_State* L, const int* values);

// Script support shared by the collision classes.
namespace Script {
// Geometry values (circles, line segments) are no engine objects: a script gets a copy of its
// own, held in the userdata with the registry metatable of that name, so that nothing it keeps
// can outlive what it points into. Returns 1.
int PushValue(lua_State* L, const void* value, std::size_t size, const char* metatable);
template <class T>
int PushGeometry(lua_State* L, const T& value, const char* metatable)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return PushValue(L, &value, sizeof(T), metatable);
}
// The value held by the userdata at index when its metatable is the registry's entry of that
// name and it holds `size` bytes; null for anything else.
const void* CheckedValue(lua_State* L, int index, const char* metatable, std::size_t size);
template <class T>
const T* CheckedGeometry(lua_State* L, int index, const char* metatable)
{
    return static_cast<const T*>(CheckedValue(L, index, metatable, sizeof(T)));
}
// Arguments: numbers truncated toward zero (saturating), bytes as their low 8 bits, flags by
// the script's truth rule. A non-number raises the script's argument error.
int64_t Integer(lua_State* L, int index);
inline unsigned char Byte(lua_State* L, int index) { return static_cast<unsigned char>(Integer(L, index) & 0xFF); }
inline float Number(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }
inline bool Flag(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
inline int Count(lua_State* L) { return lua_gettop(L); }
// A property of a script class: read pushes the value (one result), write takes the value at
// stack index 3.
struct Property {
    const char* name;
    int (*get)(lua_State* L, Core::Base* object);
    void (*set)(lua_State* L, Core::Base* object);
};
// Lets the class's userdata read and write its properties beside its methods. The table ends
// with a null name.
void InstallProperties(lua_State* L, const char* scriptName, const Property* properties);
// A new table of the values at keys 1, 2, ... as push pushes them; a push answering 0 uses no
// key.
template <class Range, class Push>
int PushList(lua_State* L, const Range& range, Push push)
{
    lua_createtable(L, 0, 0);
    int key = 1;
    for (const auto& element : range) {
        if (push(element) > 0)
            lua_rawseti(L, -2, key++);
    }
    return 1;
}
} // namespace Script

// In a .cpp that includes script/Lua_ScriptEngine.h: installs a class's method table and its
// property table under its script name.
#define COLLISION_SCRIPT_CLASS(Type, Name, Methods, Properties)                                    \
    namespace {                                                                                     \
    const ::LuaClassRegistrar CORE_CONCAT(s_collisionScript_, __LINE__)(Name, [](lua_State* L) {    \
        ::InstallMethodTable<Type>(L, Name, Methods);                                               \
        ::Collision2D::Script::InstallProperties(L, Name, Properties);                              \
    });                                                                                             \
    }

// Checks of stored sizes, so that a damaged stream can neither make a reader run past what
// it holds nor allocate without bound. A failed check puts the stream in its error state.
namespace Stored {
// Largest count a stored list may claim.
inline constexpr int MaxCapacity = 1 << 16;
// Largest capacity a stored result pool may claim: pools grow by the hits of one frame.
inline constexpr int MaxPoolCapacity = 4096;
// A count of records of at least recordBytes each: negative counts read as 0; a count that
// the remaining bytes cannot hold is an error and reads as 0.
int CheckCount(Core::File& file, int count, uint64_t recordBytes);
// A pool's capacity for count used records: at least count + 1; above limit an error.
int CheckCapacity(Core::File& file, int capacity, int count, int limit = MaxCapacity);
} // namespace Stored

} // namespace Collision2D
