#include "gui/Gui_Graphics.h"

#include "core/Core_File.h"
#include "core/math/Math_Color.h"

namespace GUI {

namespace {
Graphics* g_current = nullptr;
} // namespace

Graphics::~Graphics()
{
    if (g_current == this)
        g_current = nullptr;
}

Graphics* Graphics::GetCurrent() { return g_current; }

void Graphics::SetCurrent(Graphics* graphics) { g_current = graphics; }

void Graphics::Save(Core::File& file) const
{
    file << m_color << m_clipRectangle << m_depth << m_opacity << m_lineStippleFactor << m_lineStipplePattern
         << m_reserved << m_mirrorHorizontal << m_mirrorVertical << m_useAlternateEffect << m_fontName;
}

void Graphics::Load(Core::File& file)
{
    file >> m_color >> m_clipRectangle >> m_depth >> m_opacity >> m_lineStippleFactor >> m_lineStipplePattern >>
        m_reserved >> m_mirrorHorizontal >> m_mirrorVertical >> m_useAlternateEffect >> m_fontName;
}

} // namespace GUI
