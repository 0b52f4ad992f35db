/*
 * Exchanges the lighting switch and light model with the renderer as one record, so Apply also
 * sends the ambient colour while lighting is disabled.
 */
#include "render/Renderer_LightingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* LightingState::Clone() const { return CORE_NEW LightingState(*this); }

void LightingState::Apply(IRenderer& renderer) const { renderer.SetLightingState(*this); }

void LightingState::Capture(IRenderer& renderer) { renderer.GetLightingState(*this); }

void LightingState::SetDefaults()
{
    State::SetDefaults();
    // Same values as the member initialisers; change both together.
    ambient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
    localViewer = true;
    enabled = false;
}

} // namespace Renderer
