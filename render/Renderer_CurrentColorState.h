#pragma once
// The current vertex colour, used when no colour array is set.
#include "core/math/Math_Color.h"
#include "render/Renderer_State.h"

namespace Renderer {

class CurrentColorState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    Math::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace Renderer
