#pragma once
// The option button: checked or not, drawn from a ten-state skin. The radio buttons among one
// parent's children form a group: checking one unchecks the others. It draws no text.
#include <cstdint>

#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"

namespace GUI {

class RadioButton : public Control {
    CORE_OBJECT_NAME(RadioButton, "GUI::RadioButton")
public:
    // Skin records: unchecked looks 0 to 4, checked looks 5 to 9.
    enum Look : uint32_t { LookFocused = 0, LookNormal = 1, LookDisabled = 2, LookHovered = 3, LookPressed = 4 };
    static constexpr uint32_t CheckedOffset = 5;

    RadioButton();
    ~RadioButton() override;

    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    using Control::SetPosition;
    void SetPosition(const Math::Point2D& position) override;
    void SetVisible(bool visible) override;
    void SetModulationColor(const Math::Color& color) override;
    void OnClick() override;
    void OnCustomEvent() override;
    void OnMouseClick() override;
    void OnMouseDoubleClick() override;
    void OnMouseHover() override;
    void OnMouseMove(const MouseEventArgs& args) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseUp(const MouseEventArgs& args) override;
    void OnMouseDown(const MouseEventArgs& args) override;
    void OnResize() override;
    void OnSkinChanged() override;
    void Draw(float dt) override;
    void UpdatePosition() override;
    void OnEnabledChanged() override;
    void OnOpacityChanged() override;
    void Focus() override;
    void Unfocus() override;
    // Fires the checked-changed list.
    virtual void OnCheckedChanged() { m_onCheckedChanged.Fire(this); }

    void SetChecked(bool checked);
    bool GetChecked() const { return m_checked; }
    const Core::SmartPtr<GuiImage>& GetImage() const { return m_image; }

    template <class O>
    void AddCheckedChangedHandler(O* object, void (O::*function)(Control*))
    {
        if (object)
            m_onCheckedChanged.Add(std::make_unique<MemberFunction1Param<O, Control*>>(object, function));
    }
    std::size_t GetCheckedChangedHandlerCount() const { return m_onCheckedChanged.Size(); }

    // Script methods with the radio button's own behaviour.
    int LuaRadioUpdatePosition(lua_State* L);
    int LuaRadioSetModulationColor(lua_State* L);
    int LuaRadioSetPosition(lua_State* L);
    int LuaRadioSetVisible(lua_State* L);
    int LuaRadioSetEnabled(lua_State* L);
    int LuaSetChecked(lua_State* L);
    int LuaGetChecked(lua_State* L);

private:
    void ShowLook(uint32_t look);

    EventHandlers m_onCheckedChanged;
    Core::SmartPtr<GuiImage> m_image;
    bool m_checked = false;
};

} // namespace GUI
