/*
 * Exchanges the scissor box and its switch with the renderer together.
 */
#include "render/Renderer_ScissorState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* ScissorState::Clone() const { return CORE_NEW ScissorState(*this); }

void ScissorState::Apply(IRenderer& renderer) const { renderer.SetScissorState(*this); }

void ScissorState::Capture(IRenderer& renderer) { renderer.GetScissorState(*this); }

void ScissorState::SetDefaults()
{
    State::SetDefaults();
    x = 0;
    y = 0;
    // A fixed box, not taken from the window: set a fitting size before enabling the test.
    width = 640;
    height = 480;
    enabled = false;
}

} // namespace Renderer
