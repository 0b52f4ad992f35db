/*
 * Turns files or decoded images into packed RGBA pixels. The file constructor tries decoding, then
 * the raw format, then a generated pattern, and each failed step leaves the surface as it was for
 * the next. Decoded images arrive top row first and pass through ConvertImageRows, which flips
 * them and recolours fully transparent pixels. Raw pixels are taken in their stored order.
 */
#include "render/Renderer_Surface.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Internal_ImageDecode.h"

namespace Renderer {

namespace {
std::atomic<uint64_t> g_decodedImageFiles{0};
} // namespace

Surface::Surface(const Core::String& fileName, int maxSize)
{
    if (LoadImageFile(fileName))
        return;
    if (!fileName.empty()) {
        Core::DiskFile file;
        // The GL limit is queried only once the file has opened, so decoded images and missing
        // files never reach that call.
        if (file.Open(fileName, 0) && LoadRaw(file, maxSize < 0 ? QueryMaxTextureSize() : maxSize))
            return;
    }
    MakeSubstitute();
}

Surface::Surface(int width, int height, int format)
{
    // Negative sizes become 0, so -5 by 4 gives an empty pixel buffer.
    Assign(std::max(width, 0), std::max(height, 0), format);
}

void Surface::Assign(int width, int height, int format)
{
    m_format = format;
    m_width = width;
    m_height = height;
    m_pitch = width * 4;
    // Widening before the multiplication keeps the byte count from overflowing an int. assign also
    // zeroes pixels left from earlier contents.
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
}

bool Surface::LoadImageFile(const Core::String& fileName)
{
    DecodedImage image;
    if (!DecodeImageFile(fileName, image))
        return false;
    // The flipped copy is built in a temporary surface whose buffer is then swapped in, which
    // avoids a second pixel copy. The raw format's maxSize plays no part here; MaxDecodedSide is
    // the bound passed to the decoder.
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
    // Measured before the header is read, because the comparison below includes the header: a 2 x
    // 2 surface needs 16 + 16 = 32 bytes.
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

    // Pixels go into a local buffer and reach the members only after the last error check, which
    // keeps a failed read from altering the surface.
    std::vector<uint8_t> pixels(pixelBytes);
    // Reads go in pieces: a stream read takes a 32-bit count.
    constexpr uint64_t piece = 1u << 30;
    // A 32768 x 32768 surface holds 4 GiB, one more than a 32-bit count can express, so it is read
    // as four pieces of 1 GiB.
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
            // Both indices stay below 256, so the XOR fits a byte: row 3, column 5 gives grey 6.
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
    // The match is on these exact endings, so "photo.jpeg" is refused while "photo.jpg" passes.
    return upper.EndsWith(".PNG") || upper.EndsWith(".BMP") || upper.EndsWith(".JPG");
}

uint64_t GetDecodedImageFileCount() { return g_decodedImageFiles.load(std::memory_order_relaxed); }

bool DecodeImageFile(const Core::String& fileName, DecodedImage& out)
{
    if (!HasDecodableExtension(fileName))
        return false;
    std::vector<uint8_t> bytes;
    {
        // The inner scope ends the file object's life before decoding starts.
        Core::DiskFile file;
        if (!file.Open(fileName, 0))
            return false;
        // Counted once the file opens, so one that then fails to read or decode is included.
        // Relaxed order suffices because the counter guards no other data.
        g_decodedImageFiles.fetch_add(1, std::memory_order_relaxed);
        const uint64_t size = file.GetRemaining();
        if (size == Core::File::UnknownRemaining || size == 0 || size > 0x7fffffff)
            return false;
        bytes.resize(static_cast<std::size_t>(size));
        file.Read(bytes.data(), static_cast<uint32_t>(size));
        if (file.HasError())
            return false;
    }
    int width = 0, height = 0;
    PAL::ImagePixels pixels = PAL::DecodeImageBytes(bytes.data(), bytes.size(), MaxDecodedSide, width, height);
    if (!pixels)
        return false;
    // out is written only after a successful decode; ownership of the pixels moves to it.
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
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
        // Neighbours count equally whatever their non-zero alpha, so one with alpha 1 weighs as
        // much as an opaque one.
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

// Source row y lands in row height - 1 - y: with height 4, rows [0, 2) fill output rows 3 and 2.
// Transparent pixels also look at rows just outside the range, so pixels must be the whole image,
// and out must be a separate buffer or filled colours would feed into later averages.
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
    // size stays 0 when the query writes nothing, which selects the fallback.
    return size > 0 ? size : FallbackMaxTextureSize;
}

} // namespace Renderer
