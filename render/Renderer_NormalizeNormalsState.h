/*
 * Holds one switch that matters when a model matrix scales, since fixed-function lighting expects
 * normals of unit length.
 */
#pragma once
// Automatic normalisation of normals.
#include "render/Renderer_State.h"

namespace Renderer {

class NormalizeNormalsState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    bool enabled = false;
};

} // namespace Renderer
