#pragma once
// Shared pieces of the framework classes' script interfaces: argument readers and the building
// of the tables of the GameObject-derived classes, which repeat GameObject's records.
#include <cstring>
#include <string>
#include <vector>

#include "framework/Plaxen_GameObject.h"
#include "script/Lua_ScriptEngine.h"

namespace ScriptFramework {

// GameObject's own table (ends with a null record).
const LuaMethodEntry<Plaxen::GameObject>* GameObjectMethods();

inline int Count(lua_State* L) { return lua_gettop(L); }
inline float Number(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }
inline int32_t Truncated(lua_State* L, int index) { return CheckTruncatedInteger(L, index); }
inline bool Flag(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
inline std::string String(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string(text, length);
}
inline bool IsUserdata(lua_State* L, int index) { return lua_isuserdata(L, index) != 0; }
// The engine object of class T held by the userdata at index; null for nil and any value that is
// no userdata (the method's "nothing"); any other userdata raises the script's error.
template <class T>
T* ObjectArg(lua_State* L, int index)
{
    return CheckObjectArgument<T>(L, index);
}
inline int PushBoolean(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}
inline int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
    return 1;
}
inline int PushString(lua_State* L, const std::string& value)
{
    lua_pushlstring(L, value.data(), value.size());
    return 1;
}
// An object with its own push, or nothing for null.
inline int PushObjectOrNothing(lua_State* L, Core::Base* object) { return object ? object->PushToLua(L) : 0; }
inline int PushObjectOrNil(lua_State* L, Core::Base* object)
{
    if (object)
        return object->PushToLua(L);
    lua_pushnil(L);
    return 1;
}

// The complete table of a GameObject-derived class T from its own records `own`, whose first
// record is its "ObjectFunction": that record, then GameObject's records after its first (the
// class's own record standing in for one of the same name, "ChangeNetworkOwner" left out, the
// four collision-data queries only when asked for), then "SaveNetworkData" and
// "LoadNetworkData", then the rest of `own`.
template <class T>
std::vector<LuaMethodEntry<T>> BuildSceneObjectTable(const LuaMethodEntry<T>* own, bool withCollisionData)
{
    static const char* const CollisionData[] = {"GetCollidedCircleData", "GetCollidedLineSegmentData",
                                                "GetCollidedTileMapData", "GetCollidedSpriteData"};
    std::vector<LuaMethodEntry<T>> table;
    std::vector<bool> used;
    for (const LuaMethodEntry<T>* e = own; e->name; ++e)
        used.push_back(false);
    auto findOwn = [&](const char* name) -> int {
        for (std::size_t i = 0; i < used.size(); ++i)
            if (std::strcmp(own[i].name, name) == 0)
                return static_cast<int>(i);
        return -1;
    };
    if (!used.empty()) {
        table.push_back(own[0]);
        used[0] = true;
    }
    const LuaMethodEntry<Plaxen::GameObject>* base = GameObjectMethods();
    for (const LuaMethodEntry<Plaxen::GameObject>* e = base + 1; e->name; ++e) {
        if (std::strcmp(e->name, "ChangeNetworkOwner") == 0)
            continue;
        bool data = false;
        for (const char* name : CollisionData)
            data = data || std::strcmp(e->name, name) == 0;
        if (data && !withCollisionData)
            continue;
        const int mine = findOwn(e->name);
        if (mine >= 0) {
            table.push_back(own[mine]);
            used[static_cast<std::size_t>(mine)] = true;
        } else {
            table.push_back({e->name, static_cast<int (T::*)(lua_State*)>(e->method)});
        }
    }
    table.push_back({"SaveNetworkData", static_cast<int (T::*)(lua_State*)>(&Plaxen::GameObject::ScriptSaveNetworkData)});
    table.push_back({"LoadNetworkData", static_cast<int (T::*)(lua_State*)>(&Plaxen::GameObject::ScriptLoadNetworkData)});
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i])
            table.push_back(own[i]);
    table.push_back({nullptr, nullptr});
    return table;
}

} // namespace ScriptFramework

// In a .cpp: installs the complete table of the GameObject-derived class `Type`, built from its
// own records, under the script name `Name`.
#define SCRIPT_FRAMEWORK_SCENE_TABLE(Type, Name, OwnTable, WithCollisionData)                     \
    namespace {                                                                                     \
    const ::LuaClassRegistrar CORE_CONCAT(s_sceneTable_, __LINE__)(Name, [](lua_State* L) {         \
        static const std::vector<LuaMethodEntry<Type>> table =                                      \
            ::ScriptFramework::BuildSceneObjectTable<Type>(OwnTable, WithCollisionData);            \
        ::InstallMethodTable<Type>(L, Name, table.data());                                          \
    });                                                                                             \
    }
