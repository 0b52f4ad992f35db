/*
 * Groups the scene-wide lighting settings, as opposed to those of single lights.
 */
#pragma once
// Lighting switch and the light model.
#include "core/math/Math_Color.h"
#include "render/Renderer_State.h"

namespace Renderer {

class LightingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    Math::Color ambient{0.2f, 0.2f, 0.2f, 1.0f};
    // In OpenGL's model a local viewer computes highlights from the eye's position instead of one
    // fixed view direction.
    bool localViewer = true;
    bool enabled = false;
};

} // namespace Renderer
