/*
 * Builds small icon files in memory and checks what PAL::ReadIcon makes of them. Pixel callbacks
 * go through Dib or Png to become one image's bytes, Ico puts a directory in front of one or more
 * such images, and the tests compare the decoded RGBA through PixelAt. Because the builders write
 * fixed layouts, later tests can damage a header field by its byte offset. The size-limit tests
 * also measure the largest allocation made during a read, and are built only when the sanitizer
 * hooks are available.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/PAL_Icon.h"
#include "support/LargestAllocation.h"
#include "support/PngBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;

// Writes the low 16 bits, low byte first, as icon files store them; higher bits are dropped, so
// 0x0120 becomes 20 01.
void PutU16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The encoder hands its output to the callback in pieces, so each piece is appended to the vector
// passed as context. The captureless lambda converts to the plain function pointer the library
// takes.
Bytes Png(int width, int height, const uint8_t* rgba)
{
    Bytes png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<Bytes*>(context);
            out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &png, width, height, 4, rgba, width * 4);
    return png;
}

// A DIB as icons store it. `color` gives the palette index (up to 8 bits) or the BGRA value
// packed as 0xAARRGGBB; rows are given top first and written bottom up.
Bytes Dib(int width, int height, int bits, const std::vector<Rgba>& palette,
          const std::function<uint32_t(int, int)>& color, const std::function<bool(int, int)>& transparent)
{
    Bytes b;
    PutU32(b, 40);
    PutU32(b, static_cast<uint32_t>(width));
    // An icon's DIB declares twice its real height, because the colour rows and the mask rows are
    // counted together: a 2-row image says 4.
    PutU32(b, static_cast<uint32_t>(height * 2));
    PutU16(b, 1);
    PutU16(b, static_cast<unsigned>(bits));
    for (int i = 0; i < 4; ++i)
        PutU32(b, 0); // compression, image size, resolution
    // The palette length goes out as the colour count, at byte 32 of this header; images without a
    // palette write 0.
    PutU32(b, static_cast<uint32_t>(palette.size()));
    PutU32(b, 0);
    for (const Rgba& c : palette) {
        // Palette entries are stored blue, green, red, reserved. The fourth value of the Rgba is
        // ignored, so alpha can come only from the mask.
        b.push_back(c[2]);
        b.push_back(c[1]);
        b.push_back(c[0]);
        b.push_back(0);
    }
    // Rows are padded to whole 32-bit words. Three pixels of 4 bits are 12 bits, and (12 + 31) /
    // 32 * 4 gives 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    for (int row = height - 1; row >= 0; --row) {
        Bytes line(stride, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = color(x, row);
            if (bits <= 8) {
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 shifts by
                // 4 and x = 1 by 0, so both share byte 0. The index must fit in `bits`, or it
                // would spill into its neighbour.
                line[static_cast<std::size_t>(bit / 8)] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
            } else {
                // The low byte goes first, so 0xAARRGGBB lands as blue, green, red, alpha; at 24
                // bits the loop stops before alpha.
                for (int k = 0; k < bits / 8; ++k)
                    line[static_cast<std::size_t>(x * bits / 8 + k)] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
        b.insert(b.end(), line.begin(), line.end());
    }
    // The mask follows the colour rows at one bit per pixel, with its own padding to 32 bits. A
    // set bit means transparent, and the leftmost pixel is the top bit.
    const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    for (int row = height - 1; row >= 0; --row) {
        Bytes line(maskStride, 0);
        for (int x = 0; x < width; ++x)
            if (transparent(x, row))
                line[static_cast<std::size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), line.begin(), line.end());
    }
    return b;
}

// One entry for Ico. The size and depth go into the directory alone and are not checked against
// `data`, which holds either a DIB or a whole PNG.
struct Image {
    int width, height, bits;
    Bytes data;
};

Bytes Ico(const std::vector<Image>& images)
{
    Bytes b;
    PutU16(b, 0);
    PutU16(b, 1);
    PutU16(b, static_cast<unsigned>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image, so a single image
    // begins at byte 22. Each entry then advances the offset by its own size, which requires the
    // data to be appended in the same order.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const Image& image : images) {
        // The directory has one byte per dimension; a width of 256 is stored as 0.
        b.push_back(static_cast<uint8_t>(image.width & 0xFF));
        b.push_back(static_cast<uint8_t>(image.height & 0xFF));
        b.push_back(0);
        b.push_back(0);
        PutU16(b, 1);
        PutU16(b, static_cast<unsigned>(image.bits));
        PutU32(b, static_cast<uint32_t>(image.data.size()));
        PutU32(b, offset);
        offset += static_cast<uint32_t>(image.data.size());
    }
    for (const Image& image : images)
        b.insert(b.end(), image.data.begin(), image.data.end());
    return b;
}

// Expects tightly packed rows, top row first, four bytes per pixel. It does no bounds check, so
// the coordinates must lie inside the decoded image.
Rgba PixelAt(const PAL::IconImage& image, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

auto None = [](int, int) { return false; };

TEST(IconReader, PalettedAndTrueColourImagesWithTheirMask)
{
    const std::vector<Rgba> palette = {Rgba{10, 20, 30, 0}, Rgba{200, 100, 50, 0}, Rgba{1, 2, 3, 0}};
    // 3 x 2: top row indices 0 1 2, bottom row 2 1 0; the top-right pixel is masked out.
    auto index = [](int x, int y) { return static_cast<uint32_t>(y == 0 ? x : 2 - x); };
    auto topRight = [](int x, int y) { return x == 2 && y == 0; };
    // Both depths must decode to the same pixels. In the bottom row the index is 2 - x, so (0, 1)
    // shows entry 2 and (2, 1) shows entry 0.
    for (int bits : {4, 8}) {
        PAL::IconImage image;
        const Bytes file = Ico({{3, 2, bits, Dib(3, 2, bits, palette, index, topRight)}});
        ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image)) << bits;
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{10, 20, 30, 255})) << bits;
        EXPECT_EQ(PixelAt(image, 1, 0), (Rgba{200, 100, 50, 255})) << bits;
        EXPECT_EQ(PixelAt(image, 2, 0)[3], 0) << bits;
        EXPECT_EQ(PixelAt(image, 0, 1), (Rgba{1, 2, 3, 255})) << bits;
        EXPECT_EQ(PixelAt(image, 2, 1), (Rgba{10, 20, 30, 255})) << bits;
    }

    // 1 bit, 9 pixels wide: the second byte of each row is used.
    PAL::IconImage mono;
    // Pixel 8 is bit 0 of the second byte, written as 0x80; pixel 7 ends the first byte and must
    // stay black.
    auto ninth = [](int x, int) { return static_cast<uint32_t>(x == 8 ? 1 : 0); };
    const Bytes monoFile = Ico({{9, 1, 1, Dib(9, 1, 1, {Rgba{0, 0, 0, 0}, Rgba{255, 255, 255, 0}}, ninth, None)}});
    ASSERT_TRUE(PAL::ReadIcon(monoFile.data(), monoFile.size(), mono));
    EXPECT_EQ(PixelAt(mono, 7, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(mono, 8, 0), (Rgba{255, 255, 255, 255}));

    // 24 bits: colour from the pixel, alpha from the mask.
    PAL::IconImage rgb;
    auto blue = [](int, int) { return 0x0000FFu; };
    auto left = [](int x, int) { return x == 0; };
    const Bytes rgbFile = Ico({{2, 1, 24, Dib(2, 1, 24, {}, blue, left)}});
    ASSERT_TRUE(PAL::ReadIcon(rgbFile.data(), rgbFile.size(), rgb));
    // The masked pixel keeps its blue and loses only its alpha.
    EXPECT_EQ(PixelAt(rgb, 0, 0), (Rgba{0, 0, 255, 0}));
    EXPECT_EQ(PixelAt(rgb, 1, 0), (Rgba{0, 0, 255, 255}));
}

TEST(IconReader, AlphaOfThirtyTwoBitImagesUnlessItIsAllZero)
{
    auto translucentRed = [](int, int) { return 0x80FF0000u; };
    auto topLeft = [](int x, int y) { return x == 0 && y == 0; };
    PAL::IconImage image;
    Bytes file = Ico({{2, 2, 32, Dib(2, 2, 32, {}, translucentRed, topLeft)}});
    ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image));
    // The mask marks this pixel transparent, yet its alpha stays 0x80: once the image carries
    // alpha, the mask is not used.
    EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{255, 0, 0, 0x80}));

    // The top byte is zero in every pixel, so the image counts as having no alpha and the mask
    // decides: 0 at the top left, 255 elsewhere.
    auto opaqueGreen = [](int, int) { return 0x0000FF00u; };
    file = Ico({{2, 2, 32, Dib(2, 2, 32, {}, opaqueGreen, topLeft)}});
    ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image));
    EXPECT_EQ(PixelAt(image, 0, 0), (Rgba{0, 255, 0, 0}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Rgba{0, 255, 0, 255}));
}

TEST(IconReader, TakesTheLargestDeepestImageThatDecodes)
{
    auto fill = [](uint32_t v) { return [v](int, int) { return v; }; };
    const Bytes small = Dib(16, 16, 32, {}, fill(0xFFFF0000u), None);
    const Bytes shallow = Dib(32, 32, 8, {Rgba{0, 255, 0, 0}}, fill(0), None);
    const Bytes deep = Dib(32, 32, 32, {}, fill(0xFF0000FFu), None);
    PAL::IconImage image;
    // Each candidate has its own colour, which tells which one was chosen. Size comes before
    // depth, then depth decides between the two 32 x 32 images: blue wins, neither red nor green.
    Bytes file = Ico({{16, 16, 32, small}, {32, 32, 8, shallow}, {32, 32, 32, deep}});
    ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image));
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(PixelAt(image, 5, 5), (Rgba{0, 0, 255, 255}));

    // A damaged best image gives way to the next.
    Bytes broken = deep;
    broken[14] = 16; // 16 bits per pixel: not an icon format
    file = Ico({{16, 16, 32, small}, {32, 32, 8, shallow}, {32, 32, 32, broken}});
    ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image));
    // Green shows that the fallback is the 8-bit image of the same size, not the smaller 32-bit
    // one.
    EXPECT_EQ(PixelAt(image, 5, 5), (Rgba{0, 255, 0, 255}));
}

TEST(IconReader, PngImages)
{
    const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255};
    const Bytes png = Png(2, 2, pixels);
    ASSERT_FALSE(png.empty());
    PAL::IconImage image;
    const Bytes file = Ico({{2, 2, 32, png}});
    ASSERT_TRUE(PAL::ReadIcon(file.data(), file.size(), image));
    ASSERT_EQ(image.width, 2);
    // The bytes must come back unchanged, including the blue of the fully transparent third pixel.
    EXPECT_EQ(image.rgba, Bytes(pixels, pixels + sizeof(pixels)));
}

// A PNG entry gets every check an image file gets: pixels naming entries beyond its palette
// would show whatever the decoder's table held before.
TEST(IconReader, APngEntryWhosePixelsNameEntriesBeyondItsPaletteIsRefused)
{
    const std::vector<uint8_t> indices = {0, 1, 2, 3};
    PAL::IconImage image;
    // The palette holds a single three-byte entry, so indices 1, 2 and 3 point past it. The second
    // file has 12 bytes, four entries, and the same indices are accepted.
    const Bytes shortPalette = Ico({{2, 2, 8, test::MakePng(2, 2, 8, 3, indices, {9, 9, 9})}});
    EXPECT_FALSE(PAL::ReadIcon(shortPalette.data(), shortPalette.size(), image));
    const Bytes fullPalette = Ico({{2, 2, 8, test::MakePng(2, 2, 8, 3, indices, std::vector<uint8_t>(12, 9))}});
    ASSERT_TRUE(PAL::ReadIcon(fullPalette.data(), fullPalette.size(), image));
    EXPECT_EQ(image.rgba, Bytes({9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255}));
}

#ifdef ENGINE_HAS_ASAN_HOOKS
TEST(IconReader, APngEntryDeclaringAHugeImageIsRefusedBeforeItsPixelsAreAllocated)
{
    const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    Bytes png = Png(16, 16, pixels.data());
    ASSERT_GT(png.size(), 24u);
    // The header claims 2,097,216 x 16 pixels: 134 megabytes to decode into, from a few hundred
    // bytes of file.
    png[16] = 0x00;
    // The width is big-endian in bytes 16 to 19, after the 8-byte signature and the chunk's length
    // and type: 0x00200040 is 2,097,216. The icon directory still says 16 x 16.
    png[17] = 0x20;
    png[18] = 0x00;
    png[19] = 0x40;
    const Bytes file = Ico({{16, 16, 32, png}});
    PAL::IconImage image;
    // Starts as true so that the later check fails unless the read really ran and refused the
    // file.
    bool read = true;
    const std::size_t largest = test::LargestAllocation([&] { read = PAL::ReadIcon(file.data(), file.size(), image); });
    EXPECT_FALSE(read);
    // No icon needs more than 1024 x 1024 pixels of four bytes.
    EXPECT_GT(largest, 0u);
    EXPECT_LT(largest, std::size_t(4) << 20);
}

TEST(IconReader, APngEntryWhoseChunkRunsPastItsEndIsRefusedBeforeTheChunkIsAllocated)
{
    const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
    Bytes png = Png(16, 16, pixels.data());
    // The signature takes 8 bytes and the header chunk 25, so byte 33 is the top byte of the next
    // chunk's length; 0x60 there means at least 0x60000000 bytes.
    ASSERT_GT(png.size(), 34u);
    // The first chunk after the header claims 1.5 gigabytes.
    png[33] = 0x60;
    const Bytes file = Ico({{16, 16, 32, png}});
    PAL::IconImage image;
    bool read = true;
    const std::size_t largest = test::LargestAllocation([&] { read = PAL::ReadIcon(file.data(), file.size(), image); });
    EXPECT_FALSE(read);
    EXPECT_LT(largest, std::size_t(4) << 20);
}
#endif

TEST(IconReader, DamagedFilesAreRefusedWithoutReadingPastThem)
{
    auto fill = [](int x, int) { return static_cast<uint32_t>(x); };
    const Bytes good = Ico({{4, 4, 4, Dib(4, 4, 4, {Rgba{}, Rgba{}, Rgba{}, Rgba{}}, fill, None)}});
    PAL::IconImage image;
    ASSERT_TRUE(PAL::ReadIcon(good.data(), good.size(), image));
    // The file is 110 bytes: 22 of directory, 40 of header, 16 of palette, 16 of colour rows and
    // 16 of mask. Each shorter length must fail, down to an empty buffer and up to a mask lacking
    // its last byte.
    for (std::size_t length = 0; length < good.size(); ++length) {
        // Copies of exactly that length, so the sanitizers see any read past the end.
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(PAL::ReadIcon(cut.data(), cut.size(), image)) << length;
    }

    struct Damage {
        const char* what;
        std::size_t offset;
        uint8_t value;
    };
    const std::size_t dib = 6 + 16;
    // Offsets below 22 hit the icon header or its entry, where byte 18 starts the image offset:
    // 255 lies past the 110-byte file. The others are relative to the DIB: byte 5 makes the width
    // 0x4004, and 17 colours exceed the 16 that 4 bits can name.
    const Damage damages[] = {
        {"icon type", 2, 2},           {"no images", 4, 0},         {"entry outside the file", 18, 0xFF},
        {"huge width", dib + 5, 0x40}, {"zero height", dib + 8, 0}, {"compressed", dib + 16, 1},
        {"too many colours", dib + 32, 17},
    };
    for (const Damage& d : damages) {
        // A fresh copy each time keeps the damages separate, so a refusal is due to that one byte.
        Bytes bad = good;
        bad[d.offset] = d.value;
        EXPECT_FALSE(PAL::ReadIcon(bad.data(), bad.size(), image)) << d.what;
    }
    // A palette index beyond the colours in use.
    auto high = [](int, int) { return 5u; };
    // Index 5 fits in four bits, so the row data is well formed; it fails only against the two
    // colours declared.
    const Bytes outOfPalette = Ico({{2, 2, 4, Dib(2, 2, 4, {Rgba{}, Rgba{}}, high, None)}});
    Bytes withCount = outOfPalette;
    withCount[dib + 32] = 2;
    EXPECT_FALSE(PAL::ReadIcon(withCount.data(), withCount.size(), image));

    EXPECT_FALSE(PAL::ReadIcon(nullptr, 10, image));
    EXPECT_FALSE(PAL::ReadIconFile("/no/such/file.ico", image));
}

} // namespace
