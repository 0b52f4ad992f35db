#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/Renderer_Surface.h"
#include "render/TestImages.h"
#include "support/LargestAllocation.h"
#include "support/PngBytes.h"

// After <cstdio>: it uses FILE without including anything.
#include <jpeglib.h>

using Renderer::Surface;
using namespace TestImages;

namespace {

using Rgba = std::array<int, 4>;

Rgba PixelAt(const Surface& s, int memoryRow, int column)
{
    const uint8_t* p = s.GetPixels() + (static_cast<std::size_t>(memoryRow) * s.GetWidth() + column) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool IsSubstitute(const Surface& s)
{
    return s.GetWidth() == 256 && s.GetHeight() == 256 && s.GetPitch() == 1024 && PixelAt(s, 3, 5) == Rgba{6, 6, 6, 255} &&
           PixelAt(s, 255, 0) == Rgba{255, 255, 255, 255};
}

// Decodes the file; with the sanitizers' hooks, also fails the test when the decode allocated
// 16 MiB or more in one piece.
bool DecodesWithinMemory(const std::string& path, Renderer::DecodedImage& image)
{
    bool decoded = false;
#ifdef ENGINE_HAS_ASAN_HOOKS
    const std::size_t largest = test::LargestAllocation([&] { decoded = Renderer::DecodeImageFile(Core::String(path), image); });
    EXPECT_LT(largest, std::size_t(16) << 20);
#else
    decoded = Renderer::DecodeImageFile(Core::String(path), image);
#endif
    return decoded;
}

bool Decodes(const std::string& path)
{
    Renderer::DecodedImage image;
    return DecodesWithinMemory(path, image);
}

// The JPEG with other width and height in its frame header.
std::vector<uint8_t> JpegWithSize(std::vector<uint8_t> jpg, uint16_t width, uint16_t height)
{
    std::size_t frame = 2;
    while (frame + 9 < jpg.size() && !(jpg[frame] == 0xFF && jpg[frame + 1] == 0xC0))
        ++frame;
    if (frame + 9 >= jpg.size()) {
        ADD_FAILURE() << "no frame header";
        return jpg;
    }
    jpg[frame + 5] = static_cast<uint8_t>(height >> 8);
    jpg[frame + 6] = static_cast<uint8_t>(height);
    jpg[frame + 7] = static_cast<uint8_t>(width >> 8);
    jpg[frame + 8] = static_cast<uint8_t>(width);
    return jpg;
}

// The BMP with other width and height in its header.
std::vector<uint8_t> BmpWithSize(std::vector<uint8_t> bmp, uint32_t width, uint32_t height)
{
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<uint8_t>(width >> (8 * i));
        bmp[22 + i] = static_cast<uint8_t>(height >> (8 * i));
    }
    return bmp;
}

// An uncompressed 8-bit BMP with the given palette (R, G, B an entry) and one index a pixel,
// rows given top first.
std::vector<uint8_t> PaletteBmp(int width, int height, const std::vector<uint8_t>& palette,
                                const std::vector<uint8_t>& indices)
{
    const uint32_t entries = static_cast<uint32_t>(palette.size() / 3);
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + entries * 4;
    std::vector<uint8_t> bmp = {'B', 'M'};
    PutU32(bmp, offset + stride * static_cast<uint32_t>(height));
    PutU32(bmp, 0);
    PutU32(bmp, offset);
    PutU32(bmp, 40);
    PutU32(bmp, static_cast<uint32_t>(width));
    PutU32(bmp, static_cast<uint32_t>(height));
    bmp.insert(bmp.end(), {1, 0, 8, 0});
    for (uint32_t v : {0u, stride * static_cast<uint32_t>(height), 2835u, 2835u, entries, 0u})
        PutU32(bmp, v);
    for (uint32_t i = 0; i < entries; ++i)
        bmp.insert(bmp.end(), {palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0});
    for (int row = height - 1; row >= 0; --row) {
        const auto first = indices.begin() + static_cast<std::ptrdiff_t>(row) * width;
        bmp.insert(bmp.end(), first, first + width);
        bmp.insert(bmp.end(), stride - static_cast<uint32_t>(width), 0);
    }
    return bmp;
}

// A BMP of 16-, 24- or 32-bit pixel values, rows given top first (stored top down when the height
// is negative). The masks (red, green, blue, alpha) fill the fields of headers larger than 40
// bytes, or follow a 40-byte header: three of them, four for alpha bit fields (compression 6).
std::vector<uint8_t> MaskedBmp(int width, int height, uint16_t bits, uint32_t compression, uint32_t headerSize,
                               const std::array<uint32_t, 4>& masks, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> header;
    PutU32(header, headerSize);
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {1, 0, static_cast<uint8_t>(bits), 0});
    for (uint32_t v : {compression, 0u, 2835u, 2835u, 0u, 0u})
        PutU32(header, v);
    if (headerSize > 40 || compression != 0) {
        for (int c = 0; c < (headerSize > 40 || compression == 6 ? 4 : 3); ++c)
            PutU32(header, masks[c]);
        if (headerSize > 40)
            header.resize(headerSize);
    }
    const int rows = height < 0 ? -height : height;
    const std::size_t pixelBytes = bits / 8;
    const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    std::vector<uint8_t> body(stride * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
        const std::size_t stored = static_cast<std::size_t>(height < 0 ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x)
            for (std::size_t i = 0; i < pixelBytes; ++i)
                body[stored * stride + static_cast<std::size_t>(x) * pixelBytes + i] =
                    static_cast<uint8_t>(values[static_cast<std::size_t>(y * width + x)] >> (8 * i));
    }
    std::vector<uint8_t> bmp = {'B', 'M'};
    const auto offset = static_cast<uint32_t>(14 + header.size());
    PutU32(bmp, offset + static_cast<uint32_t>(body.size()));
    PutU32(bmp, 0);
    PutU32(bmp, offset);
    bmp.insert(bmp.end(), header.begin(), header.end());
    bmp.insert(bmp.end(), body.begin(), body.end());
    return bmp;
}

} // namespace

