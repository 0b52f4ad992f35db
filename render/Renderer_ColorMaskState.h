/*
 * Keeps one write switch per channel; clearing one leaves that channel of the colour buffer
 * unchanged while the others are still written.
 */
#pragma once
// Colour channels written.
#include "render/Renderer_State.h"

namespace Renderer {

class ColorMaskState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    bool red = true;
    bool green = true;
    bool blue = true;
    bool alpha = true;
};

} // namespace Renderer
