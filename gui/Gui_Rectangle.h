#pragma once
// Rectangles of GUI space (pixels, origin bottom-left, y up): a plain one and one that carries
// the texture coordinates of its corners.
#include "core/Core_Object.h"
#include "core/math/Math_Point2D.h"

namespace Core {
class File;
}

namespace GUI {

class NRectangle : public Core::Base {
public:
    NRectangle() = default;
    NRectangle(float left, float bottom, float width, float height)
        : m_left(left), m_bottom(bottom), m_width(width), m_height(height)
    {
    }
    NRectangle(const NRectangle&) = default;
    NRectangle& operator=(const NRectangle&) = default;
    virtual ~NRectangle() = default;

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;

    float GetLeft() const { return m_left; }
    float GetBottom() const { return m_bottom; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    float GetRight() const { return m_left + m_width; }
    float GetTop() const { return m_bottom + m_height; }
    void SetLeft(float v) { m_left = v; }
    void SetBottom(float v) { m_bottom = v; }
    void SetWidth(float v) { m_width = v; }
    void SetHeight(float v) { m_height = v; }
    void SetPosition(const Math::Point2D& p)
    {
        m_left = p.x;
        m_bottom = p.y;
    }
    Math::Point2D GetPosition() const { return Math::Point2D(m_left, m_bottom); }
    // All four edges belong to the rectangle.
    bool IsInside(float x, float y) const { return m_left <= x && x <= GetRight() && m_bottom <= y && y <= GetTop(); }
    // At least one pixel wide and high.
    bool IsValid() const { return m_width >= 1.0f && m_height >= 1.0f; }

    // Script methods (the "NRectangle" table).
    int LuaZeroize(lua_State* L);
    int LuaSetPosition(lua_State* L);
    int LuaGetPosition(lua_State* L);
    int LuaSetSize(lua_State* L);
    int LuaGetSize(lua_State* L);
    int LuaSetLeft(lua_State* L);
    int LuaGetLeft(lua_State* L);
    int LuaSetBottom(lua_State* L);
    int LuaGetBottom(lua_State* L);
    int LuaSetWidth(lua_State* L);
    int LuaGetWidth(lua_State* L);
    int LuaSetHeight(lua_State* L);
    int LuaGetHeight(lua_State* L);
    int LuaGetRight(lua_State* L);
    int LuaGetTop(lua_State* L);
    int LuaIsInside(lua_State* L);
    int LuaIsValid(lua_State* L);
    int LuaTranslate(lua_State* L);
    int LuaIntersect(lua_State* L);

    friend bool operator==(const NRectangle& a, const NRectangle& b)
    {
        return a.m_left == b.m_left && a.m_bottom == b.m_bottom && a.m_width == b.m_width && a.m_height == b.m_height;
    }
    friend bool operator!=(const NRectangle& a, const NRectangle& b) { return !(a == b); }

private:
    float m_left = 0.0f;
    float m_bottom = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};

// Corners 0 (left, bottom), 1 (right, bottom), 2 (right, top), 3 (left, top); by default the
// whole texture, v growing upwards as y does.
class TRectangle : public NRectangle {
public:
    TRectangle() = default;
    TRectangle(float left, float bottom, float width, float height) : NRectangle(left, bottom, width, height) {}
    explicit TRectangle(const NRectangle& r) : NRectangle(r) {}

    void SetTexCoord(int corner, const Math::Point2D& uv) { m_texCoords[corner & 3] = uv; }
    const Math::Point2D& GetTexCoord(int corner) const { return m_texCoords[corner & 3]; }

private:
    Math::Point2D m_texCoords[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
};

// The overlap of a and b in `out`, also when they do not overlap; true when it is valid.
bool IntersectRectangles(NRectangle& out, const NRectangle& a, const NRectangle& b);
// `in` cut to `clip` with its texture coordinates cut to match; false (out untouched) when
// nothing is left.
bool ClipTexturedRectangle(TRectangle& out, const TRectangle& in, const NRectangle& clip);

// Pushes a heap copy of the rectangle with the "NRectangle" methods; the copy is freed when the
// script's last reference to it is collected.
int PushOwnedRectangle(lua_State* L, const NRectangle& rectangle);

Core::File& operator<<(Core::File& file, const NRectangle& r);
Core::File& operator>>(Core::File& file, NRectangle& r);
Core::File& operator<<(Core::File& file, const TRectangle& r);
Core::File& operator>>(Core::File& file, TRectangle& r);

} // namespace GUI
