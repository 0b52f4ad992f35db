/*
 * Evaluates a chain of cubic Bezier segments through one parameter u in [0, 1] and converts
 * fractions of arc length to u. A query by u goes through Locate, which picks the segment and its
 * local parameter v; a query by length first searches for u in m_lengths and m_parameters, two
 * parallel tables. SetSegments stores the segments and the span before it builds the tables,
 * because building samples the curve through GetPoint. Load takes over saved tables without
 * building them again.
 */
#include "particles/Plaxen_CompositeBezierCurve.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Plaxen {

namespace {

constexpr uint32_t StoredPointBytes = 8;
constexpr uint32_t FileSegmentBytes = 4 * StoredPointBytes;
// A stored segment: its control points and at least the two counts of its tables.
constexpr uint32_t StoredSegmentBytes = FileSegmentBytes + 8;

// Subdivision stops at this depth even where the tolerance is not met: with large coordinates
// the rounding of single-precision distances alone can exceed it at any depth.
constexpr int MaxSubdivisionDepth = 10;

float Clamp01(float x)
{
    // Written as x <= 0, the test would let a NaN pass to the next line, which would turn it into
    // 1.
    if (!(x > 0.0f)) // also not a number
        return 0.0f;
    return x < 1.0f ? x : 1.0f;
}

float Distance(const Math::Point2D& a, const Math::Point2D& b) { return (b - a).Length(); }

} // namespace

// ---- Segment ----------------------------------------------------------------------------------

CompositeBezierCurve::Segment::Segment(const Math::Point2D& a, const Math::Point2D& b, const Math::Point2D& c,
                                       const Math::Point2D& d)
    : p0(a), p1(b), p2(c), p3(d)
{
    // Single-precision steps of 0.05 pass 1 after about 0.95: twenty samples.
    Math::Point2D previous;
    for (float v = 0.0f; v <= 1.0f; v += 0.05f) {
        const Math::Point2D p = GetPoint(v);
        lengths.push_back(lengths.empty() ? 0.0f : lengths.back() + Distance(previous, p));
        parameters.push_back(v);
        previous = p;
    }
    const float last = lengths.back();
    // Coinciding control points give a total of 0; the lengths then stay 0 instead of becoming
    // NaN.
    if (last > 0.0f)
        for (float& l : lengths)
            l /= last;
}

