/*
 * Runs a framed window: four skinned frame images, a background picture, a caption text and a
 * close button that is a child control. The frame images are not children and hold absolute
 * positions, so a change of position, size, border or skin has to reach PlaceFrameImages, while
 * the button is placed relative to the form. A drag begins in OnMouseDown, moves the form in
 * PreUpdate and ends in OnMouseUp. A form is set up either by the constructor or, while the HUD is
 * loading, by Load. The table at the end names the methods that scripts can call.
 */
#include "gui/Gui_Form.h"

#include <algorithm>

#include "core/Core_File.h"
#include "core/Internal_Mouse.h"
#include "gui/Gui_Graphics.h"
#include "gui/Gui_HUD.h"
#include "gui/Gui_Resources.h"
#include "render/Internal_TextureOGL.h"
#include "script/Lua_ScriptEngine.h"

CORE_REGISTER_CLASS(GUI::Form)

namespace GUI {

namespace {
// The frame images take the path that GetSkinPath makes from this name; the close button is given
// the name itself.
constexpr const char* FormSkin = "DefaultFormSkin";
} // namespace

Form::Form()
{
    if (HUD* hud = HUD::GetInstance(); hud && hud->IsLoading())
        return; // the stream supplies the rest
    // The sizes must be set before the images and the button are created, because their own sizes
    // are computed from them.
    m_captionHeight = 32.0f;
    m_bottomBorderHeight = 8.0f;
    m_leftBorderWidth = 8.0f;
    m_rightBorderWidth = 8.0f;
    m_modal = false;
    m_width = m_height = 256.0f;

    const Core::String skin = GetSkinPath(FormSkin);
    m_captionImage = CORE_NEW GuiImage(skin, Math::Vector2D(m_width, m_captionHeight));
    // The state number selects the part of the skin: 0 caption, 1 left border, 2 right border, 3
    // bottom border. The close button takes 4 to 6 from the same skin.
    m_captionImage->SetState(0);
    m_bottomBorderImage = CORE_NEW GuiImage(skin, Math::Vector2D(m_width, m_bottomBorderHeight));
    m_bottomBorderImage->SetState(3);
    m_leftBorderImage = CORE_NEW GuiImage(skin, Math::Vector2D(m_leftBorderWidth, SideHeight()));
    m_leftBorderImage->SetState(1);
    m_rightBorderImage = CORE_NEW GuiImage(skin, Math::Vector2D(m_rightBorderWidth, SideHeight()));
    m_rightBorderImage->SetState(2);
    m_dragging = false;

    m_closeButton = CORE_NEW Button();
    // Sizing comes before placing, because PlaceCloseButton reads the button's width. With the
    // default sizes the side is 20 and the button lands at (226, 226), inside the caption strip
    // that starts at 224.
    SizeCloseButton();
    PlaceCloseButton();
    m_closeButton->SetSkin(FormSkin);
    m_closeButton->SetNormalImage(4);
    m_closeButton->SetPressedImage(5);
    m_closeButton->SetHoverImage(6);
    m_closeButton->SetDisabledImage(4);
    m_closeButton->SetFocusedImage(4);
    m_closeButton->RefreshImage();
    m_closeButton->SetTabStop(false);
    // It sits in the caption, outside the client area.
    m_closeButton->SetClipMode(ClipToParent);
    m_closeButton->SetName("CloseCloseClose");
    m_closeButton->SetClickOnEnter(false);
    // A click leads through OnCloseButtonClicked to Close. Load has to make this connection again
    // for a form read from a stream.
    m_closeButton->AddHandler(ClickEvent, this, &Form::OnCloseButtonClicked);
    AddControl(m_closeButton);

    m_picture = GetSkinFilePath("Gray.png");
    m_pictureTexture = Renderer::TextureOGL::Load(m_picture, true);
    m_backgroundContext = CORE_NEW Engine::TextRenderContext();

    // This also places the frame images, so it has to come after they are created.
    SetPosition(Math::Point2D());
    SetFont("DefaultFont");

    m_flashToggleTimer = 0.0f;
    m_flashing = false;
    m_flashTime = 0.0f;
    m_flashPhase = true;
    m_showOnlyControls = false;
    m_closeButtonVisible = true;
    m_modulationColor = MakeColor(2, 106, 254, 255);
    m_inactiveModulationColor = MakeColor(129, 169, 232, 255);
}

Form::~Form() = default;

int Form::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Form"); }

// ---- Geometry ----------------------------------------------------------------------------------

void Form::PlaceFrameImages()
{
    // Each image is placed by its bottom-left corner, with y growing upwards. For a 256 x 256 form
    // at (100, 50) with the default borders, the caption goes to (100, 274), the left border to
    // (100, 58) and the right border to (348, 58).
    const Math::Point2D a = GetAbsolutePosition();
    if (m_captionImage)
        m_captionImage->SetPosition(Math::Point2D(a.x, a.y + m_height - m_captionHeight));
    if (m_bottomBorderImage)
        m_bottomBorderImage->SetPosition(a);
    if (m_leftBorderImage)
        m_leftBorderImage->SetPosition(Math::Point2D(a.x, a.y + m_bottomBorderHeight));
    if (m_rightBorderImage)
        m_rightBorderImage->SetPosition(Math::Point2D(a.x + m_width - m_rightBorderWidth, a.y + m_bottomBorderHeight));
}

// Changes sizes only. The caption and the right border are anchored to the form's far edges, so
// callers must also have PlaceFrameImages run when the form's size or a border changes.
void Form::ResizeFrameImages()
{
    if (m_captionImage) {
        m_captionImage->SetWidth(m_width);
        m_captionImage->SetHeight(m_captionHeight);
    }
    if (m_bottomBorderImage) {
        m_bottomBorderImage->SetWidth(m_width);
        m_bottomBorderImage->SetHeight(m_bottomBorderHeight);
    }
    if (m_leftBorderImage) {
        m_leftBorderImage->SetWidth(m_leftBorderWidth);
        m_leftBorderImage->SetHeight(SideHeight());
    }
    if (m_rightBorderImage) {
        m_rightBorderImage->SetWidth(m_rightBorderWidth);
        m_rightBorderImage->SetHeight(SideHeight());
    }
}

void Form::SizeCloseButton()
{
    // The button stays 2 units smaller than the caption within the limits 2 and 20: a caption of
    // 12 gives 10, one of 32 gives 20, and one of 3 gives 2 rather than 1.
    const float side = std::clamp(m_captionHeight - 2.0f, 2.0f, 20.0f);
    if (m_closeButton)
        m_closeButton->SetControlSize(side, side);
}

void Form::PlaceCloseButton()
{
    if (!m_closeButton)
        return;
    // The button is square, so its width serves for both directions. The result is relative to the
    // form, so moving the form needs no new call, but resizing it does.
    const float side = m_closeButton->GetWidth();
    m_closeButton->SetPosition(Math::Point2D(m_width - m_leftBorderWidth - side - 2.0f,
                                             m_height - m_bottomBorderHeight - side - 2.0f));
}

// The client area is what the frame leaves over, in absolute coordinates. A 256 wide form at x =
// 100 with borders of 8 has a client area starting at 108 and 240 wide.
void Form::UpdateClientRectangle()
{
    const Math::Point2D a = GetAbsolutePosition();
    SetClientRectangle(NRectangle(a.x + m_leftBorderWidth, a.y + m_bottomBorderHeight,
                                  m_width - m_leftBorderWidth - m_rightBorderWidth, SideHeight()));
}

// The base class must take the new position first, since PlaceFrameImages reads it back through
// GetAbsolutePosition.
void Form::SetPosition(const Math::Point2D& position)
{
    Control::SetPosition(position);
    PlaceFrameImages();
}

void Form::UpdatePosition()
{
    PlaceFrameImages();
    // The loop runs over a copy of the list, so a child that changes m_children during the call
    // cannot invalidate the iteration, and the copied smart pointers keep each child alive until
    // the loop ends.
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->UpdatePosition();
}

void Form::OnResize()
{
    ResizeFrameImages();
    SizeCloseButton();
    PlaceCloseButton();
    // Setting the unchanged position again moves the frame images to the edges of the resized
    // form.
    SetPosition(GetPosition());
    Control::OnResize();
}

// Common last step of the four border setters. The form keeps its outer size; the frame images and
// the button are fitted to the new borders, and UpdatePosition then passes the change on to the
// children.
void Form::FrameChanged()
{
    SetPosition(GetPosition());
    ResizeFrameImages();
    SizeCloseButton();
    PlaceCloseButton();
    UpdatePosition();
}

void Form::SetCaptionHeight(float height)
{
    m_captionHeight = height;
    FrameChanged();
}

void Form::SetBottomBorderHeight(float height)
{
    m_bottomBorderHeight = height;
    FrameChanged();
}

void Form::SetLeftBorderWidth(float width)
{
    m_leftBorderWidth = width;
    FrameChanged();
}

void Form::SetRightBorderWidth(float width)
{
    m_rightBorderWidth = width;
    FrameChanged();
}

void Form::OnSkinChanged()
{
    const Core::String path = GetSkinPath(m_skin);
    // The list holds the addresses of the smart pointers, because CloneWithPath returns another
    // image that has to replace the one in the member.
    for (Core::SmartPtr<GuiImage>* image : {&m_captionImage, &m_bottomBorderImage, &m_leftBorderImage, &m_rightBorderImage})
        if (*image)
            *image = (*image)->CloneWithPath(path);
    if (m_closeButton)
        m_closeButton->SetSkin(m_skin);
    // Puts the replaced images in their places round the form.
    SetPosition(GetPosition());
}

void Form::OnOpacityChanged()
{
    // The images are not child controls, so the opacity has to be handed to them here. Draw later
    // reads it back from the caption image for the background.
    const float opacity = GetEffectiveOpacity();
    for (GuiImage* image : {m_captionImage.Get(), m_bottomBorderImage.Get(), m_leftBorderImage.Get(), m_rightBorderImage.Get()})
        if (image)
            image->SetOpacity(opacity);
    if (m_closeButton)
        m_closeButton->SetOpacity(opacity);
}

// ---- Visibility, modality, focus ---------------------------------------------------------------

void Form::UpdateCloseButtonVisibility()
{
    // The button shows only if all three conditions hold. The setters for them call this method,
    // so hiding and showing the form again does not bring back a button that was switched off.
    if (m_closeButton)
        m_closeButton->SetVisible(IsEffectivelyVisible() && !m_showOnlyControls && m_closeButtonVisible);
}

void Form::SetVisible(bool visible)
{
    Control::SetVisible(visible);
    UpdateCloseButtonVisibility();
}

void Form::SetShowOnlyControls(bool on)
{
    m_showOnlyControls = on;
    UpdateCloseButtonVisibility();
}

void Form::SetCloseButtonVisible(bool on)
{
    m_closeButtonVisible = on;
    UpdateCloseButtonVisibility();
}

void Form::SetPicture(const Core::String& path)
{
    m_picture = path;
    m_pictureTexture = Renderer::TextureOGL::Load(m_picture, true);
    // The new picture gets a fresh render context, so nothing filled in for the old one is
    // submitted with it.
    m_backgroundContext = CORE_NEW Engine::TextRenderContext();
}

// Keeps the flags and the HUD's single modal form in step: making one form modal takes that state
// from the form that had it.
void Form::SetModal(bool modal)
{
    if (modal == m_modal)
        return;
    m_modal = modal;
    HUD* hud = HUD::GetInstance();
    if (!hud)
        return;
    if (modal) {
        // Clearing the flag is enough here, since the HUD's pointer is replaced just below. The
        // cast gives null when there is no modal form or when it is not a Form.
        if (auto* previous = dynamic_cast<Form*>(hud->GetModalForm()))
            previous->m_modal = false;
        // In the other direction the pointer is cleared only if it still names this form, so that
        // ending one form's modal state cannot end another's.
        hud->SetModalForm(this);
    } else if (hud->GetModalForm() == this) {
        hud->SetModalForm(nullptr);
    }
}

// A form that is disabled, itself or in effect, leaves its tab selection and its children
// untouched.
void Form::Unfocus()
{
    if (!IsEffectivelyEnabled())
        return;
    ResetTabSelection();
    for (const auto& child : std::vector<Core::SmartPtr<Control>>(m_children))
        child->Unfocus();
}

void Form::StartFlashing()
{
    // Does nothing for an inactive form. A call during a running flash does not restart it; the
    // timers are advanced and reset in Draw.
    if (IsActiveForm() && !m_flashing)
        m_flashing = true;
}

void Form::Close()
{
    // OnClose runs before the form is handed to the HUD for destruction. The form must not delete
    // itself here, because its own close button's click handler is one of the callers. Without a
    // HUD, only OnClose happens.
    OnClose();
    if (HUD* hud = HUD::GetInstance())
        hud->QueueDestroy(this);
}

void Form::OnCloseButtonClicked(Control*) { Close(); }

// ---- Mouse -------------------------------------------------------------------------------------

bool Form::IsMouseOverCaption() const
{
    const Math::Point2D a = GetAbsolutePosition();
    NRectangle caption(a.x, a.y + m_height - m_captionHeight, m_width, m_captionHeight);
    // Inside a parent, only the part of the caption within the parent's visible client area
    // counts, so a press on a cut-off part cannot start a drag.
    if (const Control* parent = GetParent()) {
        NRectangle clipped;
        IntersectRectangles(clipped, caption, parent->GetVisibleClientRectangle());
        caption = clipped;
    }
    const Math::Point2D mouse = GetMousePosition();
    return caption.IsInside(mouse.x, mouse.y);
}

void Form::OnMouseDown(const MouseEventArgs& args)
{
    if (IsMouseOverCaption() && !m_showOnlyControls) {
        m_dragging = true;
        const Math::Point2D mouse = GetMousePosition();
        // Remembers where the form was gripped. Gripped at (130, 290) with the form at (100, 50),
        // the offset is (30, 240); when the mouse reaches (150, 300), PreUpdate moves the form to
        // (120, 60). Any constant difference between the two coordinate systems cancels out.
        m_dragOffset = Math::Point2D(mouse.x - GetPosition().x, mouse.y - GetPosition().y);
    } else {
        // A press anywhere else, or on a form that shows only its controls, ends a drag that was
        // still marked as running.
        m_dragging = false;
        m_dragOffset = Math::Point2D();
    }
    Control::OnMouseDown(args);
}

void Form::OnMouseUp(const MouseEventArgs& args)
{
    m_dragging = false;
    m_dragOffset = Math::Point2D();
    Control::OnMouseUp(args);
}

void Form::PreUpdate(float)
{
    Input::Mouse* mouse = Input::GetMouse();
    // A resting mouse leaves the position alone, so a position set by other code during a drag
    // holds until the mouse moves.
    if (m_dragging && mouse && mouse->HasMoved()) {
        const Math::Point2D m = GetMousePosition();
        SetPosition(Math::Point2D(m.x - m_dragOffset.x, m.y - m_dragOffset.y));
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

void Form::Draw(float dt)
{
    // Draws only the form's own parts, not its children. When only controls are to be shown,
    // nothing here is drawn and a running flash stands still.
    Graphics* graphics = Graphics::GetCurrent();
    if (m_showOnlyControls || !IsEffectivelyVisible() || !graphics)
        return;
    const float depth = GetDepth();
    const bool active = IsActiveForm();
    Math::Color frame = active ? m_modulationColor : m_inactiveModulationColor;
    // While flashing, the frame starts in the inactive colour and swaps once more than 0.1 has
    // built up. With steps of 0.03 it swaps on the fourth draw and the flash ends on the 27th, at
    // 0.81. If the form stops being active, the flash pauses with its timers kept and goes on when
    // it is active again.
    if (active && m_flashing) {
        m_flashToggleTimer += dt;
        if (m_flashToggleTimer > 0.1f) {
            m_flashToggleTimer = 0.0f;
            m_flashPhase = !m_flashPhase;
        }
        frame = m_flashPhase ? m_inactiveModulationColor : m_modulationColor;
        m_flashTime += dt;
        if (m_flashTime > 0.8f) {
            m_flashTime = m_flashToggleTimer = 0.0f;
            m_flashing = false;
            // The phase goes back to its starting value, so the next flash begins in the inactive
            // colour too.
            m_flashPhase = true;
            frame = m_modulationColor;
        }
    }
    m_frameColor = frame;

    // The frame lies outside the form's own client area, so it is clipped to the parent's, or to
    // the screen for a form without a parent.
    const NRectangle clip = GetParent() ? GetParent()->GetClientRectangle()
                                        : NRectangle(0.0f, 0.0f, static_cast<float>(GetScreenWidth()),
                                                     static_cast<float>(GetScreenHeight()));
    for (GuiImage* image : {m_captionImage.Get(), m_bottomBorderImage.Get(), m_leftBorderImage.Get(), m_rightBorderImage.Get()}) {
        if (!image)
            continue;
        image->SetDepth(depth);
        image->SetColor(frame);
        image->Draw(clip);
    }

    graphics->Reset();
    graphics->SetOpacity(m_captionImage ? m_captionImage->GetOpacity() : GetEffectiveOpacity());
    graphics->SetDepth(depth);
    // The alternate effect is meant for the background alone and has to be off again before the
    // caption text is drawn.
    graphics->SetAlternateEffect(true);
    if (m_backgroundContext) {
        graphics->DrawImage(*m_backgroundContext, TRectangle(GetVisibleClientRectangle()), m_pictureTexture);
        graphics->Submit(m_backgroundContext);
    }
    graphics->SetAlternateEffect(false);

    if (m_captionImage && m_font) {
        const TRectangle& p = m_captionImage->GetPatch(GuiImage::Centre);
        // A caption text too long for the centre patch is cut at its edges instead of running over
        // the corners.
        graphics->SetClipRectangle(p);
        graphics->SetFont(m_font);
        // The queue draws in ascending depth, so the small step puts the text over the caption
        // image, which has the form's depth.
        graphics->SetDepth(depth + 0.1f);
        graphics->SetColor(m_textModulationColor);
        const float lineHeight = m_font->GetLineHeight();
        // Centres the line in the patch: a line height of 20 in a patch of 30 starts 5 above the
        // bottom. A line as tall as the patch or taller starts at the bottom, and the clip
        // rectangle cuts its top.
        const float y = lineHeight < p.GetHeight() ? p.GetBottom() + (p.GetHeight() - lineHeight) / 2.0f : p.GetBottom();
        graphics->DrawText(*m_textContext, p.GetLeft(), y, GetText(), m_font);
        graphics->Submit(m_textContext);
    }
}

// ---- Stream ------------------------------------------------------------------------------------

void Form::Save(Core::File& file)
{
    // The stream carries no field names, so the order here must match Load exactly. A field added,
    // removed or moved in one has to change in the other as well.
    Control::Save(file);
    file.WriteObject(m_captionImage.Get());
    file.WriteObject(m_bottomBorderImage.Get());
    file.WriteObject(m_leftBorderImage.Get());
    file.WriteObject(m_rightBorderImage.Get());
    file.WriteObject(m_closeButton.Get());
    file << m_picture;
    file << m_closeButtonVisible << m_showOnlyControls << m_flashing << m_flashPhase << m_modal;
    file << m_flashToggleTimer << m_flashTime << m_captionHeight << m_bottomBorderHeight << m_leftBorderWidth
         << m_rightBorderWidth;
    file << m_inactiveModulationColor << m_dragging << m_dragOffset.x << m_dragOffset.y;
}

// Completes a form whose constructor returned early. The values come from the stream in the order
// Save wrote them; the texture, the render context and the click handler are made anew.
void Form::Load(Core::File& file)
{
    Control::Load(file);
    m_captionImage = file.ReadObjectAs<GuiImage>();
    m_bottomBorderImage = file.ReadObjectAs<GuiImage>();
    m_leftBorderImage = file.ReadObjectAs<GuiImage>();
    m_rightBorderImage = file.ReadObjectAs<GuiImage>();
    Button* closeButton = file.ReadObjectAs<Button>();
    // A button that IsLoadingAncestor reports is dropped and the form goes on without one, which
    // is why the geometry, skin, opacity and visibility methods have to test for null.
    m_closeButton = IsLoadingAncestor(closeButton) ? nullptr : closeButton;
    file >> m_picture;
    file >> m_closeButtonVisible >> m_showOnlyControls >> m_flashing >> m_flashPhase >> m_modal;
    file >> m_flashToggleTimer >> m_flashTime >> m_captionHeight >> m_bottomBorderHeight >> m_leftBorderWidth >>
        m_rightBorderWidth;
    file >> m_inactiveModulationColor >> m_dragging >> m_dragOffset.x >> m_dragOffset.y;
    // After a read error the path cannot be relied on, so no texture is loaded from it.
    m_pictureTexture = m_picture.empty() || file.HasError() ? nullptr : Renderer::TextureOGL::Load(m_picture, true);
    m_backgroundContext = CORE_NEW Engine::TextRenderContext();
    // Handler lists are not stored.
    if (m_closeButton)
        m_closeButton->AddHandler(ClickEvent, this, &Form::OnCloseButtonClicked);
}

// ---- Script methods ----------------------------------------------------------------------------

int Form::LuaClose(lua_State*)
{
    Close();
    return 0;
}

// Accepts one point or two numbers; without arguments nothing moves. Index 1 is the first real
// argument, as the form itself is not on the stack. luaL_checknumber raises a Lua error for a
// value that is not a number.
int Form::LuaFormSetPosition(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n == 1)
        SetPosition(ReadPoint2D(L, 1));
    else if (n >= 2)
        SetPosition(Math::Point2D(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2))));
    return 0;
}

