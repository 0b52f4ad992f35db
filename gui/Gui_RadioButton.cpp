/*
 * Turns the events of a radio button into a picture and a checked flag. The event methods do
 * nothing while the button is disabled; otherwise they choose a look where one applies and pass
 * the event on to Control. ShowLook combines that look with the checked flag into the image's
 * state, so the flag has to be up to date before it is called. A click goes through SetChecked,
 * which also unchecks the other buttons under the same parent.
 */
#include "gui/Gui_RadioButton.h"

#include "core/Core_File.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Resources.h"
#include "script/Lua_ScriptEngine.h"

CORE_REGISTER_CLASS(GUI::RadioButton)

namespace GUI {

RadioButton::RadioButton()
{
    // During a load no image is made here, so m_image stays null until Load reads one; the other
    // methods test it for that reason.
    if (HUD* hud = HUD::GetInstance(); hud && hud->IsLoading())
        return; // the stream supplies the rest
    m_checked = false;
    m_width = m_height = 13.0f;
    m_image = CORE_NEW GuiImage(GetSkinPath("DefaultRadioButtonSkin"), Math::Vector2D(13.0f, 13.0f));
    m_image->SetPosition(Math::Point2D());
    ShowLook(m_focused ? LookFocused : LookNormal);
    UpdateLayout();
}

RadioButton::~RadioButton() = default;

int RadioButton::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "RadioButton"); }

// The checked looks follow the unchecked ones in the same order: hovered is state 3 when unchecked
// and 3 + 5 = 8 when checked.
void RadioButton::ShowLook(uint32_t look)
{
    if (m_image)
        m_image->SetState(look + (m_checked ? CheckedOffset : 0));
}

void RadioButton::SetChecked(bool checked)
{
    // Only the step from unchecked to checked fires the event and touches the group. Checking
    // again or unchecking just stores the value.
    if (!m_checked && checked) {
        // Set before the handlers run, so they see the new state, and a handler that calls
        // SetChecked(true) again ends in the other branch instead of recursing.
        m_checked = true;
        // Runs before the group is cleared, so a handler can still find the previously checked
        // button checked.
        OnCheckedChanged();
        if (Control* parent = GetParent()) {
            // Hold the group while its buttons react.
            Core::SmartPtr<Control> keepParent(parent);
            // The count is read again on each pass, because the handlers may have changed the
            // children.
            for (uint32_t i = 0; i < parent->GetChildCount(); ++i) {
                // Children of other types give null and are skipped. The call with false takes the
                // plain branch, so it neither fires an event nor walks the group again.
                auto* other = dynamic_cast<RadioButton*>(parent->GetChild(i));
                if (other && other != this && other->m_checked)
                    other->SetChecked(false);
            }
        }
    } else {
        m_checked = checked;
    }
    // Focus comes before the enabled test. A hovered or pressed look is replaced here until the
    // next mouse event sets one.
    ShowLook(m_focused ? LookFocused : IsEffectivelyEnabled() ? LookNormal : LookDisabled);
}

void RadioButton::SetPosition(const Math::Point2D& position)
{
    // The base class goes first, because the absolute position read for the image depends on the
    // position it stores.
    Control::SetPosition(position);
    if (m_image)
        m_image->SetPosition(GetAbsolutePosition());
}

void RadioButton::SetVisible(bool visible)
{
    Control::SetVisible(visible);
    if (m_image)
        m_image->SetVisible(visible);
}

void RadioButton::SetModulationColor(const Math::Color& color)
{
    Control::SetModulationColor(color);
    if (m_image)
        m_image->SetColor(color);
}

void RadioButton::OnClick()
{
    if (!IsEffectivelyEnabled())
        return;
    // Comes before the base call, so click handlers already read the new state. A click on a
    // checked button leaves it checked.
    SetChecked(true);
    Control::OnClick();
}

void RadioButton::OnCustomEvent()
{
    if (IsEffectivelyEnabled())
        Control::OnCustomEvent();
}

void RadioButton::OnMouseClick()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseClick();
}

void RadioButton::OnMouseDoubleClick()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseDoubleClick();
}

void RadioButton::OnMouseHover()
{
    if (IsEffectivelyEnabled())
        Control::OnMouseHover();
}

void RadioButton::OnMouseMove(const MouseEventArgs& args)
{
    if (IsEffectivelyEnabled())
        Control::OnMouseMove(args);
}

void RadioButton::OnMouseEnter()
{
    if (!IsEffectivelyEnabled())
        return;
    ShowLook(LookHovered);
    Control::OnMouseEnter();
}

