#pragma once
// Smooth or flat shading (ShadingMode).
#include "render/Renderer_State.h"

namespace Renderer {

class ShadingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t mode = ShadingSmooth;
};

} // namespace Renderer
