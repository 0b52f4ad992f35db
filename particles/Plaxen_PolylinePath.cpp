/*
 * Maps a parameter t from 0 to 1 to a point on a chain of straight segments, by share of the total
 * length. Build creates the segments and one range of t for each, so range k belongs to segment k,
 * and the queries search the ranges in order. Load restores both lists directly from the stream
 * without calling Build.
 */
#include "particles/Plaxen_PolylinePath.h"

#include <lua.hpp>

#include <algorithm>
#include <limits>

namespace Plaxen {

namespace {
// Stream sizes at four bytes per value: two values for a point, four for a segment, two for a
// range. They must follow the fields read below.
constexpr uint32_t PointBytes = 8;
constexpr uint32_t SegmentBytes = 16;
constexpr uint32_t RangeBytes = 8;

} // namespace

PolylinePath::PolylinePath(const std::string& fileName) { ReadPointFile(fileName); }

PolylinePath::PolylinePath(const std::vector<Math::Point2D>& points) { Build(points); }

PolylinePath::PolylinePath(lua_State* L)
{
    // lua_type is checked because lua_tostring would also accept a number. Any other argument
    // leaves the path empty.
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING)
        ReadPointFile(lua_tostring(L, 1));
}

void PolylinePath::ReadPointFile(const std::string& fileName)
{
    Core::DiskFile file(Core::String(fileName), 0);
    if (!file.IsOpen())
        return;
    const uint32_t count = file.ReadLength(PointBytes);
    std::vector<Math::Point2D> points(count);
    for (Math::Point2D& p : points)
        file >> p.x >> p.y;
    // Points from a failed read are discarded as a whole, so no partial path is built.
    if (!file.HasError())
        Build(points);
}

int PolylinePath::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "PolylinePath"); }

Core::Object* PolylinePath::Clone() const { return CORE_NEW PolylinePath(*this); }

void PolylinePath::Build(const std::vector<Math::Point2D>& points)
{
    // Writing i + 1 on the left avoids size() - 1, which would wrap around for an empty list.
    // Fewer than two points add no segment.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        m_segments.push_back({points[i], points[i + 1]});

    m_totalLength = 0.0f;
    for (const Segment& s : m_segments)
        m_totalLength += (s.b - s.a).Length();

    // A path without length gets ranges that are not numbers: every query then falls back.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_ranges.clear();
    float end = 0.0f;
    for (const Segment& s : m_segments) {
        const float start = end;
        // Points (0,0), (3,0), (3,1) have lengths 3 and 1, giving the ranges 0 to 0.75 and 0.75 to
        // 1.
        end = m_totalLength > 0.0f ? start + (s.b - s.a).Length() / m_totalLength : nan;
        m_ranges.push_back({start, end});
    }
}

void PolylinePath::GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) const
{
    // A damaged stream may have left fewer ranges than segments or the other way round.
    const std::size_t count = std::min(m_ranges.size(), m_segments.size());
    for (std::size_t k = 0; k < count; ++k) {
        const Range& r = m_ranges[k];
        // Both ends are included, so a t on a shared border goes to the earlier segment.
        // Comparisons with NaN are false, which is how a path without length matches nothing.
        if (r.start <= t && t <= r.end) {
            const Segment& s = m_segments[k];
            const float span = r.end - r.start;
            // An empty segment that no earlier one ends on answers with its only point.
            const float u = span > 0.0f ? (t - r.start) / span : 0.0f;
            // The direction is not normalised; its full length is what lets u scale it into a
            // position. In a segment from (0,0) to (3,0) with range 0 to 0.75, t = 0.375 gives u =
            // 0.5 and the point (1.5,0).
            direction = s.b - s.a;
            position = s.a + direction * u;
            return;
        }
    }
    // Reached when no range contains t, as with an empty path or a t below 0.
    position = Math::Point2D(0.0f, 0.0f);
    direction = Math::Vector2D(1.0f, 0.0f);
}

void PolylinePath::GetPointAt(float t, Math::Vector2D& position, Math::Vector2D& direction) const
{
    Math::Point2D p;
    GetPositionAndDirection(t, p, direction);
    position = p;
}

void PolylinePath::Save(Core::File& file)
{
    file << static_cast<uint32_t>(m_segments.size());
    for (const Segment& s : m_segments)
        file << s.a.x << s.a.y << s.b.x << s.b.y;
    // The ranges carry their own count, so the two lists are read back independently.
    file << static_cast<uint32_t>(m_ranges.size());
    for (const Range& r : m_ranges)
        file << r.start << r.end;
    file << m_totalLength;
}

void PolylinePath::Load(Core::File& file)
{
    m_segments.assign(file.ReadLength(SegmentBytes), Segment{});
    for (Segment& s : m_segments)
        file >> s.a.x >> s.a.y >> s.b.x >> s.b.y;
    m_ranges.assign(file.ReadLength(RangeBytes), Range{});
    for (Range& r : m_ranges)
        file >> r.start >> r.end;
    file >> m_totalLength;
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::PolylinePath)