Math::Point2D CompositeBezierCurve::Segment::GetPoint(float v) const
{
    const float v2 = v * v;
    const float v3 = v2 * v;
    // Expanded power form. Control values 0, 1, 2, 3 at v = 0.5 give 0 + 1.5 * 1 + 0.75 * 0 +
    // 0.125 * 0 = 1.5.
    auto axis = [&](float a, float b, float c, float d) {
        return a + 3.0f * v * (b - a) + 3.0f * v2 * (c - 2.0f * b + a) + v3 * (d - 3.0f * c + 3.0f * b - a);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

Math::Vector2D CompositeBezierCurve::Segment::GetTangent(float v) const
{
    const float w = 1.0f - v;
    auto axis = [&](float a, float b, float c, float d) {
        return 3.0f * w * w * (b - a) + 6.0f * v * w * (c - b) + 3.0f * v * v * (d - c);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

// Scans for the first sample at or beyond s and interpolates back from it, which needs ascending
// lengths. With lengths 0.25 and 0.5 at parameters 0.2 and 0.25, s = 0.375 gives 0.2 + 0.05 *
// 0.125 / 0.25 = 0.225. An empty table gives 0.
float CompositeBezierCurve::Segment::GetParameterAtLength(float s) const
{
    const std::size_t count = std::min(lengths.size(), parameters.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (lengths[i] == s)
            return parameters[i];
        if (lengths[i] > s) {
            if (i == 0)
                return parameters[0];
            const float span = lengths[i] - lengths[i - 1];
            if (!(span > 0.0f))
                return parameters[i - 1];
            return parameters[i - 1] + (parameters[i] - parameters[i - 1]) * (s - lengths[i - 1]) / span;
        }
    }
    return 0.0f;
}

// ---- Curve --------------------------------------------------------------------------------------

CompositeBezierCurve::CompositeBezierCurve(const std::string& fileName) { ReadCurveFile(fileName); }

CompositeBezierCurve::CompositeBezierCurve(const std::vector<Segment>& segments) { SetSegments(segments); }

CompositeBezierCurve::CompositeBezierCurve(lua_State* L)
{
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TSTRING)
        ReadCurveFile(lua_tostring(L, 1));
}

// Reads into a local vector, so a failed read leaves the curve as it was, which is empty when a
// constructor calls.
void CompositeBezierCurve::ReadCurveFile(const std::string& fileName)
{
    Core::DiskFile file(Core::String(fileName), 0);
    if (!file.IsOpen())
        return;
    const uint32_t count = file.ReadLength(FileSegmentBytes);
    std::vector<Segment> segments;
    segments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        Math::Point2D p[4];
        for (Math::Point2D& q : p)
            file >> q.x >> q.y;
        segments.emplace_back(p[0], p[1], p[2], p[3]);
    }
    if (!file.HasError())
        SetSegments(segments);
}

// The span must be set before the tables are built, since BuildLengthTables calls GetPoint, whose
// Locate takes u modulo the span. Four segments give a span of 0.25.
void CompositeBezierCurve::SetSegments(const std::vector<Segment>& segments)
{
    m_segments = segments;
    m_lengths.clear();
    m_parameters.clear();
    m_totalLength = 0.0f;
    // Without segments there is no span to divide by: the curve stays empty.
    m_segmentSpan = m_segments.empty() ? 0.0f : 1.0f / static_cast<float>(m_segments.size());
    if (!m_segments.empty())
        BuildLengthTables();
}

int CompositeBezierCurve::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "CompositeBezierCurve"); }

Core::Object* CompositeBezierCurve::Clone() const { return CORE_NEW CompositeBezierCurve(*this); }

// Segment k starts at k * span, and a joint belongs to the segment after it. With four segments u
// = 0.6 leaves a rest of 0.1, and (0.6 - 0.1) / 0.25 = 2; the joint u = 0.5 also gives 2.
int CompositeBezierCurve::GetSegmentIndex(float u) const
{
    const int n = static_cast<int>(m_segments.size());
    if (n == 0)
        return 0;
    u = Clamp01(u);
    if (u == 0.0f)
        return 0;
    if (u == 1.0f)
        return n - 1;
    // The index whose start fmod measures from: u / span alone can round up to the next one
    // just before a joint, where fmod still answers nearly a whole span.
    const float rest = std::fmod(u, m_segmentSpan);
    const int k = static_cast<int>(std::lround((u - rest) / m_segmentSpan));
    return std::clamp(k, 0, n - 1);
}

bool CompositeBezierCurve::Locate(float u, int& index, float& v) const
{
    if (m_segments.empty())
        return false;
    u = Clamp01(u);
    index = GetSegmentIndex(u);
    // fmod(1, 0.25) is 0 and would give the start of the last segment, so the end of the curve is
    // set directly. Elsewhere the rest is stretched to the range of v: with four segments u = 0.6
    // gives 4 * 0.1 = 0.4.
    v = u == 1.0f ? 1.0f : static_cast<float>(m_segments.size()) * std::fmod(u, m_segmentSpan);
    return true;
}

Math::Point2D CompositeBezierCurve::GetPoint(float u) const
{
    int k = 0;
    float v = 0.0f;
    if (!Locate(u, k, v))
        return Math::Point2D(0.0f, 0.0f);
    return m_segments[static_cast<std::size_t>(k)].GetPoint(v);
}

Math::Vector2D CompositeBezierCurve::GetTangent(float u) const
{
    int k = 0;
    float v = 0.0f;
    if (!Locate(u, k, v))
        return Math::Vector2D(1.0f, 0.0f);
    return m_segments[static_cast<std::size_t>(k)].GetTangent(v);
}

