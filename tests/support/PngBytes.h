#pragma once
// PNG files put together chunk by chunk, for tests that need what no encoder writes: short
// palettes, headers that claim other sizes, bytes after the end chunk.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test {

inline void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends a chunk: length, type, data, and the CRC over type and data.
inline void PutPngChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian32(png, static_cast<uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBigEndian32(png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// The bytes packed by zlib, as PNG image data and compressed text store them.
inline std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes)
{
    uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), 9);
    packed.resize(packedSize);
    return packed;
}

// A non-interlaced PNG of the given header fields whose rows (rows.size() / height bytes each,
// without filter bytes) are stored unfiltered. A non-empty palette (three bytes an entry) goes
// into a PLTE chunk, a non-empty transparency table into a tRNS chunk.
inline std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                                    const std::vector<uint8_t>& rows, const std::vector<uint8_t>& palette = {},
                                    const std::vector<uint8_t>& transparency = {})
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian32(header, width);
    PutBigEndian32(header, height);
    header.insert(header.end(), {bitDepth, colorType, 0, 0, 0});
    PutPngChunk(png, "IHDR", header);
    if (!palette.empty())
        PutPngChunk(png, "PLTE", palette);
    if (!transparency.empty())
        PutPngChunk(png, "tRNS", transparency);
    std::vector<uint8_t> filtered;
    const std::size_t rowBytes = height ? rows.size() / height : 0;
    for (uint32_t y = 0; y < height; ++y) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                        rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
    }
    PutPngChunk(png, "IDAT", Deflate(filtered));
    PutPngChunk(png, "IEND", {});
    return png;
}

// The PNG with other width and height in its header, and the header's CRC to match.
inline std::vector<uint8_t> PngWithSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> sizes;
    PutBigEndian32(sizes, width);
    PutBigEndian32(sizes, height);
    std::memcpy(png.data() + 16, sizes.data(), 8);
    std::vector<uint8_t> crc;
    PutBigEndian32(crc, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
    std::memcpy(png.data() + 29, crc.data(), 4);
    return png;
}

} // namespace test
