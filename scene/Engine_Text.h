#pragma once
// Text: a scene-graph leaf that draws a string in a bitmap font. Every draw lays the string out
// afresh into the text's own glyph mesh, one cell-sized quad (six vertices) per character, the
// first line's cells standing on y = 0 and later lines below it.
#include <cstdint>
#include <string>

#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "render/Renderer_Effect.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/Engine_Mesh.h"
#include "scene/Engine_Node.h"

namespace Engine {

class Text : public Node {
    CORE_OBJECT_NAME(Text, "Engine::Text")

public:
    // clampedEffect picks the clamped, unfiltered effect; such a text is never drawn by itself.
    Text(const std::string& text, bool clampedEffect);
    // Own copy of the mesh; font and effect shared.
    Text(const Text& other);
    ~Text() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    // The font comes back as a font object of its own, loaded from the stored path.
    void Load(Core::File& file) override;

    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    void SetText(const std::string& text) { m_text = Core::String(text); }
    const Core::String& GetText() const { return m_text; }
    void SetFont(Core::SmartPtr<BitmapFont> font) { m_font = font; }
    Core::SmartPtr<BitmapFont> GetFont() const { return m_font; }
    void SetColor(const Math::Color& colour) { m_colour = colour; }
    const Math::Color& GetColor() const { return m_colour; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    Core::SmartPtr<Mesh> GetMesh() const { return m_mesh; }
    Core::SmartPtr<Renderer::Effect> GetEffect() const { return m_effect; }
    bool IsClampedEffect() const { return m_clampedEffect != 0; }

    // Lays the string out into the mesh and submits it unless it lies outside the view. A text
    // without font, or whose characters make no glyph quad, submits nothing.
    void BuildMesh();

private:
    void MakeEffect();
    // Six vertices at the origin: character i always owns vertices 6i to 6i + 5.
    void AddEmptyQuad();

    Core::String m_text;
    Core::SmartPtr<Mesh> m_mesh;
    Core::SmartPtr<BitmapFont> m_font;
    Math::Color m_colour{1.0f, 1.0f, 1.0f, 1.0f};
    float m_opacity = 1.0f;
    Math::Point2D m_reservedPoint; // carried along, read by nothing
    uint8_t m_clampedEffect = 0;
    float m_reservedValue1 = 0.0f;
    float m_reservedValue2 = 0.0f;
    Core::SmartPtr<Renderer::Effect> m_effect;
    float m_reservedValue3 = 1.0f;
    float m_reservedValue4 = 0.0f;
};

} // namespace Engine
