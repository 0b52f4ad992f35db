/*
 * Keeps the alpha test's comparison, reference value and switch together; with the default
 * CompareAlways, switching the test on rejects nothing.
 */
#pragma once
// Alpha test.
#include "render/Renderer_State.h"

namespace Renderer {

class AlphaTestingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t function = CompareAlways;
    float reference = 0.0f;
    bool enabled = false;
};

} // namespace Renderer
