/*
 * Holds the blending switch and both factors as one state; the switch starts off, so choosing
 * factors alone does not turn blending on.
 */
#pragma once
// Blending and its factors (BlendFactor).
#include "render/Renderer_State.h"

namespace Renderer {

class AlphaBlendingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t source = BlendSourceAlpha;
    uint32_t destination = BlendOneMinusSourceAlpha;
    bool enabled = false;
};

} // namespace Renderer
