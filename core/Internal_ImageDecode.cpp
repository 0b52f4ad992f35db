#include "core/Internal_ImageDecode.h"

#include <stb/stb_image.h>

#include <cstring>

namespace PAL {

namespace {

// No image format stores pixels more densely than this many bytes of RGBA for one byte of file:
// deflate at its best (1032 to 1) over rows of one bit a pixel, which become four bytes each, is
// about 33,000 to 1. A header that declares more pixels than its file could hold is damaged, and
// the decoder would allocate them all (and fill what the file lacks with zeros) all the same.
constexpr uint64_t MaxBytesPerFileByte = 65536;

// A PNG whose chunk lengths run past the end of the file: the decoder allocates each IDAT
// chunk's declared length, up to a gigabyte, before it finds the bytes missing.
bool HasOverlongPngChunk(const uint8_t* bytes, std::size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 || std::memcmp(bytes, signature, 8) != 0)
        return false;
    std::size_t at = 8;
    while (size - at >= 8) {
        const uint64_t length = (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) |
                                (uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        // Length, type, data and CRC.
        if (length + 12 > size - at)
            return true;
        // Whatever follows the end chunk is not read.
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0)
            return false;
        at += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

// A JPEG scan that names a Huffman table no segment before it defined: the decoder would read
// a table it never built, left as the allocation found it, and can abort the process.
bool HasUndefinedJpegHuffmanTable(const uint8_t* bytes, std::size_t size)
{
    std::size_t at = 0;
    // The decoder takes any run of fill bytes before the start-of-image marker.
    while (at < size && bytes[at] == 0xff)
        ++at;
    if (at == 0 || at >= size || bytes[at] != 0xd8)
        return false;
    ++at;
    bool defined[2][4] = {};
    bool progressive = false;
    for (;;) {
        // Entropy-coded data between segments is skipped: within it 0xff is followed by 0 or a restart.
        while (at < size && bytes[at] != 0xff)
            ++at;
        while (at < size && bytes[at] == 0xff)
            ++at;
        if (at >= size)
            return false;
        const uint8_t marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (marker == 0xd9 || size - at < 2)
            return false;
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        if (length < 2 || length > size - at)
            return false;
        const uint8_t* segment = bytes + at + 2;
        const std::size_t segmentSize = length - 2;
        if (marker == 0xc2) {
            progressive = true;
        } else if (marker == 0xc4) {
            for (std::size_t p = 0; p + 17 <= segmentSize;) {
                const int tableClass = segment[p] >> 4, id = segment[p] & 15;
                std::size_t codes = 0;
                for (int i = 1; i <= 16; ++i)
                    codes += segment[p + i];
                if (tableClass > 1 || id > 3 || p + 17 + codes > segmentSize)
                    return false;  // the decoder refuses the segment itself
                defined[tableClass][id] = true;
                p += 17 + codes;
            }
        } else if (marker == 0xda) {
            if (segmentSize < 1)
                return false;
            const std::size_t components = segment[0];
            if (segmentSize < 1 + 2 * components + 3)
                return false;
            const uint8_t first = segment[1 + 2 * components];
            const uint8_t approximation = segment[3 + 2 * components];
            // A progressive scan reads the DC table only in a first DC pass, the AC table only in
            // AC passes; a sequential scan reads both.
            const bool usesDc = !progressive || (first == 0 && (approximation >> 4) == 0);
            const bool usesAc = !progressive || first != 0;
            for (std::size_t c = 0; c < components; ++c) {
                const int dc = segment[2 + 2 * c] >> 4, ac = segment[2 + 2 * c] & 15;
                if (dc > 3 || ac > 3)
                    return false;
                if ((usesDc && !defined[0][dc]) || (usesAc && !defined[1][ac]))
                    return true;
            }
        }
        at += length;
    }
}
} // namespace

unsigned char* DecodeImageBytes(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height)
{
    if (size == 0 || size > 0x7fffffff)
        return nullptr;
    const int length = static_cast<int>(size);
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        width > maxSide || height > maxSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > size * MaxBytesPerFileByte ||
        HasOverlongPngChunk(bytes, size) || HasUndefinedJpegHuffmanTable(bytes, size))
        return nullptr;
    return stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
}

} // namespace PAL
