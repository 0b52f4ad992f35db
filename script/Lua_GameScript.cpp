// The script interface of the game: its script-side constructor and the "Game" table.
#include <vector>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Game.h"
#include "network/Plaxen_Network.h"
#include "physics/Physics_Engine.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Builds one table record from one name of the method list, using the name as the script-side
// string and, with the prefix Script, as the member function. An entry GetTitle becomes
// {"GetTitle", &Plaxen::Game::ScriptGetTitle}, so a list entry without a matching Script method
// does not compile.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Game::Script##name},
// The list macro supplies the records, each with its own trailing comma, and the null pair closes
// the table. The table carries no length, so the null pair has to stay last.
const LuaMethodEntry<Plaxen::Game> GameTable[] = {
    PLAXEN_GAME_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// Copies the script's string argument into the engine's string type, which the game's own methods
// take.
Core::String Text(lua_State* L, int index) { return Core::String(String(L, index)); }

// A list of names as a new table, or nothing when there are none.
int PushNames(lua_State* L, const std::vector<Core::String>& names)
{
    // Zero results means that a script assigning the call gets nil, not an empty table, and has to
    // test for it before looping.
    if (names.empty())
        return 0;
    lua_createtable(L, static_cast<int>(names.size()), 0);
    // Keys start at 1, as Lua's ipairs and length operator expect: the names "a" and "b" land at
    // keys 1 and 2.
    int key = 1;
    for (const Core::String& name : names) {
        PushString(L, name.ToStd());
        // Stores the string just pushed and pops it. The table sits one below the string, hence
        // -2, and is on top again for the next name and for the return.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

} // namespace

LUA_REGISTER_METHODS(Plaxen::Game, "Game", GameTable)

namespace Plaxen {

// The state is not used. The 800 by 600 passed to the base and the two members set in the body
// state the same size twice, so a new default has to be changed in both places.
Game::Game(lua_State*) : Engine::RenderingApplication(Engine::DisplaySettings(800, 600))
{
    m_resolutionWidth = 800;
    m_resolutionHeight = 600;
}

int Game::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

// The setters of this table share this form: without an argument they change nothing and raise no
// error. The returned 0 is the number of results left for the script, not a status.
int Game::ScriptSetTitle(lua_State* L)
{
    if (Count(L) >= 1)
        SetTitle(Text(L, 1));
    return 0;
}

// The push helper's return value is passed on as the method's result count.
int Game::ScriptGetTitle(lua_State* L) { return PushString(L, GetTitle().ToStd()); }

int Game::ScriptSetIcon(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // A script names an icon of the game's icon folder; nothing outside it.
    const std::string name = String(L, 1);
    // A name that fails the check is dropped silently, and the script gets no result either way.
    if (PAL::IsBareFileName(name))
        SetIcon(GetDirectory() + "\\Resources\\GameIcon\\" + Core::String(name));
    return 0;
}

int Game::ScriptGetIcon(lua_State* L) { return PushString(L, GetIcon().ToStd()); }
int Game::ScriptGetDirectory(lua_State* L) { return PushString(L, GetDirectory().ToStd()); }
int Game::ScriptGetExecutableName(lua_State* L) { return PushString(L, GetExecutableName().ToStd()); }

int Game::ScriptGetExecutableNameNoExtension(lua_State* L)
{
    return PushString(L, GetExecutableNameNoExtension().ToStd());
}

int Game::ScriptGetCurrentLevel(lua_State* L) { return PushObjectOrNothing(L, GetCurrentLevel()); }
int Game::ScriptGetCurrentLevelIndex(lua_State* L) { return PushNumber(L, GetCurrentLevelIndex()); }
int Game::ScriptGetLevelsCount(lua_State* L) { return PushNumber(L, GetLevelsCount()); }

int Game::ScriptGoToLevel(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // Tests the actual Lua type, so the number 2 selects by index while the string "2" is taken as
    // a level name.
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int32_t index = Truncated(L, 1);
        // A negative index is dropped before the cast; as an unsigned value, -1 would turn into
        // 4294967295.
        if (index >= 0)
            GoToLevel(static_cast<uint32_t>(index));
    } else {
        GoToLevel(Text(L, 1));
    }
    return 0;
}

// This and the level moves that follow read no argument and leave no result, so anything a script
// passes to them is ignored.
int Game::ScriptGoToNextLevel(lua_State*)
{
    GoToNextLevel();
    return 0;
}

int Game::ScriptGoToPreviousLevel(lua_State*)
{
    GoToPreviousLevel();
    return 0;
}

int Game::ScriptGoToLastLevel(lua_State*)
{
    GoToLastLevel();
    return 0;
}

int Game::ScriptGoToFirstLevel(lua_State*)
{
    GoToFirstLevel();
    return 0;
}

int Game::ScriptGoToStartingLevel(lua_State*)
{
    GoToStartingLevel();
    return 0;
}

int Game::ScriptRestartLevel(lua_State*)
{
    RestartLevel();
    return 0;
}

// Save and load accept only bare names of the saves folder (the game's own check).
int Game::ScriptSave(lua_State* L)
{
    if (Count(L) >= 1)
        Save(Text(L, 1));
    return 0;
}

int Game::ScriptLoad(lua_State* L)
{
    // The script gets no result here, so it cannot tell from this call whether anything was
    // loaded.
    if (Count(L) >= 1)
        Load(Text(L, 1));
    return 0;
}

int Game::ScriptGetCollisionEngine(lua_State* L) { return PushObjectOrNothing(L, GetCollisionEngine()); }
int Game::ScriptGetPhysicsEngine(lua_State* L) { return PushObjectOrNothing(L, GetPhysicsEngine()); }
// The sound engine and the scene graph have no script form.
int Game::ScriptGetSoundEngine(lua_State*) { return 0; }
int Game::ScriptGetNetworkEngine(lua_State* L) { return PushObjectOrNothing(L, GetNetworkEngine()); }
int Game::ScriptGetSceneGraph(lua_State*) { return 0; }

int Game::ScriptSetMasterVolume(lua_State* L)
{
    if (Count(L) >= 1)
        SetMasterVolume(ScriptFramework::Number(L, 1));
    return 0;
}

int Game::ScriptGetMasterVolume(lua_State* L) { return PushNumber(L, GetMasterVolume()); }
int Game::ScriptGetResolutionWidth(lua_State* L) { return PushNumber(L, GetResolutionWidth()); }
int Game::ScriptGetResolutionHeight(lua_State* L) { return PushNumber(L, GetResolutionHeight()); }

int Game::ScriptAddCollisionAssets(lua_State* L)
{
    // The type is checked before the object is looked up, so numbers, strings and tables are
    // ignored. A lookup that gives null is ignored as well.
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* actor = ObjectArg<Collision2D::CollisionActor>(L, 1))
        AddCollisionAssets(actor);
    return 0;
}

int Game::ScriptGetCollisionAssets(lua_State* L)
{
    // The list is held locally, so the size given to the table and the loop below work on the same
    // set of actors.
    const std::list<Collision2D::CollisionActor*> assets = GetCollisionAssets();
    // Unlike PushNames, this answers a table even when there are no actors, so a script can loop
    // over the result without a nil test.
    lua_createtable(L, static_cast<int>(assets.size()), 0);
    int key = 1;
    for (Collision2D::CollisionActor* actor : assets) {
        actor->PushToLua(L);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int Game::ScriptNetworkStart(lua_State* L)
{
    if (Count(L) >= 1)
        NetworkStart(Text(L, 1));
    return 0;
}

// Answers a boolean, whereas ScriptNetworkStart leaves the script no result.
int Game::ScriptNetworkShutdown(lua_State* L) { return PushBoolean(L, NetworkShutdown()); }

int Game::ScriptHostNetworkGame(lua_State* L)
{
    // All four arguments are required. With fewer the script gets no value at all, which differs
    // from the false of an attempt that failed.
    if (Count(L) < 4)
        return 0;
    const Core::String session = Text(L, 1);
    const Core::String player = Text(L, 2);
    const Core::String password = Text(L, 3);
    return PushBoolean(L, HostNetworkGame(session, player, password, Truncated(L, 4)));
}

int Game::ScriptJoinNetworkGame(lua_State* L)
{
    if (Count(L) < 3)
        return 0;
    // The script's order is player, session, password, so the password is read from index 3 and
    // the session record from index 2.
    const Core::String player = Text(L, 1);
    const Core::String password = Text(L, 3);
    const auto* session = ObjectArg<VekBroadcast>(L, 2);
    // A null session short-circuits to false, so the record is dereferenced only when there is
    // one.
    return PushBoolean(L, session && JoinNetworkGame(player, *session, password));
}

int Game::ScriptIsNetworkGame(lua_State* L) { return PushBoolean(L, IsNetworkGame()); }
int Game::ScriptIsServer(lua_State* L) { return PushBoolean(L, IsServer()); }

int Game::ScriptGetOnlineSessionsCount(lua_State* L)
{
    return PushNumber(L, static_cast<double>(GetOnlineSessionsCount()));
}

int Game::ScriptGetOnlineSession(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    const int32_t index = Truncated(L, 1);
    VekBroadcast session;
    // The sign is tested first because the cast would turn -1 into a huge index. Index 0 passes
    // this test, unlike the tables built here, whose keys start at 1. When the lookup fails the
    // script gets nothing instead of a blank record.
    if (index < 0 || !GetOnlineSession(static_cast<std::size_t>(index), session))
        return 0;
    // The record's push hands the script a copy of its own, freed by the collector.
    return session.PushToLua(L);
}

int Game::ScriptReplayRecordingStart(lua_State* L)
{
    if (Count(L) >= 1)
        ReplayRecordingStart(Text(L, 1));
    return 0;
}

int Game::ScriptReplayRecordingStop(lua_State*)
{
    ReplayRecordingStop();
    return 0;
}

int Game::ScriptReplayStart(lua_State* L)
{
    if (Count(L) >= 1)
        ReplayStart(Text(L, 1));
    return 0;
}

int Game::ScriptReplayStop(lua_State*)
{
    ReplayStop();
    return 0;
}

int Game::ScriptSetDesiredFrameRate(lua_State* L)
{
    // luaL_checknumber raises a script error for a value that cannot be read as a number, and the
    // frame rate then stays as it was. A call without arguments is simply ignored.
    if (Count(L) >= 1)
        SetFrameRate(luaL_checknumber(L, 1));
    return 0;
}

int Game::ScriptLockFrameRate(lua_State* L)
{
    if (Count(L) >= 1)
        SetFrameRateLimited(Flag(L, 1));
    return 0;
}

int Game::ScriptIsFrameRateLocked(lua_State* L) { return PushBoolean(L, IsFrameRateLimited()); }
int Game::ScriptGetDesiredFrameRate(lua_State* L) { return PushNumber(L, GetFrameRate()); }
int Game::ScriptGetCurrentFrameRate(lua_State* L) { return PushNumber(L, GetMeasuredFrameRate()); }
int Game::ScriptGetKeyboard(lua_State* L) { return PushObjectOrNothing(L, GetKeyboard()); }
int Game::ScriptGetMouse(lua_State* L) { return PushObjectOrNothing(L, GetMouse()); }

int Game::ScriptSetVSync(lua_State* L)
{
    if (Count(L) >= 1)
        SetVSync(Flag(L, 1));
    return 0;
}

int Game::ScriptIsVSync(lua_State* L) { return PushBoolean(L, GetVSync()); }

// Sets the mode to the given flag and does not flip it, so repeating the call with the same flag
// asks for the same mode. ScriptAutoToggleFullScreen is the one that needs no argument.
int Game::ScriptToggleFullScreen(lua_State* L)
{
    if (Count(L) >= 1)
        SetFullScreen(Flag(L, 1));
    return 0;
}

int Game::ScriptIsFullScreen(lua_State* L) { return PushBoolean(L, IsFullScreen()); }

int Game::ScriptAutoToggleFullScreen(lua_State*)
{
    ToggleFullScreen();
    return 0;
}

int Game::ScriptExit(lua_State*)
{
    Quit();
    return 0;
}

int Game::ScriptGetReplayFiles(lua_State* L)
{
    std::vector<Core::String> names;
    GetReplayFiles(names);
    // With no replay files PushNames leaves no result, so the script sees nil.
    return PushNames(L, names);
}

int Game::ScriptGetSavedGames(lua_State* L)
{
    std::vector<Core::String> names;
    GetSavedGames(names);
    return PushNames(L, names);
}

int Game::ScriptSetOneWayCollision(lua_State* L)
{
    if (Count(L) >= 1)
        SetOneWayCollision(Flag(L, 1));
    return 0;
}

int Game::ScriptAddManagedObject(lua_State* L)
{
    // Both the object and its name are required; an object passed without a name is not added.
    if (Count(L) < 2 || !IsUserdata(L, 1))
        return 0;
    const Core::String name = Text(L, 2);
    if (auto* object = ObjectArg<Core::Object>(L, 1))
        AddManagedObject(object, name);
    return 0;
}

} // namespace Plaxen
