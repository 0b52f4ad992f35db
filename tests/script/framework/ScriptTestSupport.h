#pragma once
// Running script chunks in the main script state and reading back what they left in globals.
#include <gtest/gtest.h>

#include <string>

#include "script/Lua_ScriptEngine.h"

namespace ScriptTest {

// Value constructors as a game's scripts define them.
inline const char* const Constructors = R"(
function CreatePoint() return { className = "Point2D" } end
function CreateVector() return { className = "Vector2D" } end
function CreateColor() return { className = "Color" } end
)";

class ScriptCalls {
protected:
    // Runs a chunk in the main state; answers Lua's error message, empty when it ran.
    std::string Run(const std::string& chunk)
    {
        if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        return "";
    }
    void Expose(const char* name, Core::Base* object)
    {
        object->PushToLua(L);
        lua_setglobal(L, name);
    }
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    std::string String(const char* global)
    {
        lua_getglobal(L, global);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return value;
    }
    bool Boolean(const char* global)
    {
        lua_getglobal(L, global);
        bool value = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return value;
    }
    // Whether the global is a userdata with the metatable of that script name.
    bool HasClass(const char* global, const char* scriptName)
    {
        lua_getglobal(L, global);
        bool same = false;
        if (lua_isuserdata(L, -1) && lua_getmetatable(L, -1)) {
            lua_getfield(L, LUA_REGISTRYINDEX, scriptName);
            same = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
        return same;
    }
    // How many distinct methods the metatable of a script name offers.
    int MethodCount(const char* scriptName)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, scriptName);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return -1;
        }
        lua_getfield(L, -1, "__index");
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            ++count;
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return count;
    }
    bool HasMethod(const char* scriptName, const char* method)
    {
        lua_getfield(L, LUA_REGISTRYINDEX, scriptName);
        lua_getfield(L, -1, "__index");
        lua_getfield(L, -1, method);
        bool present = lua_isfunction(L, -1);
        lua_pop(L, 3);
        return present;
    }

    lua_State* L = nullptr;
};

} // namespace ScriptTest
