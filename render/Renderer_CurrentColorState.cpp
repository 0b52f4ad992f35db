/*
 * Carries one colour to and from a renderer; unlike the states passed as whole objects, Apply
 * sends just the colour and Capture stores the returned value.
 */
#include "render/Renderer_CurrentColorState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* CurrentColorState::Clone() const { return CORE_NEW CurrentColorState(*this); }

void CurrentColorState::Apply(IRenderer& renderer) const { renderer.SetCurrentColor(colour); }

void CurrentColorState::Capture(IRenderer& renderer) { colour = renderer.GetCurrentColor(); }

void CurrentColorState::SetDefaults()
{
    State::SetDefaults();
    colour = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace Renderer
