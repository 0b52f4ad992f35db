/*
 * Holds the stencil settings as plain values that stay apart from the renderer until Apply or
 * Capture is called. The member initialisers repeat what SetDefaults assigns, so change both
 * together.
 */
#pragma once
// Stencil test and its operations.
#include "render/Renderer_State.h"

namespace Renderer {

class StencilBufferState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t function = CompareAlways;
    uint32_t failOperation = StencilKeep;
    uint32_t depthFailOperation = StencilKeep;
    uint32_t passOperation = StencilKeep;
    int32_t reference = 0;
    uint32_t mask = 0xFFFFFFFFu;
    uint32_t writeMask = 0xFFFFFFFFu;
    bool enabled = false;
};

} // namespace Renderer
