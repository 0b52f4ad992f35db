#pragma once
// Where the GUI finds its files (below the executable's folder) and where the mouse is in GUI
// space (pixels, origin at the bottom-left of the client area, y up).
#include "core/Core_String.h"
#include "core/math/Math_Point2D.h"

struct lua_State;

namespace GUI {

Core::String GetResourcesFolderName();
Core::String GetSkinsFolder();
Core::String GetOverlaysFolder();
Core::String GetFontsFolder();
Core::String GetCursorsFolder();
// A skin's base path without extension: skins folder + "\" + name + "\" + name.
Core::String GetSkinPath(const Core::String& name);
// The path under which the font cache knows a font.
Core::String GetFontPath(const Core::String& name);
Core::String GetSkinFilePath(const Core::String& file);
Core::String GetOverlayPath(const Core::String& file);
Core::String GetCursorPath(const Core::String& file);

// The renderer's current display size in pixels; 0 without a renderer.
int GetScreenWidth();
int GetScreenHeight();

// The application's mouse position; (0, 0) without a mouse.
Math::Point2D GetMousePosition();
// Moves the system cursor there (coordinates truncated to whole pixels).
void SetMousePosition(const Math::Point2D& position);

// A size table's "Width" and "Height" (a missing field reads 0); (0, 0) for anything but a table.
void LuaToSize(lua_State* L, int index, float& width, float& height);
// A new size table (from the script global "CreateSize", or a plain table when that gives none)
// with the two fields set; left on the stack, its index returned.
int SizeToLua(lua_State* L, float width, float height);

} // namespace GUI
