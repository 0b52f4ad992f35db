/*
 * Moves a whole material to and from the renderer; no colour can be applied on its own, so a
 * caller changing one should Capture first or fill in the rest.
 */
#include "render/Renderer_MaterialState.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Material::Material(const Math::Color& ambient_, const Math::Color& diffuse_, const Math::Color& specular_,
                   const Math::Color& emission_, float shininess_)
    : ambient(ambient_), diffuse(diffuse_), specular(specular_), emission(emission_), shininess(shininess_)
{
}

Core::Object* Material::Clone() const { return CORE_NEW Material(*this); }

void Material::Apply(IRenderer& renderer) const { renderer.SetMaterial(*this); }

void Material::Capture(IRenderer& renderer) { renderer.GetMaterial(*this); }

void Material::SetDefaults()
{
    State::SetDefaults();
    // Only ambient is above black here, so a lit surface shows no diffuse shading or highlight
    // until those colours are set.
    ambient = Math::Color(0.2f, 0.2f, 0.2f, 1.0f);
    diffuse = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    specular = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    emission = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    shininess = 0.0f;
}

} // namespace Renderer
