/*
 * Gives scripts access to rectangles and does the clipping and file transfer for plain and
 * textured ones. A rectangle is stored as left, bottom, width and height; right and top are
 * derived. Script methods work on the object itself, while Intersect hands back a new copy that
 * belongs to the script. ClipTexturedRectangle builds on IntersectRectangles and then moves the
 * texture coordinates to match, and the textured file operators build on the plain ones in the
 * same way.
 */
#include "gui/Gui_Rectangle.h"

#include <algorithm>

#include "core/Core_File.h"
#include "gui/Gui_Resources.h"
#include "script/Lua_ScriptEngine.h"

namespace GUI {

namespace {

// Right and top have getters only; a script changes them through the position or the size.
const LuaMethodEntry<NRectangle> RectangleMethods[] = {
    {"LuaZeroize", &NRectangle::LuaZeroize},
    {"SetPosition", &NRectangle::LuaSetPosition},
    {"GetPosition", &NRectangle::LuaGetPosition},
    {"SetSize", &NRectangle::LuaSetSize},
    {"GetSize", &NRectangle::LuaGetSize},
    {"SetLeft", &NRectangle::LuaSetLeft},
    {"GetLeft", &NRectangle::LuaGetLeft},
    {"SetBottom", &NRectangle::LuaSetBottom},
    {"GetBottom", &NRectangle::LuaGetBottom},
    {"SetWidth", &NRectangle::LuaSetWidth},
    {"GetWidth", &NRectangle::LuaGetWidth},
    {"SetHeight", &NRectangle::LuaSetHeight},
    {"GetHeight", &NRectangle::LuaGetHeight},
    {"GetRight", &NRectangle::LuaGetRight},
    {"GetTop", &NRectangle::LuaGetTop},
    {"IsInside", &NRectangle::LuaIsInside},
    {"IsValid", &NRectangle::LuaIsValid},
    {"Translate", &NRectangle::LuaTranslate},
    {"Intersect", &NRectangle::LuaIntersect},
    {nullptr, nullptr},
};

// Copies handed to scripts carry the same methods and go with their userdata.
constexpr const char* OwnedRectangleMetatable = "GUI.NRectangle.Copy";

// A separate metatable is needed because these userdata delete their rectangle, while those made
// by PushToLua refer to an object owned elsewhere.
void InstallOwnedRectangle(lua_State* L) { InstallMethodTable<NRectangle>(L, OwnedRectangleMetatable, RectangleMethods); }

const LuaClassRegistrar s_ownedRectangle(OwnedRectangleMetatable, &InstallOwnedRectangle);

// luaL_checknumber raises a Lua error for a value that is not a number, so the caller does not
// continue in that case.
float CheckFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

} // namespace

} // namespace GUI

LUA_REGISTER_METHODS(GUI::NRectangle, "NRectangle", GUI::RectangleMethods)

namespace GUI {

// Makes a heap copy and passes its deleter along, so the caller's rectangle may be a local that
// ends right after the call.
int PushOwnedRectangle(lua_State* L, const NRectangle& rectangle)
{
    return Core::PushOwnedObjectToLua(L, CORE_NEW NRectangle(rectangle), OwnedRectangleMetatable,
                                      &Core::DeleteOwnedObject<NRectangle>);
}

int NRectangle::LuaZeroize(lua_State*)
{
    *this = NRectangle();
    return 0;
}

int NRectangle::LuaSetPosition(lua_State* L)
{
    // Arguments start at index 1; a call without any leaves the rectangle unchanged.
    if (lua_gettop(L) >= 1)
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int NRectangle::LuaGetPosition(lua_State* L)
{
    PushPoint2D(L, m_left, m_bottom);
    return 1;
}

int NRectangle::LuaSetSize(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        LuaToSize(L, 1, m_width, m_height);
    return 0;
}

int NRectangle::LuaGetSize(lua_State* L)
{
    SizeToLua(L, m_width, m_height);
    return 1;
}

// Makes a setter and a getter for one stored field. The setter writes that field alone, so
// changing the left edge keeps the width and thereby moves the right edge.
#define GUI_RECTANGLE_FIELD_METHODS(Name, Field)                                                   \
    int NRectangle::LuaSet##Name(lua_State* L)                                                     \
    {                                                                                              \
        if (lua_gettop(L) >= 1)                                                                    \
            Field = CheckFloat(L, 1);                                                              \
        return 0;                                                                                  \
    }                                                                                              \
    int NRectangle::LuaGet##Name(lua_State* L)                                                     \
    {                                                                                              \
        lua_pushnumber(L, Field);                                                                  \
        return 1;                                                                                  \
    }

GUI_RECTANGLE_FIELD_METHODS(Left, m_left)
GUI_RECTANGLE_FIELD_METHODS(Bottom, m_bottom)
GUI_RECTANGLE_FIELD_METHODS(Width, m_width)
GUI_RECTANGLE_FIELD_METHODS(Height, m_height)
#undef GUI_RECTANGLE_FIELD_METHODS

int NRectangle::LuaGetRight(lua_State* L)
{
    lua_pushnumber(L, GetRight());
    return 1;
}

int NRectangle::LuaGetTop(lua_State* L)
{
    lua_pushnumber(L, GetTop());
    return 1;
}

int NRectangle::LuaIsInside(lua_State* L)
{
    // With fewer than two numbers nothing is returned, which a script sees as nil and not as
    // false.
    if (lua_gettop(L) < 2)
        return 0;
    lua_pushboolean(L, IsInside(CheckFloat(L, 1), CheckFloat(L, 2)));
    return 1;
}

int NRectangle::LuaIsValid(lua_State* L)
{
    lua_pushboolean(L, IsValid());
    return 1;
}

int NRectangle::LuaTranslate(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    m_left += CheckFloat(L, 1);
    m_bottom += CheckFloat(L, 2);
    return 0;
}

// Uses its two arguments only; the rectangle it is called on takes no part. The result is returned
// even if the two do not overlap, so a script has to ask it with IsValid.
int NRectangle::LuaIntersect(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    // A value that is no object intersects as (0, 0, 0, 0).
    auto* a = CheckObjectArgument<NRectangle>(L, 1);
    auto* b = CheckObjectArgument<NRectangle>(L, 2);
    NRectangle out;
    IntersectRectangles(out, a ? *a : NRectangle(), b ? *b : NRectangle());
    return PushOwnedRectangle(L, out);
}

int NRectangle::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "NRectangle"); }