// Binary search for s, then linear interpolation between its neighbours. With lengths 0, 0.4, 1
// and parameters 0, 0.5, 1, s = 0.7 probes entries 1 and 2, ends at 2 and gives 0.5 + 0.5 * 0.3 /
// 0.6 = 0.75.
float CompositeBezierCurve::GetParameterAtLength(float s) const
{
    const int count = static_cast<int>(std::min(m_lengths.size(), m_parameters.size()));
    s = Clamp01(s);
    if (count == 0)
        return s;
    int low = 0;
    int high = count - 1;
    int middle = 0;
    while (low <= high) {
        middle = (low + high) / 2;
        const float l = m_lengths[static_cast<std::size_t>(middle)];
        if (l < s)
            low = middle + 1;
        else if (l > s)
            high = middle - 1;
        else
            return m_parameters[static_cast<std::size_t>(middle)];
    }
    // The last entry probed is a neighbour of s, above or below it; the comparison decides on
    // which side the other neighbour lies.
    int j = middle;
    int k = middle + 1;
    if (s < m_lengths[static_cast<std::size_t>(middle)]) {
        j = middle - 1;
        k = middle;
    }
    // Only a damaged table leaves s outside its ends.
    j = std::clamp(j, 0, count - 1);
    k = std::clamp(k, 0, count - 1);
    const float lj = m_lengths[static_cast<std::size_t>(j)];
    const float lk = m_lengths[static_cast<std::size_t>(k)];
    const float pj = m_parameters[static_cast<std::size_t>(j)];
    const float pk = m_parameters[static_cast<std::size_t>(k)];
    // Equal lengths, for example when the clamps make j and k the same entry, would divide by
    // zero.
    if (!(lk != lj))
        return pj;
    return pj + (pk - pj) * (s - lj) / (lk - lj);
}

void CompositeBezierCurve::GetPositionAndDirection(float s, Math::Point2D& position, Math::Vector2D& direction) const
{
    const float u = GetParameterAtLength(s);
    position = GetPoint(u);
    direction = GetTangent(u);
}

void CompositeBezierCurve::GetPointAndTangent(float s, Math::Vector2D& position, Math::Vector2D& tangent) const
{
    Math::Point2D p;
    GetPositionAndDirection(s, p, tangent);
    position = p;
}

// Halves each interval of u where the way through the midpoint is too much longer than the chord,
// and adds up the chords over all intervals. A curve that needs no cuts gives 200 * 2 + 1 = 401
// entries; the most is 200 * 66 + 1 = 13201.
void CompositeBezierCurve::BuildLengthTables()
{
    struct Entry {
        float u;
        Math::Point2D p;
        float length;
    };
    struct Piece {
        float a, b;
        int depth;
    };
    const float h = 0.005f;
    const float epsilon = 0.0001f;
    const int m = TableIntervals; // of width h

    m_lengths.clear();
    m_parameters.clear();
    m_totalLength = 0.0f;
    if (m_segments.empty())
        return;

    std::vector<std::vector<Entry>> intervals(static_cast<std::size_t>(m));
    std::vector<Piece> stack;
    float carried = 0.0f;
    for (int i = 0; i < m; ++i) {
        const float t = i == 0 ? 0.0f : static_cast<float>(i) * h;
        std::vector<Entry>& entries = intervals[static_cast<std::size_t>(i)];
        entries.push_back({t, GetPoint(t), carried});
        stack.push_back({t, t + h, 0});
        int cuts = 0;
        while (!stack.empty()) {
            const Piece piece = stack.back();
            stack.pop_back();
            const float c = (piece.a + piece.b) / 2.0f;
            const Math::Point2D pa = GetPoint(piece.a);
            const Math::Point2D pc = GetPoint(c);
            const Math::Point2D pb = GetPoint(piece.b);
            // The detour is never shorter than the chord, but rounding can make the difference
            // slightly negative, hence fabs.
            const float error = std::fabs(Distance(pa, pc) + Distance(pc, pb) - Distance(pa, pb));
            // The last two tests stop the halving once the midpoint rounds onto an end of the
            // piece.
            const bool divisible =
                piece.depth < MaxSubdivisionDepth && cuts < MaxCutsPerInterval && piece.a < c && c < piece.b;
            if (error > epsilon && divisible) {
                ++cuts;
                // The right half goes in first so that the left one is popped first: entries must
                // arrive in ascending u, as each length is added to that of the entry before.
                stack.push_back({c, piece.b, piece.depth + 1});
                stack.push_back({piece.a, c, piece.depth + 1});
            } else {
                entries.push_back({c, pc, entries.back().length + Distance(entries.back().p, pc)});
                entries.push_back({piece.b, pb, entries.back().length + Distance(pc, pb)});
            }
        }
        carried = entries.back().length;
    }
    m_totalLength = intervals.back().back().length;

    // Each interval's last entry repeats the next one's first.
    for (const std::vector<Entry>& entries : intervals) {
        for (std::size_t e = 0; e + 1 < entries.size(); ++e) {
            m_parameters.push_back(entries[e].u);
            m_lengths.push_back(entries[e].length);
        }
    }
    // Must come before the closing entry, whose 1 is already a fraction and would be divided too.
    // That entry also makes u end at exactly 1, whatever the last t + h rounds to.
    NormaliseLengths();
    m_parameters.push_back(1.0f);
    m_lengths.push_back(1.0f);
}