TEST(Surface, DecodedImagesStartWithTheBottomRow)
{
    TempFolder dir;
    // Top row red, green; bottom row blue, white.
    const Pixels pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    WritePng(dir / "a.png", 2, 2, pixels);
    WriteBmp(dir / "a.bmp", 2, 2, pixels);
    for (const char* name : {"a.png", "a.bmp"}) {
        SCOPED_TRACE(name);
        Surface s(Core::String(dir / name));
        ASSERT_EQ(s.GetWidth(), 2);
        ASSERT_EQ(s.GetHeight(), 2);
        EXPECT_EQ(s.GetPitch(), 8);
        EXPECT_EQ(s.GetFormat(), 0);
        EXPECT_EQ(PixelAt(s, 0, 0), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(PixelAt(s, 0, 1), (Rgba{255, 255, 255, 255}));
        EXPECT_EQ(PixelAt(s, 1, 0), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(PixelAt(s, 1, 1), (Rgba{0, 255, 0, 255}));
    }
}

TEST(Surface, JpegDecodes)
{
    TempFolder dir;
    WriteJpg(dir / "grey.jpg", 8, 8, Solid(8, 8, {128, 128, 128, 255}));
    Surface s(Core::String(dir / "grey.jpg"));
    ASSERT_EQ(s.GetWidth(), 8);
    const Rgba p = PixelAt(s, 4, 4);
    EXPECT_NEAR(p[0], 128, 3);
    EXPECT_EQ(p[3], 255);
}

// A JPEG written by libjpeg from RGB or four-colour pixels (C, M, Y, K as Adobe stores them,
// inverted), in libjpeg's own progression of scans when asked.
std::vector<uint8_t> LibjpegJpeg(int width, int height, J_COLOR_SPACE space, const std::vector<uint8_t>& samples,
                                 bool progressive = false)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = space == JCS_CMYK ? 4 : 3;
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<std::size_t>(y) * width * info.input_components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(Surface, CmykJpegsDecodeToRgb)
{
    TempFolder dir;
    // 8 x 8 of one colour: stored cyan 255 and black 255 leave full red; stored yellow 0 no blue.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 64; ++i)
        cmyk.insert(cmyk.end(), {255, 128, 0, 200});
    WriteBytes(dir / "cmyk.jpg", LibjpegJpeg(8, 8, JCS_CMYK, cmyk));
    Renderer::DecodedImage image;
    ASSERT_TRUE(Renderer::DecodeImageFile(Core::String(dir / "cmyk.jpg"), image));
    ASSERT_EQ(image.width, 8);
    const uint8_t* p = image.pixels.get() + (3 * 8 + 3) * 4;
    EXPECT_NEAR(p[0], 200, 2); // 255 * 200 / 255
    EXPECT_NEAR(p[1], 100, 2); // 128 * 200 / 255
    EXPECT_NEAR(p[2], 0, 2);
    EXPECT_EQ(p[3], 255);
}

// Every scan is a pass over all the image's blocks, even one that carries no data: thousands of
// empty scans, ten bytes each, would decode as a success for as long as thousands of images.
TEST(Surface, JpegsOfMoreScansThanAnyEncoderWritesAreRefused)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64 * 64; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 64), 90});
    const std::vector<uint8_t> jpg = LibjpegJpeg(64, 64, JCS_RGB, rgb, true);
    ASSERT_EQ(std::vector<uint8_t>(jpg.end() - 2, jpg.end()), (std::vector<uint8_t>{0xFF, 0xD9}));
    // Before the end marker: scans of AC coefficients 1 to 63 of the first component, without data.
    auto withEmptyScans = [&](int count) {
        std::vector<uint8_t> out(jpg.begin(), jpg.end() - 2);
        for (int i = 0; i < count; ++i)
            out.insert(out.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0});
        out.insert(out.end(), {0xFF, 0xD9});
        return out;
    };
    const struct {
        const char* name;
        int extraScans;
        bool decodes;
    } cases[] = {
        {"progressive.jpg", 0, true},
        // Fifty scans in all, several times what any encoder writes.
        {"fifty_scans.jpg", 40, true},
        {"thousand_scans.jpg", 1000, false},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, withEmptyScans(c.extraScans));
        EXPECT_EQ(Decodes(dir / c.name), c.decodes);
    }
}

