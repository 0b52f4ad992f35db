#pragma once
// Decoding PNG, BMP and JPEG bytes into RGBA, for every reader of images that come from files.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace PAL {

// Little-endian fields of the headers of BMP and icon files.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Decoded pixels: RGBA, 4 bytes a pixel, rows top down; freed with std::free.
using ImagePixels = std::unique_ptr<uint8_t, void (*)(void*)>;

// The pixels of a PNG, BMP or JPEG held in memory, recognised by its signature whatever it is
// called, or null for anything else. libpng decodes PNG, libjpeg JPEG and SDL BMP, except BMP
// pixels of 16 and 32 bits laid out by masks, which are decoded here; before any of them
// allocates what a damaged header claims, images wider or taller than maxSide and headers
// declaring more pixels than the bytes carrying the image could hold are refused. Those bytes end
// with the PNG end chunk, the JPEG end marker or the last BMP row: what follows buys no pixels.
// PNG chunks other than the header, palette, transparency and image data are skipped unread.
// Also refused: PNG chunks running past the end, JPEG scans naming undefined Huffman tables, JPEGs
// of more scans than any encoder writes, palette indices beyond the palette, compressed BMPs and
// BMP masks that are split or overlap, and every error the libraries report.
ImagePixels DecodeImageBytes(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height);

} // namespace PAL
