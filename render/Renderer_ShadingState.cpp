/*
 * Exchanges the shading mode with the renderer; the mode travels as a plain number, so nothing
 * here checks its range.
 */
#include "render/Renderer_ShadingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* ShadingState::Clone() const { return CORE_NEW ShadingState(*this); }

void ShadingState::Apply(IRenderer& renderer) const { renderer.SetShadingState(*this); }

void ShadingState::Capture(IRenderer& renderer) { renderer.GetShadingState(*this); }

void ShadingState::SetDefaults()
{
    State::SetDefaults();
    mode = ShadingSmooth;
}

} // namespace Renderer
