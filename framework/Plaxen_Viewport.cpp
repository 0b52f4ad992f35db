/*
 * Keeps a screen rectangle, clear colour and background in an engine viewport, and draws the
 * game's scene graph into it through a camera it does not own. Setters pass their values straight
 * on to the engine viewport, with sizes clamped at zero, and Render skips an empty rectangle. Save
 * and Load share one field order: name, camera, rectangle, clear colour, level name, background
 * file name.
 */
#include "framework/Plaxen_Viewport.h"

#include <algorithm>

#include "core/PAL_FileSystem.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

Viewport::Viewport(int x, int y, int width, int height)
    : m_engineViewport(CORE_NEW Engine::Viewport(x, y, std::max(width, 0), std::max(height, 0)))
{
}

Viewport::~Viewport() = default;

int Viewport::PushToLua(lua_State* L) { return PushViewport(L, this); }

void Viewport::Set(int x, int y, int width, int height)
{
    // The position may be negative, but a size may not: Set(-10, 5, -3, 40) stores -10, 5, 0, 40.
    m_engineViewport->SetX(x);
    m_engineViewport->SetY(y);
    m_engineViewport->SetWidth(std::max(width, 0));
    m_engineViewport->SetHeight(std::max(height, 0));
}

void Viewport::Get(int& x, int& y, int& width, int& height) const
{
    x = m_engineViewport->GetX();
    y = m_engineViewport->GetY();
    width = m_engineViewport->GetWidth();
    height = m_engineViewport->GetHeight();
}

void Viewport::SetWidth(int width) { m_engineViewport->SetWidth(std::max(width, 0)); }

void Viewport::SetHeight(int height) { m_engineViewport->SetHeight(std::max(height, 0)); }

void Viewport::SetPosition(float x, float y)
{
    SetPositionX(x);
    SetPositionY(y);
}

// A script's number no int holds (NaN, beyond 32 bits) puts the viewport at 0.
void Viewport::SetPositionX(float x) { m_engineViewport->SetX(Math::TruncateToInt(x)); }

void Viewport::SetPositionY(float y) { m_engineViewport->SetY(Math::TruncateToInt(y)); }

// Reads back the stored integers, so after SetPosition(12.9f, -3.7f) this gives (12, -3).
Math::Point2D Viewport::GetPosition() const { return Math::Point2D(GetPositionX(), GetPositionY()); }

void Viewport::GetPosition(float& x, float& y) const
{
    x = GetPositionX();
    y = GetPositionY();
}

void Viewport::SetBackground(const Core::String& path)
{
    // The path is kept here as well because Save takes the background's file name from this
    // member.
    m_background = path;
    m_engineViewport->SetBackground(path);
}

void Viewport::Render(float)
{
    // An empty rectangle draws nothing (and would make the camera divide by a zero height).
    if (!m_camera || m_engineViewport->GetWidth() == 0 || m_engineViewport->GetHeight() == 0)
        return;
    // Without a running game or its scene graph there is nothing to draw, so the call returns
    // quietly.
    Game* game = Game::GetGame();
    if (!game || !game->GetSceneGraph())
        return;
    game->GetSceneGraph()->RenderViewport(Core::SmartPtr<Engine::Camera>(m_camera->GetEngineCamera()),
                                          m_engineViewport);
}

void Viewport::Save(Core::File& file)
{
    file << m_name;
    file.WriteObject(m_camera);
    // The casts fix each number at 32 bits in the file, matching the int32_t variables Load reads
    // into.
    file << static_cast<int32_t>(m_engineViewport->GetX()) << static_cast<int32_t>(m_engineViewport->GetY())
         << static_cast<int32_t>(m_engineViewport->GetWidth()) << static_cast<int32_t>(m_engineViewport->GetHeight());
    file << m_engineViewport->GetClearColor();
    Level* level = Level::GetCurrent();
    // The level's name is stored because Load uses it as the folder of the background image; with
    // no current level it is empty.
    file << (level ? level->GetName() : Core::String());
    file << Core::GetFileName(m_background);
}

void Viewport::Load(Core::File& file)
{
    file >> m_name;
    m_camera = file.ReadObjectAs<Camera>();
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    file >> x >> y >> width >> height;
    // Going through Set clamps sizes read from the file too, so a stored width of -5 becomes 0 and
    // Render then draws nothing.
    Set(x, y, width, height);
    Math::Color color(0.0f, 0.0f, 0.0f, 1.0f);
    file >> color;
    SetClearColor(color);
    Core::String levelName;
    file >> levelName >> m_background;
    // Both names become parts of a path: anything but bare names gives no background.
    if (!PAL::IsBareFileName(m_background.ToStd()) || !PAL::IsBareFileName(levelName.ToStd()))
        m_background.clear();
    // Until here the member holds just the file name; SetBackground replaces it with the full
    // path. Level "Cave" and image "sky.png" give <game folder>\Resources\Viewports
    // Backgrounds\Cave\sky.png.
    if (!m_background.empty())
        SetBackground(Game::GetDirectory() + "\\Resources\\Viewports Backgrounds\\" + levelName + "\\" + m_background);
}

} // namespace Plaxen

namespace {
// The size is only a starting value: Load overwrites the whole rectangle.
Core::Object* CreateViewport() { return CORE_NEW Plaxen::Viewport(0, 0, 800, 600); }
const Core::ClassRegistrar s_viewportRegistrar(Plaxen::Viewport::StaticClassName, &CreateViewport);
} // namespace
