/*
 * Exchanges the line width with the renderer; Clone yields an independent copy that keeps the
 * width and the inherited flags.
 */
#include "render/Renderer_LineState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* LineState::Clone() const { return CORE_NEW LineState(*this); }

void LineState::Apply(IRenderer& renderer) const { renderer.SetLineState(*this); }

void LineState::Capture(IRenderer& renderer) { renderer.GetLineState(*this); }

void LineState::SetDefaults()
{
    State::SetDefaults();
    width = 1.0f;
}

} // namespace Renderer
