/*
 * Exchanges the normalisation switch with the renderer. Capture overwrites only what the
 * renderer's getter fills in, while SetDefaults also resets the base part.
 */
#include "render/Renderer_NormalizeNormalsState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* NormalizeNormalsState::Clone() const { return CORE_NEW NormalizeNormalsState(*this); }

void NormalizeNormalsState::Apply(IRenderer& renderer) const { renderer.SetNormalizeNormalsState(*this); }

void NormalizeNormalsState::Capture(IRenderer& renderer) { renderer.GetNormalizeNormalsState(*this); }

void NormalizeNormalsState::SetDefaults()
{
    State::SetDefaults();
    enabled = false;
}

} // namespace Renderer