int Form::LuaFormSetOpacity(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetOpacity(static_cast<float>(luaL_checknumber(L, 1)));
    return 0;
}

int Form::LuaFormSetVisible(lua_State* L)
{
    // A call without an argument is ignored. Lua counts only nil and false as false, so
    // SetVisible(0) shows the form.
    if (lua_gettop(L) >= 1)
        SetVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int Form::LuaSetModal(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetModal(lua_toboolean(L, 1) != 0);
    return 0;
}

int Form::LuaGetModal(lua_State* L)
{
    // The returned 1 is the number of results Lua takes from the stack, so it must match the
    // number of values pushed.
    lua_pushboolean(L, m_modal);
    return 1;
}

int Form::LuaSetShowOnlyControls(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetShowOnlyControls(lua_toboolean(L, 1) != 0);
    return 0;
}

int Form::LuaGetShowOnlyControls(lua_State* L)
{
    lua_pushboolean(L, m_showOnlyControls);
    return 1;
}

int Form::LuaSetPicture(lua_State* L)
{
    if (lua_gettop(L) >= 1) {
        std::size_t length = 0;
        // The length is taken along with the pointer, so a zero byte inside the Lua string does
        // not cut the path short. LuaGetPicture passes the size back for the same reason.
        const char* path = luaL_checklstring(L, 1, &length);
        SetPicture(Core::String(path, length));
    }
    return 0;
}

int Form::LuaGetPicture(lua_State* L)
{
    lua_pushlstring(L, m_picture.data(), m_picture.size());
    return 1;
}

int Form::LuaSetInactiveModulationColor(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        m_inactiveModulationColor = ReadColor(L, 1);
    return 0;
}

int Form::LuaGetInactiveModulationColor(lua_State* L)
{
    PushColor(L, m_inactiveModulationColor);
    return 1;
}

int Form::LuaSetCloseButtonVisible(lua_State* L)
{
    if (lua_gettop(L) >= 1)
        SetCloseButtonVisible(lua_toboolean(L, 1) != 0);
    return 0;
}

int Form::LuaGetCloseButtonVisible(lua_State* L)
{
    lua_pushboolean(L, m_closeButtonVisible);
    return 1;
}

// Makes one pair of script methods per measurement; CaptionHeight gives LuaSetCaptionHeight and
// LuaGetCaptionHeight. The setter goes through the C++ setter so that FrameChanged runs, while the
// getter reads the field directly.
#define GUI_FORM_FLOAT_METHODS(Name, Field)                                                        \
    int Form::LuaSet##Name(lua_State* L)                                                           \
    {                                                                                              \
        if (lua_gettop(L) >= 1)                                                                    \
            Set##Name(static_cast<float>(luaL_checknumber(L, 1)));                                 \
        return 0;                                                                                  \
    }                                                                                              \
    int Form::LuaGet##Name(lua_State* L)                                                           \
    {                                                                                              \
        lua_pushnumber(L, Field);                                                                  \
        return 1;                                                                                  \
    }

GUI_FORM_FLOAT_METHODS(CaptionHeight, m_captionHeight)
GUI_FORM_FLOAT_METHODS(BottomBorderHeight, m_bottomBorderHeight)
GUI_FORM_FLOAT_METHODS(LeftBorderWidth, m_leftBorderWidth)
GUI_FORM_FLOAT_METHODS(RightBorderWidth, m_rightBorderWidth)
#undef GUI_FORM_FLOAT_METHODS

} // namespace GUI

