/*
 * Builds the ready-made effects and copies them. Each builder makes fresh state objects through
 * the small helpers, and Build puts them into one pass of one technique, so two effects from the
 * builders share no state. Copying an effect clones its techniques but shares its parameter
 * objects. The particle effect also keeps a link to the blending state inside its pass:
 * SetBlendFactors stores an item's factors in the effect, and OnItem then copies them into that
 * state, which must happen before the pass is applied.
 */
#include "render/Renderer_Effect.h"

#include <initializer_list>

#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_AlphaTestingState.h"
#include "render/Renderer_CullingState.h"
#include "render/Renderer_CurrentColorState.h"
#include "render/Renderer_DepthBufferState.h"
#include "render/Renderer_LightingState.h"
#include "render/Renderer_TexturingState.h"

namespace Renderer {

Effect::Effect(const Effect& other)
    : Core::Object(other), m_sourceFactor(other.m_sourceFactor), m_destinationFactor(other.m_destinationFactor),
      m_blended(other.m_blended)
{
    for (int i = 0; i < ParameterCount; ++i)
        m_parameters[i] = other.m_parameters[i];
    m_techniques.reserve(other.m_techniques.size());
    // The cast relies on Clone returning a Technique, which holds only while a class derived from
    // it overrides Clone to return its own kind.
    for (const auto& technique : other.m_techniques)
        m_techniques.emplace_back(static_cast<Technique*>(technique->Clone()));
}

Core::Object* Effect::Clone() const { return CORE_NEW Effect(*this); }

void Effect::OnItem() {}

// The base copy runs first, so the search below already sees the cloned technique. It links the
// first blending state of pass 0; if there is none, the link stays null and OnItem does nothing.
ParticleEffect::ParticleEffect(const ParticleEffect& other) : Effect(other)
{
    // The factors must reach the state the cloned pass applies, not the source's.
    if (GetTechniqueCount() == 0 || GetTechnique(0)->GetPassCount() == 0)
        return;
    Core::SmartPtr<Pass> pass = GetTechnique(0)->GetPass(0);
    for (int i = 0; i < pass->GetStateCount(); ++i) {
        if (auto* blending = dynamic_cast<AlphaBlendingState*>(pass->GetState(i).Get())) {
            m_blendingState = blending;
            break;
        }
    }
}

Core::Object* ParticleEffect::Clone() const { return CORE_NEW ParticleEffect(*this); }

void ParticleEffect::OnItem()
{
    if (!m_blendingState)
        return;
    m_blendingState->source = m_sourceFactor;
    m_blendingState->destination = m_destinationFactor;
}

void ParticleEffect::SetBlendingState(Core::SmartPtr<AlphaBlendingState> state) { m_blendingState = state; }

Core::SmartPtr<AlphaBlendingState> ParticleEffect::GetBlendingState() const { return m_blendingState; }

namespace {

// Tests depth but does not write it, so a surface drawn with this state never hides one drawn
// later behind it.
Core::SmartPtr<State> DepthState()
{
    auto* state = CORE_NEW DepthBufferState();
    state->function = CompareLess;
    state->enabled = true;
    state->writeEnabled = false;
    return Core::SmartPtr<State>(state);
}

// Returns the concrete type, unlike the other helpers, because CreateParticleEffect has to keep a
// link to the blending state.
Core::SmartPtr<AlphaBlendingState> BlendState()
{
    auto* state = CORE_NEW AlphaBlendingState();
    state->source = BlendSourceAlpha;
    state->destination = BlendOneMinusSourceAlpha;
    state->enabled = true;
    return Core::SmartPtr<AlphaBlendingState>(state);
}

// Drops fragments whose alpha is exactly 0: 0.0 fails the comparison, while 0.01 passes.
Core::SmartPtr<State> AlphaTestState()
{
    auto* state = CORE_NEW AlphaTestingState();
    state->function = CompareNotEqual;
    state->reference = 0.0f;
    state->enabled = true;
    return Core::SmartPtr<State>(state);
}

Core::SmartPtr<State> LightState()
{
    auto* state = CORE_NEW LightingState();
    state->ambient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
    state->localViewer = true;
    state->enabled = false;
    return Core::SmartPtr<State>(state);
}

Core::SmartPtr<State> CullState()
{
    auto* state = CORE_NEW CullingState();
    state->face = CullBack;
    state->enabled = false;
    return Core::SmartPtr<State>(state);
}

// White keeps a modulated texture unchanged: a texel of 0.5 times 1.0 stays 0.5. It also stops a
// colour left by an earlier draw from tinting this one.
Core::SmartPtr<State> WhiteState()
{
    auto* state = CORE_NEW CurrentColorState();
    state->colour = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
    return Core::SmartPtr<State>(state);
}

// The one wrap value serves both texture directions.
Core::SmartPtr<State> TextureState(uint32_t mode, uint32_t filter, uint32_t wrap)
{
    auto* state = CORE_NEW TextureUnit0State();
    state->mode = mode;
    state->filter = filter;
    state->wrapS = wrap;
    state->wrapT = wrap;
    state->reserved = 0;
    state->enabled = true;
    state->textureGeneration = false;
    state->oneDimensional = false;
    return Core::SmartPtr<State>(state);
}

// One technique with one pass holding the states in order.
Core::SmartPtr<Effect> Build(Core::SmartPtr<Effect> effect, std::initializer_list<Core::SmartPtr<State>> states,
                             bool blended)
{
    Core::SmartPtr<Technique> technique(CORE_NEW Technique());
    Core::SmartPtr<Pass> pass(CORE_NEW Pass());
    for (const auto& state : states)
        pass->SetState(state);
    technique->AddPass(pass);
    // Comes after the pass has been filled and added; a state put into the pass later would miss
    // this call.
    technique->BuildSavedStates();
    effect->AddTechnique(technique);
    effect->SetBlended(blended);
    return effect;
}

Core::SmartPtr<Effect> NewEffect() { return Core::SmartPtr<Effect>(CORE_NEW Effect()); }

} // namespace

Core::SmartPtr<Effect> CreateDefaultEffect()
{
    return Build(NewEffect(), {DepthState(), BlendState(), CullState()}, true);
}

Core::SmartPtr<Effect> CreateTexturedEffect()
{
    // Blending is enabled in the pass, yet the effect is not flagged as blended, so its items stay
    // out of the depth-sorted list.
    return Build(NewEffect(),
                 {TextureState(TextureModulate, FilterLinear, WrapRepeat), DepthState(), BlendState(), AlphaTestState(),
                  LightState(), CullState()},
                 false);
}

Core::SmartPtr<Effect> CreateClampedTexturedEffect()
{
    return Build(NewEffect(),
                 {TextureState(TextureModulate, FilterNearest, WrapClampToEdge), DepthState(), BlendState(),
                  AlphaTestState(), LightState()},
                 false);
}

Core::SmartPtr<Effect> CreateTextEffect()
{
    // Replace mode takes the texture's colour whatever the current colour is, so no white state is
    // needed. Blending is not part of this pass either.
    return Build(NewEffect(), {TextureState(TextureReplace, FilterLinear, WrapRepeat), DepthState()}, false);
}

Core::SmartPtr<Effect> CreateSpriteEffect()
{
    return Build(NewEffect(),
                 {WhiteState(), TextureState(TextureModulate, FilterLinear, WrapClampToEdge), DepthState(),
                  BlendState(), AlphaTestState(), LightState(), CullState()},
                 true);
}

Core::SmartPtr<Effect> CreateParticleEffect()
{
    // Held as a ParticleEffect because SetBlendingState is not part of Effect; Build then takes it
    // as a plain Effect.
    Core::SmartPtr<ParticleEffect> effect(CORE_NEW ParticleEffect());
    Core::SmartPtr<AlphaBlendingState> blending = BlendState();
    // OnItem must change the very object the pass applies.
    effect->SetBlendingState(blending);
    return Build(effect,
                 {WhiteState(), TextureState(TextureModulate, FilterLinear, WrapRepeat), DepthState(), blending,
                  AlphaTestState(), LightState(), CullState()},
                 true);
}

Core::SmartPtr<Effect> CreateLineEffect()
{
    // Has no texture state and no culling state, so both stay as the renderer has them. The point
    // effect uses the same list.
    return Build(NewEffect(), {WhiteState(), LightState(), DepthState(), BlendState(), AlphaTestState()}, false);
}

Core::SmartPtr<Effect> CreatePointEffect()
{
    return Build(NewEffect(), {WhiteState(), LightState(), DepthState(), BlendState(), AlphaTestState()}, false);
}

} // namespace Renderer
