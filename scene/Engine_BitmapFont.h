#pragma once
// Bitmap fonts: a ".png" glyph sheet (the 96 characters 32 to 127 in square cells, ten to a
// row, the first row at the top) and a ".fbf" metrics file beside it, both named by the font's
// path without extension. Fonts are shared through the font cache, one per path.
#include <cstdint>
#include <string>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "render/Engine_RenderingApplication.h"
#include "render/Renderer_Texture.h"

namespace Engine {

class BitmapFont : public Core::Object {
public:
    static constexpr int FirstCharacter = 32;
    static constexpr int GlyphCount = 96;
    static constexpr int CellsPerRow = 10;
    // Bytes of a ".fbf" file whose font name is empty; the name adds two bytes per code unit.
    static constexpr uint64_t FileSizeWithoutName = 3300;

    struct Glyph {
        uint16_t code = 0; // stored, not used: records are found by position
        int32_t width = 0; // glyph box, for MeasureString
        int32_t advance = 0;
        int32_t height = 0;
        int32_t glyphReserved1 = 0;
        int32_t glyphReserved2 = 0;
        float shiftX = 0; // the quad is drawn this far left of the pen
        int32_t offsetX = 0; // pen offset around the glyph, except at the start of a line
        int32_t offsetY = 0; // vertical offset of the glyph box
    };

    // Everything the ".fbf" file holds that the font keeps, in file order.
    struct Metrics {
        uint32_t reserved1 = 0;
        int32_t topOffset = 0;
        uint32_t reserved3 = 0;
        int32_t cellSize = 0; // edge of a glyph cell and of every glyph quad, in pixels
        uint32_t reserved5 = 0;
        int32_t glyphTopOffset = 0;
        int32_t lineHeight = 0;
        uint32_t reserved8 = 0;
        Glyph glyphs[GlyphCount];
    };

    // Loads "<path>.png" and "<path>.fbf"; an empty path means the default font below the
    // program's folder. Missing or damaged metrics give an empty font (all values zero).
    explicit BitmapFont(const std::string& path);

    const Core::String& GetPath() const { return m_path; }
    float GetLineHeight() const { return static_cast<float>(m_metrics.lineHeight); }
    int GetCellSize() const { return m_metrics.cellSize; }
    int GetTopOffset() const { return m_metrics.topOffset; }
    int GetGlyphTopOffset() const { return m_metrics.glyphTopOffset; }
    const Metrics& GetMetrics() const { return m_metrics; }
    // Characters outside 32 to 127 (negative bytes included) give the space's record and cell.
    void GetGlyph(int character, Glyph& out) const;
    // Cell corners (u, v): bottom left, bottom right, top right, top left.
    void GetGlyphTexCoords(int character, float out[8]) const;
    // Size of the union of the glyph boxes of the laid-out string, in pixels; (0, 0) for "".
    void MeasureString(const std::string& text, float& width, float& height) const;
    // The same, for any metrics.
    static void MeasureString(const Metrics& metrics, const std::string& text, float& width, float& height);
    Core::SmartPtr<Renderer::ITexture> GetTexture() const { return m_texture; }

    // Reads a whole ".fbf" stream. The stream's length must be exactly what its name length
    // says; otherwise, or on any short read, false with out zeroed.
    static bool ReadMetrics(Core::File& file, Metrics& out);
    // Path of the default font: the program's folder + "\Resources\Fonts\DefaultFont\DefaultFont".
    static Core::String GetDefaultPath();

private:
    static int GlyphIndex(int character);
    void ComputeTexCoords();

    Metrics m_metrics;
    float m_glyphTexCoords[GlyphCount][8] = {};
    Core::String m_path;
    Core::SmartPtr<Renderer::ITexture> m_texture;
};

// Fonts shared by path (exact, case-sensitive), over a store that someone else owns: the
// rendering application's, for the running program.
class FontCache {
public:
    explicit FontCache(FontStore* store) : m_store(store) {}

    // The cached font for exactly this path, or a new one entered under it. Without a store
    // every request loads a font of its own.
    Core::SmartPtr<BitmapFont> GetFont(const std::string& path);

private:
    FontStore* m_store;
};

// The cache over the running rendering application's font store.
FontCache* GetFontCache();

} // namespace Engine
