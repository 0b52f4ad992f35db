/*
 * Passes the polygon offset settings to the renderer and reads them back into the same object. The
 * defaults switch the offset off with both amounts zero.
 */
#include "render/Renderer_TriangleOffsetState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* TriangleOffsetState::Clone() const { return CORE_NEW TriangleOffsetState(*this); }

void TriangleOffsetState::Apply(IRenderer& renderer) const { renderer.SetTriangleOffsetState(*this); }

void TriangleOffsetState::Capture(IRenderer& renderer) { renderer.GetTriangleOffsetState(*this); }

void TriangleOffsetState::SetDefaults()
{
    State::SetDefaults();
    factor = 0.0f;
    units = 0.0f;
    enabled = false;
}

} // namespace Renderer
