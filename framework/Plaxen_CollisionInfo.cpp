/*
 * Answers questions about the last collision pass by reading the record pools of one result
 * buffer. Count methods and record getters share the same cut-down count, so a loop that runs to a
 * count can use the matching getter's result without a null test. Partner objects are not stored
 * in the records: their ids are looked up in the running game's collision engine on each call, so
 * a partner that has gone gives null. The queries by name, user id or tile-map entry are loops
 * over these getters, and without a buffer they find nothing.
 */
#include "framework/Plaxen_CollisionInfo.h"

#include <algorithm>

#include "collision/Collision_Engine.h"
#include "collision/Collision_Utilities.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_GameObject.h"

namespace Plaxen {

namespace {

// The records a pool holds from the last pass; a count that a loaded buffer carries beyond its
// records is cut to them.
template <class Vector, class Count>
int Filled(const Vector& records, Count count)
{
    // A count of 12 over 8 records gives 8, and -1 gives 0. Widening comes first so that signed
    // and unsigned counts are compared with the pool's size in one type.
    const long long n = static_cast<long long>(count);
    return static_cast<int>(std::clamp<long long>(n, 0, static_cast<long long>(records.size())));
}

// The index is tested against the filled count, not the pool's size: with 3 of 8 records filled,
// index 3 gives null although the slot exists, because it may hold leftovers of an earlier pass.
template <class Vector, class Count>
auto* Record(Vector& records, Count count, int index)
{
    return index >= 0 && index < Filled(records, count) ? &records[static_cast<std::size_t>(index)] : nullptr;
}

// The point arrays of a record have MaxPoints elements, so the stored number is cut to that before
// a loop indexes them.
int Points(const Collision2D::ShapeCollisionRecord& record)
{
    return std::clamp(record.numberOfIntersectedPoints, 0, Collision2D::ShapeCollisionRecord::MaxPoints);
}

// The owner of the collision object an id names, when it is of the wanted kind.
GameObject* OwnerOf(int id, Collision2D::ObjectKind kind)
{
    // Without a running game, or once its collision engine is gone, every partner lookup gives
    // null.
    Game* game = Game::GetGame();
    Collision2D::CollisionEngine* engine = game ? game->GetCollisionEngine() : nullptr;
    if (!engine)
        return nullptr;
    Collision2D::MainCollisionObject* object = engine->GetCollisionObject(static_cast<Collision2D::ObjectId>(id));
    // The kind is compared as well, so an id that now names an object of another kind gives null,
    // not that object's owner.
    return object && object->GetKind() == kind ? object->GetGameObject() : nullptr;
}

// The tile-map queries fill this by position, as in {id, -1, cellX, cellY, side}, so the order of
// the fields must stay as it is.
struct EntryFilter {
    int id;
    int hotSpot;
    int cellX;
    int cellY;
    int side;

