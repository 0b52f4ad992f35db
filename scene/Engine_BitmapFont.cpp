/*
 * Loads a bitmap font from a sheet image and a metrics file that share one base path, then answers
 * glyph lookups and measures text. Construction fills the metrics and precomputes texture
 * coordinates, and later queries only read them. Lookups go through GlyphIndex, which keeps table
 * access in range for any character. The font cache at the end shares fonts by path when a store
 * exists.
 */
#include "scene/Engine_BitmapFont.h"

#include <algorithm>

#include "core/PAL_FileSystem.h"
#include "render/Internal_TextureOGL.h"

namespace Engine {

namespace {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

Rect UnionRect(const Rect& a, const Rect& b)
{
    Rect r;
    r.x = std::min(a.x, b.x);
    r.y = std::min(a.y, b.y);
    // Sizes come from the farther edge minus the new origin, so x and y must be set first. Boxes 8
    // wide at x 0 and x 10 unite to width 18.
    r.width = std::max(a.x + a.width, b.x + b.width) - r.x;
    r.height = std::max(a.y + a.height, b.y + b.height) - r.y;
    return r;
}

} // namespace

BitmapFont::BitmapFont(const std::string& path) : m_path(path)
{
    if (m_path.empty())
        m_path = GetDefaultPath();
    m_texture = Renderer::TextureOGL::Load(m_path + ".png", true);
    Core::DiskFile file;
    if (file.Open(m_path + ".fbf", 0))
        ReadMetrics(file, m_metrics);
    // Needs both the sheet's width and the cell size, so it comes after the two loads. If the
    // metrics cannot be read, it works from default ones.
    ComputeTexCoords();
}

Core::String BitmapFont::GetDefaultPath()
{
    return Core::String(PAL::GetApplicationDirectory()) + "\\Resources\\Fonts\\DefaultFont\\DefaultFont";
}

bool BitmapFont::ReadMetrics(Core::File& file, Metrics& out)
{
    out = Metrics();
    const uint64_t length = file.GetRemaining();
    uint32_t nameLength = 0;
    file >> nameLength;
    // The length was taken before the name length was read, so the fixed size includes that field.
    // The name takes two bytes per unit, and the 64-bit product cannot wrap for a huge stored
    // count.
    if (file.HasError() || length == Core::File::UnknownRemaining ||
        length != FileSizeWithoutName + 2 * static_cast<uint64_t>(nameLength))
        return false;

    // The font is known by its path; its stored name is skipped.
    uint64_t skip = 2 * static_cast<uint64_t>(nameLength);
    char discard[4096];
    // A name of 5000 units is skipped as 4096, 4096 and 1808 bytes. A read error ends the loop
    // early and is caught by the check after the glyphs.
    while (skip > 0 && !file.HasError()) {
        const auto take = static_cast<uint32_t>(std::min<uint64_t>(skip, sizeof(discard)));
        file.Read(discard, take);
        skip -= take;
    }

    // Read into a local so that a truncated file leaves out at the defaults set above, never half
    // filled.
    Metrics m;
    file >> m.reserved1 >> m.topOffset >> m.reserved3 >> m.cellSize >> m.reserved5 >> m.glyphTopOffset >>
        m.lineHeight >> m.reserved8;
    for (Glyph& g : m.glyphs)
        file >> g.code >> g.width >> g.advance >> g.height >> g.glyphReserved1 >> g.glyphReserved2 >> g.shiftX >>
            g.offsetX >> g.offsetY;
    if (file.HasError())
        return false;
    out = m;
    return true;
}

void BitmapFont::ComputeTexCoords()
{
    const double w = m_texture ? m_texture->GetWidth() : 0;
    const double d = m_metrics.cellSize;
    for (int i = 0; i < GlyphCount; ++i) {
        const int column = i % CellsPerRow;
        const int row = i / CellsPerRow;
        // Both directions are divided by the width: font sheets are square.
        const auto u0 = static_cast<float>(column * d / w);
        const auto u1 = static_cast<float>((column * d + d) / w);
        // Cell rows count down from the top of the sheet while v grows upwards, hence the
        // subtraction from w. With w 256 and cell size 32, the cell at column 1, row 1 spans u
        // 0.125 to 0.25 and v 0.75 to 0.875.
        const auto vTop = static_cast<float>((w - row * d) / w);
        const auto vBottom = static_cast<float>((w - row * d - d) / w);
        float* t = m_glyphTexCoords[i];
        // Corner order is bottom left, bottom right, top right, top left.
        t[0] = u0, t[1] = vBottom;
        t[2] = u1, t[3] = vBottom;
        t[4] = u1, t[5] = vTop;
        t[6] = u0, t[7] = vTop;
    }
}

int BitmapFont::GlyphIndex(int character)
{
    const int index = character - FirstCharacter;
    // Characters outside the table share glyph 0 instead of failing.
    return index >= 0 && index < GlyphCount ? index : 0;
}

void BitmapFont::GetGlyph(int character, Glyph& out) const { out = m_metrics.glyphs[GlyphIndex(character)]; }

void BitmapFont::GetGlyphTexCoords(int character, float out[8]) const
{
    std::copy_n(m_glyphTexCoords[GlyphIndex(character)], 8, out);
}

void BitmapFont::MeasureString(const std::string& text, float& width, float& height) const
{
    MeasureString(m_metrics, text, width, height);
}

void BitmapFont::MeasureString(const Metrics& metrics, const std::string& text, float& width, float& height)
{
    // Pixels, y growing downwards; wide arithmetic so that absurd metrics cannot overflow.
    const double cell = metrics.cellSize;
    const double top = metrics.topOffset;
    const double glyphTop = metrics.glyphTopOffset;
    const double lineHeight = metrics.lineHeight;
    const double space = metrics.glyphs[0].advance;
    double penX = 0;
    double penY = cell;
    Rect bounds;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast makes bytes above 127 negative on every platform, whether or not plain char is
        // signed.
        const int ch = static_cast<signed char>(text[i]);
        Rect box;
        if (ch == '\r') {
            // Only '\r' returns the pen to the left edge; '\n' just moves it down.
            penX = 0;
            continue;
        }
        if (ch == '\n') {
            // A box one pixel wide and a line high lets a trailing newline add to the height.
            box = {penX, penY, 1, lineHeight};
            penY += lineHeight;
        } else {
            const Glyph& g = metrics.glyphs[GlyphIndex(ch)];
            // offsetX shifts a glyph only away from the left edge, and the advance below takes it
            // off again. With advance 10 and offsetX 2, the first glyph sits at 0 and moves the
            // pen to 8; the second sits at 10 and moves it to 18.
            if (penX != 0)
                penX += g.offsetX;
            if (ch == ' ') {
                box = {penX, penY - top, space, 1};
                penX += space;
            } else if (ch == '\t') {
                box = {penX, penY - top, 4 * space, 1};
                penX += 4 * space;
            } else {
                box = {penX, penY - (top + glyphTop) + g.offsetY, static_cast<double>(g.width),
                       static_cast<double>(g.height)};
                penX += static_cast<double>(g.advance) - g.offsetX;
            }
        }
        // The first box starts the bounds, so the origin is not drawn into them. Empty text
        // measures 0 by 0.
        bounds = i == 0 ? box : UnionRect(bounds, box);
    }
    width = static_cast<float>(bounds.width);
    height = static_cast<float>(bounds.height);
}

// ---------------------------------------------------------------------------------------------

Core::SmartPtr<BitmapFont> FontCache::GetFont(const std::string& path)
{
    // Without a store, every call loads a new font that the caller alone holds.
    if (!m_store)
        return Core::SmartPtr<BitmapFont>(CORE_NEW BitmapFont(path));
    // The key is the path as passed, so an empty path and the default path written out get
    // separate entries.
    const Core::String key(path);
    auto it = m_store->find(key);
    if (it != m_store->end())
        return Core::SmartPtr<BitmapFont>(static_cast<BitmapFont*>(it->second.Get()));
    Core::SmartPtr<BitmapFont> font(CORE_NEW BitmapFont(path));
    m_store->emplace(key, font);
    return font;
}

FontCache* GetFontCache()
{
    static FontCache cache(nullptr);
    // The one static object is pointed at the current store on every call, so a pointer kept from
    // an earlier call follows the latest choice.
    cache = FontCache(GetFontStore());
    return &cache;
}

} // namespace Engine
