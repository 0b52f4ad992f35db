/*
 * Moves blending settings between this object and a renderer: Apply passes the whole object to the
 * renderer's setter, Capture hands it to the getter, and Clone copies it.
 */
#include "render/Renderer_AlphaBlendingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* AlphaBlendingState::Clone() const { return CORE_NEW AlphaBlendingState(*this); }

void AlphaBlendingState::Apply(IRenderer& renderer) const { renderer.SetAlphaBlendingState(*this); }

void AlphaBlendingState::Capture(IRenderer& renderer) { renderer.GetAlphaBlendingState(*this); }

void AlphaBlendingState::SetDefaults()
{
    State::SetDefaults();
    source = BlendSourceAlpha;
    destination = BlendOneMinusSourceAlpha;
    enabled = false;
}

} // namespace Renderer
