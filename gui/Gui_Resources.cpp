/*
 * Builds paths below the application's Resources folder, reads the display size and mouse position
 * afresh on each call, and carries sizes between floats and Lua tables. The path functions build
 * on one another: Folder gives the root, the folder getters add a branch, and the path getters
 * append a name or file. They only join strings, so a path may name something that does not exist.
 */
#include "gui/Gui_Resources.h"

#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Utilities.h"
#include "render/Renderer_IRenderer.h"
#include "script/Lua_ScriptEngine.h"

namespace GUI {

namespace {
Core::String Folder(const char* below) { return Core::String(PAL::GetApplicationDirectory()) + "\\Resources" + below; }
} // namespace

// Folder spells the same name out itself, so a rename has to change both.
Core::String GetResourcesFolderName() { return "Resources"; }
Core::String GetSkinsFolder() { return Folder("\\Skins"); }
Core::String GetOverlaysFolder() { return GetSkinsFolder() + "\\Overlays"; }
Core::String GetFontsFolder() { return Folder("\\Fonts"); }
Core::String GetCursorsFolder() { return Folder("\\Cursors"); }
Core::String GetSkinPath(const Core::String& name) { return GetSkinsFolder() + "\\" + name + "\\" + name; }
Core::String GetFontPath(const Core::String& name) { return GetFontsFolder() + "\\" + name + "\\" + name; }
Core::String GetSkinFilePath(const Core::String& file) { return GetSkinsFolder() + "\\" + file; }
Core::String GetOverlayPath(const Core::String& file) { return GetOverlaysFolder() + "\\" + file; }
Core::String GetCursorPath(const Core::String& file) { return GetCursorsFolder() + "\\" + file; }

int GetScreenWidth()
{
    Core::SmartPtr<Renderer::IRenderer> renderer = Renderer::GetRenderer();
    return renderer ? renderer->GetDisplayDescription().width : 0;
}

int GetScreenHeight()
{
    Core::SmartPtr<Renderer::IRenderer> renderer = Renderer::GetRenderer();
    return renderer ? renderer->GetDisplayDescription().height : 0;
}

Math::Point2D GetMousePosition()
{
    int x = 0;
    int y = 0;
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->GetPosition(x, y);
    return Math::Point2D(static_cast<float>(x), static_cast<float>(y));
}

void SetMousePosition(const Math::Point2D& position)
{
    if (Input::Mouse* mouse = Input::GetMouse())
        mouse->SetPosition(Math::TruncateToInt(position.x), Math::TruncateToInt(position.y));
}

void LuaToSize(lua_State* L, int index, float& width, float& height)
{
    width = height = 0.0f;
    if (!lua_istable(L, index))
        return;
    // The pushes below would shift a negative index, so it is made absolute first: with 5 values
    // on the stack, -1 becomes 5. Pseudo-indices from LUA_REGISTRYINDEX downwards do not move and
    // stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    lua_getfield(L, index, "Width");
    width = static_cast<float>(lua_tonumber(L, -1));
    lua_getfield(L, index, "Height");
    height = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 2);
}

int SizeToLua(lua_State* L, float width, float height)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "CreateSize");
    // A failed call leaves its error message where the result would be, so there is exactly one
    // value to pop either way.
    if (lua_pcall(L, 0, 1, 0) != 0 || !lua_istable(L, -1)) {
        // Without a working constructor the size is still a table scripts can read.
        lua_pop(L, 1);
        lua_newtable(L);
    }
    const int index = lua_gettop(L);
    lua_pushnumber(L, width);
    lua_setfield(L, index, "Width");
    lua_pushnumber(L, height);
    lua_setfield(L, index, "Height");
    return index;
}

} // namespace GUI
