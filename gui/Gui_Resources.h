#pragma once
// Where the GUI finds its files (below the executable's folder) and where the mouse is in GUI
// space (pixels, origin at the bottom-left of the client area, y up).
#include "core/Core_String.h"
#include "core/math/Math_Point2D.h"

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

// The application's mouse position; (0, 0) without a mouse.
Math::Point2D GetMousePosition();
// Moves the system cursor there (coordinates truncated to whole pixels).
void SetMousePosition(const Math::Point2D& position);

} // namespace GUI
