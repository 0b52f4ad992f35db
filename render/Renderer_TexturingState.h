#pragma once
// One texture unit's environment mode, filtering, wrapping and coordinate generation.
// TextureUnit0State ... TextureUnit7State are one class per unit, so that a pass holds at most
// one state per unit.
#include "render/Renderer_State.h"

namespace Renderer {

class TexturingState : public State {
public:
    Core::Object* Clone() const override = 0;
    void Apply(IRenderer& renderer) const override = 0;
    void Capture(IRenderer& renderer) override = 0;
    // Leaves textureGeneration and oneDimensional as they are.
    void SetDefaults() override;

    uint32_t mode = TextureDecal;
    uint32_t filter = FilterNearest;
    uint32_t wrapS = WrapRepeat;
    uint32_t wrapT = WrapRepeat; // not applied to one-dimensional textures
    uint32_t reserved = 0;       // copied along, not interpreted
    bool enabled = false;
    bool textureGeneration = false;
    bool oneDimensional = false;
};

template <unsigned Unit>
class TextureUnitState final : public TexturingState {
public:
    static_assert(Unit < 8, "eight texture units");
    static constexpr unsigned UnitIndex = Unit;
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
};

using TextureUnit0State = TextureUnitState<0>;
using TextureUnit1State = TextureUnitState<1>;
using TextureUnit2State = TextureUnitState<2>;
using TextureUnit3State = TextureUnitState<3>;
using TextureUnit4State = TextureUnitState<4>;
using TextureUnit5State = TextureUnitState<5>;
using TextureUnit6State = TextureUnitState<6>;
using TextureUnit7State = TextureUnitState<7>;

extern template class TextureUnitState<0>;
extern template class TextureUnitState<1>;
extern template class TextureUnitState<2>;
extern template class TextureUnitState<3>;
extern template class TextureUnitState<4>;
extern template class TextureUnitState<5>;
extern template class TextureUnitState<6>;
extern template class TextureUnitState<7>;

} // namespace Renderer
