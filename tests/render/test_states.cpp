// The render-state records on their own: defaults, resets, clones and the class order.
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_AlphaTestingState.h"
#include "render/Renderer_ColorMaskState.h"
#include "render/Renderer_CullingState.h"
#include "render/Renderer_CurrentColorState.h"
#include "render/Renderer_DepthBufferState.h"
#include "render/Renderer_FogState.h"
#include "render/Renderer_MaterialState.h"
#include "render/Renderer_ScissorState.h"
#include "render/Renderer_StencilBufferState.h"
#include "render/Renderer_TexturingState.h"

using namespace Renderer;

// Builds render-state records directly, without a renderer, and checks the rules that code storing
// and comparing them relies on. SetDefaults is not the same as constructing anew: some records
// keep part of their fields through it. Clone has to return the same concrete class with its
// fields and flags intact. StateTypeLess and StateTypeEqual look at the class of a record and not
// its values, so sorting a list brings records of one class together.
TEST(RenderStates, DefaultsOfConstructionAndReset)
{
    StencilBufferState stencil;
    EXPECT_EQ(stencil.function, CompareAlways);
    EXPECT_EQ(stencil.mask, 0xFFFFFFFFu);
    EXPECT_EQ(stencil.writeMask, 0xFFFFFFFFu);
    EXPECT_FALSE(stencil.enabled);

    ScissorState scissor;
    scissor.width = 3;
    scissor.enabled = true;
    scissor.flags = 9;
    scissor.SetDefaults();
    EXPECT_EQ(scissor.width, 640);
    EXPECT_EQ(scissor.height, 480);
    EXPECT_FALSE(scissor.enabled);
    EXPECT_EQ(scissor.flags, 0u);

    AlphaBlendingState blend;
    EXPECT_EQ(blend.source, BlendSourceAlpha);
    EXPECT_EQ(blend.destination, BlendOneMinusSourceAlpha);
    DepthBufferState depth;
    EXPECT_EQ(depth.function, CompareLess);
    EXPECT_TRUE(depth.enabled && depth.writeEnabled);
    CullingState culling;
    EXPECT_TRUE(culling.enabled);
}

TEST(RenderStates, MaterialResetDiffersFromRendererStart)
{
    Material material(Math::Color(0.2f, 0.2f, 0.2f, 1), Math::Color(0.8f, 0.8f, 0.8f, 1), Math::Color(0, 0, 0, 1),
                      Math::Color(0, 0, 0, 1), 5.0f);
    // The reset leaves an opaque black diffuse colour, which reflects no diffuse light, so a reset
    // material needs a colour before it is used for lit drawing.
    material.SetDefaults();
    EXPECT_EQ(material.diffuse, Math::Color(0, 0, 0, 1));
    EXPECT_EQ(material.ambient, Math::Color(0.2f, 0.2f, 0.2f, 1));
    EXPECT_EQ(material.shininess, 0.0f);
}

TEST(RenderStates, FogKeepsItsColourThroughReset)
{
    // Mode, end distance and enabled flag all start away from their defaults, so the checks can
    // tell a field that was reset from the colour, which is kept.
    FogState fog(FogExponential, Math::Color(0.5f, 0.25f, 0, 1), 3, 4, 0.5f, true);
    fog.SetDefaults();
    EXPECT_EQ(fog.colour, Math::Color(0.5f, 0.25f, 0, 1));
    EXPECT_EQ(fog.mode, FogLinear);
    EXPECT_EQ(fog.end, 100.0f);
    EXPECT_FALSE(fog.enabled);
}

TEST(RenderStates, TextureUnitKeepsGenerationAndDimensionThroughReset)
{
    TextureUnit2State unit;
    EXPECT_EQ(unit.mode, TextureDecal);
    EXPECT_FALSE(unit.oneDimensional);
    unit.oneDimensional = true;
    unit.textureGeneration = true;
    unit.enabled = true;
    unit.filter = FilterLinear;
    unit.reserved = 7;
    // Only part of the unit is reset: filter, enabled and reserved go back, while oneDimensional
    // and textureGeneration stay as set. Code reusing a unit must clear those two itself.
    unit.SetDefaults();
    EXPECT_TRUE(unit.oneDimensional);
    EXPECT_TRUE(unit.textureGeneration);
    EXPECT_FALSE(unit.enabled);
    EXPECT_EQ(unit.filter, FilterNearest);
    EXPECT_EQ(unit.reserved, 0u);
    // A new record still starts with false, so the value that survived belongs to that one object.
    EXPECT_FALSE(TextureUnit2State().oneDimensional);
}