// Headers that declare more than their files hold: each is refused before the decoder allocates
// what it declares (hundreds of megabytes to gigabytes, from files of a few hundred bytes).
// The JPEG with its AC Huffman tables left out of every table segment; its scan still names them.
std::vector<uint8_t> WithoutAcTables(const std::vector<uint8_t>& jpg)
{
    std::vector<uint8_t> out(jpg.begin(), jpg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpg.size() && jpg[at] == 0xFF && jpg[at + 1] != 0xDA) {
        const std::size_t length = (std::size_t{jpg[at + 2]} << 8) | jpg[at + 3];
        if (jpg[at + 1] != 0xC4) {
            out.insert(out.end(), jpg.begin() + at, jpg.begin() + at + 2 + length);
        } else {
            std::vector<uint8_t> tables;
            for (std::size_t p = at + 4; p < at + 2 + length;) {
                std::size_t codes = 0;
                for (int i = 1; i <= 16; ++i)
                    codes += jpg[p + i];
                if ((jpg[p] >> 4) == 0)
                    tables.insert(tables.end(), jpg.begin() + p, jpg.begin() + p + 17 + codes);
                p += 17 + codes;
            }
            out.insert(out.end(), {0xFF, 0xC4, uint8_t((tables.size() + 2) >> 8), uint8_t(tables.size() + 2)});
            out.insert(out.end(), tables.begin(), tables.end());
        }
        at += 2 + length;
    }
    out.insert(out.end(), jpg.begin() + at, jpg.end());
    return out;
}

