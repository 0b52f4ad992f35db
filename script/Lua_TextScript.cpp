// The script interface of the text: its script-side constructor and the "Text" table.
#include "framework/Plaxen_Text.h"
#include "script/Lua_FrameworkScript.h"

using namespace ScriptFramework;

namespace {

#define PLAXEN_SCRIPT_RECORD(name) {#name, &Plaxen::Text::Script##name},
const LuaMethodEntry<Plaxen::Text> TextOwnTable[] = {
    {"ObjectFunction", &Plaxen::Text::ScriptObjectFunction},
    PLAXEN_TEXT_SCRIPT_METHODS(PLAXEN_SCRIPT_RECORD){nullptr, nullptr},
};
#undef PLAXEN_SCRIPT_RECORD

std::string TextArgument(lua_State* L) { return Count(L) >= 2 ? String(L, 1) : std::string(); }

// A script names a font of the game's font folder; any other name gives the default font.
std::string FontArgument(lua_State* L)
{
    return Count(L) >= 2 ? Plaxen::Text::FontPathOf(String(L, 2)) : std::string();
}

} // namespace

SCRIPT_FRAMEWORK_SCENE_TABLE(Plaxen::Text, "Text", TextOwnTable, false)

namespace Plaxen {

Text::Text(lua_State* L) : Text(TextArgument(L), FontArgument(L)) { m_scriptEnabled = 1; }

int Text::ScriptSetText(lua_State* L)
{
    if (Count(L) >= 1)
        SetText(String(L, 1));
    return 0;
}

int Text::ScriptGetText(lua_State* L) { return PushString(L, GetText()); }

int Text::ScriptSetHUDObject(lua_State* L)
{
    if (Count(L) >= 1)
        SetHUDObject(Flag(L, 1));
    return 0;
}

int Text::ScriptIsHUDObject(lua_State* L) { return PushBoolean(L, IsHUDObject()); }
int Text::ScriptClone(lua_State* L) { return PushScriptedClone(L); }

} // namespace Plaxen
