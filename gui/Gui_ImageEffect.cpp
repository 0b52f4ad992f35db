/*
 * Builds the render states for GUI images once and switches the texture filter between quads.
 * ImageEffect puts its states into one pass of one technique and keeps hold of the texture state,
 * the one part that changes later. Before a quad is drawn, PreDraw of its ImageRenderContext
 * stores the filter in the effect and calls OnItem to apply it.
 */
#include "gui/Gui_ImageEffect.h"

#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_AlphaTestingState.h"
#include "render/Renderer_DepthBufferState.h"
#include "render/Renderer_LightingState.h"
#include "render/Renderer_Pass.h"
#include "render/Renderer_Technique.h"

namespace GUI {

ImageEffect::ImageEffect(int32_t mode) : m_mode(mode), m_textureState(CORE_NEW Renderer::TextureUnit0State())
{
    m_textureState->enabled = true;
    m_textureState->oneDimensional = false;
    m_textureState->filter = static_cast<uint32_t>(mode);
    // Modulated, so that the GUI's colour tints its images and its opacity fades them.
    m_textureState->mode = Renderer::TextureModulate;
    m_textureState->wrapS = Renderer::WrapClampToEdge;
    m_textureState->wrapT = Renderer::WrapClampToEdge;

    Core::SmartPtr<Renderer::DepthBufferState> depth(CORE_NEW Renderer::DepthBufferState());
    depth->enabled = true;
    depth->function = Renderer::CompareLess;
    // Quads do not hide one another through the depth buffer, so where they overlap the drawing
    // order decides.
    depth->writeEnabled = false;

    Core::SmartPtr<Renderer::AlphaBlendingState> blending(CORE_NEW Renderer::AlphaBlendingState());
    blending->enabled = true;
    // A source of 0.8 with alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
    blending->source = Renderer::BlendSourceAlpha;
    blending->destination = Renderer::BlendOneMinusSourceAlpha;

    Core::SmartPtr<Renderer::AlphaTestingState> alphaTest(CORE_NEW Renderer::AlphaTestingState());
    alphaTest->enabled = true;
    alphaTest->function = Renderer::CompareNotEqual;
    alphaTest->reference = 0.0f;

    Core::SmartPtr<Renderer::LightingState> lighting(CORE_NEW Renderer::LightingState());
    lighting->enabled = false;
    lighting->localViewer = true;
    lighting->ambient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);

    Core::SmartPtr<Renderer::Pass> pass(CORE_NEW Renderer::Pass());
    pass->SetState(m_textureState);
    pass->SetState(depth);
    pass->SetState(blending);
    pass->SetState(alphaTest);
    pass->SetState(lighting);
    Core::SmartPtr<Renderer::Technique> technique(CORE_NEW Renderer::Technique());
    technique->AddPass(pass);
    technique->BuildSavedStates();
    AddTechnique(technique);
}

// Carries m_mode over into the texture state, so SetMode alone changes nothing that is drawn.
void ImageEffect::OnItem()
{
    // Only nearest and linear exist; anything else draws nearest.
    m_textureState->filter = m_mode == 1 ? Renderer::FilterLinear : Renderer::FilterNearest;
}

void ImageRenderContext::Reset()
{
    filterMode = 0;
    TextRenderContext::Reset();
}

void ImageRenderContext::PreDraw()
{
    // An effect of another type, or none, is left as it is.
    if (auto* imageEffect = dynamic_cast<ImageEffect*>(effect.Get())) {
        // The mode must be set before OnItem reads it; the other way round, the quad would be
        // drawn with the filter of the one before it.
        imageEffect->SetMode(filterMode);
        imageEffect->OnItem();
    }
}

} // namespace GUI