// The decoder would read the tables it never built from whatever its allocation held before: after
// earlier decodes that can abort the whole process.
TEST(Surface, AJpegScanNamingAHuffmanTableNeverDefinedIsRefused)
{
    TempFolder dir;
    WriteJpg(dir / "small.jpg", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    const std::vector<uint8_t> jpg = ReadBytes(dir / "small.jpg");
    const std::vector<uint8_t> damaged = WithoutAcTables(jpg);
    ASSERT_LT(damaged.size(), jpg.size());
    WriteBytes(dir / "no_ac_tables.jpg", damaged);
    Renderer::DecodedImage image;
    EXPECT_FALSE(Renderer::DecodeImageFile(Core::String(dir / "no_ac_tables.jpg"), image));
    EXPECT_TRUE(Renderer::DecodeImageFile(Core::String(dir / "small.jpg"), image));
}

// A frame naming quantization tables no segment defined: the earlier decoder scaled every
// coefficient by whatever its allocation held, memory the file never wrote.
TEST(Surface, AJpegFrameNamingAQuantizationTableNeverDefinedIsRefused)
{
    TempFolder dir;
    WriteJpg(dir / "small.jpg", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    const std::vector<uint8_t> jpg = ReadBytes(dir / "small.jpg");
    // Every segment before the scan except the quantization tables (marker 0xDB).
    std::vector<uint8_t> damaged(jpg.begin(), jpg.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= jpg.size() && jpg[at] == 0xFF && jpg[at + 1] != 0xDA) {
        const std::size_t end = at + 2 + ((std::size_t{jpg[at + 2]} << 8) | jpg[at + 3]);
        if (jpg[at + 1] != 0xDB)
            damaged.insert(damaged.end(), jpg.begin() + static_cast<std::ptrdiff_t>(at), jpg.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    damaged.insert(damaged.end(), jpg.begin() + static_cast<std::ptrdiff_t>(at), jpg.end());
    ASSERT_LT(damaged.size() + 64, jpg.size());
    WriteBytes(dir / "no_quantization.jpg", damaged);
    EXPECT_FALSE(Decodes(dir / "no_quantization.jpg"));
}

TEST(Surface, ImageFilesDeclaringMoreThanTheyHoldAreRefused)
{
    TempFolder dir;
    WritePng(dir / "small.png", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    WriteJpg(dir / "small.jpg", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    WriteBmp(dir / "small.bmp", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    const std::vector<uint8_t> png = ReadBytes(dir / "small.png");
    const std::vector<uint8_t> jpg = ReadBytes(dir / "small.jpg");
    const std::vector<uint8_t> bmp = ReadBytes(dir / "small.bmp");
    ASSERT_GT(png.size(), 40u);
    // 16000 x 16000 pixels in the PNG header, the JPEG frame header and the BMP header.
    WriteBytes(dir / "wide.png", test::PngWithSize(png, 16000, 16000));
    WriteBytes(dir / "wide.jpg", JpegWithSize(jpg, 16000, 16000));
    WriteBytes(dir / "wide.bmp", BmpWithSize(bmp, 16000, 16000));
    // The first chunk after the header claims 1.5 gigabytes.
    std::vector<uint8_t> longChunk = png;
    longChunk[33] = 0x60;
    WriteBytes(dir / "chunk.png", longChunk);
    for (const char* name : {"wide.png", "wide.jpg", "wide.bmp", "chunk.png"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Decodes(dir / name));
    }

    // Files that hold what they declare decode, the densest kinds too: a large image of one grey
    // compresses to a few kilobytes.
    WritePng(dir / "flat.png", 512, 512, Solid(512, 512, {90, 90, 90, 255}));
    WriteJpg(dir / "flat.jpg", 256, 256, Solid(256, 256, {90, 90, 90, 255}));
    for (const char* name : {"small.png", "small.jpg", "small.bmp", "flat.png", "flat.jpg"}) {
        SCOPED_TRACE(name);
        Renderer::DecodedImage image;
        EXPECT_TRUE(Renderer::DecodeImageFile(Core::String(dir / name), image));
        EXPECT_GT(image.width, 0);
    }
}

// Bytes after an image's end carry none of it, so they buy its header no pixels. Each file
// declares 4096 x 4096 pixels (64 MiB) and is followed by 1 KB of zeros, which would pay for them
// if the limit were measured against the whole file.
TEST(Surface, BytesAfterAnImageBuyItNoPixels)
{
    TempFolder dir;
    const Pixels grey = Solid(16, 16, {90, 90, 90, 255});
    WritePng(dir / "small.png", 16, 16, grey);
    WriteJpg(dir / "small.jpg", 16, 16, grey);
    WriteBmp(dir / "small.bmp", 16, 16, grey);
    const std::vector<uint8_t> png = ReadBytes(dir / "small.png");
    const std::vector<uint8_t> jpg = ReadBytes(dir / "small.jpg");
    const std::vector<uint8_t> bmp = ReadBytes(dir / "small.bmp");
    auto padded = [](std::vector<uint8_t> bytes) {
        bytes.insert(bytes.end(), 1024, 0);
        return bytes;
    };
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {
        {"declared.png", padded(test::PngWithSize(png, 4096, 4096)), false},
        {"declared.jpg", padded(JpegWithSize(jpg, 4096, 4096)), false},
        {"declared.bmp", padded(BmpWithSize(bmp, 4096, 4096)), false},
        // Bytes after the end are no fault in themselves.
        {"padded.png", padded(png), true},
        {"padded.jpg", padded(jpg), true},
        {"padded.bmp", padded(bmp), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, c.bytes);
        Renderer::DecodedImage image;
        EXPECT_EQ(DecodesWithinMemory(dir / c.name, image), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(image.width, 16);
        }
    }
}

// Chunks the decoder has no use for are skipped unread: libpng would inflate each compressed text
// chunk, megabytes from a few kilobytes of file, and keep them all to the end of the decode.
TEST(Surface, PngTextChunksCostNoMemory)
{
    const std::vector<uint8_t> rows = {10, 20, 30, 40, 50, 60, 70, 80};
    const std::vector<uint8_t> png = test::MakePng(2, 1, 8, 6, rows);
    ASSERT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // After the header: compressed text chunks of both kinds, 4 MB of text each.
    const std::vector<uint8_t> text = test::Deflate(std::vector<uint8_t>(4 << 20, 'A'));
    std::vector<uint8_t> zTXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    zTXt.insert(zTXt.end(), text.begin(), text.end());
    // Keyword, compressed, deflate, no language, no translated keyword.
    std::vector<uint8_t> iTXt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0};
    iTXt.insert(iTXt.end(), text.begin(), text.end());
    std::vector<uint8_t> withText(png.begin(), png.begin() + 33);
    for (int i = 0; i < 4; ++i) {
        test::PutPngChunk(withText, "zTXt", zTXt);
        test::PutPngChunk(withText, "iTXt", iTXt);
    }
    withText.insert(withText.end(), png.begin() + 33, png.end());
    ASSERT_LT(withText.size(), std::size_t(64) << 10);
    TempFolder dir;
    WriteBytes(dir / "text.png", withText);
    Renderer::DecodedImage image;
    bool decoded = false;
#ifdef ENGINE_HAS_ASAN_HOOKS
    // The file, libpng's and zlib's state and the pixels, not 32 MB of text.
    EXPECT_LT(test::MeasureAllocations([&] { decoded = Renderer::DecodeImageFile(Core::String(dir / "text.png"), image); }).total,
              std::size_t(1) << 20);
#else
    decoded = Renderer::DecodeImageFile(Core::String(dir / "text.png"), image);
#endif
    ASSERT_TRUE(decoded);
    ASSERT_EQ(image.width, 2);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + 8), rows);
}

// Pixels that name palette entries the file never defined: the decoder would give them the
// colours its table held from before, memory the file never wrote.
TEST(Surface, PaletteIndicesBeyondThePaletteAreRefused)
{
    TempFolder dir;
    std::vector<uint8_t> indices(16 * 16);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> oneEntry = {200, 100, 50};
    WriteBytes(dir / "short8.png", test::MakePng(16, 16, 8, 3, indices, oneEntry));
    // One bit a pixel: every second pixel names entry 1.
    WriteBytes(dir / "short1.png", test::MakePng(16, 16, 1, 3, std::vector<uint8_t>(16 * 2, 0x55), oneEntry));
    WriteBytes(dir / "short8.bmp", PaletteBmp(16, 16, oneEntry, indices));
    for (const char* name : {"short8.png", "short1.png", "short8.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Decodes(dir / name));
    }

    // Within the palette every entry gives its colour; tRNS gives the alpha of the entries it
    // covers, the others are opaque.
    const std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<uint8_t> alpha = {0, 128};
    WriteBytes(dir / "three8.png", test::MakePng(3, 1, 8, 3, {0, 1, 2}, palette, alpha));
    WriteBytes(dir / "three2.png", test::MakePng(3, 1, 2, 3, {0x18}, palette, alpha));
    WriteBytes(dir / "three8.bmp", PaletteBmp(3, 1, palette, {0, 1, 2}));
    const std::vector<uint8_t> translucent = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255};
    const std::vector<uint8_t> opaque = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255};
    const struct {
        const char* name;
        const std::vector<uint8_t>& pixels;
    } cases[] = {{"three8.png", translucent}, {"three2.png", translucent}, {"three8.bmp", opaque}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer::DecodedImage image;
        ASSERT_TRUE(Renderer::DecodeImageFile(Core::String(dir / c.name), image));
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 1);
        EXPECT_EQ(std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + 12), c.pixels);
    }
}

// 16- and 32-bit pixels are laid out by masks, whatever they are and whichever header holds them
// (the layouts of bmpsuite's bit-field images); channels of n bits scale to 8 rounded to the
// nearest. Masks that are split, overlap or reach past the pixel are damage.
TEST(Surface, BmpBitFieldsDecodeWhateverTheirMasks)
{
    const struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        uint32_t headerSize;
        std::array<uint32_t, 4> masks;
        int width;
        int height;
        std::vector<uint32_t> values;
        // Top row first; none when the file is refused.
        std::vector<uint8_t> rgba;
    } cases[] = {
        // rgb32bf.bmp's masks, which SDL has no pixel format for.
        {"rgb32bf", 32, 3, 40, {0xff000000, 0x00000ff0, 0x00ff0000, 0}, 2, 1, {0x12560340, 0xff800000},
         {0x12, 0x34, 0x56, 255, 255, 0, 128, 255}},
        {"565", 16, 3, 40, {0xf800, 0x07e0, 0x001f, 0}, 1, 2, {0x1b04, 0xffff}, {25, 97, 33, 255, 255, 255, 255, 255}},
        // Uncompressed: five bits a colour, the top bit unused.
        {"555", 16, 0, 40, {}, 2, 1, {0x0c9f, 0xffff}, {25, 33, 255, 255, 255, 255, 255, 255}},
        {"231", 16, 3, 40, {0x0030, 0x000e, 0x0001, 0}, 2, 1, {0x0017, 0x002a}, {85, 109, 255, 255, 170, 182, 0, 255}},
        {"4444 in a V5 header", 16, 3, 124, {0x0f00, 0x00f0, 0x000f, 0xf000}, 2, 1, {0x8123, 0x0fff},
         {17, 34, 51, 136, 255, 255, 255, 0}},
        {"1924 in a V4 header", 16, 3, 108, {0x0800, 0x07fc, 0x0003, 0xf000}, 2, 1, {0x5992, 0xf7fc},
         {255, 50, 170, 85, 0, 255, 0, 255}},
        {"7187", 32, 3, 40, {0xfe000000, 0x01ffff80, 0x0000007f, 0}, 2, 1, {0xc986a001, 0xfe0000c0},
         {201, 195, 2, 255, 255, 0, 129, 255}},
        {"1010102 in a V5 header", 32, 3, 124, {0x000003ff, 0x000ffc00, 0x3ff00000, 0xc0000000}, 1, 1, {0x803803ff},
         {255, 128, 1, 170}},
        {"alpha bit fields", 32, 6, 40, {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000}, 1, 1, {0x80102030},
         {16, 32, 48, 128}},
        {"56-byte header, top down", 32, 3, 56, {0xff000000, 0x00ff0000, 0x0000ff00, 0x000000ff}, 1, -2,
         {0x11223344, 0xaabbccdd}, {0x11, 0x22, 0x33, 0x44, 0xaa, 0xbb, 0xcc, 0xdd}},
        {"split mask", 16, 3, 40, {0x0f0f, 0x00f0, 0, 0}, 1, 1, {0}, {}},
        {"overlapping masks", 32, 3, 40, {0x00ffff00, 0x0000ffff, 0xff000000, 0}, 1, 1, {0}, {}},
        {"mask past the pixel", 16, 3, 40, {0x1f0000, 0x07e0, 0x001f, 0}, 1, 1, {0}, {}},
        {"bit fields of 24-bit pixels", 24, 3, 40, {0xff0000, 0x00ff00, 0x0000ff, 0}, 1, 1, {0}, {}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "masked.bmp", MaskedBmp(c.width, c.height, c.bits, c.compression, c.headerSize, c.masks, c.values));
        Renderer::DecodedImage image;
        const bool decoded = DecodesWithinMemory(dir / "masked.bmp", image);
        EXPECT_EQ(decoded, !c.rgba.empty());
        if (!decoded || c.rgba.empty())
            continue;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, std::abs(c.height));
        if (image.width * image.height * 4 == static_cast<int>(c.rgba.size())) {
            EXPECT_EQ(std::vector<uint8_t>(image.pixels.get(), image.pixels.get() + c.rgba.size()), c.rgba);
        }
    }
}

