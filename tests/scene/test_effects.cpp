/*
 * Checks passes, techniques and the ready-made effects by looking at the state objects they hold;
 * no pixels are read back. Two helpers reach an effect's first pass and pick a state out of it by
 * class, which works because a pass keeps one state per class. A technique also has a saved state
 * for each class its passes use, filled from the renderer before a pass is applied and written
 * back afterwards. The last test runs that whole cycle against a renderer that remembers its
 * current states and counts calls.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "RecordingRenderer.h"
#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_CurrentColorState.h"
#include "render/Renderer_DepthBufferState.h"
#include "render/Renderer_Effect.h"

using Core::SmartPtr;
using Renderer::Effect;
using Renderer::Pass;
using Renderer::Technique;

namespace {

SmartPtr<Pass> PassOf(const SmartPtr<Effect>& effect) { return effect->GetTechnique(0)->GetPass(0); }

// Returns the first state of class T, or null if the pass has none. The pointer is borrowed: it
// stays valid only while something still holds the pass, so a pass from a temporary effect has to
// be kept in a local first.
template <class T>
T* StateOf(const SmartPtr<Pass>& pass)
{
    for (int i = 0; i < pass->GetStateCount(); ++i) {
        if (auto* state = dynamic_cast<T*>(pass->GetState(i).Get()))
            return state;
    }
    return nullptr;
}

} // namespace

TEST(Passes, SetStateReplacesTheStateOfTheSameClassInPlace)
{
    SmartPtr<Pass> pass(CORE_NEW Pass());
    SmartPtr<Renderer::DepthBufferState> first(CORE_NEW Renderer::DepthBufferState());
    EXPECT_EQ(pass->SetState(first), 0);
    EXPECT_EQ(pass->SetState(SmartPtr<Renderer::State>(CORE_NEW Renderer::AlphaBlendingState())), 1);
    SmartPtr<Renderer::DepthBufferState> second(CORE_NEW Renderer::DepthBufferState());
    // The second depth state takes slot 0 from the first instead of being appended, so the count
    // stays at 2.
    EXPECT_EQ(pass->SetState(second), 0);
    EXPECT_EQ(pass->GetStateCount(), 2);
    EXPECT_EQ(pass->GetState(0).Get(), second.Get());
}

TEST(Techniques, SavedStatesHoldOneDefaultStatePerClass)
{
    SmartPtr<Technique> technique(CORE_NEW Technique());
    for (int i = 0; i < 2; ++i) {
        SmartPtr<Pass> pass(CORE_NEW Pass());
        SmartPtr<Renderer::DepthBufferState> depth(CORE_NEW Renderer::DepthBufferState());
        // Differs from the class default, so the last check can tell a freshly made saved state
        // from a copy of the pass's state.
        depth->writeEnabled = false;
        pass->SetState(depth);
        technique->AddPass(pass);
    }
    technique->BuildSavedStates();
    // Two passes use the same class, yet one saved state is enough, since the renderer has a
    // single current state per class to put back.
    ASSERT_EQ(technique->GetSavedStates().size(), 1u);
    auto* saved = dynamic_cast<Renderer::DepthBufferState*>(technique->GetSavedStates()[0].Get());
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->writeEnabled); // reset to its default
}

TEST(Effects, BuildersMakeOnePassWithTheirStatesInOrder)
{
    struct Case {
        const char* name;
        SmartPtr<Effect> effect;
        int states;
        bool blended;
    };
    const Case cases[] = {
        {"default", Renderer::CreateDefaultEffect(), 3, true},
        {"textured", Renderer::CreateTexturedEffect(), 6, false},
        {"clamped textured", Renderer::CreateClampedTexturedEffect(), 5, false},
        {"text", Renderer::CreateTextEffect(), 2, false},
        {"sprite", Renderer::CreateSpriteEffect(), 7, true},
        {"particle", Renderer::CreateParticleEffect(), 7, true},
        {"line", Renderer::CreateLineEffect(), 5, false},
        {"point", Renderer::CreatePointEffect(), 5, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.effect->GetTechniqueCount(), 1) << c.name;
        SmartPtr<Technique> technique = c.effect->GetTechnique(0);
        ASSERT_EQ(technique->GetPassCount(), 1) << c.name;
        EXPECT_EQ(technique->GetPass(0)->GetStateCount(), c.states) << c.name;
        // None of these passes has two states of one class, so the saved list is exactly as long
        // as the pass's: 7 for the sprite effect, for example.
        EXPECT_EQ(technique->GetSavedStates().size(), static_cast<std::size_t>(c.states)) << c.name;
        EXPECT_EQ(c.effect->IsBlended(), c.blended) << c.name;
    }
    // Spot checks of the field values.
    SmartPtr<Pass> sprite = PassOf(Renderer::CreateSpriteEffect());
    EXPECT_EQ(typeid(*sprite->GetState(0)), typeid(Renderer::CurrentColorState));
    auto* texturing = StateOf<Renderer::TextureUnit0State>(sprite);
    ASSERT_NE(texturing, nullptr);
    EXPECT_EQ(texturing->mode, 2u);
    EXPECT_EQ(texturing->filter, 1u);
    EXPECT_EQ(texturing->wrapS, 2u);
    EXPECT_TRUE(texturing->enabled);
    auto* depth = StateOf<Renderer::DepthBufferState>(sprite);
    EXPECT_FALSE(depth->writeEnabled);
    EXPECT_TRUE(depth->enabled);
    // The effect dies with this statement, so the local reference to the pass is what keeps the
    // state pointer taken next alive.
    SmartPtr<Pass> clampedPass = PassOf(Renderer::CreateClampedTexturedEffect());
    auto* clamped = StateOf<Renderer::TextureUnit0State>(clampedPass);
    EXPECT_EQ(clamped->filter, 0u);
    EXPECT_EQ(clamped->wrapT, 2u);
    SmartPtr<Pass> textPass = PassOf(Renderer::CreateTextEffect());
    EXPECT_EQ(StateOf<Renderer::TextureUnit0State>(textPass)->mode, 0u);
    // Line and point effects are equal in content but distinct objects.
    SmartPtr<Effect> line = Renderer::CreateLineEffect();
    SmartPtr<Effect> point = Renderer::CreatePointEffect();
    EXPECT_NE(line.Get(), point.Get());
}

TEST(Effects, ParticleEffectWritesItemFactorsIntoTheStateItsPassApplies)
{
    SmartPtr<Effect> effect = Renderer::CreateParticleEffect();
    auto* particle = dynamic_cast<Renderer::ParticleEffect*>(effect.Get());
    ASSERT_NE(particle, nullptr);
    // Both must be the same object: a separate one would take the factors without the pass ever
    // applying them.
    EXPECT_EQ(particle->GetBlendingState().Get(), StateOf<Renderer::AlphaBlendingState>(PassOf(effect)));
    // Setting the factors and then calling OnItem must leave the second factor in the state's
    // destination field, here 1.
    effect->SetBlendFactors(1, 1);
    effect->OnItem();
    EXPECT_EQ(StateOf<Renderer::AlphaBlendingState>(PassOf(effect))->destination, 1u);

    // A clone drives the blending state of its own pass.
    SmartPtr<Effect> copy(static_cast<Effect*>(effect->Clone()));
    copy->SetBlendFactors(0, 4);
    copy->OnItem();
    EXPECT_EQ(StateOf<Renderer::AlphaBlendingState>(PassOf(copy))->destination, 4u);
    EXPECT_EQ(StateOf<Renderer::AlphaBlendingState>(PassOf(effect))->destination, 1u);
}

TEST(Effects, CloneSharesParametersButOwnsItsStates)
{
    SmartPtr<Effect> effect = Renderer::CreateSpriteEffect();
    SmartPtr<Renderer::ITexture> texture(CORE_NEW SceneTest::StubTexture());
    effect->SetParameter(1, texture);
    SmartPtr<Effect> copy(static_cast<Effect*>(effect->Clone()));
    EXPECT_EQ(copy->GetParameter(1).Get(), texture.Get());
    EXPECT_TRUE(copy->IsBlended());
    StateOf<Renderer::DepthBufferState>(PassOf(copy))->writeEnabled = true;
    EXPECT_FALSE(StateOf<Renderer::DepthBufferState>(PassOf(effect))->writeEnabled);
    EXPECT_NE(PassOf(copy).Get(), PassOf(effect).Get());
    EXPECT_EQ(copy->GetTechnique(0)->GetSavedStates().size(), 7u);
}

TEST(Effects, SaveApplyRestoreLeavesTheRendererAsItWas)
{
    SmartPtr<SceneTest::RecordingRenderer> renderer(CORE_NEW SceneTest::RecordingRenderer());
    Renderer::AlphaBlendingState blending;
    // 4 differs from the 6 that the default effect applies, so the checks can tell the restored
    // value from the applied one.
    blending.source = 4;
    renderer->SetAlphaBlendingState(blending);
    SmartPtr<Effect> effect = Renderer::CreateDefaultEffect();
    SmartPtr<Technique> technique = effect->GetTechnique(0);
    // Saving has to come before applying: it reads the renderer's current states, which the pass
    // then overwrites.
    technique->SaveStates(*renderer);
    technique->GetPass(0)->Apply(*renderer);
    EXPECT_TRUE(renderer->m_AlphaBlendingState.enabled);
    EXPECT_EQ(renderer->m_AlphaBlendingState.source, 6u);
    // Culling runs the other way: on in the renderer beforehand, off in the pass, and on again
    // after restoring.
    EXPECT_FALSE(renderer->m_CullingState.enabled);
    technique->RestoreStates(*renderer);
    EXPECT_FALSE(renderer->m_AlphaBlendingState.enabled);
    EXPECT_EQ(renderer->m_AlphaBlendingState.source, 4u);
    EXPECT_TRUE(renderer->m_CullingState.enabled);
    // Classes the technique does not touch are neither read nor written.
    EXPECT_EQ(renderer->CountCalls("GetFogState"), 0);
    EXPECT_EQ(renderer->CountCalls("SetLightingState"), 0);
}
