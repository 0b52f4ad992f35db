// The script interface of the sprite: its script-side constructor and the "Sprite" table.
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Viewport.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Lets scripts create a sprite from a texture name or from existing animations, then control its
// playback, flipping, visibility aids and collision settings. The table lists the sprite's own
// methods, which the scene table macro registers under "Sprite". Each method reads its arguments
// from the Lua stack, forwards to the matching sprite method and returns the number of values it
// left for the script. Where a required argument is missing, setters that check for it change
// nothing and getters return no value.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Sprite::Script##name},
const LuaMethodEntry<Plaxen::Sprite> SpriteOwnTable[] = {
    {"ObjectFunction", &Plaxen::Sprite::ScriptObjectFunction},
    PLAXEN_SPRITE_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// A flag argument that may be left out.
bool OptionalFlag(lua_State* L, int index, bool fallback) { return Count(L) >= index ? Flag(L, index) : fallback; }

} // namespace

SCRIPT_FRAMEWORK_SCENE_TABLE(Plaxen::Sprite, "Sprite", SpriteOwnTable, true)

namespace Plaxen {

// Accepts either one texture name or a list of animation objects. Delegating to the default
// constructor first means every early return still leaves a fully constructed sprite, only without
// animations from the script.
Sprite::Sprite(lua_State* L) : Sprite()
{
    // Set before any argument is looked at, so the flag holds even when the arguments are rejected
    // below.
    m_scriptEnabled = 1;
    const int n = Count(L);
    AnimationList animations;
    // The exact type test keeps a lone number from being taken as a texture name, although Lua
    // could convert it to a string. A number goes to the branch below and is turned away there.
    if (n == 1 && lua_type(L, 1) == LUA_TSTRING) {
        // A script names a texture of the animations folder; nothing outside it.
        const std::string name = lua_tostring(L, 1);
        if (!PAL::IsBareFileName(name))
            return;
        const std::string path = Game::GetDirectory().ToStd() + "\\Resources\\Animations\\" + name;
        animations.emplace_back(CORE_NEW SpriteAnimation(path, 1, 1, 1, 0.0f));
    } else if (n >= 1) {
        for (int i = 1; i <= n; ++i) {
            // With one argument only a userdata counts; with more, every argument is an animation.
            if (n == 1 && !IsUserdata(L, 1))
                return;
            // An argument that yields no animation is skipped and leaves no gap. With three
            // arguments of which the second yields null, the third becomes animation 1, not 2, and
            // scripts must use that index later.
            if (auto* animation = ObjectArg<SpriteAnimation>(L, i))
                animations.emplace_back(animation);
        }
    }
    // Initialize runs once with the complete list, and only when there is at least one animation.
    if (!animations.empty())
        Initialize(animations);
}

int Sprite::ScriptSetFlipHorizontal(lua_State* L)
{
    SetFlipHorizontal(Flag(L, 1));
    return 0;
}

int Sprite::ScriptGetFlipHorizontal(lua_State* L) { return PushBoolean(L, GetFlipHorizontal()); }

int Sprite::ScriptSetFlipVertical(lua_State* L)
{
    SetFlipVertical(Flag(L, 1));
    return 0;
}

int Sprite::ScriptGetFlipVertical(lua_State* L) { return PushBoolean(L, GetFlipVertical()); }
int Sprite::ScriptGetCurrentFrameDelay(lua_State* L) { return PushNumber(L, GetCurrentFrameDelay()); }

int Sprite::ScriptGetFrameDelay(lua_State* L)
{
    if (Count(L) < 2)
        return 0;
    // Read in its own statement so that argument 1 is always converted before argument 2; C++
    // leaves the order open when both conversions stand in one call.
    const int32_t animation = Truncated(L, 1);
    return PushNumber(L, GetFrameDelay(animation, Truncated(L, 2)));
}

int Sprite::ScriptGetFramesCount(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushNumber(L, GetFramesCount(Truncated(L, 1)));
}

int Sprite::ScriptGetFrameWidth(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushNumber(L, GetFrameWidth(Truncated(L, 1)));
}

int Sprite::ScriptGetFrameHeight(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    return PushNumber(L, GetFrameHeight(Truncated(L, 1)));
}

int Sprite::ScriptSetCurrentFrameIndex(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t frame = Truncated(L, 1);
    // The second argument is optional: with the frame alone, false is passed on.
    SetCurrentFrameIndex(frame, OptionalFlag(L, 2, false));
    return 0;
}

int Sprite::ScriptGetCurrentFrameIndex(lua_State* L) { return PushNumber(L, GetCurrentFrameIndex()); }
int Sprite::ScriptIsEndOfAnimation(lua_State* L) { return PushBoolean(L, IsEndOfAnimation()); }

int Sprite::ScriptSetLoop(lua_State* L)
{
    if (Count(L) >= 1)
        SetLoop(Flag(L, 1));
    return 0;
}

int Sprite::ScriptGetLoop(lua_State* L) { return PushBoolean(L, GetLoop()); }

int Sprite::ScriptGoToFirstFrame(lua_State* L)
{
    GoToFirstFrame(OptionalFlag(L, 1, false));
    return 0;
}

int Sprite::ScriptGoToLastFrame(lua_State* L)
{
    GoToLastFrame(OptionalFlag(L, 1, false));
    return 0;
}

int Sprite::ScriptSetAnimationSpeed(lua_State* L)
{
    if (Count(L) >= 1)
        SetAnimationSpeed(Number(L, 1));
    return 0;
}

int Sprite::ScriptGetAnimationSpeed(lua_State* L) { return PushNumber(L, GetAnimationSpeed()); }

int Sprite::ScriptPlay(lua_State* L)
{
    // Unlike the other optional flags in this table, this one defaults to true, so a bare Play()
    // and Play(true) do the same.
    Play(OptionalFlag(L, 1, true));
    return 0;
}

int Sprite::ScriptStop(lua_State*)
{
    Stop();
    return 0;
}

int Sprite::ScriptIsPlaying(lua_State* L) { return PushBoolean(L, IsPlaying()); }

int Sprite::ScriptPause(lua_State*)
{
    Pause();
    return 0;
}

int Sprite::ScriptIsPaused(lua_State* L) { return PushBoolean(L, IsPaused()); }
int Sprite::ScriptGetAnimationsCount(lua_State* L) { return PushNumber(L, GetAnimationsCount()); }

int Sprite::ScriptSetCurrentAnimationIndex(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // Indices count from zero, unlike Lua's own tables: a sprite with three animations takes 0 to
    // 2, while -1 and 3 are ignored together with the optional flag.
    const int32_t index = Truncated(L, 1);
    // An index the sprite has no animation for changes nothing.
    if (index >= 0 && index < GetAnimationsCount())
        SetCurrentAnimationIndex(index, OptionalFlag(L, 2, false));
    return 0;
}

int Sprite::ScriptGetCurrentAnimationIndex(lua_State* L) { return PushNumber(L, GetCurrentAnimationIndex()); }

int Sprite::ScriptSetCurrentAnimationName(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // Unlike the index variant, this one does not check that the animation exists; the name goes
    // to SetCurrentAnimationName as given.
    const std::string name = String(L, 1);
    SetCurrentAnimationName(name, OptionalFlag(L, 2, false));
    return 0;
}

int Sprite::ScriptGetCurrentAnimationName(lua_State* L) { return PushString(L, GetCurrentAnimationName()); }

// Takes either a viewport index or a viewport object and picks the matching overload by the
// argument's type. Any other type returns no value, which a script can tell apart from false only
// by comparing with nil.
int Sprite::ScriptIsInViewport(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // The exact type test means a numeric string such as "1" is not taken as an index.
    if (lua_type(L, 1) == LUA_TNUMBER)
        return PushBoolean(L, IsInViewport(Truncated(L, 1)));
    if (IsUserdata(L, 1))
        return PushBoolean(L, IsInViewport(ObjectArg<Viewport>(L, 1)));
    return 0;
}

int Sprite::ScriptSetHUDObject(lua_State* L)
{
    if (Count(L) >= 1)
        SetHUDObject(Flag(L, 1));
    return 0;
}

int Sprite::ScriptIsHUDObject(lua_State* L) { return PushBoolean(L, IsHUDObject()); }

int Sprite::ScriptSetCollisionActorIndex(lua_State* L)
{
    if (Count(L) >= 1)
        SetCollisionActorIndex(Truncated(L, 1));
    return 0;
}

int Sprite::ScriptSetVisibleCollisionData(lua_State* L)
{
    if (Count(L) >= 1)
        SetVisibleCollisionData(Flag(L, 1));
    return 0;
}

int Sprite::ScriptGetVisibleCollisionData(lua_State* L) { return PushBoolean(L, GetVisibleCollisionData()); }

int Sprite::ScriptSetCollisionDataColor(lua_State* L)
{
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetCollisionDataColor(ReadColor(L, Count(L)));
    return 0;
}

int Sprite::ScriptGetCollisionDataColor(lua_State* L)
{
    // PushColor returns the stack index of the new table, not a count of results, so its value
    // must not be returned to Lua. With two values already on the stack it would give 3, and the
    // script would receive three results instead of one.
    PushColor(L, GetCollisionDataColor());
    return 1;
}

int Sprite::ScriptSetVisibleBoundingRectangle(lua_State* L)
{
    if (Count(L) >= 1)
        SetVisibleBoundingRectangle(Flag(L, 1));
    return 0;
}

int Sprite::ScriptGetVisibleBoundingRectangle(lua_State* L) { return PushBoolean(L, GetVisibleBoundingRectangle()); }

int Sprite::ScriptSetBoundingRectangleColor(lua_State* L)
{
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetBoundingRectangleColor(ReadColor(L, Count(L)));
    return 0;
}

int Sprite::ScriptGetBoundingRectangleColor(lua_State* L)
{
    // As with the collision colour, the index PushColor returns is dropped and the result count is
    // given explicitly.
    PushColor(L, GetBoundingRectangleColor());
    return 1;
}

int Sprite::ScriptClone(lua_State* L) { return PushScriptedClone(L); }

} // namespace Plaxen