    bool Matches(const Collision2D::TMAP_DATA_BASE& e) const
    {
        // Only -1 turns the id test off: an id of -2 is compared like any other, while any
        // negative hot spot or cell means no test.
        return (id == -1 || id == e.id) && (hotSpot < 0 || hotSpot == e.hotSpotIndex) &&
               (cellX < 0 || cellX == e.cellX) && (cellY < 0 || cellY == e.cellY) &&
               (side == 0 || side == e.collisionSide);
    }
};

// Indices written to out count from the beginning of the entry list, not from start: with start 3,
// a match at entry 5 is reported as 5. A negative start counts as 0, and one at or beyond the
// filled count leaves out empty and returns false.
template <class Entries>
bool CollectEntries(const Entries& entries, unsigned count, const EntryFilter& filter, std::vector<uint8_t>& out,
                    int start)
{
    out.clear();
    const int n = Filled(entries, count);
    for (int e = std::max(start, 0); e < n; ++e)
        if (filter.Matches(entries[static_cast<std::size_t>(e)]))
            out.push_back(static_cast<uint8_t>(e));
    return !out.empty();
}

} // namespace

int CollisionInfo::GetNumberOfCollidedSprites(bool geometry) const
{
    if (!m_buffer)
        return 0;
    return geometry ? Filled(m_buffer->dynamicGeometries, m_buffer->currentDynamicGeometriesNumber)
                    : Filled(m_buffer->rectangles, m_buffer->currentRectanglesNumber);
}

int CollisionInfo::GetNumberOfCollidedCircles() const
{
    return m_buffer ? Filled(m_buffer->circles, m_buffer->currentCirclesNumber) : 0;
}

int CollisionInfo::GetNumberOfCollidedLineSegments() const
{
    return m_buffer ? Filled(m_buffer->lineSegments, m_buffer->currentLineSegmentsNumber) : 0;
}

int CollisionInfo::GetNumberOfCollidedTileMaps() const
{
    return m_buffer ? Filled(m_buffer->tileMaps, m_buffer->currentTileMapsNumber) : 0;
}

Collision2D::BRECT_C* CollisionInfo::GetCollidedRectangleData(int index) const
{
    return m_buffer ? Record(m_buffer->rectangles, m_buffer->currentRectanglesNumber, index) : nullptr;
}

Collision2D::DGEO_C* CollisionInfo::GetCollidedGeometryData(int index) const
{
    return m_buffer ? Record(m_buffer->dynamicGeometries, m_buffer->currentDynamicGeometriesNumber, index) : nullptr;
}

Collision2D::CIR_C* CollisionInfo::GetCollidedCircleData(int index) const
{
    return m_buffer ? Record(m_buffer->circles, m_buffer->currentCirclesNumber, index) : nullptr;
}

Collision2D::LNS_C* CollisionInfo::GetCollidedLineSegmentData(int index) const
{
    return m_buffer ? Record(m_buffer->lineSegments, m_buffer->currentLineSegmentsNumber, index) : nullptr;
}

Collision2D::TMAP_C* CollisionInfo::GetCollidedTileMapData(int index) const
{
    return m_buffer ? Record(m_buffer->tileMaps, m_buffer->currentTileMapsNumber, index) : nullptr;
}

GameObject* CollisionInfo::GetCollidedSprite(int index, bool geometry) const
{
    if (geometry) {
        // Dynamic geometry and bounding rectangles are separate pools, so the same index names
        // different partners depending on the flag.
        const Collision2D::DGEO_C* record = GetCollidedGeometryData(index);
        return record ? OwnerOf(record->id, Collision2D::ObjectKind::DynamicObject) : nullptr;
    }
    const Collision2D::BRECT_C* record = GetCollidedRectangleData(index);
    return record ? OwnerOf(record->id, Collision2D::ObjectKind::DynamicObject) : nullptr;
}

GameObject* CollisionInfo::GetCollidedTileMap(int index) const
{
    const Collision2D::TMAP_C* record = GetCollidedTileMapData(index);
    return record ? OwnerOf(record->id, Collision2D::ObjectKind::TileMap) : nullptr;
}

bool CollisionInfo::IsCollidedWithSprite(const std::string& name, bool geometry) const
{
    for (int i = 0, n = GetNumberOfCollidedSprites(geometry); i < n; ++i) {
        GameObject* partner = GetCollidedSprite(i, geometry);
        // A record whose partner has gone is passed over, and the search goes on with the next
        // one.
        if (partner && partner->GetName() == name)
            return true;
    }
    return false;
}

bool CollisionInfo::IsCollidedWithSpriteLineSegment(int userId) const
{
    for (int i = 0, n = GetNumberOfCollidedSprites(true); i < n; ++i) {
        // No null test is needed: i stays below the same filled count that the getter checks
        // against.
        const Collision2D::DGEO_C* record = GetCollidedGeometryData(i);
        // The segments nested in a geometry record carry a count of their own, which is cut to
        // their list in the same way.
        for (int j = 0, m = Filled(record->lineSegments, record->currentLineSegmentsNumber); j < m; ++j)
            if (static_cast<int>(record->lineSegments[static_cast<std::size_t>(j)].userId) == userId)
                return true;
    }
    return false;
}

bool CollisionInfo::IsCollidedWithSpriteCircle(int userId) const
{
    for (int i = 0, n = GetNumberOfCollidedSprites(true); i < n; ++i) {
        const Collision2D::DGEO_C* record = GetCollidedGeometryData(i);
        for (int j = 0, m = Filled(record->circles, record->currentCirclesNumber); j < m; ++j)
            if (static_cast<int>(record->circles[static_cast<std::size_t>(j)].userId) == userId)
                return true;
    }
    return false;
}

bool CollisionInfo::IsCollidedWithLineSegment(int userId) const
{
    for (int i = 0, n = GetNumberOfCollidedLineSegments(); i < n; ++i)
        if (static_cast<int>(GetCollidedLineSegmentData(i)->userId) == userId)
            return true;
    return false;
}

bool CollisionInfo::IsCollidedWithCircle(int userId) const
{
    for (int i = 0, n = GetNumberOfCollidedCircles(); i < n; ++i)
        if (static_cast<int>(GetCollidedCircleData(i)->userId) == userId)
            return true;
    return false;
}

bool CollisionInfo::IsCollidedWithTileMap(const std::string& name) const
{
    for (int i = 0, n = GetNumberOfCollidedTileMaps(); i < n; ++i) {
        GameObject* owner = GetCollidedTileMap(i);
        if (owner && owner->GetName() == name)
            return true;
    }
    return false;
}

// Common search behind the four public forms. It looks at static circles, then static line
// segments, then the shapes inside dynamic-geometry records, and stops at the first hit. The flag
// lineSegment chooses which of the object's own id lists is read, not which kind of partner is
// searched.
bool CollisionInfo::IsMyShapeCollided(bool lineSegment, int userId, bool anyPartner, int partnerUserId) const
{
    // Own ids are stored per contact point, in one list for line segments and another for circles.
    auto own = [lineSegment](const Collision2D::ShapeCollisionRecord& r, int point) {
        return lineSegment ? r.myLineSegmentUserId[point] : r.myCircleUserId[point];
    };
    // With anyPartner set the partner's id is not looked at, which is why the one-argument forms
    // can pass 0 for it.
    auto partnerFits = [&](const Collision2D::ShapeCollisionRecord& r) {
        return anyPartner || static_cast<int>(r.userId) == partnerUserId;
    };
    // Static shapes: every contact point names the own shape that made it.
    auto staticHit = [&](const Collision2D::ShapeCollisionRecord& r) {
        if (!partnerFits(r))
            return false;
        // A record without contact points cannot match, even when its partner fits.
        for (int p = 0, n = Points(r); p < n; ++p)
            if (own(r, p) == userId)
                return true;
        return false;
    };
    for (int i = 0, n = GetNumberOfCollidedCircles(); i < n; ++i)
        if (staticHit(*GetCollidedCircleData(i)))
            return true;
    for (int i = 0, n = GetNumberOfCollidedLineSegments(); i < n; ++i)
        if (staticHit(*GetCollidedLineSegmentData(i)))
            return true;
    // Partner sub-records of dynamic geometry: only their first own-shape entry counts.
    auto subHit = [&](const Collision2D::ShapeCollisionRecord& r) { return partnerFits(r) && own(r, 0) == userId; };
    // Both partner lists are searched whichever own shape is asked for, since an own circle may
    // have touched a partner's segment and the other way round.
    for (int i = 0, n = GetNumberOfCollidedSprites(true); i < n; ++i) {
        const Collision2D::DGEO_C* record = GetCollidedGeometryData(i);
        for (int j = 0, m = Filled(record->lineSegments, record->currentLineSegmentsNumber); j < m; ++j)
            if (subHit(record->lineSegments[static_cast<std::size_t>(j)]))
                return true;
        for (int j = 0, m = Filled(record->circles, record->currentCirclesNumber); j < m; ++j)
            if (subHit(record->circles[static_cast<std::size_t>(j)]))
                return true;
    }
    return false;
}

bool CollisionInfo::IsMyLineSegmentCollided(int userId) const { return IsMyShapeCollided(true, userId, true, 0); }

bool CollisionInfo::IsMyCircleCollided(int userId) const { return IsMyShapeCollided(false, userId, true, 0); }

bool CollisionInfo::IsMyLineSegmentCollided(int userId, int partnerUserId) const
{
    return IsMyShapeCollided(true, userId, false, partnerUserId);
}

bool CollisionInfo::IsMyCircleCollided(int userId, int partnerUserId) const
{
    return IsMyShapeCollided(false, userId, false, partnerUserId);
}

bool CollisionInfo::GetTileMapNewEntries_UsingBoundingRectangle(int id, int cellX, int cellY, int side, int record,
                                                                std::vector<uint8_t>& out, int start) const
{
    // Emptied here as well as in CollectEntries, which is not reached when the record index is out
    // of range; the caller must not find old indices in out then.
    out.clear();
    const Collision2D::TMAP_C* r = GetCollidedTileMapData(record);
    // The -1 in second place switches the hot-spot test off, so entries of any hot spot can match.
    return r && CollectEntries(r->newEntries, r->currentNewIdsNumber, {id, -1, cellX, cellY, side}, out, start);
}

bool CollisionInfo::GetTileMapStaticEntries_UsingBoundingRectangle(int id, int cellX, int cellY, int side,
                                                                   int record, std::vector<uint8_t>& out,
                                                                   int start) const
{
    out.clear();
    const Collision2D::TMAP_C* r = GetCollidedTileMapData(record);
    return r && CollectEntries(r->staticEntries, r->currentStaticIdsNumber, {id, -1, cellX, cellY, side}, out, start);
}

bool CollisionInfo::GetTileMapNewEntries_UsingHotSpot(int id, int hotSpot, int cellX, int cellY, int side, int record,
                                                      std::vector<uint8_t>& out, int start) const
{
    out.clear();
    const Collision2D::TMAP_C* r = GetCollidedTileMapData(record);
    return r && CollectEntries(r->newEntries, r->currentNewIdsNumber, {id, hotSpot, cellX, cellY, side}, out, start);
}

bool CollisionInfo::GetTileMapStaticEntries_UsingHotSpot(int id, int hotSpot, int cellX, int cellY, int record,
                                                         std::vector<uint8_t>& out, int start) const
{
    out.clear();
    const Collision2D::TMAP_C* r = GetCollidedTileMapData(record);
    // This query takes no side, and the 0 in last place turns that test off.
    return r && CollectEntries(r->staticEntries, r->currentStaticIdsNumber, {id, hotSpot, cellX, cellY, 0}, out, start);
}

} // namespace Plaxen
