/*
 * Forwards a stencil state to and from the renderer: Apply hands it over to be set, and Capture
 * has the renderer fill in this same object. Clone copies the concrete class behind a base
 * pointer.
 */
#include "render/Renderer_StencilBufferState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* StencilBufferState::Clone() const { return CORE_NEW StencilBufferState(*this); }

void StencilBufferState::Apply(IRenderer& renderer) const { renderer.SetStencilBufferState(*this); }

void StencilBufferState::Capture(IRenderer& renderer) { renderer.GetStencilBufferState(*this); }

void StencilBufferState::SetDefaults()
{
    State::SetDefaults();
    function = CompareAlways;
    failOperation = StencilKeep;
    depthFailOperation = StencilKeep;
    passOperation = StencilKeep;
    reference = 0;
    mask = 0xFFFFFFFFu;
    writeMask = 0xFFFFFFFFu;
    enabled = false;
}

} // namespace Renderer
