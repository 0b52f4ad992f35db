/*
 * Draws a push button from a skin image and keeps its look in step with the mouse and the focus.
 * Control's per-frame Update calls the mouse hooks; they do nothing on a disabled button, and
 * otherwise set m_visualState where the look changes before the base does its part. Draw then
 * turns the state into a skin record and lays the text and the arrow over it. The image has its
 * own position, size, colour and opacity, so the overrides hand those on to m_image.
 */
#include "gui/Gui_Button.h"

#include "core/Core_File.h"
#include "core/Internal_Mouse.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Resources.h"
#include "render/Internal_TextureOGL.h"
#include "script/Lua_ScriptEngine.h"

CORE_REGISTER_CLASS(GUI::Button)

namespace GUI {

// m_skin is set directly because OnSkinChanged only replaces an image that already exists. A
// button built during a load has no image until Load reads it, so the methods test m_image before
// use.
Button::Button()
{
    if (HUD* hud = HUD::GetInstance(); hud && hud->IsLoading())
        return; // the stream supplies the rest
    SetFont("DefaultFont");
    m_skin = "DefaultButtonSkin";
    m_image = CORE_NEW GuiImage(GetSkinPath(m_skin), Math::Vector2D(75.0f, 25.0f));
    m_image->SetPosition(Math::Point2D());
    m_visualState = m_focused ? Focused : Normal;
    LoadArrows();
}

Button::~Button() = default;

// Called by the constructor and by Load: Save writes neither the arrow textures nor their context,
// so a loaded button makes them again.
void Button::LoadArrows()
{
    m_arrowTexture = Renderer::TextureOGL::Load(GetOverlayPath("ComboDown.png"), true);
    m_arrowDisabledTexture = Renderer::TextureOGL::Load(GetOverlayPath("ComboDownDisabled.png"), true);
    m_arrowContext = CORE_NEW Engine::TextRenderContext();
}

int Button::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Button"); }

void Button::SetPosition(const Math::Point2D& position)
{
    // The base must store m_position first, since GetAbsolutePosition is computed from it.
    Control::SetPosition(position);
    // The image lies where the control is on screen, also inside a parent.
    if (m_image)
        m_image->SetPosition(GetAbsolutePosition());
}

void Button::SetVisible(bool visible)
{
    Control::SetVisible(visible);
    if (m_image)
        m_image->SetVisible(visible);
}

void Button::SetModulationColor(const Math::Color& color)
{
    Control::SetModulationColor(color);
    if (m_image)
        m_image->SetColor(color);
}

void Button::OnClick()
{
    if (IsEffectivelyEnabled())
        Control::OnClick();
}

void Button::OnCustomEvent()
{
    if (IsEffectivelyEnabled())
        Control::OnCustomEvent();
}

void Button::OnMouseClick()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseClick();
}

void Button::OnMouseDoubleClick()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseDoubleClick();
}

void Button::OnMouseHover()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseHover();
}

void Button::OnMouseMove(const MouseEventArgs& args)
{
    if (IsEffectivelyEnabled())
        Control::OnMouseMove(args);
}

void Button::OnMouseEnter()
{
    if (!IsEffectivelyEnabled())
        return;
    m_visualState = Hovered;
    Control::OnMouseEnter();
}

void Button::OnMouseLeave()
{
    if (!IsEffectivelyEnabled())
        return;
    m_visualState = m_focused ? Focused : Normal;
    Control::OnMouseLeave();
}

// ReleaseStep runs the click hooks before this one. If a click handler disabled the button, the
// test keeps the Disabled look.
void Button::OnMouseUp(const MouseEventArgs& args)
{
    if (!IsEffectivelyEnabled())
        return;
    m_visualState = Hovered;
    Control::OnMouseUp(args);
}

// A disabled button does not reach the base, so pressing it neither selects its tab stop nor
// activates its form.
void Button::OnMouseDown(const MouseEventArgs& args)
{
    if (!IsEffectivelyEnabled())
        return;
    m_visualState = Pressed;
    Control::OnMouseDown(args);
}

void Button::OnResize()
{
    if (m_image) {
        m_image->SetWidth(m_width);
        m_image->SetHeight(m_height);
    }
    Control::OnResize();
}

void Button::OnSkinChanged()
{
    if (m_image) {
        Core::SmartPtr<GuiImage> image = m_image->CloneWithPath(GetSkinPath(m_skin));
        image->SetPosition(GetAbsolutePosition());
        m_image = image;
    }
}

void Button::UpdatePosition()
{
    if (m_image)
        m_image->SetPosition(GetAbsolutePosition());
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->UpdatePosition();
}

// Control::SetEnabled runs this for the whole subtree, so the button also follows a change made on
// an ancestor.
void Button::OnEnabledChanged() { m_visualState = IsEffectivelyEnabled() ? Normal : Disabled; }

void Button::OnOpacityChanged()
{
    if (m_image)
        m_image->SetOpacity(GetEffectiveOpacity());
}

// A press can lead here from inside Control::OnMouseDown, by way of the parent's tab stops, when
// OnMouseDown has already set Pressed.
void Button::Focus()
{
    if (!IsEffectivelyEnabled())
        return;
    Control::Focus();
    Input::Mouse* mouse = Input::GetMouse();
    // A button being pressed keeps showing it.
    if (!(IsHovered() && mouse && mouse->IsButtonDown(0)))
        m_visualState = Focused;
}

void Button::Unfocus()
{
    if (!IsEffectivelyEnabled())
        return;
    Control::Unfocus();
    m_visualState = Normal;
}

