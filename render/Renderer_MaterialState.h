/*
 * Holds the colours and shininess that fixed-function lighting combines with the lights, as one
 * state that is applied and captured whole.
 */
#pragma once
// Material: reflectance of front and back faces.
#include "core/math/Math_Color.h"
#include "render/Renderer_State.h"

namespace Renderer {

class Material : public State {
public:
    Material() = default;
    Material(const Math::Color& ambient, const Math::Color& diffuse, const Math::Color& specular,
             const Math::Color& emission, float shininess);
    Core::Object* Clone() const override;
    void Apply(IRenderer& renderer) const override;
    void Capture(IRenderer& renderer) override;
    void SetDefaults() override;

    Math::Color ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Math::Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color specular{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color emission{0.0f, 0.0f, 0.0f, 1.0f};
    // OpenGL accepts 0 to 128; a higher exponent gives a smaller, sharper highlight, and at 0 the
    // highlight does not narrow at all.
    float shininess = 0.0f;
};

} // namespace Renderer