void RadioButton::OnMouseLeave()
{
    if (!IsEffectivelyEnabled())
        return;
    // A focused button falls back to its focused look, not to the normal one.
    ShowLook(m_focused ? LookFocused : LookNormal);
    Control::OnMouseLeave();
}

void RadioButton::OnMouseUp(const MouseEventArgs& args)
{
    if (!IsEffectivelyEnabled())
        return;
    ShowLook(LookHovered);
    Control::OnMouseUp(args);
}

void RadioButton::OnMouseDown(const MouseEventArgs& args)
{
    if (!IsEffectivelyEnabled())
        return;
    ShowLook(LookPressed);
    Control::OnMouseDown(args);
}

void RadioButton::OnResize()
{
    if (m_image) {
        m_image->SetWidth(m_width);
        m_image->SetHeight(m_height);
    }
    Control::OnResize();
}

void RadioButton::OnSkinChanged()
{
    if (m_image) {
        // The new image is finished and placed before it replaces the old one, from which it is
        // cloned.
        Core::SmartPtr<GuiImage> image = m_image->CloneWithPath(GetSkinPath(m_skin));
        image->SetPosition(GetAbsolutePosition());
        m_image = image;
    }
}

void RadioButton::Draw(float)
{
    if (!IsEffectivelyVisible() || !m_image)
        return;
    // Passed on at each draw, since the HUD renews the depths with every update.
    m_image->SetDepth(GetDepth());
    m_image->Draw(GetClipRectangle());
}

void RadioButton::UpdatePosition()
{
    if (m_image)
        m_image->SetPosition(GetAbsolutePosition());
    // Works on a copy that holds the children, so the loop stays valid if m_children changes while
    // they move.
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->UpdatePosition();
}

void RadioButton::OnEnabledChanged() { ShowLook(IsEffectivelyEnabled() ? LookNormal : LookDisabled); }

void RadioButton::OnOpacityChanged()
{
    if (m_image)
        m_image->SetOpacity(GetEffectiveOpacity());
}

void RadioButton::Focus()
{
    if (!IsEffectivelyEnabled())
        return;
    // The base call comes first and the look last, so the focused look is what remains.
    Control::Focus();
    ShowLook(LookFocused);
}

void RadioButton::Unfocus()
{
    if (!IsEffectivelyEnabled())
        return;
    Control::Unfocus();
    ShowLook(LookNormal);
}

// Base part, image, flag: Load reads them in this order.
void RadioButton::Save(Core::File& file)
{
    Control::Save(file);
    file.WriteObject(m_image.Get());
    file << m_checked;
}

void RadioButton::Load(Core::File& file)
{
    Control::Load(file);
    m_image = file.ReadObjectAs<GuiImage>();
    // Stored directly, without SetChecked: loading fires no event and unchecks no neighbour, as
    // each button brings its own saved flag.
    file >> m_checked;
}

// ---- Script methods ----------------------------------------------------------------------------

int RadioButton::LuaRadioUpdatePosition(lua_State*)
{
    UpdatePosition();
    return 0;
}

int RadioButton::LuaRadioSetModulationColor(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetModulationColor(ReadColor(L, 1));
    return 0;
}

int RadioButton::LuaRadioSetPosition(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetPosition(ReadPoint2D(L, 1));
    return 0;
}

int RadioButton::LuaRadioSetVisible(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int RadioButton::LuaRadioSetEnabled(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

int RadioButton::LuaSetChecked(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetChecked(lua_toboolean(L, 1) != 0);
    return 0;
}

int RadioButton::LuaGetChecked(lua_State* L)
{
    lua_pushboolean(L, m_checked);
    return 1;
}

} // namespace GUI

namespace GUI {
namespace {
// Has to be defined before the registration line below, which takes the address of its elements;
// being const, the vector cannot grow and move them.
const std::vector<LuaMethodEntry<RadioButton>> RadioButtonMethods = ComposeScriptMethods<RadioButton>(
    {
        {"UpdatePosition", &RadioButton::LuaRadioUpdatePosition},
        {"SetModulationColor", &RadioButton::LuaRadioSetModulationColor},
        {"SetPosition", &RadioButton::LuaRadioSetPosition},
        {"SetOpacity", &Control::LuaSetOpacity},
        {"SetVisible", &RadioButton::LuaRadioSetVisible},
        {"SetEnabled", &RadioButton::LuaRadioSetEnabled},
        {"SetChecked", &RadioButton::LuaSetChecked},
        {"GetChecked", &RadioButton::LuaGetChecked},
    },
    {"SetModulationColor", "SetOpacity", "SetVisible", "SetEnabled"});
} // namespace
} // namespace GUI

LUA_REGISTER_METHODS(GUI::RadioButton, "RadioButton", GUI::RadioButtonMethods.data())
