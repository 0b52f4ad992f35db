/*
 * Links the alpha test settings to a renderer: Apply gives the object to the setter, Capture to
 * the getter, and SetDefaults restores the values a new object starts with.
 */
#include "render/Renderer_AlphaTestingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Core::Object* AlphaTestingState::Clone() const { return CORE_NEW AlphaTestingState(*this); }

void AlphaTestingState::Apply(IRenderer& renderer) const { renderer.SetAlphaTestingState(*this); }

void AlphaTestingState::Capture(IRenderer& renderer) { renderer.GetAlphaTestingState(*this); }

void AlphaTestingState::SetDefaults()
{
    State::SetDefaults();
    function = CompareAlways;
    reference = 0.0f;
    enabled = false;
}

} // namespace Renderer
