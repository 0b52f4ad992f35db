/*
 * Holds the point size apart from the line width, so either can be set without the other.
 */
#pragma once
// Point size in pixels.
#include "render/Renderer_State.h"

namespace Renderer {

class PointState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    float size = 1.0f;
};

} // namespace Renderer
