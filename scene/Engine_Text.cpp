/*
 * Lays a string out as glyph quads and submits them to the render queue as one mesh. Render
 * filters out texts that are not to be drawn, and BuildMesh then refills the mesh, tracks the
 * extent of the glyphs and culls that box against the current scene graph's frustum. Text and font
 * setters only store their value, since the next draw rebuilds everything from it.
 */
#include "scene/Engine_Text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/Core_File.h"
#include "scene/Engine_BoundingVolume.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Internal_RenderQueue.h"

namespace {
// Text has no default constructor, so the class factory needs this function; Load then replaces
// the empty string and the flag.
Core::Object* CreateText() { return CORE_NEW Engine::Text("", false); }
const Core::ClassRegistrar s_textRegistrar(Engine::Text::StaticClassName, &CreateText);
} // namespace

namespace Engine {

namespace {

MeshPart GlyphPart(std::size_t characters)
{
    MeshPart part;
    part.firstIndex = 0;
    // The last index is inclusive: three characters use vertices 0 to 17. For an empty string the
    // value wraps around, but BuildMesh submits nothing without a glyph.
    part.lastIndex = static_cast<uint32_t>(6 * characters - 1);
    part.spare = -1;
    part.blended = 1;
    return part;
}

} // namespace

Text::Text(const std::string& text, bool clampedEffect)
    : m_text(text), m_mesh(CORE_NEW Mesh()), m_clampedEffect(clampedEffect ? 1 : 0)
{
    // Reads m_clampedEffect and must run before the effect is handed to the mesh.
    MakeEffect();
    m_mesh->AddPart(GlyphPart(m_text.size()));
    m_mesh->AddEffect(m_effect);
}

// The mesh is cloned because BuildMesh clears and refills it on every draw; with a shared one, two
// texts would overwrite each other's glyphs.
Text::Text(const Text& other)
    : Node(other), m_text(other.m_text), m_mesh(static_cast<Mesh*>(other.m_mesh->Clone())), m_font(other.m_font),
      m_colour(other.m_colour), m_opacity(other.m_opacity), m_reservedPoint(other.m_reservedPoint),
      m_clampedEffect(other.m_clampedEffect), m_reservedValue1(other.m_reservedValue1),
      m_reservedValue2(other.m_reservedValue2), m_effect(other.m_effect), m_reservedValue3(other.m_reservedValue3),
      m_reservedValue4(other.m_reservedValue4)
{
}

Text::~Text() = default;

Core::Object* Text::Clone() const { return CORE_NEW Text(*this); }

void Text::MakeEffect()
{
    m_effect = m_clampedEffect ? Renderer::CreateClampedTexturedEffect() : Renderer::CreateTexturedEffect();
}

void Text::Save(Core::File& file)
{
    Node::Save(file);
    file << m_text;
    file << (m_font ? m_font->GetPath() : Core::String());
    file << m_colour.r << m_colour.g << m_colour.b << m_colour.a;
    file << m_opacity;
    file << m_reservedPoint.x << m_reservedPoint.y;
    file << m_clampedEffect;
    file << m_reservedValue1 << m_reservedValue2 << m_reservedValue3 << m_reservedValue4;
}

void Text::Load(Core::File& file)
{
    Node::Load(file);
    Core::String fontPath;
    file >> m_text >> fontPath;
    // A font of its own, not the cached one.
    m_font = CORE_NEW BitmapFont(fontPath.ToStd());
    file >> m_colour.r >> m_colour.g >> m_colour.b >> m_colour.a;
    file >> m_opacity;
    file >> m_reservedPoint.x >> m_reservedPoint.y;
    file >> m_clampedEffect;
    file >> m_reservedValue1 >> m_reservedValue2 >> m_reservedValue3 >> m_reservedValue4;
    // The effect itself is not stored. It follows from the flag, so it is made only after the flag
    // has been read.
    MakeEffect();
}

void Text::Update(float dt) { CallUpdateCallback(dt); }

void Text::Draw(const Math::Frustum*) { Render(); }

void Text::RenderTree() { Render(); }

void Text::Render()
{
    if (m_visible && !m_text.empty() && !m_clampedEffect)
        BuildMesh();
}

void Text::AddEmptyQuad()
{
    // Six equal points form two triangles without area, so blanks show nothing yet keep the vertex
    // count at six per character.
    for (int i = 0; i < 6; ++i) {
        m_mesh->AddPosition(Math::Vector3(0.0f, 0.0f, 0.0f));
        m_mesh->AddTextureCoordinate(0.0f, 0.0f);
    }
}

void Text::BuildMesh()
{
    if (!m_font)
        return;
    const BitmapFont& font = *m_font;
    const std::size_t n = m_text.size();
    const auto cell = static_cast<float>(font.GetCellSize());

    m_mesh->Clear();
    // The part is made anew because its last index depends on the current text length.
    m_mesh->AddPart(GlyphPart(n));
    // Set on every draw, since SetFont may have changed the font.
    m_effect->SetParameter(1, font.GetTexture());
    m_mesh->ReservePositions(6 * n);
    m_mesh->ReserveTextureCoordinates(6 * n);

    const Math::Vector3 corners[4] = {{0, 0, 0}, {cell, 0, 0}, {cell, cell, 0}, {0, cell, 0}};
    BitmapFont::Glyph space;
    font.GetGlyph(' ', space);
    float penX = 0.0f;
    float penY = 0.0f;
    // The maxima start at the smallest positive float: the box never ends left of or below 0.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = FLT_MIN, maxY = FLT_MIN;
    bool anyGlyph = false;
    for (const char byte : m_text) {
        // Forces the same sign on every platform: byte 233 arrives as -23 whether plain char is
        // signed or not.
        const int ch = static_cast<signed char>(byte);
        switch (ch) {
        case '\n':
            penY -= font.GetLineHeight();
            penX = 0.0f;
            AddEmptyQuad();
            continue;
        case ' ':
            penX += static_cast<float>(space.advance);
            AddEmptyQuad();
            continue;
        case '\t':
            // A fixed step of four spaces, not a tab stop: with a space advance of 5 the pen moves
            // by 20 from wherever it is.
            penX += 4.0f * static_cast<float>(space.advance);
            AddEmptyQuad();
            continue;
        case '\r':
            AddEmptyQuad();
            continue;
        default:
            break;
        }
        BitmapFont::Glyph g;
        float t[8];
        font.GetGlyph(ch, g);
        font.GetGlyphTexCoords(ch, t);
        float shift = g.shiftX;
        // Away from the line start, offsetX is added before placing the glyph and taken off
        // afterwards, so it shifts the glyph but not the net advance. Take shiftX 1.5, offsetX 1
        // and advance 8. The first glyph stands at -1.5 and leaves the pen at 7; a second one
        // stands at 8 - 2 = 6 and leaves it at 15.
        if (penX != 0.0f) {
            shift = std::ceil(g.shiftX);
            penX += static_cast<float>(g.offsetX);
        }
        const float x0 = penX;
        penX += static_cast<float>(g.advance);
        if (penX != 0.0f)
            penX -= static_cast<float>(g.offsetX);

        const Math::Matrix4x4 m = Math::Matrix4x4::Translation(x0 - shift, penY, 0.0f);
        const Math::Vector3 a[4] = {m * corners[0], m * corners[1], m * corners[2], m * corners[3]};
        // Corner 3 is the top left and corner 1 the bottom right, so these two give the whole
        // extent of the quad.
        minX = std::min(minX, a[3].x);
        maxY = std::max(maxY, a[3].y);
        maxX = std::max(maxX, a[1].x);
        minY = std::min(minY, a[1].y);
        anyGlyph = true;
        // Two triangles sharing the diagonal from corner 0 to corner 2; t holds one u, v pair per
        // corner.
        for (int k : {0, 1, 2, 2, 3, 0}) {
            m_mesh->AddPosition(a[k]);
            m_mesh->AddTextureCoordinate(t[2 * k], t[2 * k + 1]);
        }
    }
    // Only blanks: nothing would show.
    RenderQueue* queue = GetRenderQueue();
    if (!anyGlyph || !queue)
        return;

    const Math::Matrix4x4& world = m_parent ? m_parent->GetWorldMatrix() : m_world;
    if (!m_hudObject) {
        if (const SceneGraph* scene = SceneGraph::GetCurrent()) {
            Math::BoundingBox box = BoxFromExtremes(Math::Vector3(minX, minY, -1.0f), Math::Vector3(maxX, maxY, 0.0f));
            // The corners are moved one by one, so the box tested is the rotated one and not a new
            // axis-aligned box around it.
            for (Math::Vector3& corner : box.corners)
                corner = world * corner;
            const Math::Frustum frustum = scene->GetFrustum();
            if (frustum.Classify(box) == Math::ClassifyResult::Outside)
                return;
        }
    }
    RenderItem item;
    item.effect = m_effect;
    item.mesh = m_mesh;
    item.meshPart = 0;
    item.colour = Math::Color(m_colour.r, m_colour.g, m_colour.b, m_opacity);
    item.worldMatrix = world;
    item.overlay = m_hudObject != 0;
    queue->Submit(item);
}

} // namespace Engine
