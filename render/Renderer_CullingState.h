/*
 * Pairs the culled face with a switch that starts on, so drawing both sides needs enabled set to
 * false.
 */
#pragma once
// Face culling (CullFace).
#include "render/Renderer_State.h"

namespace Renderer {

class CullingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t face = CullBack;
    bool enabled = true;
};

} // namespace Renderer
