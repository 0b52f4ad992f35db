// The script interfaces of the keyboard ("KeyboardImp") and the mouse ("MouseImp"). Queries that
// take a key code or button answer nothing when the script gives none.
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

// The flag a query answers for the integer argument 1; nothing without an argument.
template <class Device>
int QueryFlag(lua_State* L, const Device& device, bool (Device::*query)(int) const)
{
    // A missing argument gives no result instead of false, so a script can tell an incomplete call
    // from a key or button that is not active.
    if (Count(L) < 1)
        return 0;
    return PushBoolean(L, (device.*query)(Truncated(L, 1)));
}

// Whether a code was found travels apart from the code itself, because the callers start the code
// at 0 and that 0 must not reach the script as an answer.
int PushCode(lua_State* L, bool found, int code)
{
    if (!found)
        return 0;
    lua_pushinteger(L, code);
    return 1;
}

// Scripts reach a method by the string in its row, so a new method needs a row here, placed before
// the closing null pair.
const LuaMethodEntry<Input::KeyboardImp> KeyboardMethods[] = {
    {"IsPressed", &Input::KeyboardImp::ScriptIsPressed},
    {"IsTriggered", &Input::KeyboardImp::ScriptIsTriggered},
    {"IsDown", &Input::KeyboardImp::ScriptIsDown},
    {"IsUp", &Input::KeyboardImp::ScriptIsUp},
    {"AnyKey", &Input::KeyboardImp::ScriptAnyKey},
    {"GetPressed", &Input::KeyboardImp::ScriptGetPressed},
    {"GetTriggered", &Input::KeyboardImp::ScriptGetTriggered},
    {"GetKeyAsChar", &Input::KeyboardImp::ScriptGetKeyAsChar},
    {nullptr, nullptr},
};

// Names such as IsPressed also occur in the keyboard table; each table points to the methods of
// its own class.
const LuaMethodEntry<Input::MouseImp> MouseMethods[] = {
    {"GetPosition", &Input::MouseImp::ScriptGetPosition},
    {"GetPositionX", &Input::MouseImp::ScriptGetPositionX},
    {"GetPositionY", &Input::MouseImp::ScriptGetPositionY},
    {"IsInWindow", &Input::MouseImp::ScriptIsInWindow},
    {"IsMoved", &Input::MouseImp::ScriptIsMoved},
    {"IsPressed", &Input::MouseImp::ScriptIsPressed},
    {"IsTriggered", &Input::MouseImp::ScriptIsTriggered},
    {"IsDown", &Input::MouseImp::ScriptIsDown},
    {"IsUp", &Input::MouseImp::ScriptIsUp},
    {"IsCursorVisible", &Input::MouseImp::ScriptIsCursorVisible},
    {nullptr, nullptr},
};

} // namespace

LUA_REGISTER_METHODS(Input::KeyboardImp, "KeyboardImp", KeyboardMethods)
LUA_REGISTER_METHODS(Input::MouseImp, "MouseImp", MouseMethods)

namespace Input {

// The template argument has to be spelled out: deduction would find KeyboardImp from *this but
// Keyboard from the member pointer, and fail on the conflict.
int KeyboardImp::ScriptIsPressed(lua_State* L) { return QueryFlag<Keyboard>(L, *this, &Keyboard::IsPressed); }
int KeyboardImp::ScriptIsTriggered(lua_State* L) { return QueryFlag<Keyboard>(L, *this, &Keyboard::IsTriggered); }
int KeyboardImp::ScriptIsDown(lua_State* L) { return QueryFlag<Keyboard>(L, *this, &Keyboard::IsDown); }
int KeyboardImp::ScriptIsUp(lua_State* L) { return QueryFlag<Keyboard>(L, *this, &Keyboard::IsUp); }
int KeyboardImp::ScriptAnyKey(lua_State* L) { return PushBoolean(L, AnyKey()); }

int KeyboardImp::ScriptGetPressed(lua_State* L)
{
    int code = 0;
    // The query runs in a statement of its own. Nested in the PushCode call, it could be evaluated
    // after code had already been copied, since C++ does not fix the order of arguments.
    const bool found = GetPressed(code);
    return PushCode(L, found, code);
}

int KeyboardImp::ScriptGetTriggered(lua_State* L)
{
    int code = 0;
    // Kept apart from the push for the same reason as in ScriptGetPressed: code must be filled
    // before it is passed on.
    const bool found = GetTriggered(code);
    return PushCode(L, found, code);
}

int KeyboardImp::ScriptGetKeyAsChar(lua_State* L)
{
    if (Count(L) < 1)
        return 0;
    // The script gets a number, not a string. The cast keeps it in 0 to 255, so a character value
    // of -23 arrives as 233.
    lua_pushinteger(L, static_cast<unsigned char>(GetKeyAsChar(Truncated(L, 1))));
    return 1;
}

int MouseImp::ScriptGetPosition(lua_State* L)
{
    // One reading supplies both coordinates, so x and y belong together. A script that calls the X
    // and Y getters separately makes two readings.
    const Math::Vector2D position = GetPosition();
    return PushPoint2D(L, position.x, position.y);
}

int MouseImp::ScriptGetPositionX(lua_State* L) { return PushNumber(L, GetPositionX()); }
int MouseImp::ScriptGetPositionY(lua_State* L) { return PushNumber(L, GetPositionY()); }
int MouseImp::ScriptIsInWindow(lua_State* L) { return PushBoolean(L, IsInWindow()); }
int MouseImp::ScriptIsMoved(lua_State* L) { return PushBoolean(L, IsMoved()); }
// Mouse is named explicitly for the same reason as Keyboard above; the integer argument is a
// button here.
int MouseImp::ScriptIsPressed(lua_State* L) { return QueryFlag<Mouse>(L, *this, &Mouse::IsPressed); }
int MouseImp::ScriptIsTriggered(lua_State* L) { return QueryFlag<Mouse>(L, *this, &Mouse::IsTriggered); }
int MouseImp::ScriptIsDown(lua_State* L) { return QueryFlag<Mouse>(L, *this, &Mouse::IsDown); }
int MouseImp::ScriptIsUp(lua_State* L) { return QueryFlag<Mouse>(L, *this, &Mouse::IsUp); }
int MouseImp::ScriptIsCursorVisible(lua_State* L) { return PushBoolean(L, IsCursorVisible()); }

} // namespace Input
