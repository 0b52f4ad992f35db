#pragma once
// A smooth path of cubic Bezier segments, each taking an equal share of the curve parameter u.
// Equal steps of u are not equal distances, so the curve keeps a table from the fraction s of
// its arc length to u, built once by adaptive subdivision; followers advance s by
// speed * dt / length and so move at that speed along the whole curve.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"

struct lua_State;

namespace Plaxen {

class CompositeBezierCurve : public Core::Object {
    CORE_OBJECT_NAME(CompositeBezierCurve, "Plaxen::CompositeBezierCurve")

public:
    struct Segment {
        Segment() = default;
        // Builds the segment's own sample table (parameter steps of 0.05).
        Segment(const Math::Point2D& p0, const Math::Point2D& p1, const Math::Point2D& p2, const Math::Point2D& p3);

        Math::Point2D GetPoint(float v) const;
        // The derivative with respect to v, not normalised.
        Math::Vector2D GetTangent(float v) const;
        // Local parameter for a fraction of the segment's own length, from its sample table.
        float GetParameterAtLength(float s) const;

        Math::Point2D p0, p1, p2, p3;
        std::vector<float> lengths;    // normalised cumulative chord lengths of the samples
        std::vector<float> parameters; // the samples' local parameters
    };

    CompositeBezierCurve() = default;
    // A curve file: u32 segment count, then per segment P0..P3 as x, y f32 pairs. A missing or
    // short file, or one without segments, gives an empty curve.
    explicit CompositeBezierCurve(const std::string& fileName);
    explicit CompositeBezierCurve(const std::vector<Segment>& segments);
    // Script-side: a string first argument names a curve file; anything else makes an empty curve.
    explicit CompositeBezierCurve(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Queries by curve parameter u; values outside [0, 1] are taken as the nearer end. An
    // empty curve answers the point (0, 0) and the tangent (1, 0).
    int GetSegmentIndex(float u) const;
    Math::Point2D GetPoint(float u) const;
    Math::Vector2D GetTangent(float u) const;
    // u for a fraction s of the arc length (s outside [0, 1] taken as the nearer end).
    float GetParameterAtLength(float s) const;
    // The followers' query: the point and the tangent at arc-length fraction s.
    void GetPositionAndDirection(float s, Math::Point2D& position, Math::Vector2D& direction) const;
    // The name the game's followers use.
    void GetPointAndTangent(float s, Math::Vector2D& position, Math::Vector2D& tangent) const;

    // The arc-length table by adaptive subdivision (what the constructors use). Each of its
    // intervals is cut at most MaxCutsPerInterval times, which bounds the table and the work of
    // building it whatever a file holds: smooth curves of the game's size need a few cuts an
    // interval; only rounding (huge coordinates) or kinks in every interval come near it.
    static constexpr int TableIntervals = 200;
    static constexpr int MaxCutsPerInterval = 32;
    // Two entries a piece, each interval's last standing for the next one's first; and the
    // closing entry.
    static constexpr std::size_t MaxTableEntries = TableIntervals * 2 * (MaxCutsPerInterval + 1) + 1;
    void BuildLengthTables();
    // The same table from uniform parameter steps of 0.001.
    void BuildUniformLengthTables();

    float GetLength() const { return m_totalLength; }
    float GetSegmentSpan() const { return m_segmentSpan; }
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    const std::vector<float>& GetLengths() const { return m_lengths; }
    const std::vector<float>& GetParameters() const { return m_parameters; }

private:
    void ReadCurveFile(const std::string& fileName);
    void SetSegments(const std::vector<Segment>& segments);
    // The segment of u and the local parameter there; false for an empty curve.
    bool Locate(float u, int& index, float& v) const;
    // Divides the lengths by the total; a curve without length maps s to u one to one.
    void NormaliseLengths();

    std::vector<Segment> m_segments;
    std::vector<float> m_lengths;
    std::vector<float> m_parameters;
    float m_segmentSpan = 0.0f;
    float m_totalLength = 0.0f;
};

} // namespace Plaxen
