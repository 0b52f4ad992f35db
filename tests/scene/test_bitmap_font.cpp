/*
 * Checks how a bitmap font's metrics are read and how cell coordinates, text sizes and caching
 * follow from them. The reader tests feed bytes from FontFiles::Fbf straight to ReadMetrics
 * through memory; the font tests hand such bytes to FontOnDisk and load a BitmapFont by its path.
 * Most expected sizes derive from LetterGlyph, with its width 10, advance 11, height 12 and offset
 * 3, together with the header's top offset, cell size and line height.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "render/TestImages.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/FontFiles.h"

using Engine::BitmapFont;
using FontFiles::FontOnDisk;
using namespace TestImages;

namespace {

// The leading 0 is the code, which reads back as 'A' once the glyph has gone through Fbf. The
// non-zero values all differ, so two swapped fields cannot go unnoticed.
BitmapFont::Glyph LetterGlyph()
{
    // width, advance, height, reserved, reserved, shiftX, offsetX, offsetY
    return BitmapFont::Glyph{0, 10, 11, 12, 0, 0, 0.5f, 0, 3};
}

bool ReadBytes(const std::vector<uint8_t>& bytes, BitmapFont::Metrics& out)
{
    Core::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return BitmapFont::ReadMetrics(file, out);
}

// Leaves out reserved3, reserved5 and the reserved glyph fields, so true says nothing about those.
bool IsZero(const BitmapFont::Metrics& m)
{
    if (m.topOffset || m.cellSize || m.lineHeight || m.glyphTopOffset || m.reserved1 || m.reserved8)
        return false;
    for (const auto& g : m.glyphs)
        if (g.code || g.width || g.advance || g.height || g.offsetX || g.offsetY || g.shiftX != 0)
            return false;
    return true;
}

} // namespace

TEST(BitmapFontFile, ReadsEveryFieldInOrder)
{
    FontFiles::Header h;
    h.glyphTopOffset = 4;
    BitmapFont::Metrics m;
    ASSERT_TRUE(ReadBytes(FontFiles::Fbf(h, LetterGlyph(), "Name"), m));
    // The reserved fields hold different numbers, so a field read from its neighbour's place shows
    // up even though the font has no use for its value here.
    EXPECT_EQ(m.reserved1, 111u);
    EXPECT_EQ(m.topOffset, 20);
    EXPECT_EQ(m.reserved3, 333u);
    EXPECT_EQ(m.cellSize, 32);
    EXPECT_EQ(m.reserved5, 555u);
    EXPECT_EQ(m.glyphTopOffset, 4);
    EXPECT_EQ(m.lineHeight, 30);
    EXPECT_EQ(m.reserved8, 888u);
    EXPECT_EQ(m.glyphs[0].advance, 8);
    // Glyphs start at code 32: 'A' is 65 and so glyph 33, and glyph 95 is code 127, the last one.
    const BitmapFont::Glyph& a = m.glyphs['A' - 32];
    EXPECT_EQ(a.code, 'A');
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.advance, 11);
    EXPECT_EQ(a.height, 12);
    EXPECT_FLOAT_EQ(a.shiftX, 0.5f);
    EXPECT_EQ(a.offsetY, 3);
    EXPECT_EQ(m.glyphs[95].code, 127);
}

TEST(BitmapFontFile, DamagedFilesGiveAnEmptyFont)
{
    const std::vector<uint8_t> valid = FontFiles::Fbf({}, LetterGlyph(), "Name");
    // Each of the four name characters takes two bytes on top of a fixed 3300. The reader accepts
    // only the exact size, so one byte less or more is already damage.
    ASSERT_EQ(valid.size(), 3300u + 2 * 4);

    std::vector<uint8_t> hugeName = valid;
    // In 32 bits, 3300 + 2 * N would wrap round to 3298 for this N, a harmless looking size, so
    // this case catches a length check that overflows.
    hugeName[0] = hugeName[1] = hugeName[2] = hugeName[3] = 0xFF; // N = 2^32 - 1
    std::vector<uint8_t> longerName = valid;
    // Claims five characters where four are stored, so the expected size is two bytes more than
    // the file has.
    longerName[0] = 5;
    std::vector<uint8_t> extra = valid;
    extra.push_back(0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"length only", std::vector<uint8_t>(valid.begin(), valid.begin() + 4)},
        {"one byte short", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
        {"one byte extra", extra},
        {"name length beyond the file", longerName},
        {"name length near 2^32", hugeName},
        {"header cut", std::vector<uint8_t>(valid.begin(), valid.begin() + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BitmapFont::Metrics m;
        m.cellSize = 99; // the reader starts from zero, whatever was there
        EXPECT_FALSE(ReadBytes(c.bytes, m));
        EXPECT_TRUE(IsZero(m));
    }
}

TEST(BitmapFont, TextureCoordinatesOfTheCells)
{
    FontFiles::Header h;
    // 25 does not divide 256: ten cells fit in a row and six pixels are left over, so the column
    // count has to be rounded down.
    h.cellSize = 25;
    FontOnDisk files(FontFiles::Fbf(h, LetterGlyph()));
    BitmapFont font(files.Path());
    ASSERT_EQ(font.GetTexture()->GetWidth(), 256);
    EXPECT_EQ(font.GetCellSize(), 25);
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 30.0f);

    float t[8];
    font.GetGlyphTexCoords(' ', t);
    // Pairs of u and v, in the order bottom left, bottom right, top right, top left. The first row
    // lies at the top of the sheet, where v is 1, so its lower edge is at 256 - 25 = 231.
    const float space[8] = {0, 231 / 256.f, 25 / 256.f, 231 / 256.f, 25 / 256.f, 1, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(t[i], space[i]) << i;

    font.GetGlyphTexCoords(42, t); // glyph 10: first cell of the second row
    const float second[8] = {0, 206 / 256.f, 25 / 256.f, 206 / 256.f, 25 / 256.f, 231 / 256.f, 0, 231 / 256.f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(t[i], second[i]) << i;

    font.GetGlyphTexCoords(127, t); // glyph 95: column 5 of row 9
    // Column 5 starts at 5 * 25 = 125, and the lower edge of row 9 is at 256 - 10 * 25 = 6.
    EXPECT_FLOAT_EQ(t[0], 125 / 256.f);
    EXPECT_FLOAT_EQ(t[1], 6 / 256.f);
}

TEST(BitmapFont, CharactersOutsideTheSheetFallBackToTheSpace)
{
    FontOnDisk files(FontFiles::Fbf({}, LetterGlyph()));
    BitmapFont font(files.Path());
    BitmapFont::Glyph space, g;
    float spaceCell[8], cell[8];
    font.GetGlyph(' ', space);
    font.GetGlyphTexCoords(' ', spaceCell);
    // Valid codes run from 32 to 127. 31 misses by one, and 128 held in a signed char arrives as
    // -128, so negative codes must not index the glyph table.
    for (int c : {31, static_cast<int>(static_cast<signed char>(128)), 200, -1000}) {
        SCOPED_TRACE(c);
        font.GetGlyph(c, g);
        EXPECT_EQ(g.code, 32);
        EXPECT_EQ(g.advance, space.advance);
        font.GetGlyphTexCoords(c, cell);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(cell[i], spaceCell[i]);
    }
    font.GetGlyph(127, g);
    EXPECT_EQ(g.code, 127);
}

TEST(BitmapFont, MissingOrDamagedMetricsGiveAUsableEmptyFont)
{
    for (bool withFbf : {false, true}) {
        SCOPED_TRACE(withFbf ? "short file" : "no file");
        std::vector<uint8_t> bytes = FontFiles::Fbf({}, LetterGlyph());
        bytes.resize(100);
        // Both runs must end alike: false leaves no metrics file at all, while true leaves one cut
        // to 100 bytes, which the reader rejects and zeroes.
        FontOnDisk files(bytes, withFbf);
        BitmapFont font(files.Path());
        EXPECT_TRUE(IsZero(font.GetMetrics()));
        float w = -1, h = -1;
        font.MeasureString("Hello\n\tworld", w, h);
        // Only the line feed's and the tab's boxes have a size: one pixel each way.
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 1);
        float t[8];
        // With a cell size of 0 the cells per row cannot be found by division, yet the coordinates
        // must still be filled in.
        font.GetGlyphTexCoords('A', t);
        EXPECT_EQ(t[0], 0);
    }
}

TEST(BitmapFont, MeasureString)
{
    FontFiles::Header h; // top offset 20, cell 32, line height 30
    h.glyphTopOffset = 2;
    FontOnDisk files(FontFiles::Fbf(h, LetterGlyph()));
    BitmapFont font(files.Path());
    // The size is that of the union of all boxes, each {x, y, width, height}. For "A\nA" they
    // reach from y = 13 to 32 + 30 = 62, which gives 49. For "\rA" the zero rectangle pulls the
    // top up to 0, which gives 13 + 12 = 25.
    struct Case {
        const char* text;
        float width, height;
    } cases[] = {
        {"", 0, 0},
        {" ", 8, 1},
        {"\t", 32, 1},
        // A: box {0, 32 - 22 + 3, 10, 12}.
        {"A", 10, 12},
        // The pen moves by the advance: the second box starts at 11.
        {"AA", 21, 12},
        // A line feed adds a one-pixel box of line height at the pen, and does not return to x = 0:
        // boxes {0, 13, 10, 12}, {11, 32, 1, 30}, {11, 43, 10, 12}.
        {"A\nA", 21, 49},
        // A carriage return has no box; first, it leaves the zero rectangle in the union.
        {"\rA", 10, 25},
        {"A\rA", 10, 12},
    };
    for (const Case& c : cases) {
        // PrintToString escapes control characters, so a failing "\r" or "\t" case can be read in
        // the output.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        float w = -1, hgt = -1;
        font.MeasureString(c.text, w, hgt);
        EXPECT_FLOAT_EQ(w, c.width);
        EXPECT_FLOAT_EQ(hgt, c.height);
    }

    // A pen offset is added before every glyph but the first on a line and taken back after it.
    BitmapFont::Glyph shifted = LetterGlyph();
    shifted.offsetX = 2;
    FontOnDisk offsetFiles(FontFiles::Fbf(h, shifted));
    BitmapFont offsetFont(offsetFiles.Path());
    float w = 0, hgt = 0;
    offsetFont.MeasureString("AA", w, hgt); // boxes at 0 and 0 + 9 + 2
    // The offset cancels out: the pen moves 11 - 2 = 9 after the first glyph, 2 are added before
    // the second, and its ten pixels end at 21, the same as without an offset.
    EXPECT_FLOAT_EQ(w, 21);
}

TEST(FontCache, OneFontPerExactPath)
{
    FontOnDisk files(FontFiles::Fbf({}, LetterGlyph()));
    Engine::FontStore store;
    Engine::FontCache fonts(&store);
    Engine::FontCache* cache = &fonts;
    Core::SmartPtr<BitmapFont> a = cache->GetFont(files.Path());
    Core::SmartPtr<BitmapFont> b = cache->GetFont(files.Path());
    EXPECT_EQ(a.Get(), b.Get());
    std::string upper = files.Path();
    // One differing character is enough for a second key, and so for a second font and a second
    // store entry.
    upper.back() = 'f';
    Core::SmartPtr<BitmapFont> c = cache->GetFont(upper);
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(store.size(), 2u);
    // Without a running application there is no store: every request loads its own font.
    ASSERT_EQ(Engine::GetFontStore(), nullptr);
    Engine::FontCache* global = Engine::GetFontCache();
    // Both temporary smart pointers live until the end of the expression, so the second font
    // cannot be given the first one's address and pass as equal.
    EXPECT_NE(global->GetFont(files.Path()).Get(), global->GetFont(files.Path()).Get());
}

TEST(BitmapFont, EmptyPathLoadsTheDefaultFontOfTheProgramFolder)
{
    // The committed resources, read from the source tree.
    const std::string sourceRoot = ENGINE_SOURCE_DIR;
    PAL::SetApplicationDirectory(sourceRoot.c_str());
    BitmapFont font("");
    // The folder is process-wide and would carry over into later tests, so it is cleared as soon
    // as the constructor has resolved the path.
    PAL::SetApplicationDirectory("");
    EXPECT_EQ(font.GetPath(), Core::String(sourceRoot) + "\\Resources\\Fonts\\DefaultFont\\DefaultFont");
    // The generated default font: 44-pixel cells on a 512-pixel sheet.
    EXPECT_EQ(font.GetCellSize(), 44);
    EXPECT_EQ(font.GetTexture()->GetWidth(), 512);
    EXPECT_EQ(font.GetTexture()->GetHeight(), 512);
    float w1 = 0, w2 = 0, h = 0;
    font.MeasureString("i", w1, h);
    font.MeasureString("Hello, world", w2, h);
    EXPECT_GT(w1, 0);
    // Bounds instead of exact sizes: twelve characters against a single narrow one, and a height
    // that must stay below the 44-pixel cell.
    EXPECT_GT(w2, 10 * w1);
    EXPECT_GT(h, 10);
    EXPECT_LT(h, 44);
}
