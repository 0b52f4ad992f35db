/*
 * Resets the settings shared by the texture units and routes each unit's state to the renderer
 * functions for that unit. The unit number is a template argument, so the route is fixed at
 * compile time and no index is stored. The template bodies live here, and the instantiations at
 * the end supply them to other sources.
 */
#include "render/Renderer_TexturingState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

void TexturingState::SetDefaults()
{
    State::SetDefaults();
    mode = TextureDecal;
    filter = FilterNearest;
    wrapS = WrapRepeat;
    wrapT = WrapRepeat;
    reserved = 0;
    enabled = false;
}

template <unsigned Unit>
Core::Object* TextureUnitState<Unit>::Clone() const
{
    // Copies as the unit's own type, so a clone still goes to the same unit.
    return CORE_NEW TextureUnitState<Unit>(*this);
}

template <unsigned Unit>
void TextureUnitState<Unit>::Apply(IRenderer& renderer) const
{
    // Just one branch is compiled per unit. The final else can only mean unit 7, because the class
    // asserts Unit < 8. Capture must keep the same mapping, or a restore would write one unit's
    // values to another.
    if constexpr (Unit == 0)
        renderer.SetTextureUnit0State(*this);
    else if constexpr (Unit == 1)
        renderer.SetTextureUnit1State(*this);
    else if constexpr (Unit == 2)
        renderer.SetTextureUnit2State(*this);
    else if constexpr (Unit == 3)
        renderer.SetTextureUnit3State(*this);
    else if constexpr (Unit == 4)
        renderer.SetTextureUnit4State(*this);
    else if constexpr (Unit == 5)
        renderer.SetTextureUnit5State(*this);
    else if constexpr (Unit == 6)
        renderer.SetTextureUnit6State(*this);
    else
        renderer.SetTextureUnit7State(*this);
}

template <unsigned Unit>
void TextureUnitState<Unit>::Capture(IRenderer& renderer)
{
    if constexpr (Unit == 0)
        renderer.GetTextureUnit0State(*this);
    else if constexpr (Unit == 1)
        renderer.GetTextureUnit1State(*this);
    else if constexpr (Unit == 2)
        renderer.GetTextureUnit2State(*this);
    else if constexpr (Unit == 3)
        renderer.GetTextureUnit3State(*this);
    else if constexpr (Unit == 4)
        renderer.GetTextureUnit4State(*this);
    else if constexpr (Unit == 5)
        renderer.GetTextureUnit5State(*this);
    else if constexpr (Unit == 6)
        renderer.GetTextureUnit6State(*this);
    else
        renderer.GetTextureUnit7State(*this);
}

// These definitions pair with the extern template declarations in the header; dropping one would
// leave that unit's members undefined at link time.
template class TextureUnitState<0>;
template class TextureUnitState<1>;
template class TextureUnitState<2>;
template class TextureUnitState<3>;
template class TextureUnitState<4>;
template class TextureUnitState<5>;
template class TextureUnitState<6>;
template class TextureUnitState<7>;

} // namespace Renderer
