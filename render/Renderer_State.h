#pragma once
// Render states: small shared records, each holding one group of fixed-function settings.
// Apply hands a state to the renderer's setter of its class; Capture fills it from the
// renderer's current value of that class.
#include <cstdint>

#include "core/Core_Object.h"

namespace Renderer {

class IRenderer;

// The enumerations are stored as u32 fields; values outside a list fall back as noted.
enum BlendFactor : uint32_t { // other values: zero
    BlendZero = 0,
    BlendOne = 1,
    BlendSourceColor = 2,
    BlendOneMinusSourceColor = 3,
    BlendDestinationColor = 4,
    BlendOneMinusDestinationColor = 5,
    BlendSourceAlpha = 6,
    BlendOneMinusSourceAlpha = 7,
    BlendDestinationAlpha = 8,
    BlendOneMinusDestinationAlpha = 9,
    BlendSourceAlphaSaturate = 10,
};

enum CompareFunction : uint32_t { // other values: never
    CompareNever = 0,
    CompareLess = 1,
    CompareEqual = 2,
    CompareLessEqual = 3,
    CompareGreater = 4,
    CompareGreaterEqual = 5,
    CompareNotEqual = 6,
    CompareAlways = 7,
};

enum StencilOperation : uint32_t { // other values: keep
    StencilKeep = 0,
    StencilZero = 1,
    StencilReplace = 2,
    StencilIncrement = 3,
    StencilDecrement = 4,
    StencilInvert = 5,
};

enum TextureMode : uint32_t { TextureReplace = 0, TextureDecal = 1, TextureModulate = 2, TextureBlend = 3 };
// Other values: nearest for both filters, mipmaps or not.
enum TextureFilter : uint32_t { FilterNearest = 0, FilterLinear = 1 };
// Other values: clamp.
enum TextureWrap : uint32_t { WrapRepeat = 0, WrapClamp = 1, WrapClampToEdge = 2, WrapClampToBorder = 3 };
// Other values: squared exponential.
enum FogMode : uint32_t { FogLinear = 0, FogExponential = 1, FogExponentialSquared = 2 };
// Other values: flat.
enum ShadingMode : uint32_t { ShadingFlat = 0, ShadingSmooth = 1 };
// Other values: filled.
enum FillMode : uint32_t { FillPoints = 0, FillLines = 1, FillSolid = 2 };
// Other values: front faces.
enum CullFace : uint32_t { CullBack = 0, CullFront = 1 };

class State : public Core::Object {
public:
    virtual void Apply(IRenderer& renderer) const;
    virtual void Capture(IRenderer& renderer);
    virtual void SetDefaults();

    // Carried along, read by nothing.
    uint32_t flags = 0;
};

// A fixed order of the run-time state classes, and whether two states share a class.
bool StateTypeLess(Core::SmartPtr<State> a, Core::SmartPtr<State> b);
bool StateTypeEqual(Core::SmartPtr<State> a, Core::SmartPtr<State> b);

} // namespace Renderer
