/*
 * Keeps testing and writing as separate switches, so a state can test against stored depth without
 * changing it. CompareLess rejects equal depths.
 */
#pragma once
// Depth test and depth writes.
#include "render/Renderer_State.h"

namespace Renderer {

class DepthBufferState : public State {
public:
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    uint32_t function = CompareLess;
    bool enabled = true;
    bool writeEnabled = true;
};

} // namespace Renderer