TEST(RenderStates, CloneKeepsClassFieldsAndFlags)
{
    // The fields get recognisable values, so one that Clone forgot would show up as a difference.
    TextureUnit3State unit;
    unit.mode = TextureModulate;
    unit.filter = FilterLinear;
    unit.wrapS = WrapClampToEdge;
    unit.wrapT = WrapClamp;
    unit.reserved = 5;
    unit.enabled = true;
    unit.textureGeneration = true;
    unit.oneDimensional = true;
    unit.flags = 0x42;
    Core::SmartPtr<Core::Object> copy(unit.Clone());
    // Through a reference to a polymorphic base, typeid gives the dynamic type, so a clone made as
    // some base class would fail here. The check is an ASSERT because the static_cast below is
    // valid only if it holds.
    const Core::Object& copied = *copy;
    ASSERT_EQ(typeid(copied), typeid(TextureUnit3State));
    auto* clone = static_cast<TextureUnit3State*>(copy.Get());
    EXPECT_EQ(clone->mode, unit.mode);
    EXPECT_EQ(clone->filter, unit.filter);
    EXPECT_EQ(clone->wrapS, unit.wrapS);
    EXPECT_EQ(clone->wrapT, unit.wrapT);
    EXPECT_EQ(clone->reserved, unit.reserved);
    EXPECT_TRUE(clone->enabled && clone->textureGeneration && clone->oneDimensional);
    EXPECT_EQ(clone->flags, 0x42u);
    // With a higher count, releasing the holder would never free the clone.
    EXPECT_EQ(clone->GetRefCount(), 1); // only the holder's reference

    CurrentColorState colour;
    colour.colour = Math::Color(0.1f, 0.2f, 0.3f, 0.4f);
    Core::SmartPtr<Core::Object> colourCopy(colour.Clone());
    const Core::Object& colourCopied = *colourCopy;
    ASSERT_EQ(typeid(colourCopied), typeid(CurrentColorState));
    EXPECT_EQ(static_cast<CurrentColorState*>(colourCopy.Get())->colour, colour.colour);
}

TEST(RenderStates, ClassOrderIsStrictAndGroupsEqualClasses)
{
    // Six records of four classes, with the equal ones kept apart so that only sorting can bring
    // them together.
    std::vector<Core::SmartPtr<State>> states = {
        CORE_NEW DepthBufferState, CORE_NEW CullingState, CORE_NEW DepthBufferState,
        CORE_NEW TextureUnit0State, CORE_NEW TextureUnit1State, CORE_NEW CullingState,
    };
    std::sort(states.begin(), states.end(), StateTypeLess);
    // std::unique removes only neighbouring duplicates, so this depends on the sort: one depth and
    // one culling record go, leaving 6 - 2 = 4.
    states.erase(std::unique(states.begin(), states.end(), StateTypeEqual), states.end());
    ASSERT_EQ(states.size(), 4u);
    // Checks each neighbouring pair in both directions without fixing which class comes first.
    // Writing i + 1 < size() avoids the unsigned wrap that size() - 1 would give on an empty list.
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        EXPECT_TRUE(StateTypeLess(states[i], states[i + 1]));
        EXPECT_FALSE(StateTypeLess(states[i + 1], states[i]));
        EXPECT_FALSE(StateTypeEqual(states[i], states[i + 1]));
    }
    // Two separate objects of one class count as equal, while different texture units are
    // different classes, so a state for unit 0 never stands in for one of unit 1.
    EXPECT_TRUE(StateTypeEqual(Core::SmartPtr<State>(CORE_NEW TextureUnit0State),
                               Core::SmartPtr<State>(CORE_NEW TextureUnit0State)));
    EXPECT_FALSE(StateTypeEqual(Core::SmartPtr<State>(CORE_NEW TextureUnit0State),
                                Core::SmartPtr<State>(CORE_NEW TextureUnit1State)));
}
