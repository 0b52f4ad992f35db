/*
 * Clips textured rectangles and strings to the current clip rectangle and writes what is left,
 * with its texture coordinates, colour and depth, into contexts the caller passes in. The state is
 * copied when DrawImage or DrawText runs, so it must be set before the call, and later changes do
 * not reach a context already filled. Submit is a separate step, which lets a caller fill a
 * context once and queue it many times, as GuiImage::Draw does. The registered instance is reached
 * through a file-level pointer that does not own it.
 */
#include "gui/Gui_Graphics.h"

#include <cmath>

#include "core/Core_File.h"
#include "gui/Gui_Resources.h"
#include "render/Internal_TextureOGL.h"

namespace GUI {

namespace {
Graphics* g_current = nullptr;

NRectangle ScreenRectangle()
{
    return NRectangle(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
}
} // namespace

Graphics::Graphics()
    : m_normalEffect(CORE_NEW ImageEffect(0)), m_alternateEffect(CORE_NEW ImageEffect(1)),
      m_whiteTexture(Renderer::TextureOGL::Load(GetSkinFilePath("White.png"), true)),
      m_clipRectangle(ScreenRectangle())
{
}

Graphics::~Graphics()
{
    // Only the registered instance clears the pointer, so destroying another one leaves the
    // current graphics in place.
    if (g_current == this)
        g_current = nullptr;
}

Graphics* Graphics::GetCurrent() { return g_current; }

void Graphics::SetCurrent(Graphics* graphics) { g_current = graphics; }

void Graphics::Reset()
{
    m_color = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
    // The size is read again here, so a clip set by the previous control or an older display size
    // does not carry over.
    m_clipRectangle = ScreenRectangle();
    m_depth = 0.0f;
    m_opacity = 1.0f;
    m_lineStippleFactor = 1;
    m_lineStipplePattern = 0xAAAA;
    m_reserved = 0;
    m_mirrorHorizontal = false;
    m_mirrorVertical = false;
    m_useAlternateEffect = false;
}

void Graphics::DrawImage(Engine::TextRenderContext& context, const TRectangle& rectangle,
                         const Core::SmartPtr<Renderer::ITexture>& texture)
{
    TRectangle clipped;
    // A rectangle wholly outside the clip only turns the flag off. Submit tests that flag, so the
    // stale vertices are not queued.
    if (!ClipTexturedRectangle(clipped, rectangle, m_clipRectangle)) {
        context.visible = 0;
        return;
    }
    context.visible = 1;
    context.effect = m_useAlternateEffect ? m_alternateEffect : m_normalEffect;
    context.texture = texture;
    // Alpha comes from the opacity alone: a colour with alpha 0.5 at opacity 1 is drawn with alpha
    // 1.
    context.colour = Math::Color(m_color.r, m_color.g, m_color.b, m_opacity);
    const float left = clipped.GetLeft(), right = clipped.GetRight();
    const float bottom = clipped.GetBottom(), top = clipped.GetTop();
    context.vertices[0] = Math::Vector3(left, bottom, 0.0f);
    context.vertices[1] = Math::Vector3(right, bottom, 0.0f);
    context.vertices[2] = Math::Vector3(right, top, 0.0f);
    context.vertices[3] = Math::Vector3(left, top, 0.0f);
    context.depth = m_depth;
    // Mirroring swaps corners: left-right pairs horizontally, bottom-top pairs vertically.
    static constexpr int Order[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}};
    // Only the texture corners are reordered, the vertices stay. With horizontal mirroring alone
    // the index is 1, so the bottom-left vertex takes the bottom-right texture corner.
    const int* order = Order[(m_mirrorHorizontal ? 1 : 0) + (m_mirrorVertical ? 2 : 0)];
    for (int i = 0; i < 4; ++i) {
        const Math::Point2D& uv = clipped.GetTexCoord(order[i]);
        context.texCoords[i] = Math::Vector2D(uv.x, uv.y);
    }
}

void Graphics::DrawText(Engine::StringRenderContext& context, float x, float y, const Core::String& text,
                        const Core::SmartPtr<Engine::BitmapFont>& font)
{
    // Unlike DrawImage, old geometry is dropped before any early return, because the quads below
    // are appended.
    context.vertices.clear();
    context.texCoords.clear();
    context.indices.clear();
    if (!font) {
        context.visible = 0;
        return;
    }
    float w = 0.0f, h = 0.0f;
    font->MeasureString(text.ToStd(), w, h);
    NRectangle overlap;
    if (!IntersectRectangles(overlap, NRectangle(x, y, w, h), m_clipRectangle)) {
        context.visible = 0;
        return;
    }
    context.visible = 1;
    // 16-bit indices address at most 16384 quads.
    const std::size_t characters = std::min<std::size_t>(text.size(), 16384);
    // One character gives at most one quad of four vertices and six indices, so these sizes are
    // upper bounds.
    context.vertices.reserve(characters * 4);
    context.texCoords.reserve(characters * 4);
    context.indices.reserve(characters * 6);

    Engine::BitmapFont::Glyph space;
    font->GetGlyph(' ', space);
    const float cell = static_cast<float>(font->GetCellSize());
    float penX = x, penY = y;
    uint32_t quads = 0;
    for (const char ch : text) {
        // The cast keeps bytes above 127 positive: 0xE9 looks up glyph 233, not -23, where char is
        // signed.
        const int c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            // A tab is a fixed step of four spaces, not a jump to a tab stop.
            penX += 4.0f * static_cast<float>(space.advance);
        } else if (c == ' ') {
            penX += static_cast<float>(space.advance);
        } else if (c == '\n') {
            penY -= font->GetLineHeight();
            penX = x;
        } else if (c == '\r') {
        } else {
            Engine::BitmapFont::Glyph glyph;
            font->GetGlyph(c, glyph);
            float corners[8];
            font->GetGlyphTexCoords(c, corners);
            float offset = glyph.shiftX;
            // Away from x = 0 the glyph's offset moves its own quad but not the next one. With pen
            // 10, shiftX 1.3, offsetX 2 and advance 9, the shift rounds up to 2, the quad starts
            // at 12 - 2 = 10, and the pen ends at 12 + 9 - 2 = 19.
            if (penX != 0.0f) {
                offset = std::ceil(offset);
                penX += static_cast<float>(glyph.offsetX);
            }
            const float left = penX - offset;
            penX += static_cast<float>(glyph.advance);
            if (penX != 0.0f)
                penX -= static_cast<float>(glyph.offsetX);
            if (quads >= 16384)
                continue;
            TRectangle quad(left, penY, cell, cell);
            for (int i = 0; i < 4; ++i)
                quad.SetTexCoord(i, Math::Point2D(corners[2 * i], corners[2 * i + 1]));
            TRectangle clipped;
            // The pen has already moved, so a glyph clipped away still keeps its place in the
            // line. It does not use up a quad number either.
            if (!ClipTexturedRectangle(clipped, quad, m_clipRectangle))
                continue;
            // Text takes the normal effect whatever the alternate flag says.
            context.effect = m_normalEffect;
            context.texture = font->GetTexture();
            context.colour = Math::Color(m_color.r, m_color.g, m_color.b, m_opacity);
            context.depth = m_depth;
            const float l = clipped.GetLeft(), r = clipped.GetRight(), b = clipped.GetBottom(), t = clipped.GetTop();
            context.vertices.emplace_back(l, b, 0.0f);
            context.vertices.emplace_back(r, b, 0.0f);
            context.vertices.emplace_back(r, t, 0.0f);
            context.vertices.emplace_back(l, t, 0.0f);
            for (int i = 0; i < 4; ++i)
                context.texCoords.emplace_back(clipped.GetTexCoord(i).x, clipped.GetTexCoord(i).y);
            // Quad 5 starts at vertex 20 and gives the triangles 20, 21, 22 and 20, 22, 23. The
            // last permitted quad, 16383, ends at vertex 65535, the largest 16-bit index.
            const uint16_t base = static_cast<uint16_t>(4 * quads);
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                context.indices.push_back(static_cast<uint16_t>(base + k));
            ++quads;
        }
    }
}

