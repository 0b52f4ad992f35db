/*
 * Passes the culling settings to and from a renderer as one object; SetDefaults calls the base
 * class first, then turns back-face culling on.
 */
#include "render/Renderer_CullingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* CullingState::Clone() const { return CORE_NEW CullingState(*this); }

void CullingState::Apply(IRenderer& renderer) const { renderer.SetCullingState(*this); }

void CullingState::Capture(IRenderer& renderer) { renderer.GetCullingState(*this); }

void CullingState::SetDefaults()
{
    State::SetDefaults();
    face = CullBack;
    enabled = true;
}

} // namespace Renderer
