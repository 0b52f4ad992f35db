#pragma once
// How every GUI quad and glyph is drawn: a modulated, edge-clamped texture, blended, alpha-tested
// so that fully transparent texels leave nothing, with the depth test on and depth writes off.
// The screen object of one GUI quad hands its filter to the effect just before it is drawn.
#include <cstdint>

#include "render/Renderer_Effect.h"
#include "render/Renderer_TexturingState.h"
#include "scene/Internal_RenderQueue.h"

namespace GUI {

class ImageEffect : public Renderer::Effect {
public:
    // Filter mode 0 nearest, 1 linear.
    explicit ImageEffect(int32_t mode = 0);

    void OnItem() override;

    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }
    const Core::SmartPtr<Renderer::TextureUnit0State>& GetTextureState() const { return m_textureState; }

private:
    int32_t m_mode;
    Core::SmartPtr<Renderer::TextureUnit0State> m_textureState;
};

// One GUI quad. Its filter reaches the (shared) effect right before the quad is drawn.
class ImageRenderContext : public Engine::TextRenderContext {
public:
    ImageRenderContext() = default;
    Core::Object* Clone() const override { return CORE_NEW ImageRenderContext(*this); }

    void Reset() override;
    // Ready only with both a texture and an effect.
    bool IsDrawable() const override { return texture && effect; }
    void PreDraw() override;

    int32_t filterMode = 0;
};

} // namespace GUI