void Graphics::Submit(const Core::SmartPtr<Engine::ScreenObject>& context)
{
    if (!context || !context->IsVisible() || !context->GetTexture())
        return;
    if (Engine::RenderQueue* queue = Engine::GetRenderQueue())
        queue->AddScreenObject(context);
}

void Graphics::Save(Core::File& file) const
{
    // Only the file name of the font is stored. Load builds the path again with GetFontPath, so
    // the save does not depend on the folder.
    const Core::String fontName = m_font ? Core::GetFileName(m_font->GetPath()) : Core::String();
    file << m_color << m_clipRectangle << m_depth << m_opacity << m_lineStippleFactor << m_lineStipplePattern
         << m_reserved << m_mirrorHorizontal << m_mirrorVertical << m_useAlternateEffect << fontName;
}

void Graphics::Load(Core::File& file)
{
    Core::String fontName;
    // The order must match Save field for field, as the stream has no tags to resynchronise on.
    file >> m_color >> m_clipRectangle >> m_depth >> m_opacity >> m_lineStippleFactor >> m_lineStipplePattern >>
        m_reserved >> m_mirrorHorizontal >> m_mirrorVertical >> m_useAlternateEffect >> fontName;
    m_font = Engine::GetFontCache()->GetFont(GetFontPath(fontName).ToStd());
}

} // namespace GUI