// By default Disabled (3) shows record 4 and Focused (4) shows record 3. The remainder keeps a
// state read from a stream inside the table: 7 would use entry 2.
void Button::ApplyVisualState()
{
    if (m_image)
        m_image->SetState(m_stateImages[m_visualState % 5]);
}

void Button::RefreshImage()
{
    ApplyVisualState();
    if (m_image) {
        m_image->ComputeLayout();
        m_image->ComputeSlices();
        m_image->ComputeLayout();
    }
}

// Text that fits is centred; longer text starts at the edge. With a patch at left 10, bottom 5, 60
// wide and 20 high, text 40 wide with line height 12 starts at x = 10 + 10 + 2 = 22 and y = 5 + 4
// = 9.
Math::Point2D Button::TextOrigin(const NRectangle& centre, float textWidth, float lineHeight)
{
    float x = centre.GetLeft();
    float y = centre.GetBottom();
    if (centre.GetWidth() - textWidth > 0.0f)
        x += (centre.GetWidth() - textWidth) / 2.0f;
    if (centre.GetHeight() - lineHeight > 0.0f)
        y += (centre.GetHeight() - lineHeight) / 2.0f;
    return Math::Point2D(x + 2.0f, y);
}

void Button::Draw(float)
{
    Graphics* graphics = Graphics::GetCurrent();
    if (!IsEffectivelyVisible() || !m_image || !graphics)
        return;
    // Applied on every draw, so the hooks need only set m_visualState.
    ApplyVisualState();
    m_image->SetDepth(GetDepth());
    const NRectangle clip = GetClipRectangle();
    m_image->Draw(clip);

    if (!GetText().empty() && m_font) {
        graphics->Reset();
        graphics->SetOpacity(GetEffectiveOpacity());
        const TRectangle& centre = m_image->GetPatch(GuiImage::Centre);
        NRectangle textClip;
        IntersectRectangles(textClip, centre, clip); // an invalid overlap clips everything away
        graphics->SetClipRectangle(textClip);
        graphics->SetColor(IsEffectivelyEnabled() ? m_textModulationColor : MakeColor(172, 168, 153, 255));
        graphics->SetDepth(GetDepth() + 0.1f);
        float w = 0.0f, h = 0.0f;
        m_font->MeasureString(GetText().ToStd(), w, h);
        const Math::Point2D origin = TextOrigin(centre, w, m_font->GetLineHeight());
        graphics->DrawText(*m_textContext, origin.x, origin.y, GetText(), m_font);
        graphics->Submit(m_textContext);
    }

    // The graphics settings are made afresh because the text block above may or may not have run.
    if (GetForwardClicksToParent()) {
        graphics->Reset();
        graphics->SetOpacity(GetEffectiveOpacity());
        graphics->SetClipRectangle(clip);
        graphics->SetDepth(GetDepth() + 0.01f);
        graphics->SetAlternateEffect(true);
        graphics->SetColor(m_modulationColor);
        const float arrowWidth = m_arrowTexture ? static_cast<float>(m_arrowTexture->GetWidth()) : 0.0f;
        // A centred square: a 75 by 25 button with a texture 16 wide gets side 16, at offsets 29.5
        // and 4.5. Without a texture the side is 0.
        const float side = std::min({m_width, m_height, arrowWidth});
        const Math::Point2D a = GetAbsolutePosition();
        const TRectangle arrow(a.x + (m_width - side) / 2.0f, a.y + (m_height - side) / 2.0f, side, side);
        graphics->DrawImage(*m_arrowContext, arrow, IsEffectivelyEnabled() ? m_arrowTexture : m_arrowDisabledTexture);
        graphics->Submit(m_arrowContext);
    }
}

void Button::Save(Core::File& file)
{
    Control::Save(file);
    for (uint32_t state : m_stateImages)
        file << state;
    file << m_visualState;
    file.WriteObject(m_image.Get());
}

// Reads in the order Save writes; the two must change together.
void Button::Load(Core::File& file)
{
    Control::Load(file);
    for (uint32_t& state : m_stateImages)
        file >> state;
    file >> m_visualState;
    m_image = file.ReadObjectAs<GuiImage>();
    LoadArrows();
}

// ---- Script methods ----------------------------------------------------------------------------

int Button::LuaButtonSetModulationColor(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetModulationColor(ReadColor(L, 1));
    return 0;
}

// One argument is a point, two or more are x and y, and none changes nothing.
int Button::LuaButtonSetPosition(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n == 1)
        SetPosition(ReadPoint2D(L, 1));
    else if (n >= 2)
        SetPosition(Math::Point2D(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2))));
    return 0;
}

int Button::LuaButtonSetVisible(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int Button::LuaButtonSetEnabled(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

} // namespace GUI

namespace GUI {
namespace {
// The registration below takes this vector's data(), so the vector has to come first and must not
// grow afterwards, which could move its entries.
const std::vector<LuaMethodEntry<Button>> ButtonMethods = ComposeScriptMethods<Button>(
    {
        {"SetModulationColor", &Button::LuaButtonSetModulationColor},
        {"SetPosition", &Button::LuaButtonSetPosition},
        {"SetOpacity", &Control::LuaSetOpacity},
        {"SetVisible", &Button::LuaButtonSetVisible},
        {"SetEnabled", &Button::LuaButtonSetEnabled},
        {"UpdatePosition", &Control::LuaUpdatePosition},
    },
    {"SetModulationColor", "SetOpacity", "SetVisible", "SetEnabled"});
} // namespace
} // namespace GUI

LUA_REGISTER_METHODS(GUI::Button, "Button", GUI::ButtonMethods.data())
