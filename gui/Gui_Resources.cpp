#include "gui/Gui_Resources.h"

#include "core/Internal_Mouse.h"
#include "core/PAL_FileSystem.h"
#include "core/math/Math_Utilities.h"

namespace GUI {

namespace {
Core::String Folder(const char* below) { return Core::String(PAL::GetApplicationDirectory()) + "\\Resources" + below; }
} // namespace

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

} // namespace GUI
