/*
 * Carries the two polygon offset amounts and their switch. Initialisers and SetDefaults give the
 * same values, so keep them in step.
 */
#pragma once
// Polygon offset of filled polygons.
#include "render/Renderer_State.h"

namespace Renderer {

class TriangleOffsetState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    float factor = 0.0f;
    float units = 0.0f;
    bool enabled = false;
};

} // namespace Renderer
