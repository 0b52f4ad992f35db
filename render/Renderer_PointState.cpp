/*
 * Exchanges the point size with the renderer, using the setter and getter that belong to this
 * class alone.
 */
#include "render/Renderer_PointState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* PointState::Clone() const { return CORE_NEW PointState(*this); }

void PointState::Apply(IRenderer& renderer) const { renderer.SetPointState(*this); }

void PointState::Capture(IRenderer& renderer) { renderer.GetPointState(*this); }

void PointState::SetDefaults()
{
    State::SetDefaults();
    size = 1.0f;
}

} // namespace Renderer
