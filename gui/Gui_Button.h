#pragma once
// The push button: a control drawn from a skin image whose state follows the mouse and the
// focus, with its text centred in the skin's centre patch. A button that forwards its clicks to
// its parent draws a drop-down arrow over its skin.
#include <cstdint>

#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"
#include "render/Renderer_Texture.h"

namespace GUI {

class Button : public Control {
    CORE_OBJECT_NAME(Button, "GUI::Button")
public:
    // Visual states, each shown by one record of the skin.
    enum VisualState : uint32_t { Normal = 0, Pressed = 1, Hovered = 2, Disabled = 3, Focused = 4 };

    Button();
    ~Button() override;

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

    void SetNormalImage(uint32_t state) { m_stateImages[Normal] = state; }
    void SetPressedImage(uint32_t state) { m_stateImages[Pressed] = state; }
    void SetHoverImage(uint32_t state) { m_stateImages[Hovered] = state; }
    void SetDisabledImage(uint32_t state) { m_stateImages[Disabled] = state; }
    void SetFocusedImage(uint32_t state) { m_stateImages[Focused] = state; }
    uint32_t GetStateImage(uint32_t visualState) const { return m_stateImages[visualState % 5]; }
    uint32_t GetVisualState() const { return m_visualState; }
    const Core::SmartPtr<GuiImage>& GetImage() const { return m_image; }
    const Core::SmartPtr<Engine::TextRenderContext>& GetArrowContext() const { return m_arrowContext; }

    // The skin shows the record of the visual state.
    void ApplyVisualState();
    // The same, with the image's layout and slices computed at once.
    void RefreshImage();

    // Script methods with the button's own behaviour.
    int LuaButtonSetModulationColor(lua_State* L);
    int LuaButtonSetPosition(lua_State* L);
    int LuaButtonSetVisible(lua_State* L);
    int LuaButtonSetEnabled(lua_State* L);

    // Where the text of a given width and line height starts in the centre patch.
    static Math::Point2D TextOrigin(const NRectangle& centre, float textWidth, float lineHeight);

private:
    void LoadArrows();

    uint32_t m_stateImages[5] = {0, 1, 2, 4, 3};
    uint32_t m_visualState = Normal;
    Core::SmartPtr<GuiImage> m_image;
    Core::SmartPtr<Engine::TextRenderContext> m_arrowContext;
    Core::SmartPtr<Renderer::ITexture> m_arrowTexture;
    Core::SmartPtr<Renderer::ITexture> m_arrowDisabledTexture;
};

} // namespace GUI