// Takes the larger of the lower edges and the smaller of the upper ones. (0, 0, 10, 10) with (6,
// 4, 10, 10) gives left 6, bottom 4, width 10 - 6 = 4 and height 10 - 4 = 6. Rectangles that lie
// apart give a negative width or height, and out is written even then.
bool IntersectRectangles(NRectangle& out, const NRectangle& a, const NRectangle& b)
{
    const float left = std::max(a.GetLeft(), b.GetLeft());
    const float bottom = std::max(a.GetBottom(), b.GetBottom());
    // The new value is complete before it is assigned, so out may be the same object as a or b.
    out = NRectangle(left, bottom, std::min(a.GetRight(), b.GetRight()) - left,
                     std::min(a.GetTop(), b.GetTop()) - bottom);
    return out.IsValid();
}

// Cuts the texture in proportion to the rectangle. If one 10 wide with u from 0 to 1 loses 2 on
// the left and 1 on the right, u runs from 0.2 to 0.9. Without an overlap out stays untouched.
bool ClipTexturedRectangle(TRectangle& out, const TRectangle& in, const NRectangle& clip)
{
    NRectangle r;
    if (!IntersectRectangles(r, in, clip))
        return false;
    // Corners run from bottom left to bottom right, top right and top left, as the cuts below
    // apply them.
    const Math::Point2D c0 = in.GetTexCoord(0), c1 = in.GetTexCoord(1), c2 = in.GetTexCoord(2),
                        c3 = in.GetTexCoord(3);
    // Taken from the bottom and the left edge only, so the texture must lie parallel to the
    // rectangle's sides. A mirrored image works too: its difference is negative and the cuts
    // change sign with it.
    const float du = c1.x - c0.x;
    const float dv = c3.y - c0.y;
    const float cutLeft = du * (r.GetLeft() - in.GetLeft()) / in.GetWidth();
    const float cutBottom = dv * (r.GetBottom() - in.GetBottom()) / in.GetHeight();
    const float cutRight = du * (in.GetRight() - r.GetRight()) / in.GetWidth();
    const float cutTop = dv * (in.GetTop() - r.GetTop()) / in.GetHeight();
    // Everything needed from in has been read by now, so out may be the same object.
    out = TRectangle(r);
    out.SetTexCoord(0, Math::Point2D(c0.x + cutLeft, c0.y + cutBottom));
    out.SetTexCoord(1, Math::Point2D(c1.x - cutRight, c1.y + cutBottom));
    out.SetTexCoord(2, Math::Point2D(c2.x - cutRight, c2.y - cutTop));
    out.SetTexCoord(3, Math::Point2D(c3.x + cutLeft, c3.y - cutTop));
    return true;
}

Core::File& operator<<(Core::File& file, const NRectangle& r)
{
    return file << r.GetLeft() << r.GetBottom() << r.GetWidth() << r.GetHeight();
}

Core::File& operator>>(Core::File& file, NRectangle& r)
{
    // Read into locals, in the order they were written, so that the rectangle is replaced in one
    // step.
    float left = 0, bottom = 0, width = 0, height = 0;
    file >> left >> bottom >> width >> height;
    r = NRectangle(left, bottom, width, height);
    return file;
}

Core::File& operator<<(Core::File& file, const TRectangle& r)
{
    // The cast selects the operator for the plain rectangle; without it this operator would call
    // itself without end.
    file << static_cast<const NRectangle&>(r);
    for (int i = 0; i < 4; ++i)
        file << r.GetTexCoord(i).x << r.GetTexCoord(i).y;
    return file;
}

Core::File& operator>>(Core::File& file, TRectangle& r)
{
    // Four values for the base and then u and v for four corners, twelve in all, matching the
    // writer above.
    NRectangle base;
    file >> base;
    TRectangle read(base);
    for (int i = 0; i < 4; ++i) {
        Math::Point2D uv;
        file >> uv.x >> uv.y;
        read.SetTexCoord(i, uv);
    }
    r = read;
    return file;
}

} // namespace GUI
