/*
 * Geometry helpers, collision result records and their transfer to files and Lua. Tests against
 * objects and maps fill records in the pools of a CollisionResultBuffer: a Pending call gives the
 * record to write, the matching Commit call counts it, and Reset returns the buffer to an empty
 * state for the next pass. Save and Load keep the counted records, with stored sizes checked
 * before memory is reserved for them. The Push functions turn records into Lua tables through
 * constructors found among the script's globals, while the Script functions give userdata its
 * typed checks and named properties.
 */
#include "collision/Collision_Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Core_File.h"
#include "core/math/Math_Matrix3x3.h"
#include "script/Lua_ScriptEngine.h"

namespace Collision2D {

namespace {
// These sizes follow the Save functions below and must change with them. The common part is an id,
// two position values, an orientation and a distance: five values of 4 bytes, so 20.
constexpr uint64_t CollisionPartBytes = 20;
constexpr uint64_t RectangleRecordBytes = 32;
// The common 20 bytes, four contact entries of 24 bytes (four floats and two ids), then the point
// count and the user id: 20 + 96 + 8 = 124.
constexpr uint64_t ShapeRecordBytes = 124;
// A lower bound, as the inner records come on top: two capacity and count pairs and the growth
// step add 20 bytes even when both inner pools are empty. The tile-map size below is a minimum in
// the same way.
constexpr uint64_t DynamicGeometryRecordBytes = CollisionPartBytes + 20;
constexpr uint64_t TileMapRecordBytes = CollisionPartBytes + 20;
// One byte for the id and four 32-bit integers. A new entry adds five floats for position, normal
// and angle, which gives 37.
constexpr uint64_t TileEntryBaseBytes = 17;
constexpr uint64_t TileEntryBytes = 37;

// Reads a pool's stored capacity and count and checks them.
void ReadPoolSize(Core::File& file, int& capacity, int& count, uint64_t recordBytes)
{
    int32_t storedCapacity = 0, storedCount = 0;
    file >> storedCapacity >> storedCount;
    // The count is settled first because the capacity is then raised to at least one more than it.
    count = Stored::CheckCount(file, storedCount, recordBytes);
    capacity = Stored::CheckCapacity(file, storedCapacity, count, Stored::MaxPoolCapacity);
}

// The same for sizes already read as unsigned values.
void CheckPoolSize(Core::File& file, unsigned& capacity, unsigned& count, uint64_t recordBytes)
{
    // Values above the largest int are cut to it before the cast. Otherwise they would turn
    // negative and pass as an empty pool, where now they are refused as too large.
    int n = Stored::CheckCount(file, static_cast<int>(std::min<unsigned>(count, 0x7FFFFFFFu)), recordBytes);
    int c = Stored::CheckCapacity(file, static_cast<int>(std::min<unsigned>(capacity, 0x7FFFFFFFu)), n,
                                  Stored::MaxPoolCapacity);
    count = static_cast<unsigned>(n);
    capacity = static_cast<unsigned>(c);
}

// A stored growth step below 1 would stop a full pool from growing.
int CheckDelta(int delta) { return delta < 1 || delta > Stored::MaxPoolCapacity ? 5 : delta; }
} // namespace

namespace Stored {
// Gives the count to use for a stored pool. Zero, a negative count or a file already in error
// yields 0 without marking a new error; a count the rest of the file cannot hold, or one at the
// capacity limit, marks the file and yields 0. Ten shape records need 1240 bytes, so with 1000
// bytes left the answer is 0.
int CheckCount(Core::File& file, int count, uint64_t recordBytes)
{
    if (count <= 0 || file.HasError())
        return 0;
    uint64_t remaining = file.GetRemaining();
    // The count is widened to 64 bits before the multiplication, so the product cannot wrap round
    // to a small number. When the remaining length is unknown, the limit below is the bound that
    // still applies.
    if (remaining != Core::File::UnknownRemaining && static_cast<uint64_t>(count) * recordBytes > remaining) {
        file.SetError();
        return 0;
    }
    if (count >= MaxCapacity) {
        file.SetError();
        return 0;
    }
    return count;
}

// The result is at least count + 1, which leaves room for the pending record behind the counted
// ones. A stored capacity of 3 with 5 records becomes 6; one above the limit marks the file as
// failed and falls back to count + 1.
int CheckCapacity(Core::File& file, int capacity, int count, int limit)
{
    if (capacity > limit) {
        file.SetError();
        return count + 1;
    }
    return std::max(capacity, count + 1);
}
} // namespace Stored

// Rectangles.

void VekRect::Save(Core::File& file) const { file << top << left << right << bottom; }

// The order top, left, right, bottom is the file format, shared with Save and with the arguments
// of the script constructor.
void VekRect::Load(Core::File& file) { file >> top >> left >> right >> bottom; }

// The y axis points up, so top is the larger value. Shared edges count as inside, and a rectangle
// is inside itself.
bool RectangleInside(const VekRect& inner, const VekRect& outer)
{
    return outer.top >= inner.top && outer.bottom <= inner.bottom && outer.left <= inner.left &&
           outer.right >= inner.right;
}

// Gives the smallest rectangle around both. It is built in a local first, so out may be the same
// object as a or b.
void UniteRectangles(const VekRect& a, const VekRect& b, VekRect& out)
{
    VekRect u;
    u.top = std::max(a.top, b.top);
    u.bottom = std::min(a.bottom, b.bottom);
    u.left = std::min(a.left, b.left);
    u.right = std::max(a.right, b.right);
    out = u;
}

// Turns the rectangle about the local origin, then moves it by position. The result stays
// axis-aligned: it is the box around the turned corners. A rectangle from -2 to 2 in x and -1 to 1
// in y, turned by 90 degrees, becomes -1 to 1 in x and -2 to 2 in y.
void TransformRectangle(const VekRect& r, VekRect& out, Math::Vector2D position, float degrees)
{
    VekRect placed = r;
    // Without a turn the sides are used as they are, which avoids rounding from the matrix.
    if (degrees != 0.0f && degrees != 360.0f) {
        Math::Matrix3x3 rotation = Math::Matrix3x3::Rotation(degrees);
        const Math::Point2D corners[4] = {{r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
        // The extremes start beyond the expected corner values so that the first corner replaces
        // them. They are compared with local corners, before position is added, so a far-off
        // position does not matter here.
        float minX = 99999.0f, minY = 99999.0f, maxX = -99999.0f, maxY = -99999.0f;
        for (const Math::Point2D& corner : corners) {
            Math::Point2D p = rotation * corner;
            if (p.x < minX)
                minX = p.x;
            if (p.x > maxX)
                maxX = p.x;
            if (p.y < minY)
                minY = p.y;
            if (p.y > maxY)
                maxY = p.y;
        }
        placed.top = maxY;
        placed.right = maxX;
        placed.left = minX;
        placed.bottom = minY;
    }
    placed.bottom += position.y;
    placed.top += position.y;
    placed.left += position.x;
    placed.right += position.x;
    out = placed;
}

// Tells on which sides of the rectangle a point lies: 1 above, 2 below, 4 right, 8 left, added up
// at a corner. Points on the border give 0. For a rectangle from 0 to 10 both ways, (12, 5) gives
// 4 and (12, 15) gives 5.
int ComputeOutcode(float x, float y, float xMin, float xMax, float yMin, float yMax)
{
    int code = 0;
    if (y > yMax)
        code += 1;
    else if (y < yMin)
        code += 2;
    if (x > xMax)
        code += 4;
    else if (x < xMin)
        code += 8;
    return code;
}

// Finds where a segment crosses the border by cutting its outer ends back, one side at a time. It
// returns 0 to 2 crossings, with the side of each in edges: 0 top, 1 left, 2 bottom, 3 right. A
// segment wholly inside returns 0, as does one that misses. From (-5, 5) to (15, 5) against 0 to
// 10 both ways, the points are (0, 5) and (10, 5) and the edges 1 and 3. Both arrays need room for
// two.
int ClipLineSegmentToRectangle(float x0, float y0, float x1, float y1, float xMin, float xMax, float yMin,
                               float yMax, Math::Point2D* points, unsigned char* edges)
{
    // The outside codes assume ordered limits, so rectangles given with swapped sides are put in
    // order here.
    if (yMax < yMin)
        std::swap(yMin, yMax);
    if (xMax < xMin)
        std::swap(xMin, xMax);
    int c0 = ComputeOutcode(x0, y0, xMin, xMax, yMin, yMax);
    int c1 = ComputeOutcode(x1, y1, xMin, xMax, yMin, yMax);
    int n = 0;
    // Every cut clears a bit of one end's code, so four rounds per end are the most a
    // finite segment needs; the bound also ends the loop for non-finite input.
    for (int round = 0; round < 8 && n < 2; ++round) {
        // Stop when both ends are inside, or when they share an outside side, since then no part
        // of the segment can reach the rectangle.
        if ((c0 == 0 && c1 == 0) || (c0 & c1) != 0)
            break;
        int code = c0 != 0 ? c0 : c1;
        float x, y;
        unsigned char edge;
        if (code & 1) {
            // The division has a nonzero divisor for finite input: this end is above the top and
            // the other is not, or the shared bit would have ended the loop. The same holds for
            // the other three sides.
            x = x0 + (x1 - x0) * (yMax - y0) / (y1 - y0);
            y = yMax;
            edge = 0;
        } else if (code & 2) {
            x = x0 + (x1 - x0) * (yMin - y0) / (y1 - y0);
            y = yMin;
            edge = 2;
        } else if (code & 4) {
            y = y0 + (y1 - y0) * (xMax - x0) / (x1 - x0);
            x = xMax;
            edge = 3;
        } else {
            y = y0 + (y1 - y0) * (xMin - x0) / (x1 - x0);
            x = xMin;
            edge = 1;
        }
        // Written before it is known whether the cut lands on the border. If it does not, n stays
        // put and the next cut overwrites the entry, so only the first n edges have a meaning.
        edges[n] = edge;
        int newCode;
        // This identifies the end being cut: the code was taken from the first end whenever that
        // one was outside, and otherwise c0 is 0 while code is not.
        if (code == c0) {
            x0 = x;
            y0 = y;
            newCode = c0 = ComputeOutcode(x0, y0, xMin, xMax, yMin, yMax);
        } else {
            x1 = x;
            y1 = y;
            newCode = c1 = ComputeOutcode(x1, y1, xMin, xMax, yMin, yMax);
        }
        // A cut can land on the extension of a side, still outside the rectangle. Such a point is
        // an intermediate step and is not reported.
        if (newCode == 0)
            points[n++] = Math::Point2D(x, y);
    }
    return n;
}

// Angle in radians of a direction of length 1. The upper half gives 0 to pi through acos; the
// lower left gives values above pi, up to 3/2 pi; the lower right stays negative, down to -pi/2.
// So (0, -1) gives about -1.57 and (-0.6, -0.8) about 4.07. Callers that compare angles must allow
// for this range.
float AngleOfDirection(float x, float y)
{
    if (y >= 0.0f)
        return std::acos(x);
    float s = std::asin(y);
    return x < 0.0f ? 3.14159265f - s : s;
}


// Measures from the centre to the nearest point of the rectangle, and mere contact counts. A
// circle at (13, 14) with radius 5 touches a rectangle from 0 to 10 both ways: the nearest point
// is (10, 10), at distance 5. The limits must be given in order.
bool CircleTouchesRectangle(float x, float y, float radius, float xMin, float xMax, float yMin, float yMax)
{
    float nearX = x <= xMin ? xMin : (x >= xMax ? xMax : x);
    float nearY = y <= yMin ? yMin : (y >= yMax ? yMax : y);
    if (x > xMin && x < xMax && y > yMin && y < yMax)
        return true;
    float dx = x - nearX, dy = y - nearY;
    return radius >= std::sqrt(dx * dx + dy * dy);
}

// Result records.

void COLLISION_C::Save(Core::File& file) const
{
    // The object pointer is not stored, so the loading functions of the derived records set it to
    // null, and the link has to be made again from the id.
    file << static_cast<int32_t>(id) << contactPosition.x << contactPosition.y << contactOrientation
         << penetrationDistance;
}

void COLLISION_C::Load(Core::File& file)
{
    file >> id >> contactPosition.x >> contactPosition.y >> contactOrientation >> penetrationDistance;
}

void BRECT_C::Save(Core::File& file) const
{
    file << static_cast<int32_t>(id);
    rectangleIntersection.Save(file);
    file << contactPosition.x << contactPosition.y << contactOrientation;
}

void BRECT_C::Load(Core::File& file)
{
    // A reused record could still point at an object from before the load.
    gameObject = nullptr;
    file >> id;
    rectangleIntersection.Load(file);
    file >> contactPosition.x >> contactPosition.y >> contactOrientation;
}

ShapeCollisionRecord::ShapeCollisionRecord()
{
    // NO_USER_ID marks entries without an own shape; Reset of the buffer puts the same mark back.
    for (int k = 0; k < MaxPoints; ++k) {
        myCircleUserId[k] = NO_USER_ID;
        myLineSegmentUserId[k] = NO_USER_ID;
    }
}

void ShapeCollisionRecord::Save(Core::File& file) const
{
    // The contact entries are written in full, whatever numberOfIntersectedPoints says, which
    // keeps the record at a fixed size that the count check can rely on.
    COLLISION_C::Save(file);
    for (int k = 0; k < MaxPoints; ++k)
        file << contactPoint[k].x << contactPoint[k].y << normal[k].x << normal[k].y
             << static_cast<int32_t>(myCircleUserId[k]) << static_cast<int32_t>(myLineSegmentUserId[k]);
    file << static_cast<int32_t>(numberOfIntersectedPoints) << static_cast<uint32_t>(userId);
}

void ShapeCollisionRecord::Load(Core::File& file)
{
    COLLISION_C::Load(file);
    gameObject = nullptr;
    for (int k = 0; k < MaxPoints; ++k)
        file >> contactPoint[k].x >> contactPoint[k].y >> normal[k].x >> normal[k].y >> myCircleUserId[k] >>
            myLineSegmentUserId[k];
    file >> numberOfIntersectedPoints >> userId;
    // Readers index the contact arrays by this count.
    numberOfIntersectedPoints = std::clamp(numberOfIntersectedPoints, 0, MaxPoints);
}

// Each inner pool begins with one record, the one the next result is written into before it is
// committed.
DGEO_C::DGEO_C() : lineSegments(1), circles(1) {}

void DGEO_C::CommitLineSegmentResult()
{
    CommitRecord(lineSegments, currentLineSegmentsNumber, buffer_LineSegments, deltaBuffer);
}

void DGEO_C::CommitCircleResult() { CommitRecord(circles, currentCirclesNumber, buffer_Circles, deltaBuffer); }

void DGEO_C::Save(Core::File& file) const
{
    // Only the counted records of each inner pool go to the file; the pending one and the unused
    // capacity are left out.
    COLLISION_C::Save(file);
    file << static_cast<int32_t>(buffer_LineSegments) << static_cast<int32_t>(currentLineSegmentsNumber);
    for (int i = 0; i < currentLineSegmentsNumber; ++i)
        lineSegments[static_cast<std::size_t>(i)].Save(file);
    file << static_cast<int32_t>(buffer_Circles) << static_cast<int32_t>(currentCirclesNumber);
    for (int i = 0; i < currentCirclesNumber; ++i)
        circles[static_cast<std::size_t>(i)].Save(file);
    file << static_cast<int32_t>(deltaBuffer);
}

void DGEO_C::Load(Core::File& file)
{
    COLLISION_C::Load(file);
    gameObject = nullptr;
    ReadPoolSize(file, buffer_LineSegments, currentLineSegmentsNumber, ShapeRecordBytes);
    // The pool grows by the stored capacity on top of what it holds, and the records are then read
    // over its first places. In a new record the pool already holds one, so a capacity of 6 makes
    // it 7 long.
    std::size_t start = lineSegments.size();
    lineSegments.resize(start + static_cast<std::size_t>(buffer_LineSegments));
    for (int i = 0; i < currentLineSegmentsNumber; ++i)
        lineSegments[static_cast<std::size_t>(i)].Load(file);
    ReadPoolSize(file, buffer_Circles, currentCirclesNumber, ShapeRecordBytes);
    circles.resize(circles.size() + static_cast<std::size_t>(buffer_Circles));
    for (int i = 0; i < currentCirclesNumber; ++i)
        circles[static_cast<std::size_t>(i)].Load(file);
    int32_t delta = 5;
    file >> delta;
    // The step comes last in the file, so it is checked after both pools have been read.
    deltaBuffer = CheckDelta(delta);
}

void TMAP_DATA_BASE::Save(Core::File& file) const
{
    file << id << static_cast<int32_t>(cellX) << static_cast<int32_t>(cellY) << static_cast<int32_t>(collisionSide)
         << static_cast<int32_t>(hotSpotIndex);
}

void TMAP_DATA_BASE::Load(Core::File& file) { file >> id >> cellX >> cellY >> collisionSide >> hotSpotIndex; }

void TMAP_DATA::Save(Core::File& file) const
{
    TMAP_DATA_BASE::Save(file);
    file << position.x << position.y << normal.x << normal.y << zAngle;
}

void TMAP_DATA::Load(Core::File& file)
{
    TMAP_DATA_BASE::Load(file);
    file >> position.x >> position.y >> normal.x >> normal.y >> zAngle;
}

TMAP_C::TMAP_C() = default;

namespace {
// Entries are written as they are counted: the pool holds exactly the entries written so far.
template <class Pool, class Entry>
void AddEntry(Pool& pool, unsigned& count, unsigned& capacity, unsigned delta, const Entry& entry)
{
    // The capacity is a number kept beside the pool, raised one step early so that it stays above
    // the count. With capacity 5 and step 5, the fourth entry leaves it at 5 and the fifth makes
    // it 10.
    if (++count >= capacity)
        capacity += delta;
    // After a reset the pool keeps its old length while the count starts again at 0, so places are
    // reused and the pool grows only past its earlier peak.
    if (pool.size() < count)
        pool.resize(count);
    pool[count - 1] = entry;
}
} // namespace

// The entry is taken by value, so it stays valid even if it comes from newEntries itself, whose
// elements may move when the pool grows. AddStaticEntry does the same.
void TMAP_C::AddNewEntry(TMAP_DATA entry) { AddEntry(newEntries, currentNewIdsNumber, buffer_NewIds, deltaBuffer, entry); }

void TMAP_C::AddStaticEntry(TMAP_DATA_BASE entry)
{
    AddEntry(staticEntries, currentStaticIdsNumber, buffer_StaticIds, deltaBuffer, entry);
}

void TMAP_C::Save(Core::File& file) const
{
    COLLISION_C::Save(file);
    // All five numbers come before the entries, so that Load knows both counts before it reads the
    // first entry.
    file << static_cast<uint32_t>(deltaBuffer) << static_cast<uint32_t>(currentNewIdsNumber)
         << static_cast<uint32_t>(currentStaticIdsNumber) << static_cast<uint32_t>(buffer_NewIds)
         << static_cast<uint32_t>(buffer_StaticIds);
    for (unsigned i = 0; i < currentNewIdsNumber; ++i)
        newEntries[i].Save(file);
    for (unsigned i = 0; i < currentStaticIdsNumber; ++i)
        staticEntries[i].Save(file);
}

void TMAP_C::Load(Core::File& file)
{
    COLLISION_C::Load(file);
    gameObject = nullptr;
    file >> deltaBuffer >> currentNewIdsNumber >> currentStaticIdsNumber >> buffer_NewIds >> buffer_StaticIds;
    // A step of 0 would leave a full pool's capacity where it is, so values out of range fall back
    // to 5.
    if (deltaBuffer < 1 || deltaBuffer > static_cast<unsigned>(Stored::MaxPoolCapacity))
        deltaBuffer = 5;
    // Counts and capacities are corrected before any resize, so an absurd number in the file does
    // not become an allocation.
    CheckPoolSize(file, buffer_NewIds, currentNewIdsNumber, TileEntryBytes);
    CheckPoolSize(file, buffer_StaticIds, currentStaticIdsNumber, TileEntryBaseBytes);
    newEntries.resize(newEntries.size() + buffer_NewIds);
    for (unsigned i = 0; i < currentNewIdsNumber; ++i)
        newEntries[i].Load(file);
    staticEntries.resize(staticEntries.size() + buffer_StaticIds);
    for (unsigned i = 0; i < currentStaticIdsNumber; ++i)
        staticEntries[i].Load(file);
}

// The result buffer.

namespace {
// Shared by all buffers. While it is on, Reset visits only what was written since the last reset;
// when off, it goes through the pools to their full reach.
bool incrementalPass = true;
}

void SetIncrementalPass(bool on) { incrementalPass = on; }

bool IsIncrementalPass() { return incrementalPass; }

// Each pool starts with the one record the next result is written into.
CollisionResultBuffer::CollisionResultBuffer()
    : rectangles(1), dynamicGeometries(1), circles(1), lineSegments(1), tileMaps(1)
{
}

namespace {
// Resets the own-shape entries of the first `records` records, as far as the pool holds them.
template <class Record>
void ResetShapeRecords(std::vector<Record>& pool, int records, bool firstEntryOnly)
{
    // Callers pass a count or a capacity that can exceed the stored records, since a pool may be
    // shorter than its nominal capacity. Negative numbers reset nothing.
    std::size_t n = std::min(pool.size(), static_cast<std::size_t>(std::max(records, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        Record& r = pool[i];
        // For the inner pools of a geometry only entry 0 gets its ids cleared and the point count
        // is left alone; the buffer's own pools have all entries and the count cleared.
        int entries = firstEntryOnly ? 1 : ShapeCollisionRecord::MaxPoints;
        for (int k = 0; k < entries; ++k) {
            r.myLineSegmentUserId[k] = NO_USER_ID;
            r.myCircleUserId[k] = NO_USER_ID;
        }
        if (!firstEntryOnly)
            r.numberOfIntersectedPoints = 0;
    }
}

template <class Pool>
void SavePool(Core::File& file, const Pool& pool, int capacity, int count)
{
    // Capacity precedes count, the order in which ReadPoolSize takes them.
    file << static_cast<int32_t>(capacity) << static_cast<int32_t>(count);
    for (int i = 0; i < count; ++i)
        pool[static_cast<std::size_t>(i)].Save(file);
}

template <class Pool>
void LoadPool(Core::File& file, Pool& pool, int& capacity, int& count, uint64_t recordBytes)
{
    ReadPoolSize(file, capacity, count, recordBytes);
    // Clearing first makes each place a newly constructed record, so nothing from before the load
    // is left in places beyond the count.
    pool.clear();
    pool.resize(static_cast<std::size_t>(capacity));
    for (int i = 0; i < count; ++i)
        pool[static_cast<std::size_t>(i)].Load(file);
}
} // namespace

void CollisionResultBuffer::CommitDynamicGeometryResult()
{
    // The mark tells Reset that this pool has something to clean; without it an incremental reset
    // would pass the pool over. The other commit functions mark their own pools likewise.
    written |= GeometriesWritten;
    CommitRecord(dynamicGeometries, currentDynamicGeometriesNumber, buffer_DynamicGeometries, deltaBuffer);
}

void CollisionResultBuffer::CommitCircleResult()
{
    written |= CirclesWritten;
    CommitRecord(circles, currentCirclesNumber, buffer_Circles, deltaBuffer);
}

void CollisionResultBuffer::CommitLineSegmentResult()
{
    written |= LineSegmentsWritten;
    CommitRecord(lineSegments, currentLineSegmentsNumber, buffer_LineSegments, deltaBuffer);
}

void CollisionResultBuffer::CommitTileMapResult()
{
    written |= TileMapsWritten;
    CommitRecord(tileMaps, currentTileMapsNumber, buffer_TileMaps, deltaBuffer);
}

// Gives the record the next result is written into. It is not part of the results until the
// matching commit, so a test that finds no contact can leave it uncommitted. The pool's bit goes
// along with the flags because a filled but uncommitted record needs resetting too.
DGEO_C& CollisionResultBuffer::PendingDynamicGeometry()
{
    return PendingRecord(dynamicGeometries, currentDynamicGeometriesNumber, written, GeometriesWritten);
}

CIR_C& CollisionResultBuffer::PendingCircle()
{
    return PendingRecord(circles, currentCirclesNumber, written, CirclesWritten);
}

LNS_C& CollisionResultBuffer::PendingLineSegment()
{
    return PendingRecord(lineSegments, currentLineSegmentsNumber, written, LineSegmentsWritten);
}

TMAP_C& CollisionResultBuffer::PendingTileMap()
{
    return PendingRecord(tileMaps, currentTileMapsNumber, written, TileMapsWritten);
}

// Empties the buffer for another pass while the pools keep their memory. Stale own-shape ids,
// point counts and tile entry counts are cleared in the records, then the buffer's counts return
// to 0.
void CollisionResultBuffer::Reset()
{
    // Since the last reset only records up to each count (the committed ones and the pending
    // one) of the pools marked written were written: the others are still clean. A geometry
    // record's inner pools may have been cut back during the pass, so they are cleared as far
    // as they reach.
    const bool all = !IsIncrementalPass();
    const unsigned char pools = all ? static_cast<unsigned char>(AllWritten) : written;
    if (pools == 0)
        return;
    // One is added for the pending record, which may hold data from a test that was not committed.
    // With 2 committed results, records 0 to 2 are reset.
    auto reach = [all](int count, int capacity) { return all ? capacity : count + 1; };
    if (pools & GeometriesWritten) {
        std::size_t geometries = std::min(
            dynamicGeometries.size(),
            static_cast<std::size_t>(std::max(reach(currentDynamicGeometriesNumber, buffer_DynamicGeometries), 0)));
        for (std::size_t i = 0; i < geometries; ++i) {
            DGEO_C& record = dynamicGeometries[i];
            ResetShapeRecords(record.circles, static_cast<int>(record.circles.size()), true);
            ResetShapeRecords(record.lineSegments, static_cast<int>(record.lineSegments.size()), true);
            record.currentCirclesNumber = 0;
            record.currentLineSegmentsNumber = 0;
        }
    }
    if (pools & CirclesWritten)
        ResetShapeRecords(circles, reach(currentCirclesNumber, buffer_Circles), false);
    if (pools & LineSegmentsWritten)
        ResetShapeRecords(lineSegments, reach(currentLineSegmentsNumber, buffer_LineSegments), false);
    if (pools & TileMapsWritten) {
        std::size_t maps = all ? tileMaps.size()
                               : std::min(tileMaps.size(), static_cast<std::size_t>(std::max(currentTileMapsNumber + 1, 0)));
        for (std::size_t i = 0; i < maps; ++i) {
            // Setting the counts to 0 is enough: the entries stay allocated and AddEntry
            // overwrites them from the front.
            tileMaps[i].currentStaticIdsNumber = 0;
            tileMaps[i].currentNewIdsNumber = 0;
        }
    }
    // The counts are cleared last because the loops above use them to find how far to go.
    currentRectanglesNumber = 0;
    currentDynamicGeometriesNumber = 0;
    currentCirclesNumber = 0;
    currentLineSegmentsNumber = 0;
    currentTileMapsNumber = 0;
    written = 0;
}

// Looks at committed results alone; a pending record does not count.
bool CollisionResultBuffer::HasResults() const
{
    return currentRectanglesNumber > 0 || currentDynamicGeometriesNumber > 0 || currentCirclesNumber > 0 ||
           currentLineSegmentsNumber > 0 || currentTileMapsNumber > 0;
}

void CollisionResultBuffer::Save(Core::File& file) const
{
    // The order of the pools is the file format and must match Load.
    SavePool(file, rectangles, buffer_Rectangles, currentRectanglesNumber);
    SavePool(file, dynamicGeometries, buffer_DynamicGeometries, currentDynamicGeometriesNumber);
    SavePool(file, circles, buffer_Circles, currentCirclesNumber);
    SavePool(file, lineSegments, buffer_LineSegments, currentLineSegmentsNumber);
    SavePool(file, tileMaps, buffer_TileMaps, currentTileMapsNumber);
    file << static_cast<int32_t>(deltaBuffer) << static_cast<int32_t>(initialBuffer_TileMaps);
}

void CollisionResultBuffer::Load(Core::File& file)
{
    // The size given for each pool is what one of its records takes at least. It lets the count be
    // checked against the remaining file before the pool is resized.
    LoadPool(file, rectangles, buffer_Rectangles, currentRectanglesNumber, RectangleRecordBytes);
    LoadPool(file, dynamicGeometries, buffer_DynamicGeometries, currentDynamicGeometriesNumber,
             DynamicGeometryRecordBytes);
    LoadPool(file, circles, buffer_Circles, currentCirclesNumber, ShapeRecordBytes);
    LoadPool(file, lineSegments, buffer_LineSegments, currentLineSegmentsNumber, ShapeRecordBytes);
    LoadPool(file, tileMaps, buffer_TileMaps, currentTileMapsNumber, TileMapRecordBytes);
    int32_t delta = 5;
    file >> delta >> initialBuffer_TileMaps;
    deltaBuffer = CheckDelta(delta);
    // The loaded records did not go through the commit functions, so all pools are marked;
    // otherwise the next incremental reset would keep their contents.
    written = AllWritten;
}

} // namespace Collision2D

// Script support.

namespace Collision2D {

VekRect::VekRect(lua_State* L)
{
    // With fewer than four arguments the sides keep their initial values. With four or more, a
    // value that is not a number raises a Lua error.
    if (lua_gettop(L) >= 4) {
        top = static_cast<float>(luaL_checknumber(L, 1));
        left = static_cast<float>(luaL_checknumber(L, 2));
        right = static_cast<float>(luaL_checknumber(L, 3));
        bottom = static_cast<float>(luaL_checknumber(L, 4));
    }
}

int VekRect::PushToLua(lua_State* L)
{
    // The script gets a copy of its own, which goes with its userdata.
    return Core::PushOwnedObjectToLua(L, CORE_NEW VekRect(*this), "VekRect", &Core::DeleteOwnedObject<VekRect>);
}

namespace Script {

// Copies the bytes into new userdata, so the value must be of a type that can be copied as raw
// memory and needs no destructor. The return value is the number of results for Lua.
int PushValue(lua_State* L, const void* value, std::size_t size, const char* metatable)
{
    std::memcpy(lua_newuserdata(L, size), value, size);
    // A class without an installed table gets an empty one, so that the value is never taken
    // for an engine object of another class.
    luaL_newmetatable(L, metatable);
    lua_setmetatable(L, -2);
    return 1;
}

// Accepts full userdata of the exact size whose metatable is the one registered under the name,
// and answers null for anything else without raising an error. The pointer leads into Lua's memory
// and is good only as long as the script keeps the userdata alive.
const void* CheckedValue(lua_State* L, int index, const char* metatable, std::size_t size)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != size || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, metatable);
    bool same = lua_rawequal(L, -1, -2) != 0;
    // Removes both metatables, so a relative index names the same value again in the lines after
    // it.
    lua_pop(L, 2);
    return same ? lua_touserdata(L, index) : nullptr;
}

// Reads a number as an integer, cutting the fraction: 2.9 gives 2 and -2.9 gives -2. Not-a-number
// gives 0.
int64_t Integer(lua_State* L, int index)
{
    double value = luaL_checknumber(L, index);
    if (!(value == value))
        return 0;
    // Converting a double outside the 64-bit range is undefined in C++, so values from 9.2e18 on,
    // slightly inside the limit, are set to the largest integer, and likewise on the negative
    // side.
    if (value >= 9.2e18)
        return INT64_MAX;
    if (value <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

namespace {
const Property* FindProperty(lua_State* L, int nameIndex)
{
    // The type is tested first because lua_tostring would turn a number key into a string in place
    // on the stack.
    if (lua_type(L, nameIndex) != LUA_TSTRING)
        return nullptr;
    const char* name = lua_tostring(L, nameIndex);
    // The array has no stored length; the search ends at the entry whose name is null.
    for (auto* p = static_cast<const Property*>(lua_touserdata(L, lua_upvalueindex(2))); p->name; ++p)
        if (std::strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}

// The live object of the class whose metatable holds the property (upvalue 3); null for any
// other value, a destroyed object among them.
Core::Base* Self(lua_State* L)
{
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack as it was.
    if (lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1))
        return nullptr;
    const bool same = lua_rawequal(L, -1, lua_upvalueindex(3)) != 0;
    lua_pop(L, 1);
    return same ? ReadObjectPointer(L, 1) : nullptr;
}

// __index: a method of the class's table, else a property.
int IndexProperty(lua_State* L)
{
    lua_pushvalue(L, 2);
    // The raw lookup avoids metamethods. A method hides a property of the same name because it is
    // looked up first.
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);
    const Property* p = FindProperty(L, 2);
    Core::Base* self = Self(L);
    // An unknown name, a foreign object or a property without a getter reads as nil in the script.
    if (!p || !self || !p->get)
        return 0;
    return p->get(L, self);
}

// __newindex: the stack holds the object, the name and the new value, which the setter reads at
// index 3. Unknown names and properties without a setter are ignored without an error.
int NewIndexProperty(lua_State* L)
{
    const Property* p = FindProperty(L, 2);
    Core::Base* self = Self(L);
    if (p && self && p->set)
        p->set(L, self);
    return 0;
}
} // namespace

// Replaces the metatable's __index by a function that looks in the former method table first and
// then among the properties. Methods must therefore be installed before, and a second call would
// find a function instead of the table and start with an empty one. Lua keeps only the address of
// the array, so it must live as long as the Lua state.
void InstallProperties(lua_State* L, const char* scriptName, const Property* properties)
{
    luaL_newmetatable(L, scriptName);
    lua_getfield(L, -1, "__index");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    // The upvalues are, in order, the method table, the property array and the metatable; the
    // functions above read them by these numbers.
    lua_pushlightuserdata(L, const_cast<Property*>(properties));
    lua_pushvalue(L, -3); // the metatable: properties are read of its own objects only
    lua_pushcclosure(L, IndexProperty, 3);
    lua_setfield(L, -2, "__index");
    lua_pushnil(L); // unused first upvalue keeps the lookup code shared
    lua_pushlightuserdata(L, const_cast<Property*>(properties));
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, NewIndexProperty, 3);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
}

} // namespace Script

// Result tables.

namespace {

// Calls a global constructor of the script with no arguments and one result; the new table
// is then on top. A missing or failing constructor leaves a fresh table instead.
int CreateTable(lua_State* L, const char* constructor)
{
    lua_getglobal(L, constructor);
    // On failure the top holds an error message or a value that is not a table. It is removed, so
    // in either case exactly one table is left.
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
    }
    // The index counts from the bottom of the stack, so it stays right while fields are pushed
    // above the table.
    return lua_gettop(L);
}

void SetNumber(lua_State* L, int table, const char* name, double value)
{
    // The table must be given by such an absolute index, since pushing the value shifts relative
    // ones.
    lua_pushnumber(L, value);
    lua_setfield(L, table, name);
}

// Sets the value at index as a field of table (the value stays where it is).
void SetValue(lua_State* L, int table, const char* name, int value)
{
    lua_pushvalue(L, value);
    lua_setfield(L, table, name);
}

void SetCollisionPart(lua_State* L, int t, const COLLISION_C& r)
{
    SetNumber(L, t, "id", r.id);
    // SetValue leaves the pushed position on the stack above the table. The converters here
    // therefore answer the index of their table, and callers must not take the top of the stack
    // for it.
    SetValue(L, t, "contactPosition", PushPoint2D(L, r.contactPosition));
    SetNumber(L, t, "contactOrientation", r.contactOrientation);
    SetNumber(L, t, "penetrationDistance", r.penetrationDistance);
}

// Calls the global `function` with a new table A and `count` values already pushed at
// first..first+count-1; answers A's index.
int FillArray(lua_State* L, const char* function, int first, int count)
{
    lua_newtable(L);
    int array = lua_gettop(L);
    lua_checkstack(L, count + 4);
    lua_getglobal(L, function);
    // The script function gets the empty array first and the values after it, and is expected to
    // fill the array in place.
    lua_pushvalue(L, array);
    for (int k = 0; k < count; ++k)
        lua_pushvalue(L, first + k);
    // One result is requested and an error leaves one message, so a single pop fits both cases. If
    // the function is missing or fails, the array is still returned as far as it was filled.
    lua_pcall(L, count + 1, 1, 0);
    lua_pop(L, 1);
    return array;
}

// push must leave exactly one value per call, because FillArray takes the four as neighbouring
// places on the stack.
template <class Push>
int PushFour(lua_State* L, Push push)
{
    int first = lua_gettop(L) + 1;
    for (int k = 0; k < 4; ++k)
        push(k);
    return FillArray(L, "CreateArrayTable", first, 4);
}

int PushShapeRecord(lua_State* L, const ShapeCollisionRecord* r, const char* constructor)
{
    // For a null record nothing is pushed and -1 is returned; the other record converters keep to
    // the same rule.
    if (!r)
        return -1;
    int t = CreateTable(L, constructor);
    SetCollisionPart(L, t, *r);
    SetValue(L, t, "contactPoint", PushPoint2DArray(L, r->contactPoint));
    SetValue(L, t, "normal", PushVector2DArray(L, r->normal));
    SetNumber(L, t, "numberOfIntersectedPoints", r->numberOfIntersectedPoints);
    SetNumber(L, t, "userId", r->userId);
    SetValue(L, t, "myLineSegmentUserId", PushIntArray(L, r->myLineSegmentUserId));
    SetValue(L, t, "myCircleUserId", PushIntArray(L, r->myCircleUserId));
    return t;
}

// Every record of a pool converted, then gathered by "CreateArrayTableVar". A pool holds only
// the records written so far; the rest of its capacity reads as fresh records.
template <class Record, class Convert, class Count>
int PushPool(lua_State* L, const std::vector<Record>& pool, Count capacity, Convert convert)
{
    // One shared default record stands for all unused places. With capacity 5 and 2 records in the
    // pool, the script gets five tables, the last three made from this one.
    static const Record fresh{};
    std::size_t length = std::max(pool.size(), static_cast<std::size_t>(std::max<Count>(capacity, 0)));
    lua_checkstack(L, static_cast<int>(length) + 8);
    std::vector<int> tables;
    tables.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        tables.push_back(convert(L, i < pool.size() ? &pool[i] : &fresh));
    // The converters leave their field values between the tables, so the tables are pushed again
    // side by side as FillArray needs them.
    int first = lua_gettop(L) + 1;
    lua_checkstack(L, static_cast<int>(tables.size()) + 8);
    for (int index : tables)
        lua_pushvalue(L, index);
    int array = FillArray(L, "CreateArrayTableVar", first, static_cast<int>(tables.size()));
    return array;
}

} // namespace

int PushPoint2DArray(lua_State* L, const Math::Point2D* points)
{
    return PushFour(L, [&](int k) { PushPoint2D(L, points[k]); });
}

int PushVector2DArray(lua_State* L, const Math::Vector2D* vectors)
{
    return PushFour(L, [&](int k) { PushVector2D(L, vectors[k]); });
}

int PushIntArray(lua_State* L, const int* values)
{
    return PushFour(L, [&](int k) { lua_pushnumber(L, values[k]); });
}

// Makes a plain table with copies of the sides, not VekRect userdata, so a script that changes it
// does not alter the record.
int PushVekRect(lua_State* L, const VekRect& r)
{
    lua_createtable(L, 0, 4);
    int t = lua_gettop(L);
    SetNumber(L, t, "top", r.top);
    SetNumber(L, t, "left", r.left);
    SetNumber(L, t, "right", r.right);
    SetNumber(L, t, "bottom", r.bottom);
    return t;
}

int PushCOLLISION_C(lua_State* L, const COLLISION_C* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateCOLLISION_C");
    SetCollisionPart(L, t, *record);
    return t;
}

int PushBRECT_C(lua_State* L, const BRECT_C* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateBRECT_C");
    // The fields are set one by one instead of through SetCollisionPart because this table has no
    // penetrationDistance.
    SetNumber(L, t, "id", record->id);
    SetValue(L, t, "rectangleIntersection", PushVekRect(L, record->rectangleIntersection));
    SetValue(L, t, "contactPosition", PushPoint2D(L, record->contactPosition));
    SetNumber(L, t, "contactOrientation", record->contactOrientation);
    return t;
}

int PushCIR_C(lua_State* L, const CIR_C* record) { return PushShapeRecord(L, record, "CreateCIR_C"); }

int PushLNS_C(lua_State* L, const LNS_C* record) { return PushShapeRecord(L, record, "CreateLNS_C"); }

int PushDGEO_C(lua_State* L, const DGEO_C* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateDGEO_C");
    SetCollisionPart(L, t, *record);
    // The array covers the whole capacity, unused places included. A script has to stop at
    // currentLineSegmentsNumber, and at currentCirclesNumber for the circles.
    SetValue(L, t, "lineSegments", PushPool(L, record->lineSegments, record->buffer_LineSegments, PushLNS_C));
    SetValue(L, t, "circles", PushPool(L, record->circles, record->buffer_Circles, PushCIR_C));
    SetNumber(L, t, "currentLineSegmentsNumber", record->currentLineSegmentsNumber);
    SetNumber(L, t, "currentCirclesNumber", record->currentCirclesNumber);
    SetNumber(L, t, "deltaBuffer", record->deltaBuffer);
    SetNumber(L, t, "buffer_LineSegments", record->buffer_LineSegments);
    SetNumber(L, t, "buffer_Circles", record->buffer_Circles);
    return t;
}

namespace {
void SetTileEntryBase(lua_State* L, int t, const TMAP_DATA_BASE& r)
{
    SetNumber(L, t, "id", r.id);
    SetNumber(L, t, "cellX", r.cellX);
    SetNumber(L, t, "cellY", r.cellY);
    SetNumber(L, t, "collisionSide", r.collisionSide);
    SetNumber(L, t, "hotSpotIndex", r.hotSpotIndex);
}
} // namespace

int PushTMAP_DATA_BASE(lua_State* L, const TMAP_DATA_BASE* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateTMAP_DATA_BASE");
    SetTileEntryBase(L, t, *record);
    return t;
}

int PushTMAP_DATA(lua_State* L, const TMAP_DATA* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateTMAP_DATA");
    SetTileEntryBase(L, t, *record);
    SetValue(L, t, "position", PushPoint2D(L, record->position));
    SetValue(L, t, "normal", PushVector2D(L, record->normal));
    SetNumber(L, t, "zAngle", record->zAngle);
    return t;
}

int PushTMAP_C(lua_State* L, const TMAP_C* record)
{
    if (!record)
        return -1;
    int t = CreateTable(L, "CreateTMAP_C");
    SetCollisionPart(L, t, *record);
    SetNumber(L, t, "deltaBuffer", record->deltaBuffer);
    SetNumber(L, t, "currentNewIdsNumber", record->currentNewIdsNumber);
    SetNumber(L, t, "currentStaticIdsNumber", record->currentStaticIdsNumber);
    SetNumber(L, t, "buffer_NewIds", record->buffer_NewIds);
    SetNumber(L, t, "buffer_StaticIds", record->buffer_StaticIds);
    // Entries left from earlier passes can follow the counted ones here, so currentNewIdsNumber
    // and currentStaticIdsNumber tell how many are current.
    SetValue(L, t, "newEntries", PushPool(L, record->newEntries, record->buffer_NewIds, PushTMAP_DATA));
    SetValue(L, t, "staticEntries", PushPool(L, record->staticEntries, record->buffer_StaticIds, PushTMAP_DATA_BASE));
    return t;
}

} // namespace Collision2D

namespace Collision2D {
namespace {
const LuaMethodEntry<VekRect> VekRectMethods[] = {{nullptr, nullptr}};

int GetSide(lua_State* L, float VekRect::*side, Core::Base* object)
{
    // The cast relies on the caller: IndexProperty hands over an object only after its metatable
    // was found to be that of this class.
    lua_pushnumber(L, static_cast<VekRect*>(object)->*side);
    return 1;
}

// The side is a template argument, so each one yields a plain function whose address fits the
// property table.
template <float VekRect::*Side>
int GetRectangleSide(lua_State* L, Core::Base* object)
{
    return GetSide(L, Side, object);
}

template <float VekRect::*Side>
void SetRectangleSide(lua_State* L, Core::Base* object)
{
    // Index 3 is the assigned value, after the object and the property name.
    static_cast<VekRect*>(object)->*Side = Script::Number(L, 3);
}

// Gives scripts read and write access by side name, as in r.top = 5. The closing null entry ends
// the search in FindProperty and must stay last.
const Script::Property VekRectProperties[] = {
    {"top", GetRectangleSide<&VekRect::top>, SetRectangleSide<&VekRect::top>},
    {"left", GetRectangleSide<&VekRect::left>, SetRectangleSide<&VekRect::left>},
    {"right", GetRectangleSide<&VekRect::right>, SetRectangleSide<&VekRect::right>},
    {"bottom", GetRectangleSide<&VekRect::bottom>, SetRectangleSide<&VekRect::bottom>},
    {nullptr, nullptr, nullptr},
};
} // namespace
} // namespace Collision2D

// The name is the one VekRect::PushToLua gives its userdata; the two have to stay the same.
COLLISION_SCRIPT_CLASS(Collision2D::VekRect, "VekRect", Collision2D::VekRectMethods, Collision2D::VekRectProperties)