// What the libraries find wrong comes back as a refusal, and the process goes on.
TEST(Surface, DecoderErrorsAreRefusals)
{
    TempFolder dir;
    WritePng(dir / "small.png", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    WriteJpg(dir / "small.jpg", 16, 16, Solid(16, 16, {10, 20, 30, 255}));
    const std::vector<uint8_t> png = ReadBytes(dir / "small.png");
    const std::vector<uint8_t> jpg = ReadBytes(dir / "small.jpg");
    ASSERT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    std::vector<uint8_t> badCrc = png;
    badCrc[png.size() - 13] ^= 1; // the last byte of the image data's CRC
    // Half of the image data, in a chunk of the right length and CRC.
    const std::size_t dataLength = (std::size_t{png[35]} << 8) | png[36];
    std::vector<uint8_t> cutData(png.begin(), png.begin() + 33);
    test::PutPngChunk(cutData, "IDAT", std::vector<uint8_t>(png.begin() + 41, png.begin() + 41 + static_cast<std::ptrdiff_t>(dataLength / 2)));
    test::PutPngChunk(cutData, "IEND", {});
    std::vector<uint8_t> badHeader = jpg;
    badHeader[3] = 0xC3; // the first segment becomes a lossless frame, which no decoder here takes
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"crc.png", badCrc},
        {"cut.png", cutData},
        {"header.jpg", badHeader},
        {"cut.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, c.bytes);
        EXPECT_FALSE(Decodes(dir / c.name));
    }
    EXPECT_TRUE(Decodes(dir / "small.png"));
    EXPECT_TRUE(Decodes(dir / "small.jpg"));
}

