#pragma once
// Scissor test; the box in window pixels, lower-left corner first.
#include "render/Renderer_State.h"

namespace Renderer {

class ScissorState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;
    int32_t height = 480;
    bool enabled = false;
};

} // namespace Renderer