namespace GUI {
namespace {
// The strings are the names scripts use. The pairs made by the macro are not entered
// automatically, so a new one also needs its two rows here.
const std::vector<LuaMethodEntry<Form>> FormMethods = ComposeScriptMethods<Form>(
    {
        {"Close", &Form::LuaClose},
        {"SetPosition", &Form::LuaFormSetPosition},
        {"SetOpacity", &Form::LuaFormSetOpacity},
        {"SetVisible", &Form::LuaFormSetVisible},
        {"SetModal", &Form::LuaSetModal},
        {"GetModal", &Form::LuaGetModal},
        {"SetShowOnlyControls", &Form::LuaSetShowOnlyControls},
        {"GetShowOnlyControls", &Form::LuaGetShowOnlyControls},
        {"SetPicture", &Form::LuaSetPicture},
        {"GetPicture", &Form::LuaGetPicture},
        {"SetInactiveModulationColor", &Form::LuaSetInactiveModulationColor},
        {"GetInactiveModulationColor", &Form::LuaGetInactiveModulationColor},
        {"SetCloseButtonVisible", &Form::LuaSetCloseButtonVisible},
        {"GetCloseButtonVisible", &Form::LuaGetCloseButtonVisible},
        {"SetCaptionHeight", &Form::LuaSetCaptionHeight},
        {"SetBottomBorderHeight", &Form::LuaSetBottomBorderHeight},
        {"SetLeftBorderWidth", &Form::LuaSetLeftBorderWidth},
        {"SetRightBorderWidth", &Form::LuaSetRightBorderWidth},
        {"GetCaptionHeight", &Form::LuaGetCaptionHeight},
        {"GetBottomBorderHeight", &Form::LuaGetBottomBorderHeight},
        {"GetLeftBorderWidth", &Form::LuaGetLeftBorderWidth},
        {"GetRightBorderWidth", &Form::LuaGetRightBorderWidth},
    },
    {"SetVisible", "SetOpacity"});
} // namespace
} // namespace GUI

// Hands over a pointer into the table's storage, so the table must stay unchanged. It also has to
// stand above this line, because objects in one source file are initialised in the order of their
// definitions.
LUA_REGISTER_METHODS(GUI::Form, "Form", GUI::FormMethods.data())
