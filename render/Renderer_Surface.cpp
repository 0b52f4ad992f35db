#include "render/Renderer_Surface.h"

namespace Renderer {

Surface::Surface(int32_t width, int32_t height, int32_t format)
    : m_format(format), m_width(width > 0 ? width : 0), m_height(height > 0 ? height : 0), m_pitch(m_width * 4),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4u, 0)
{
}

} // namespace Renderer
