#pragma once
// Fog (FogMode) and its parameters.
#include "core/math/Math_Color.h"
#include "render/Renderer_State.h"

namespace Renderer {

class FogState : public State {
public:
    FogState() = default;
    FogState(uint32_t mode, const Math::Color& colour, float start, float end, float density, bool enabled);
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    // Leaves the colour as it is.
    void SetDefaults() override;

    uint32_t mode = FogLinear;
    Math::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    float start = 0.0f;
    float end = 100.0f;
    float density = 0.0f;
    bool enabled = false;
};

} // namespace Renderer
