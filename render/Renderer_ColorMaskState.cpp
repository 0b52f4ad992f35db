/*
 * Hands the four channel switches to a renderer or back as one object, so Apply and Capture deal
 * with red, green, blue and alpha together.
 */
#include "render/Renderer_ColorMaskState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* ColorMaskState::Clone() const { return CORE_NEW ColorMaskState(*this); }

void ColorMaskState::Apply(IRenderer& renderer) const { renderer.SetColorMaskState(*this); }

void ColorMaskState::Capture(IRenderer& renderer) { renderer.GetColorMaskState(*this); }

void ColorMaskState::SetDefaults()
{
    State::SetDefaults();
    red = true;
    green = true;
    blue = true;
    alpha = true;
}

} // namespace Renderer
