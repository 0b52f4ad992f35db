/*
 * Moves the polygon fill mode to and from the renderer: the virtual call selects the class, and
 * each override names the matching setter or getter.
 */
#include "render/Renderer_FillingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* FillingState::Clone() const { return CORE_NEW FillingState(*this); }

void FillingState::Apply(IRenderer& renderer) const { renderer.SetFillingState(*this); }

void FillingState::Capture(IRenderer& renderer) { renderer.GetFillingState(*this); }

void FillingState::SetDefaults()
{
    State::SetDefaults();
    mode = FillSolid;
}

} // namespace Renderer
