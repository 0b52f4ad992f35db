#pragma once
// The GUI's drawing state: colour, opacity, depth and clip rectangle that the controls set before
// they fill their screen objects. The HUD makes the one instance. The image and text filling,
// the effects and the font come with the GUI toolkit's drawing.
#include <cstdint>

#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "gui/Gui_Rectangle.h"

namespace Core {
class File;
}

namespace GUI {

class Graphics {
public:
    Graphics() = default;
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // The graphics the HUD registered.
    static Graphics* GetCurrent();
    static void SetCurrent(Graphics* graphics);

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
    bool GetMirrorHorizontal() const { return m_mirrorHorizontal; }
    bool GetMirrorVertical() const { return m_mirrorVertical; }
    const Core::String& GetFontName() const { return m_fontName; }

    void Save(Core::File& file) const;
    void Load(Core::File& file);

private:
    Math::Color m_color{1.0f, 1.0f, 1.0f, 1.0f};
    NRectangle m_clipRectangle;
    float m_depth = 0.0f;
    float m_opacity = 1.0f;
    int32_t m_lineStippleFactor = 1;
    uint16_t m_lineStipplePattern = 0xAAAA;
    uint8_t m_reserved = 0;
    bool m_mirrorHorizontal = false;
    bool m_mirrorVertical = false;
    bool m_useAlternateEffect = false;
    Core::String m_fontName; // the file name of the font, empty without one
};

} // namespace GUI
