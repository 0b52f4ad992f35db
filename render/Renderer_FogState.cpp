/*
 * Carries a full set of fog parameters to the renderer and back, whichever mode is in use.
 */
#include "render/Renderer_FogState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

FogState::FogState(uint32_t mode_, const Math::Color& colour_, float start_, float end_, float density_,
                   bool enabled_)
    : mode(mode_), colour(colour_), start(start_), end(end_), density(density_), enabled(enabled_)
{
}

Core::Object* FogState::Clone() const { return CORE_NEW FogState(*this); }

void FogState::Apply(IRenderer& renderer) const { renderer.SetFogState(*this); }

void FogState::Capture(IRenderer& renderer) { renderer.GetFogState(*this); }

void FogState::SetDefaults()
{
    State::SetDefaults();
    // In OpenGL's fog equations start and end count only for linear fog and density only for the
    // exponential modes, where zero density means no fog.
    mode = FogLinear;
    start = 0.0f;
    end = 100.0f;
    density = 0.0f;
    enabled = false;
}

} // namespace Renderer