// Only PNG, BMP and JPEG content is decoded, each recognised by its signature whatever the name
// says: the other formats an image library may know go through decoders no check here covers.
TEST(Surface, OnlyPngBmpAndJpegContentIsDecoded)
{
    auto bytes = [](std::string text, std::initializer_list<uint8_t> more = {}) {
        std::vector<uint8_t> out(text.begin(), text.end());
        out.insert(out.end(), more);
        return out;
    };
    // Each a valid 2 x 2 (GIF 1 x 1) image of its format.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0,
                                      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    std::vector<uint8_t> pnm = bytes("P6\n2 2\n255\n");
    pnm.insert(pnm.end(), 12, 7);
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    tga.insert(tga.end(), 12, 7);
    std::vector<uint8_t> psd = bytes("8BPS", {0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 8, 0, 3});
    psd.insert(psd.end(), 3 * 4 + 2, 0); // no mode data, resources or layers; raw channels
    psd.insert(psd.end(), 3 * 4, 7);
    std::vector<uint8_t> hdr = bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n");
    hdr.insert(hdr.end(), 16, 128);
    const struct {
        const char* format;
        std::vector<uint8_t> bytes;
    } others[] = {{"gif", gif}, {"pnm", pnm}, {"tga", tga}, {"psd", psd}, {"hdr", hdr}};
    TempFolder dir;
    for (const auto& other : others) {
        for (const char* ending : {".png", ".bmp", ".jpg"}) {
            const std::string name = std::string(other.format) + ending;
            SCOPED_TRACE(name);
            WriteBytes(dir / name, other.bytes);
            EXPECT_FALSE(Decodes(dir / name));
        }
    }

    // Among the three, the content decides.
    WritePng(dir / "png.jpg", 2, 2, Solid(2, 2, {1, 2, 3, 255}));
    WriteJpg(dir / "jpg.bmp", 2, 2, Solid(2, 2, {1, 2, 3, 255}));
    WriteBmp(dir / "bmp.png", 2, 2, Solid(2, 2, {1, 2, 3, 255}));
    for (const char* name : {"png.jpg", "jpg.bmp", "bmp.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Decodes(dir / name));
    }
}

// Every image the game ships decodes to exactly the pixels the earlier decoder gave
// (stb_image, still installed for resizing).
TEST(Surface, ShippedImagesDecodeToTheirEarlierPixels)
{
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ENGINE_SOURCE_DIR "/Resources")) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || !Renderer::HasDecodableExtension(Core::String(path)))
            continue;
        SCOPED_TRACE(path);
        Renderer::DecodedImage image;
        ASSERT_TRUE(Renderer::DecodeImageFile(Core::String(path), image));
        int width = 0, height = 0, channels = 0;
        stbi_uc* earlier = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(earlier, nullptr);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        if (image.width == width && image.height == height) {
            EXPECT_EQ(std::memcmp(image.pixels.get(), earlier, static_cast<std::size_t>(width) * height * 4), 0);
        }
        stbi_image_free(earlier);
        ++compared;
    }
    // The play level alone draws 42 of them.
    EXPECT_GE(compared, 42);
}

