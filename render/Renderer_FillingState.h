#pragma once
// Polygon fill mode of both faces (FillMode).
#include "render/Renderer_State.h"

namespace Renderer {

class FillingState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t mode = FillSolid;
};

} // namespace Renderer
