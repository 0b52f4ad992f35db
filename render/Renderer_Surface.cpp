#include "render/Renderer_Surface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/Core_File.h"

// The decoder is Debian's compiled stb, linked by the core.
#include <stb/stb_image.h>

namespace Renderer {

Surface::Surface(const Core::String& fileName, int maxSize)
{
    if (LoadImageFile(fileName))
        return;
    if (!fileName.empty()) {
        Core::DiskFile file;
        if (file.Open(fileName, 0) && LoadRaw(file, maxSize < 0 ? QueryMaxTextureSize() : maxSize))
            return;
    }
    MakeSubstitute();
}

Surface::Surface(int width, int height, int format)
{
    Assign(std::max(width, 0), std::max(height, 0), format);
}

void Surface::Assign(int width, int height, int format)
{
    m_format = format;
    m_width = width;
    m_height = height;
    m_pitch = width * 4;
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

bool Surface::LoadImageFile(const Core::String& fileName)
{
    DecodedImage image;
    if (!DecodeImageFile(fileName, image))
        return false;
    Core::SmartPtr<Surface> converted = SurfaceFromImage(image.pixels.get(), image.width, image.height);
    m_format = 0;
    m_width = converted->m_width;
    m_height = converted->m_height;
    m_pitch = converted->m_pitch;
    m_pixels.swap(converted->m_pixels);
    return true;
}

bool Surface::LoadRaw(Core::File& file, int maxSize)
{
    const uint64_t length = file.GetRemaining();
    uint32_t format = 0, width = 0, height = 0, pitch = 0;
    file >> format >> width >> height >> pitch;
    if (file.HasError())
        return false;
    const uint64_t limit = maxSize > 0 ? static_cast<uint64_t>(maxSize) : 0;
    if (width == 0 || height == 0 || width > limit || height > limit)
        return false;
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 4;
    if (length == Core::File::UnknownRemaining || length != RawHeaderSize + pixelBytes)
        return false;

    std::vector<uint8_t> pixels(pixelBytes);
    // Reads go in pieces: a stream read takes a 32-bit count.
    constexpr uint64_t piece = 1u << 30;
    for (uint64_t done = 0; done < pixelBytes; done += piece)
        file.Read(pixels.data() + done, static_cast<uint32_t>(std::min(piece, pixelBytes - done)));
    if (file.HasError())
        return false;

    m_format = static_cast<int32_t>(format);
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    // The stored pitch is not trusted: rows are always packed.
    m_pitch = m_width * 4;
    m_pixels.swap(pixels);
    return true;
}

void Surface::MakeSubstitute()
{
    Assign(SubstituteSize, SubstituteSize, 0);
    uint8_t* p = m_pixels.data();
    for (int i = 0; i < SubstituteSize; ++i) {
        for (int j = 0; j < SubstituteSize; ++j) {
            const auto grey = static_cast<uint8_t>(i ^ j);
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
            p += 4;
        }
    }
}

bool HasDecodableExtension(const Core::String& fileName)
{
    Core::String upper(fileName);
    upper.ToUpper();
    return upper.EndsWith(".PNG") || upper.EndsWith(".BMP") || upper.EndsWith(".JPG");
}

namespace {

// No image format stores pixels more densely than this many bytes of RGBA for one byte of file:
// deflate at its best (1032 to 1) over rows of one bit a pixel, which become four bytes each, is
// about 33,000 to 1. A header that declares more pixels than its file could hold is damaged, and
// the decoder would allocate them all (and fill what the file lacks with zeros) all the same.
constexpr uint64_t MaxBytesPerFileByte = 65536;

// A PNG whose chunk lengths run past the end of the file: the decoder allocates each IDAT
// chunk's declared length, up to a gigabyte, before it finds the bytes missing.
bool HasOverlongPngChunk(const std::vector<uint8_t>& bytes)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return false;
    std::size_t at = 8;
    while (bytes.size() - at >= 8) {
        const uint64_t length = (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) |
                                (uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        // Length, type, data and CRC.
        if (length + 12 > bytes.size() - at)
            return true;
        // Whatever follows the end chunk is not read.
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0)
            return false;
        at += static_cast<std::size_t>(length) + 12;
    }
    return false;
}

// A JPEG scan that names a Huffman table no segment before it defined: the decoder would read
// a table it never built, left as the allocation found it, and can abort the process.
bool HasUndefinedJpegHuffmanTable(const std::vector<uint8_t>& bytes)
{
    const std::size_t size = bytes.size();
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
        const uint8_t* segment = bytes.data() + at + 2;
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

bool DecodeImageFile(const Core::String& fileName, DecodedImage& out)
{
    if (!HasDecodableExtension(fileName))
        return false;
    std::vector<uint8_t> bytes;
    {
        Core::DiskFile file;
        if (!file.Open(fileName, 0))
            return false;
        const uint64_t size = file.GetRemaining();
        if (size == Core::File::UnknownRemaining || size == 0 || size > 0x7fffffff)
            return false;
        bytes.resize(static_cast<std::size_t>(size));
        file.Read(bytes.data(), static_cast<uint32_t>(size));
        if (file.HasError())
            return false;
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // The header first: a damaged one must not ask for gigabytes.
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) || width <= 0 || height <= 0 ||
        width > MaxDecodedSide || height > MaxDecodedSide ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > bytes.size() * MaxBytesPerFileByte ||
        HasOverlongPngChunk(bytes) || HasUndefinedJpegHuffmanTable(bytes))
        return false;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4);
    if (!pixels)
        return false;
    if (width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels = std::unique_ptr<uint8_t, void (*)(void*)>(pixels, &stbi_image_free);
    return true;
}

void FillTransparentPixel(const uint8_t* pixels, int x, int y, int width, int height, int stride, uint8_t* out)
{
    static constexpr int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    float sum[3] = {0, 0, 0};
    int count = 0;
    for (const auto& o : offsets) {
        const int nx = x + o[0];
        const int ny = y + o[1];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
            continue;
        const uint8_t* n = pixels + static_cast<std::size_t>(ny) * stride + static_cast<std::size_t>(nx) * 4;
        if (n[3] == 0)
            continue;
        sum[0] += n[0];
        sum[1] += n[1];
        sum[2] += n[2];
        ++count;
    }
    const uint8_t* self = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
    if (count == 0) {
        std::memcpy(out, self, 4);
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(sum[c] / static_cast<float>(count));
    out[3] = 0;
}

void ConvertImageRows(const uint8_t* pixels, int width, int height, int firstRow, int endRow, uint8_t* out)
{
    const int stride = width * 4;
    for (int y = endRow - 1; y >= firstRow; --y) {
        const uint8_t* row = pixels + static_cast<std::size_t>(y) * stride;
        uint8_t* to = out + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            if (p[3] == 0)
                FillTransparentPixel(pixels, x, y, width, height, stride, to);
            else
                std::memcpy(to, p, 4);
            to += 4;
        }
    }
}

Core::SmartPtr<Surface> SurfaceFromImage(const uint8_t* pixels, int width, int height)
{
    Core::SmartPtr<Surface> surface = CORE_NEW Surface(width, height, 0);
    ConvertImageRows(pixels, width, height, 0, height, surface->GetPixels());
    return surface;
}

int QueryMaxTextureSize()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size > 0 ? size : FallbackMaxTextureSize;
}

} // namespace Renderer
