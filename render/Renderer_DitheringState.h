/*
 * Wraps a single switch as a state, so dithering can be cloned, applied, captured and reset like
 * the other states.
 */
#pragma once
// Dithering switch.
#include "render/Renderer_State.h"

namespace Renderer {

class DitheringState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    bool enabled = true;
};

} // namespace Renderer
