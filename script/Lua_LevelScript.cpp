// The script interface of the level: its script-side constructor and the "Level" table.
#include <list>

#include "audio/Plaxen_Jukebox.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Level.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// Each entry of the list turns into a name and a member pointer: an entry SetName gives
// {"SetName", &Plaxen::Level::ScriptSetName}. The comma that ends the macro lets the null
// terminator follow the last record directly.
#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Level::Script##name},
const LuaMethodEntry<Plaxen::Level> LevelTable[] = {
    PLAXEN_LEVEL_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

// Builds a Lua array in list order with keys from 1, as ipairs and the # operator expect. An empty
// list gives an empty table rather than nil, so a script can loop over the result without a test.
int PushObjects(lua_State* L, const std::list<Plaxen::GameObject*>& objects)
{
    lua_createtable(L, static_cast<int>(objects.size()), 0);
    int key = 1;
    for (Plaxen::GameObject* object : objects) {
        object->PushToLua(L);
        // The table sits at -2 only because PushToLua leaves one value above it; lua_rawseti then
        // pops that value, so the table is on top again for the next round.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

} // namespace

LUA_REGISTER_METHODS(Plaxen::Level, "Level", LevelTable)

namespace Plaxen {

Level::Level(lua_State*) : Level() {}

// The level may have no script: CallObjectFunction answers a null script with no results.
int Level::ScriptObjectFunction(lua_State* L) { return CallObjectFunction(L, m_script); }

int Level::ScriptAddManagedObject(lua_State* L)
{
    if (Count(L) < 2 || !IsUserdata(L, 1))
        return 0;
    const std::string name = String(L, 2);
    if (auto* object = ObjectArg<Core::Object>(L, 1))
        AddManagedObject(object, Core::String(name));
    return 0;
}

int Level::ScriptSetName(lua_State* L)
{
    if (Count(L) >= 1)
        SetName(Core::String(String(L, 1)));
    return 0;
}

int Level::ScriptGetName(lua_State* L) { return PushString(L, GetName().ToStd()); }

int Level::ScriptAddLayer(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* layer = ObjectArg<Layer>(L, 1))
        AddLayer(layer);
    return 0;
}

int Level::ScriptGetLayersCount(lua_State* L) { return PushNumber(L, GetLayersCount()); }

int Level::ScriptGetLayer(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    Layer* layer = nullptr;
    // The type itself is tested, not whether the value converts to a number, so the string "2" is
    // looked up as a name and only a real number is taken as an index.
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int32_t index = Truncated(L, 1);
        // A negative index is refused before the cast, because -1 would turn into 4294967295 as a
        // 32-bit unsigned value.
        layer = index >= 0 ? GetLayer(static_cast<unsigned>(index)) : nullptr;
    } else {
        layer = GetLayer(String(L, 1));
    }
    return PushObjectOrNothing(L, layer);
}

int Level::ScriptAddViewport(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* viewport = ObjectArg<Viewport>(L, 1))
        AddViewport(viewport);
    return 0;
}

int Level::ScriptRemoveViewport(lua_State* L)
{
    if (Count(L) < 1 || !IsUserdata(L, 1))
        return 0;
    if (auto* viewport = ObjectArg<Viewport>(L, 1))
        RemoveViewport(viewport);
    return 0;
}

int Level::ScriptGetViewportsCount(lua_State* L) { return PushNumber(L, GetViewportsCount()); }

int Level::ScriptGetViewport(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    Viewport* viewport = nullptr;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int32_t index = Truncated(L, 1);
        viewport = index >= 0 ? GetViewport(static_cast<unsigned>(index)) : nullptr;
    } else {
        viewport = GetViewport(Core::String(String(L, 1)));
    }
    return PushObjectOrNothing(L, viewport);
}

int Level::ScriptCreateJukeBox(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // Anything but a jukebox leaves the level's jukebox as it is.
    if (auto* jukeBox = ObjectArg<JukeBox>(L, 1))
        SetJukeBox(jukeBox);
    return 0;
}

int Level::ScriptGetJukeBox(lua_State* L) { return PushObjectOrNil(L, GetJukeBox()); }

int Level::ScriptSetClearBackBuffer(lua_State* L)
{
    if (Count(L) >= 1)
        SetClearBackBuffer(Flag(L, 1));
    return 0;
}

int Level::ScriptGetClearBackBuffer(lua_State* L) { return PushBoolean(L, GetClearBackBuffer()); }

int Level::ScriptSetClearColor(lua_State* L)
{
    if (Count(L) >= 1 && lua_istable(L, 1))
        SetClearColor(ReadColor(L, Count(L)));
    return 0;
}

int Level::ScriptGetClearColor(lua_State* L)
{
    // The result count is written out as 1 because the script engine's PushColor returns the stack
    // index of the table, which is not a count.
    PushColor(L, GetClearColor());
    return 1;
}

int Level::ScriptGetGameObjects(lua_State* L)
{
    std::list<GameObject*> objects;
    // Any first argument turns the call into a search by name; without one the list takes in the
    // level's objects unfiltered.
    if (Count(L) >= 1)
        GetGameObjectsByName(String(L, 1), objects);
    else
        GetGameObjects(objects);
    return PushObjects(L, objects);
}

int Level::ScriptGetGameObjectsByName(lua_State* L)
{
    // Without a name this returns no value at all, unlike GetGameObjects, which then lists the
    // objects.
    if (Count(L) < 1)
        return 0;
    std::list<GameObject*> objects;
    GetGameObjectsByName(String(L, 1), objects);
    return PushObjects(L, objects);
}

int Level::ScriptSetScript(lua_State* L)
{
    if (Count(L) >= 1)
        SetScriptName(Core::String(String(L, 1)));
    return 0;
}

int Level::ScriptRunScript(lua_State*)
{
    RunScript();
    return 0;
}

} // namespace Plaxen
