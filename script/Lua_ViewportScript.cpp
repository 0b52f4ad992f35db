// The script interface of the viewport: its script-side constructor and the "Viewport" table.
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Each record ties a script name to the member of the same name with a Script prefix: an entry
// GetWidth becomes {"GetWidth", &Plaxen::Viewport::ScriptGetWidth}. A method added to the list
// therefore needs a member named that way, or the table won't compile.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Viewport::Script##name},
const LuaMethodEntry<Plaxen::Viewport> ViewportTable[] = {
    PLAXEN_VIEWPORT_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// All or nothing: the arguments count only when there are exactly four. With three or five, every
// call returns its fallback, so the rectangle is never a mix of given and default values.
int RectangleArgument(lua_State* L, int index, int fallback)
{
    return Count(L) == 4 ? static_cast<int>(luaL_checkinteger(L, index)) : fallback;
}

} // namespace

LUA_REGISTER_METHODS(Plaxen::Viewport, "Viewport", ViewportTable)

namespace Plaxen {

// Any argument count other than four gives the rectangle 0, 0, 800, 600.
Viewport::Viewport(lua_State* L)
    : Viewport(RectangleArgument(L, 1, 0), RectangleArgument(L, 2, 0), RectangleArgument(L, 3, 800),
               RectangleArgument(L, 4, 600))
{
}

int Viewport::ScriptGetWidth(lua_State* L)
{
    lua_pushinteger(L, GetWidth());
    return 1;
}

int Viewport::ScriptGetHeight(lua_State* L)
{
    lua_pushinteger(L, GetHeight());
    return 1;
}

int Viewport::ScriptSet(lua_State* L)
{
    // Unlike the constructor, extra arguments are ignored here, and too few leave the rectangle as
    // it was.
    if (Count(L) < 4)
        return 0;
    // luaL_checkinteger raises a Lua error on a value that is no integer; this happens before Set
    // is entered, so a bad argument changes nothing.
    Set(static_cast<int>(luaL_checkinteger(L, 1)), static_cast<int>(luaL_checkinteger(L, 2)),
        static_cast<int>(luaL_checkinteger(L, 3)), static_cast<int>(luaL_checkinteger(L, 4)));
    return 0;
}

int Viewport::ScriptGet(lua_State* L)
{
    int x = 0, y = 0, width = 0, height = 0;
    Get(x, y, width, height);
    lua_pushinteger(L, x);
    lua_pushinteger(L, y);
    lua_pushinteger(L, width);
    lua_pushinteger(L, height);
    // Four separate results, not a table, in the order in which ScriptSet takes them.
    return 4;
}

int Viewport::ScriptSetWidth(lua_State* L)
{
    if (Count(L) >= 1)
        SetWidth(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int Viewport::ScriptSetHeight(lua_State* L)
{
    if (Count(L) >= 1)
        SetHeight(static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

int Viewport::ScriptSetPosition(lua_State* L)
{
    // Takes two numbers or one point table. The count decides first: with two or more arguments
    // the first is read as a number even if it is a table, and a single value that is no table is
    // ignored.
    const int n = Count(L);
    if (n >= 2)
        SetPosition(ScriptFramework::Number(L, 1), ScriptFramework::Number(L, 2));
    else if (n == 1 && lua_istable(L, 1))
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int Viewport::ScriptSetPositionX(lua_State* L)
{
    if (Count(L) >= 1)
        SetPositionX(ScriptFramework::Number(L, 1));
    return 0;
}

int Viewport::ScriptSetPositionY(lua_State* L)
{
    if (Count(L) >= 1)
        SetPositionY(ScriptFramework::Number(L, 1));
    return 0;
}

int Viewport::ScriptGetPosition(lua_State* L)
{
    PushPoint2D(L, GetPosition());
    return 1;
}

int Viewport::ScriptGetPositionX(lua_State* L) { return PushNumber(L, GetPositionX()); }
int Viewport::ScriptGetPositionY(lua_State* L) { return PushNumber(L, GetPositionY()); }

int Viewport::ScriptSetClearColor(lua_State* L)
{
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetClearColor(ReadColor(L, Count(L)));
    return 0;
}

int Viewport::ScriptGetClearColor(lua_State* L)
{
    PushColor(L, GetClearColor());
    return 1;
}

int Viewport::ScriptSetCamera(lua_State* L)
{
    // Anything but an object leaves the current camera in place, so passing nil does not detach
    // it.
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* camera = ObjectArg<Camera>(L, 1))
        SetCamera(camera);
    return 0;
}

int Viewport::ScriptGetCamera(lua_State* L) { return PushObjectOrNothing(L, GetCamera()); }

int Viewport::ScriptSetName(lua_State* L)
{
    if (Count(L) >= 1)
        SetName(Core::String(String(L, 1)));
    return 0;
}

int Viewport::ScriptGetName(lua_State* L) { return PushString(L, GetViewportName().ToStd()); }

int Viewport::ScriptSetBackground(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // A script names a picture of the current level's background folder, as a saved viewport
    // does; nothing outside it.
    const std::string name = String(L, 1);
    // The level may be null; its name is then empty and goes through the same check as any other.
    const Level* level = Level::GetCurrent();
    const std::string levelName = level ? level->GetName().ToStd() : std::string();
    // Both names become parts of the path, so both are checked; a refusal keeps the present
    // background and tells the script nothing.
    if (!PAL::IsBareFileName(name) || !PAL::IsBareFileName(levelName))
        return 0;
    // With level "Cave" and picture "sky.png" the path ends in \Resources\Viewports
    // Backgrounds\Cave\sky.png.
    SetBackground(Game::GetDirectory() + "\\Resources\\Viewports Backgrounds\\" + Core::String(levelName) + "\\" +
                  Core::String(name));
    return 0;
}

// The string goes out as GetBackground gives it; nothing here cuts it down to the bare name that
// ScriptSetBackground takes.
int Viewport::ScriptGetBackground(lua_State* L) { return PushString(L, GetBackground().ToStd()); }

} // namespace Plaxen
