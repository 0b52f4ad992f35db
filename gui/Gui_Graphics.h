#pragma once
// The GUI's drawing state and the service that fills its screen objects: the current colour,
// opacity, depth, clip rectangle and font, and the turning of a textured rectangle or a string
// into clipped screen-space geometry for the render queue. The HUD makes the one instance.
// State is not scoped: every drawing control starts with Reset and sets what it needs.
#include <cstdint>

#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "gui/Gui_ImageEffect.h"
#include "gui/Gui_Rectangle.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/Internal_RenderQueue.h"

namespace Core {
class File;
}

namespace GUI {

class Graphics {
public:
    // Loads the white texture and builds the two effects; the clip covers the display.
    Graphics();
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // The graphics the HUD registered.
    static Graphics* GetCurrent();
    static void SetCurrent(Graphics* graphics);

    // Every default back except the font, the effects and the white texture; the clip follows
    // the display size of this moment.
    void Reset();

    void SetColor(const Math::Color& color) { m_color = color; }
    const Math::Color& GetColor() const { return m_color; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    void SetDepth(float depth) { m_depth = depth; }
    float GetDepth() const { return m_depth; }
    void SetAlternateEffect(bool on) { m_useAlternateEffect = on; }
    bool GetAlternateEffect() const { return m_useAlternateEffect; }
    void SetClipRectangle(const NRectangle& clip) { m_clipRectangle = clip; }
    const NRectangle& GetClipRectangle() const { return m_clipRectangle; }
    void SetFont(const Core::SmartPtr<Engine::BitmapFont>& font) { m_font = font; }
    const Core::SmartPtr<Engine::BitmapFont>& GetFont() const { return m_font; }
    bool GetMirrorHorizontal() const { return m_mirrorHorizontal; }
    bool GetMirrorVertical() const { return m_mirrorVertical; }
    const Core::SmartPtr<ImageEffect>& GetNormalEffect() const { return m_normalEffect; }
    const Core::SmartPtr<ImageEffect>& GetAlternateEffectObject() const { return m_alternateEffect; }

    // One clipped quad into the context; nothing left of it clears the context's visible flag
    // and keeps its old geometry.
    void DrawImage(Engine::TextRenderContext& context, const TRectangle& rectangle,
                   const Core::SmartPtr<Renderer::ITexture>& texture);
    // The text laid out from (x, y) downwards, one clipped quad per glyph, into one context.
    void DrawText(Engine::StringRenderContext& context, float x, float y, const Core::String& text,
                  const Core::SmartPtr<Engine::BitmapFont>& font);
    // Hands a visible context with a texture to the render queue.
    void Submit(const Core::SmartPtr<Engine::ScreenObject>& context);

    void Save(Core::File& file) const;
    void Load(Core::File& file);

private:
    Math::Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    Core::SmartPtr<ImageEffect> m_normalEffect;
    Core::SmartPtr<ImageEffect> m_alternateEffect;
    Core::SmartPtr<Engine::BitmapFont> m_font;
    Core::SmartPtr<Renderer::ITexture> m_whiteTexture; // loaded for games; no GUI drawing uses it
    NRectangle m_clipRectangle;
    float m_depth = 0.0f;
    float m_opacity = 1.0f;
    int32_t m_lineStippleFactor = 1;      // carried and saved only
    uint16_t m_lineStipplePattern = 0xAAAA; // carried and saved only
    uint8_t m_reserved = 0;
    bool m_mirrorHorizontal = false;
    bool m_mirrorVertical = false;
    bool m_useAlternateEffect = false;
};

} // namespace GUI