void CompositeBezierCurve::BuildUniformLengthTables()
{
    m_lengths.clear();
    m_parameters.clear();
    m_totalLength = 0.0f;
    if (m_segments.empty())
        return;
    Math::Point2D previous;
    auto add = [&](float u) {
        const Math::Point2D p = GetPoint(u);
        m_lengths.push_back(m_lengths.empty() ? 0.0f : m_lengths.back() + Distance(previous, p));
        m_parameters.push_back(u);
        previous = p;
    };
    // The end is added separately below, so the table reaches u = 1 however the sum of the steps
    // rounds.
    for (double u = 0.0; u < 1.0; u += 0.001)
        add(static_cast<float>(u));
    add(1.0f);
    m_totalLength = m_lengths.back();
    NormaliseLengths();
    m_lengths.front() = 0.0f;
    m_lengths.back() = 1.0f;
}

// m_totalLength itself stays undivided, as GetLength returns it. Both tables must have the same
// size here, since the copy replaces one by the other.
void CompositeBezierCurve::NormaliseLengths()
{
    if (m_totalLength > 0.0f) {
        for (float& l : m_lengths)
            l /= m_totalLength;
    } else {
        m_lengths = m_parameters;
    }
}

// Load reads the fields in this very order. The span is written although Load works it out again,
// so it has to stay in both.
void CompositeBezierCurve::Save(Core::File& file)
{
    file << static_cast<uint32_t>(m_segments.size());
    for (const Segment& s : m_segments) {
        file << s.p0 << s.p1 << s.p2 << s.p3;
        file << s.lengths << s.parameters;
    }
    file << m_lengths << m_parameters << m_segmentSpan << m_totalLength;
}

void CompositeBezierCurve::Load(Core::File& file)
{
    m_segments.assign(file.ReadLength(StoredSegmentBytes), Segment{});
    for (Segment& s : m_segments) {
        file >> s.p0 >> s.p1 >> s.p2 >> s.p3;
        file >> s.lengths >> s.parameters;
    }
    file >> m_lengths >> m_parameters >> m_segmentSpan >> m_totalLength;
    if (file.HasError() || m_segments.empty()) {
        // Queries of a damaged or empty curve must not index tables that do not belong to it.
        m_segments.clear();
        m_lengths.clear();
        m_parameters.clear();
        m_segmentSpan = 0.0f;
        return;
    }
    // The span belongs to the segment count; a stored one that does not would pick segments
    // past the end.
    m_segmentSpan = 1.0f / static_cast<float>(m_segments.size());
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::CompositeBezierCurve)