TEST(Surface, ExtensionDecidesWhetherTheDecoderRuns)
{
    TempFolder dir;
    const Pixels red = Solid(4, 2, {255, 0, 0, 255});
    struct Case {
        const char* name;
        bool decoded;
    } cases[] = {
        {"mixed.PnG", true}, {"upper.JPG", true /* decoded by content */},
        {"long.jpeg", false}, {"image.tga", false}, {"noextension", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePng(dir / c.name, 4, 2, red);
        Surface s(Core::String(dir / c.name));
        EXPECT_EQ(s.GetWidth() == 4, c.decoded);
        EXPECT_EQ(IsSubstitute(s), !c.decoded);
    }
    EXPECT_TRUE(Renderer::HasDecodableExtension("x.Jpg"));
    EXPECT_FALSE(Renderer::HasDecodableExtension("x.jpeg"));
}

TEST(Surface, EmptyOrMissingNamesGiveTheSubstitutePattern)
{
    EXPECT_TRUE(IsSubstitute(Surface(Core::String(""))));
    EXPECT_TRUE(IsSubstitute(Surface(Core::String("/nonexistent/folder/none.png"))));
    TempFolder dir;
    EXPECT_TRUE(IsSubstitute(Surface(Core::String(dir.Path())))); // a folder opens but is no image
}

TEST(Surface, TransparentPixelsTakeTheirVisibleNeighboursColour)
{
    TempFolder dir;
    // One row: opaque red, transparent (colour 10, 20, 30), opaque blue.
    const Pixels row = {255, 0, 0, 255, 10, 20, 30, 0, 0, 0, 255, 255};
    WritePng(dir / "row.png", 3, 1, row);
    Surface s(Core::String(dir / "row.png"));
    ASSERT_EQ(s.GetWidth(), 3);
    EXPECT_EQ(PixelAt(s, 0, 1), (Rgba{127, 0, 127, 0}));
    EXPECT_EQ(PixelAt(s, 0, 0), (Rgba{255, 0, 0, 255}));

    // Fills read the source, not each other: in red, clear, clear the last pixel sees no
    // visible neighbour and keeps its own colour.
    const Pixels chain = {255, 0, 0, 255, 1, 2, 3, 0, 4, 5, 6, 0};
    WritePng(dir / "chain.png", 3, 1, chain);
    Surface c(Core::String(dir / "chain.png"));
    EXPECT_EQ(PixelAt(c, 0, 1), (Rgba{255, 0, 0, 0}));
    EXPECT_EQ(PixelAt(c, 0, 2), (Rgba{4, 5, 6, 0}));

    const Pixels clear = Solid(2, 2, {9, 8, 7, 0});
    WritePng(dir / "clear.png", 2, 2, clear);
    Surface t(Core::String(dir / "clear.png"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(PixelAt(t, i / 2, i % 2), (Rgba{9, 8, 7, 0}));
}

TEST(Surface, FillAveragesDiagonalNeighboursToo)
{
    // 3 x 3, only the corners visible: the centre averages four neighbours.
    Pixels p(3 * 3 * 4, 0);
    auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* q = p.data() + (y * 3 + x) * 4;
        q[0] = r, q[1] = g, q[2] = b, q[3] = 255;
    };
    set(0, 0, 100, 0, 0);
    set(2, 0, 0, 100, 0);
    set(0, 2, 0, 0, 100);
    set(2, 2, 100, 100, 100);
    uint8_t out[4];
    Renderer::FillTransparentPixel(p.data(), 1, 1, 3, 3, 12, out);
    EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{50, 50, 50, 0}));
}

