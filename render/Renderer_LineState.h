/*
 * Holds the line width as a state of its own, so a pass can replace it separately.
 */
#pragma once
// Line width in pixels.
#include "render/Renderer_State.h"

namespace Renderer {

class LineState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    float width = 1.0f;
};

} // namespace Renderer
