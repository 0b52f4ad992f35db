// The script interface of the sprite animation: its script-side constructor and the
// "SpriteAnimation" table.
#include <vector>

#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Sprite.h"
#include "render/Internal_TextureOGL.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Lets scripts build a sprite animation, read its frame data and set its name and loop bounds. The
// macro turns each name in the class's method list into one record, so Foo becomes {"Foo",
// &Plaxen::SpriteAnimation::ScriptFoo}, and the null record ends the walk in InstallMethodTable.
// On a call, CallMethod checks the receiver and removes it from the stack before running the
// record's method, so the methods here find their first script argument at index 1.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::SpriteAnimation::Script##name},
const LuaMethodEntry<Plaxen::SpriteAnimation> SpriteAnimationTable[] = {
    {"SetName", &Plaxen::SpriteAnimation::ScriptSetName},
    PLAXEN_SPRITEANIMATION_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// Compares the exact type because lua_isnumber would also accept a string such as "12".
bool IsNumber(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER; }

} // namespace

LUA_REGISTER_METHODS(Plaxen::SpriteAnimation, "SpriteAnimation", SpriteAnimationTable)

namespace Plaxen {

SpriteAnimation::SpriteAnimation(lua_State* L) : SpriteAnimation()
{
    // Runs outside any protected call: wrong arguments leave the empty animation rather than
    // raising a script error.
    const int n = Count(L);
    // At least one delay must follow the name and the two numbers, so four arguments are the
    // minimum.
    if (n < 4 || lua_type(L, 1) != LUA_TSTRING || !IsNumber(L, 2) || !IsNumber(L, 3))
        return;
    // A script names a texture of the animations folder; nothing outside it.
    const std::string name = lua_tostring(L, 1);
    if (!PAL::IsBareFileName(name))
        return;
    std::vector<float> delays;
    for (int i = 4; i <= n; ++i) {
        // Delays are checked while they are collected, before Build runs, so one bad value at the
        // end still leaves the animation empty and not half built.
        if (!IsNumber(L, i))
            return;
        delays.push_back(static_cast<float>(lua_tonumber(L, i)));
    }
    const Core::String path = Game::GetDirectory() + "\\Resources\\Animations\\" + Core::String(name);
    Build(Renderer::TextureOGL::Load(path, true), static_cast<int>(lua_tointeger(L, 2)),
          static_cast<int>(lua_tointeger(L, 3)), delays);
}

int SpriteAnimation::ScriptSetName(lua_State* L)
{
    if (Count(L) >= 1)
        SetName(String(L, 1));
    return 0;
}

int SpriteAnimation::ScriptGetName(lua_State* L) { return PushString(L, GetName()); }
int SpriteAnimation::ScriptGetFrameWidth(lua_State* L) { return PushNumber(L, GetFrameWidth()); }
int SpriteAnimation::ScriptGetFrameHeight(lua_State* L) { return PushNumber(L, GetFrameHeight()); }
int SpriteAnimation::ScriptGetFramesCount(lua_State* L) { return PushNumber(L, GetFramesCount()); }

// Without an argument the script gets no value at all, which reads as nil in an assignment.
int SpriteAnimation::ScriptGetFrameDelay(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushNumber(L, GetFrameDelay(Truncated(L, 1)));
}

int SpriteAnimation::ScriptSetLoopStartingFrame(lua_State* L)
{
    if (Count(L) >= 1)
        SetLoopStartingFrame(Truncated(L, 1));
    return 0;
}

int SpriteAnimation::ScriptGetLoopStartingFrame(lua_State* L) { return PushNumber(L, GetLoopStartingFrame()); }

int SpriteAnimation::ScriptSetLoopEndingFrame(lua_State* L)
{
    if (Count(L) >= 1)
        SetLoopEndingFrame(Truncated(L, 1));
    return 0;
}

int SpriteAnimation::ScriptGetLoopEndingFrame(lua_State* L) { return PushNumber(L, GetLoopEndingFrame()); }

} // namespace Plaxen
