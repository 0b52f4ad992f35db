#pragma once
// The window of the GUI: a top-level control drawn as a skinned frame (caption bar, bottom and
// side borders cut from one skin), a background picture over its client area, a caption text
// and a close button. A form can be dragged by its caption, made modal (then only it and its
// direct children take mouse input, and a press elsewhere makes it flash), and closed.
#include "gui/Gui_Button.h"
#include "gui/Gui_Control.h"
#include "gui/Gui_GuiImage.h"

namespace GUI {

class Form : public Control {
    CORE_OBJECT_NAME(Form, "GUI::Form")
public:
    Form();
    ~Form() override;

    int PushToLua(lua_State* L) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    using Control::SetPosition;
    void SetPosition(const Math::Point2D& position) override;
    void SetVisible(bool visible) override;
    void SetOpacity(float opacity) override { Control::SetOpacity(opacity); }
    void OnMouseMove(const MouseEventArgs& args) override { Control::OnMouseMove(args); }
    void OnMouseUp(const MouseEventArgs& args) override;
    void OnMouseDown(const MouseEventArgs& args) override;
    void OnResize() override;
    void OnSkinChanged() override;
    void PreUpdate(float dt) override;
    void Draw(float dt) override;
    Math::Point2D GetClientOffset() const override { return Math::Point2D(m_leftBorderWidth, m_bottomBorderHeight); }
    void UpdatePosition() override;
    void OnOpacityChanged() override;
    void Unfocus() override;
    void UpdateClientRectangle() override;
    // Called by the HUD's AddForm, and when the form is closed.
    virtual void OnAdded() {}
    virtual void OnClose() {}

    void SetModal(bool modal);
    bool GetModal() const { return m_modal; }
    void SetShowOnlyControls(bool on);
    bool GetShowOnlyControls() const { return m_showOnlyControls; }
    void SetCloseButtonVisible(bool on);
    bool GetCloseButtonVisible() const { return m_closeButtonVisible; }
    void SetPicture(const Core::String& path);
    const Core::String& GetPicture() const { return m_picture; }
    void SetInactiveModulationColor(const Math::Color& color) { m_inactiveModulationColor = color; }
    const Math::Color& GetInactiveModulationColor() const { return m_inactiveModulationColor; }
    void SetCaptionHeight(float height);
    void SetBottomBorderHeight(float height);
    void SetLeftBorderWidth(float width);
    void SetRightBorderWidth(float width);
    float GetCaptionHeight() const { return m_captionHeight; }
    float GetBottomBorderHeight() const { return m_bottomBorderHeight; }
    float GetLeftBorderWidth() const { return m_leftBorderWidth; }
    float GetRightBorderWidth() const { return m_rightBorderWidth; }

    // OnClose, then destroyed at the end of the HUD's update.
    void Close();
    void OnCloseButtonClicked(Control* button);
    void ResizeFrameImages();
    void SizeCloseButton();
    void PlaceCloseButton();
    bool IsMouseOverCaption() const;
    // Only the active form flashes, and not twice at once.
    void StartFlashing();

    bool IsFlashing() const { return m_flashing; }
    bool GetFlashPhase() const { return m_flashPhase; }
    bool IsDragging() const { return m_dragging; }
    // The colour the frame was last drawn in.
    const Math::Color& GetFrameColor() const { return m_frameColor; }
    const Core::SmartPtr<Button>& GetCloseButton() const { return m_closeButton; }
    const Core::SmartPtr<GuiImage>& GetCaptionImage() const { return m_captionImage; }
    const Core::SmartPtr<GuiImage>& GetBottomBorderImage() const { return m_bottomBorderImage; }
    const Core::SmartPtr<GuiImage>& GetLeftBorderImage() const { return m_leftBorderImage; }
    const Core::SmartPtr<GuiImage>& GetRightBorderImage() const { return m_rightBorderImage; }
    const Core::SmartPtr<Renderer::ITexture>& GetPictureTexture() const { return m_pictureTexture; }

    // Script methods with the form's own behaviour.
    int LuaClose(lua_State* L);
    int LuaFormSetPosition(lua_State* L);
    int LuaFormSetOpacity(lua_State* L);
    int LuaFormSetVisible(lua_State* L);
    int LuaSetModal(lua_State* L);
    int LuaGetModal(lua_State* L);
    int LuaSetShowOnlyControls(lua_State* L);
    int LuaGetShowOnlyControls(lua_State* L);
    int LuaSetPicture(lua_State* L);
    int LuaGetPicture(lua_State* L);
    int LuaSetInactiveModulationColor(lua_State* L);
    int LuaGetInactiveModulationColor(lua_State* L);
    int LuaSetCloseButtonVisible(lua_State* L);
    int LuaGetCloseButtonVisible(lua_State* L);
    int LuaSetCaptionHeight(lua_State* L);
    int LuaSetBottomBorderHeight(lua_State* L);
    int LuaSetLeftBorderWidth(lua_State* L);
    int LuaSetRightBorderWidth(lua_State* L);
    int LuaGetCaptionHeight(lua_State* L);
    int LuaGetBottomBorderHeight(lua_State* L);
    int LuaGetLeftBorderWidth(lua_State* L);
    int LuaGetRightBorderWidth(lua_State* L);

private:
    void PlaceFrameImages();
    void UpdateCloseButtonVisibility();
    void FrameChanged();
    float SideHeight() const { return m_height - m_captionHeight - m_bottomBorderHeight; }

    Core::SmartPtr<GuiImage> m_captionImage;
    Core::SmartPtr<GuiImage> m_bottomBorderImage;
    Core::SmartPtr<GuiImage> m_leftBorderImage;
    Core::SmartPtr<GuiImage> m_rightBorderImage;
    Core::SmartPtr<Button> m_closeButton;
    Core::String m_picture;
    Core::SmartPtr<Engine::TextRenderContext> m_backgroundContext;
    Core::SmartPtr<Renderer::ITexture> m_pictureTexture;
    bool m_closeButtonVisible = true;
    bool m_showOnlyControls = false;
    bool m_flashing = false;
    bool m_flashPhase = true;
    bool m_modal = false;
    float m_flashToggleTimer = 0.0f;
    float m_flashTime = 0.0f;
    float m_captionHeight = 32.0f;
    float m_bottomBorderHeight = 8.0f;
    float m_leftBorderWidth = 8.0f;
    float m_rightBorderWidth = 8.0f;
    Math::Color m_inactiveModulationColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_dragging = false;
    Math::Point2D m_dragOffset;
    Math::Color m_frameColor{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace GUI
