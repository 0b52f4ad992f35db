/*
 * Serialises bitmap font metrics into a byte vector and puts them on disk beside a page image for
 * a loader to read. Fbf appends the name, the header and then the glyph records in file order, all
 * through Put, which copies values as they lie in memory, so the bytes have the byte order of the
 * machine running the tests. FontOnDisk takes such a vector and writes the files while it is
 * constructed.
 */
#pragma once
// Builds ".fbf" metrics files for tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/TestImages.h"
#include "scene/Engine_BitmapFont.h"

namespace FontFiles {

// The header values a test can choose; Fbf fills the other four of the eight slots with constants.
struct Header {
    int32_t topOffset = 20;
    int32_t cellSize = 32;
    int32_t glyphTopOffset = 0;
    int32_t lineHeight = 30;
};

inline void Put(std::vector<uint8_t>& out, const void* p, std::size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

inline void PutI32(std::vector<uint8_t>& out, int32_t v) { Put(out, &v, 4); }

// Every glyph of the font gets `glyph`, with its code set to its character.
inline std::vector<uint8_t> Fbf(const Header& h, const Engine::BitmapFont::Glyph& glyph, const std::string& name = "Test",
                                int32_t spaceAdvance = 8)
{
    std::vector<uint8_t> out;
    PutI32(out, static_cast<int32_t>(name.size()));
    for (char c : name) {
        // Going through unsigned char stops sign extension: a char of 0xE9 becomes 0x00E9, not
        // 0xFFE9. The length before it counts characters, so "Test" gives 4 and then 8 bytes.
        const uint16_t unit = static_cast<unsigned char>(c);
        Put(out, &unit, 2);
    }
    const int32_t header[8] = {111, h.topOffset, 333, h.cellSize, 555, h.glyphTopOffset, h.lineHeight, 888};
    Put(out, header, sizeof(header));
    for (int i = 0; i < Engine::BitmapFont::GlyphCount; ++i) {
        Engine::BitmapFont::Glyph g = glyph;
        g.code = static_cast<uint16_t>(32 + i);
        // The first record, code 32, is the space: it drops `glyph` altogether and takes
        // spaceAdvance.
        if (i == 0)
            g = Engine::BitmapFont::Glyph{32, 0, spaceAdvance, 0, 0, 0, 0, 0, 0};
        // Written field by field so that no struct padding gets in: 2 bytes of code and eight
        // 4-byte values make 34 bytes a glyph.
        Put(out, &g.code, 2);
        PutI32(out, g.width);
        PutI32(out, g.advance);
        PutI32(out, g.height);
        PutI32(out, g.glyphReserved1);
        PutI32(out, g.glyphReserved2);
        Put(out, &g.shiftX, 4);
        PutI32(out, g.offsetX);
        PutI32(out, g.offsetY);
    }
    return out;
}

// A font in a temporary folder: "<dir>/F.fbf" and a 256-pixel square white "<dir>/F.png".
struct FontOnDisk {
    // With withFbf false only the image is written and `fbf` is ignored, which gives a font whose
    // metrics file is missing.
    explicit FontOnDisk(const std::vector<uint8_t>& fbf, bool withFbf = true)
    {
        TestImages::WritePng(dir / "F.png", 256, 256, TestImages::Solid(256, 256, {255, 255, 255, 255}));
        if (withFbf)
            TestImages::WriteBytes(dir / "F.fbf", fbf);
    }
    // Has no extension, so it names the image and the metrics file alike.
    std::string Path() const { return dir / "F"; }
    TestImages::TempFolder dir;
};

} // namespace FontFiles
