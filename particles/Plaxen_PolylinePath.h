#pragma once
// A path of straight segments through a list of points. It is queried by the fraction t of its
// total length travelled: followers advance t by speed * dt / length and wrap or clamp it
// themselves; the path neither wraps nor clamps.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"

struct lua_State;

namespace Plaxen {

class PolylinePath : public Core::Object {
    CORE_OBJECT_NAME(PolylinePath, "Plaxen::PolylinePath")

public:
    struct Segment {
        Math::Point2D a;
        Math::Point2D b;
    };
    // The part of [0, 1] a segment covers.
    struct Range {
        float start = 0.0f;
        float end = 0.0f;
    };

    PolylinePath() = default;
    // A point file: u32 count, then x, y as f32 per point. A missing or short file gives an
    // empty path.
    explicit PolylinePath(const std::string& fileName);
    explicit PolylinePath(const std::vector<Math::Point2D>& points);
    // Script-side: a string first argument names a point file; anything else makes an empty path.
    explicit PolylinePath(lua_State* L);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    // Appends a segment between each two consecutive points, then measures the whole path again.
    void Build(const std::vector<Math::Point2D>& points);
    // The point at fraction t and the direction of its segment (not normalised: its length is
    // the segment's). At a joint the earlier segment answers. Outside the path, or on a path
    // without length: (0, 0) and (1, 0).
    void GetPositionAndDirection(float t, Math::Point2D& position, Math::Vector2D& direction) const;
    // The name the game's followers use.
    void GetPointAt(float t, Math::Vector2D& position, Math::Vector2D& direction) const;
    float GetLength() const { return m_totalLength; }

    const std::vector<Segment>& GetSegments() const { return m_segments; }
    const std::vector<Range>& GetRanges() const { return m_ranges; }

private:
    void ReadPointFile(const std::string& fileName);

    std::vector<Segment> m_segments;
    std::vector<Range> m_ranges;
    float m_totalLength = 0.0f;
};

} // namespace Plaxen
