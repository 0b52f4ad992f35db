/*
 * Exchanges the depth settings with a renderer through Apply and Capture; SetDefaults gives the
 * usual opaque setup, in which nearer fragments win and record their depth.
 */
#include "render/Renderer_DepthBufferState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* DepthBufferState::Clone() const { return CORE_NEW DepthBufferState(*this); }

void DepthBufferState::Apply(IRenderer& renderer) const { renderer.SetDepthBufferState(*this); }

void DepthBufferState::Capture(IRenderer& renderer) { renderer.GetDepthBufferState(*this); }

void DepthBufferState::SetDefaults()
{
    State::SetDefaults();
    function = CompareLess;
    enabled = true;
    writeEnabled = true;
}

} // namespace Renderer