TEST(Surface, RawSurfaceFilesAreCheckedBeforeReading)
{
    TempFolder dir;
    std::vector<uint8_t> pixels2x3(2 * 3 * 4);
    for (std::size_t i = 0; i < pixels2x3.size(); ++i)
        pixels2x3[i] = static_cast<uint8_t>(i);

    std::vector<uint8_t> valid = RawSurface(2, 3, pixels2x3, 7);
    std::vector<uint8_t> shortPixels(valid.begin(), valid.end() - 1);
    std::vector<uint8_t> extraByte = valid;
    extraByte.push_back(0);
    std::vector<uint8_t> badPitch = valid;
    badPitch[12] = 99; // the stored pitch is not trusted, the sizes are

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"valid", valid, true},
        {"pitch", badPitch, true},
        {"empty", {}, false},
        {"header only part", std::vector<uint8_t>(valid.begin(), valid.begin() + 10), false},
        {"header only", RawSurface(2, 3, {}), false},
        {"short pixels", shortPixels, false},
        {"extra byte", extraByte, false},
        {"zero width", RawSurface(0, 3, {}), false},
        {"zero height", RawSurface(2, 0, {}), false},
        {"wider than the limit", RawSurface(65, 1, std::vector<uint8_t>(65 * 4)), false},
        {"at the limit", RawSurface(64, 1, std::vector<uint8_t>(64 * 4)), true},
        {"negative width", RawSurface(0xFFFFFFFEu, 1, {}), false},
        {"product overflows 32 bits", RawSurface(0x8000u, 0x8000u, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".raw");
        WriteBytes(path, c.bytes);
        Surface s(Core::String(path), 64);
        EXPECT_EQ(IsSubstitute(s), !c.accepted);
    }

    Surface s(Core::String(dir / "valid.raw"), 64);
    ASSERT_EQ(s.GetWidth(), 2);
    ASSERT_EQ(s.GetHeight(), 3);
    EXPECT_EQ(s.GetPitch(), 8);
    EXPECT_EQ(s.GetFormat(), 0); // whatever the file stores
    EXPECT_EQ(s.GetPixelVector(), pixels2x3);
}

TEST(Surface, BlankSurfaceIsZeroed)
{
    Surface s(3, 2, 0);
    EXPECT_EQ(s.GetPitch(), 12);
    EXPECT_EQ(s.GetPixelVector(), std::vector<uint8_t>(24, 0));
}
