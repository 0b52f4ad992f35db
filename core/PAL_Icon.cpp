/*
 * Turns the bytes of an icon file into one RGBA picture. ReadIconFile loads the file and hands it
 * to ReadIcon, which checks the directory, ranks the usable entries by area and colour depth, and
 * tries them in that order until one decodes. The first bytes of an entry's data choose between
 * the PNG and the DIB decoder. Each attempt fills a picture of its own, so the caller's image
 * changes only on success.
 */
#include "core/PAL_Icon.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Internal_ImageDecode.h"

namespace PAL {

namespace {

// Larger images than this are not icons; refusing them keeps a damaged header from asking for
// gigabytes.
constexpr int MaxIconSide = 1024;

bool DecodePng(const uint8_t* data, std::size_t size, IconImage& image)
{
    int width = 0;
    int height = 0;
    const ImagePixels pixels = DecodeImageBytes(data, size, MaxIconSide, width, height);
    if (!pixels)
        return false;
    image.width = width;
    image.height = height;
    // The copy takes 4 bytes per pixel and happens only after a successful decode, so a failed one
    // leaves image as it was.
    image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return true;
}

// A DIB as stored in an icon: the header's height counts the colour rows and the mask rows;
// rows run bottom up, each padded to 4 bytes; the AND mask marks transparent pixels with 1.
bool DecodeDib(const uint8_t* data, std::size_t size, IconImage& image)
{
    if (size < 40)
        return false;
    const uint32_t headerSize = ReadU32(data);
    const auto width = static_cast<int32_t>(ReadU32(data + 4));
    const auto doubleHeight = static_cast<int32_t>(ReadU32(data + 8));
    const int bits = ReadU16(data + 14);
    const uint32_t compression = ReadU32(data + 16);
    const uint32_t colorsUsed = ReadU32(data + 32);
    // The header may be longer than 40 bytes, and the palette starts where it ends. Compressed
    // rows are refused because the loops below read plain pixels.
    if (headerSize < 40 || headerSize > size || compression != 0)
        return false;
    // A 32 x 32 icon stores 64 here. Negative heights and a stored height of 1 are both refused by
    // the range check.
    const int height = doubleHeight / 2;
    if (width <= 0 || width > MaxIconSide || height <= 0 || height > MaxIconSide)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;

    std::size_t paletteCount = 0;
    if (bits <= 8) {
        // Zero means a full palette, 16 entries at 4 bits. A count larger than the depth can
        // address is refused, which also keeps the offsets below small.
        paletteCount = colorsUsed != 0 ? colorsUsed : (1u << bits);
        if (paletteCount > (1u << bits))
            return false;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t paletteOffset = headerSize;
    const std::size_t colorOffset = paletteOffset + paletteCount * 4;
    // Rows round up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 *
    // 4 = 16 bytes.
    const std::size_t colorStride = (w * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    const std::size_t maskOffset = colorOffset + colorStride * h;
    const std::size_t maskStride = (w + 31) / 32 * 4;
    if (maskOffset > size)
        return false;
    // 32-bit images carry their own alpha; some writers leave their mask out.
    const bool hasMask = maskOffset + maskStride * h <= size;
    if (!hasMask && bits != 32)
        return false;

    image.width = width;
    image.height = height;
    image.rgba.assign(w * h * 4, 0);
    bool anyAlpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        const uint8_t* src = data + colorOffset + (h - 1 - row) * colorStride;
        uint8_t* dst = image.rgba.data() + row * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            uint8_t b = 0;
            uint8_t g = 0;
            uint8_t r = 0;
            uint8_t a = 255;
            if (bits <= 8) {
                const std::size_t bit = x * static_cast<std::size_t>(bits);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 gives bit 8, so
                // byte 1 and shift 4; x = 3 gives bit 12, so byte 1 and shift 0.
                const unsigned shift = static_cast<unsigned>(8 - bits - static_cast<int>(bit % 8));
                const std::size_t index = (src[bit / 8] >> shift) & ((1u << bits) - 1);
                // A short palette can leave indexes without an entry; reading one would take pixel
                // bytes for a colour.
                if (index >= paletteCount)
                    return false;
                const uint8_t* entry = data + paletteOffset + index * 4;
                b = entry[0];
                g = entry[1];
                r = entry[2];
            } else {
                const uint8_t* px = src + x * static_cast<std::size_t>(bits / 8);
                b = px[0];
                g = px[1];
                r = px[2];
                if (bits == 32) {
                    a = px[3];
                    anyAlpha = anyAlpha || a != 0;
                }
            }
            dst[x * 4 + 0] = r;
            dst[x * 4 + 1] = g;
            dst[x * 4 + 2] = b;
            dst[x * 4 + 3] = a;
        }
    }
    // The mask decides wherever the colour data has no alpha of its own.
    if (hasMask && (bits != 32 || !anyAlpha)) {
        for (std::size_t row = 0; row < h; ++row) {
            const uint8_t* mask = data + maskOffset + (h - 1 - row) * maskStride;
            uint8_t* dst = image.rgba.data() + row * w * 4;
            for (std::size_t x = 0; x < w; ++x)
                dst[x * 4 + 3] = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        }
    }
    return true;
}

// Width, height and bits come from the directory and serve only for ranking; the decoders take the
// real size from the image data.
struct Entry {
    int width;
    int height;
    int bits;
    std::size_t offset;
    std::size_t size;
};

} // namespace

bool ReadIcon(const uint8_t* data, std::size_t size, IconImage& image)
{
    if (!data || size < 6 || ReadU16(data) != 0 || ReadU16(data + 2) != 1)
        return false;
    const std::size_t count = ReadU16(data + 4);
    if (count == 0 || 6 + count * 16 > size)
        return false;

    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 6 + i * 16;
        Entry entry;
        // The size byte cannot hold 256, so 0 stands for it.
        entry.width = e[0] == 0 ? 256 : e[0];
        entry.height = e[1] == 0 ? 256 : e[1];
        entry.bits = ReadU16(e + 6);
        entry.size = ReadU32(e + 8);
        entry.offset = ReadU32(e + 12);
        // Subtracting after the offset check avoids a sum that could overflow. An entry reaching
        // outside the file is skipped, so the others still get their chance.
        if (entry.offset < 6 + count * 16 || entry.offset > size || entry.size > size - entry.offset)
            continue;
        entries.push_back(entry);
    }
    // Entries equal in area and depth keep their order in the file.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.width * a.height != b.width * b.height)
            return a.width * a.height > b.width * b.height;
        return a.bits > b.bits;
    });

    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Entry& entry : entries) {
        const uint8_t* p = data + entry.offset;
        IconImage decoded;
        const bool isPng = entry.size >= 8 && std::memcmp(p, pngSignature, 8) == 0;
        if (isPng ? DecodePng(p, entry.size, decoded) : DecodeDib(p, entry.size, decoded)) {
            image = std::move(decoded);
            return true;
        }
    }
    return false;
}

bool ReadIconFile(const char* nativePath, IconImage& image)
{
    if (!nativePath)
        return false;
    std::FILE* file = std::fopen(nativePath, "rb");
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    std::size_t n = 0;
    // Icon files are small; anything beyond a few megabytes is not one.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && bytes.size() < (8u << 20))
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    // An empty file arrives here with size 0 and is refused by the first check in ReadIcon.
    return ReadIcon(bytes.data(), bytes.size(), image);
}

} // namespace PAL
