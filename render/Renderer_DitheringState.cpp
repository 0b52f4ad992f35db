/*
 * Hands the dithering switch to a renderer or back through the state object; a reset runs the base
 * class first, then switches dithering on.
 */
#include "render/Renderer_DitheringState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* DitheringState::Clone() const { return CORE_NEW DitheringState(*this); }

void DitheringState::Apply(IRenderer& renderer) const { renderer.SetDitheringState(*this); }

void DitheringState::Capture(IRenderer& renderer) { renderer.GetDitheringState(*this); }

void DitheringState::SetDefaults()
{
    State::SetDefaults();
    enabled = true;
}

} // namespace Renderer
