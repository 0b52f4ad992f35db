#include "core/Internal_ImageDecode.h"

#include <SDL.h>
#include <png.h>

#include <array>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// After <cstdio>: it uses FILE without including anything.
#include <jpeglib.h>

namespace PAL {

namespace {

// No image format stores pixels more densely than this many bytes of RGBA for one byte of file:
// deflate at its best (1032 to 1) over rows of one bit a pixel, which become four bytes each, is
// about 33,000 to 1. A header that declares more pixels than its image's bytes could hold is
// damaged, and the decoder would allocate them all (and fill what the file lacks with zeros).
constexpr uint64_t MaxBytesPerFileByte = 65536;

bool FitsLimits(uint64_t width, uint64_t height, std::size_t carried, int maxSide)
{
    const auto side = static_cast<uint64_t>(maxSide);
    return width > 0 && height > 0 && width <= side && height <= side &&
           width * height * 4 <= static_cast<uint64_t>(carried) * MaxBytesPerFileByte;
}

ImagePixels NoPixels() { return ImagePixels(nullptr, &std::free); }

uint8_t* AllocatePixels(uint64_t width, uint64_t height)
{
    return static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(width * height * 4)));
}

// ---- PNG ---------------------------------------------------------------------------------------

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The bytes from the signature to the end of the end chunk (all of them when there is none), or 0
// when a chunk's length runs past the end of the file.
std::size_t PngLength(const uint8_t* bytes, std::size_t size)
{
    std::size_t at = 8;
    while (size - at >= 8) {
        const uint64_t length = (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) |
                                (uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        // Length, type, data and CRC.
        if (length + 12 > size - at)
            return 0;
        const bool end = std::memcmp(bytes + at + 4, "IEND", 4) == 0;
        at += static_cast<std::size_t>(length) + 12;
        if (end)
            return at;
    }
    return size;
}

struct PngJob {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    int maxSide;
    png_structp png;
    png_infop info;
    uint32_t width;
    uint32_t height;
    bool palette;
    bool refused;
    // Owned by the job's caller, which frees them whether libpng finished or not.
    uint8_t* pixels;
    png_bytep* rows;
};

void ReadPngBytes(png_structp png, png_bytep out, std::size_t count)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (count > job->size - job->at)
        png_error(png, "truncated");
    std::memcpy(out, job->bytes + job->at, count);
    job->at += count;
}

// libpng's own handlers print; its errors come back as refusals, its warnings change nothing.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng calls of one decode. An error jumps from inside them straight back to RunPng, past
// these frames, so they hold nothing that needs destroying: what they make lives in the job.
void ReadPng(PngJob& job)
{
    png_set_read_fn(job.png, &job, &ReadPngBytes);
    // Only the header, palette, transparency and image data are read; text, profiles and every
    // other chunk are skipped unread. libpng would inflate each compressed text chunk (to 8 MB,
    // a thousand of them) and keep them all to the end.
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // Should a chunk be read after all, none is kept (1; 0 would mean no limit), and no chunk
    // but the image data may ask for more than 8 MB, whatever libpng was built with.
    png_set_chunk_cache_max(job.png, 1);
    png_set_chunk_malloc_max(job.png, 8000000);
    png_set_user_limits(job.png, static_cast<png_uint_32>(job.maxSide), static_cast<png_uint_32>(job.maxSide));
    png_read_info(job.png, job.info);
    job.width = png_get_image_width(job.png, job.info);
    job.height = png_get_image_height(job.png, job.info);
    if (!FitsLimits(job.width, job.height, job.size, job.maxSide)) {
        job.refused = true;
        return;
    }
    const int colorType = png_get_color_type(job.png, job.info);
    job.palette = colorType == PNG_COLOR_TYPE_PALETTE;
    if (job.palette) {
        // One byte an index; ExpandPalette looks each one up, within the palette only.
        png_set_packing(job.png);
    } else {
        // RGBA, 8 bits a channel: 16-bit samples keep their high byte.
        png_set_strip_16(job.png);
        png_set_expand_gray_1_2_4_to_8(job.png);
        if (png_get_valid(job.png, job.info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(job.png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(job.png);
        png_set_add_alpha(job.png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    const std::size_t rowBytes = std::size_t{job.width} * (job.palette ? 1 : 4);
    if (png_get_rowbytes(job.png, job.info) != rowBytes) {
        job.refused = true;
        return;
    }
    job.pixels = AllocatePixels(job.width, job.height);
    job.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * job.height));
    if (!job.pixels || !job.rows) {
        job.refused = true;
        return;
    }
    for (uint32_t y = 0; y < job.height; ++y)
        job.rows[y] = job.pixels + y * rowBytes;
    png_read_image(job.png, job.rows);
}

bool RunPng(PngJob& job)
{
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    ReadPng(job);
    return !job.refused;
}

// Turns the indices at the start of the pixel buffer into RGBA, from the last pixel back (a
// pixel's four bytes start at or after its index). Entries beyond the transparency table are
// opaque. False when an index names an entry the palette does not have.
bool ExpandPalette(const PngJob& job)
{
    png_colorp palette = nullptr;
    int entries = 0;
    png_bytep alpha = nullptr;
    int alphas = 0;
    if (!png_get_PLTE(job.png, job.info, &palette, &entries))
        return false;
    if (!png_get_tRNS(job.png, job.info, &alpha, &alphas, nullptr))
        alphas = 0;
    for (std::size_t i = std::size_t{job.width} * job.height; i-- > 0;) {
        const int index = job.pixels[i];
        if (index >= entries)
            return false;
        uint8_t* out = job.pixels + i * 4;
        out[0] = palette[index].red;
        out[1] = palette[index].green;
        out[2] = palette[index].blue;
        out[3] = index < alphas ? alpha[index] : 255;
    }
    return true;
}

ImagePixels DecodePng(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height)
{
    PngJob job{.bytes = bytes, .size = size, .maxSide = maxSide};
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnPngError, &OnPngWarning);
    if (!job.png)
        return NoPixels();
    job.info = png_create_info_struct(job.png);
    const bool read = job.info && RunPng(job) && (!job.palette || ExpandPalette(job));
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    std::free(job.rows);
    ImagePixels pixels(job.pixels, &std::free);
    if (!read)
        return NoPixels();
    width = static_cast<int>(job.width);
    height = static_cast<int>(job.height);
    return pixels;
}

// ---- JPEG --------------------------------------------------------------------------------------

// The bytes from the start of the image to its end marker (all of them when there is none), or 0
// when a scan names a Huffman table no segment before it defined: libjpeg would decode it with
// the standard tables in place of the missing ones (what motion JPEG frames expect), a guess at
// what the file never said.
std::size_t JpegLength(const uint8_t* bytes, std::size_t size)
{
    std::size_t at = 2;
    bool defined[2][4] = {};
    bool progressive = false;
    for (;;) {
        // Entropy-coded data between segments is skipped: within it 0xff is followed by 0 or a restart.
        while (at < size && bytes[at] != 0xff)
            ++at;
        while (at < size && bytes[at] == 0xff)
            ++at;
        if (at >= size)
            return size;
        const uint8_t marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue;
        if (marker == 0xd9)
            return at;
        if (size - at < 2)
            return size;
        const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
        // A damaged segment is libjpeg's to refuse.
        if (length < 2 || length > size - at)
            return size;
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
                    return size;
                defined[tableClass][id] = true;
                p += 17 + codes;
            }
        } else if (marker == 0xda) {
            if (segmentSize < 1)
                return size;
            const std::size_t components = segment[0];
            if (segmentSize < 1 + 2 * components + 3)
                return size;
            const uint8_t first = segment[1 + 2 * components];
            const uint8_t approximation = segment[3 + 2 * components];
            // A progressive scan reads the DC table only in a first DC pass, the AC table only in
            // AC passes; a sequential scan reads both.
            const bool usesDc = !progressive || (first == 0 && (approximation >> 4) == 0);
            const bool usesAc = !progressive || first != 0;
            for (std::size_t c = 0; c < components; ++c) {
                const int dc = segment[2 + 2 * c] >> 4, ac = segment[2 + 2 * c] & 15;
                if (dc > 3 || ac > 3)
                    return size;
                if ((usesDc && !defined[0][dc]) || (usesAc && !defined[1][ac]))
                    return 0;
            }
        }
        at += length;
    }
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Real progressive images have about ten scans: libjpeg's own progression writes 6 for grey, 10
// for colour and 18 for four-colour images. Every scan, even one without any data, is a pass over
// all the image's blocks, a hundredth or less of what decoding the image costs: a file of more
// scans than this is refused before they cost more than decoding the image once again.
constexpr int MaxJpegScans = 100;

struct JpegJob {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    const uint8_t* bytes;
    std::size_t size;
    int maxSide;
    bool refused;
    // Owned by the job's caller, which frees it whether libjpeg finished or not.
    uint8_t* pixels;
};

// libjpeg's own error handler ends the process, its message handlers print. Errors come back as
// refusals; warnings (damaged data it fills in) change nothing, as they never did.
[[noreturn]] void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void OnJpegMessage(j_common_ptr, int) {}
void OnJpegOutput(j_common_ptr) {}

// libjpeg calls this before each step of reading the scans of a multi-scan image, with the scans
// begun so far counted.
void OnJpegProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans)
        std::longjmp(static_cast<JpegJob*>(info->client_data)->errors.jump, 1);
}

// CMYK as JPEG files store it (inverted, as Adobe writes it) into opaque RGB: each colour scaled
// by the black, rounded as the earlier decoder rounded.
void CmykToRgba(uint8_t* pixels, std::size_t count)
{
    for (uint8_t* p = pixels; p < pixels + count * 4; p += 4) {
        for (int c = 0; c < 3; ++c) {
            const unsigned scaled = unsigned{p[c]} * p[3] + 128;
            p[c] = static_cast<uint8_t>((scaled + (scaled >> 8)) >> 8);
        }
        p[3] = 255;
    }
}

// The libjpeg calls of one decode; like ReadPng, they hold nothing that needs destroying.
void ReadJpeg(JpegJob& job)
{
    jpeg_create_decompress(&job.info);
    job.info.client_data = &job;
    job.progress.progress_monitor = &OnJpegProgress;
    job.info.progress = &job.progress;
    jpeg_mem_src(&job.info, job.bytes, static_cast<unsigned long>(job.size));
    jpeg_read_header(&job.info, TRUE);
    if (!FitsLimits(job.info.image_width, job.info.image_height, job.size, job.maxSide)) {
        job.refused = true;
        return;
    }
    // Four-colour images come out as CMYK and are turned into RGB below.
    const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&job.info);
    if (job.info.output_width != job.info.image_width || job.info.output_height != job.info.image_height ||
        job.info.output_components != 4) {
        job.refused = true;
        return;
    }
    job.pixels = AllocatePixels(job.info.output_width, job.info.output_height);
    if (!job.pixels) {
        job.refused = true;
        return;
    }
    const std::size_t stride = std::size_t{job.info.output_width} * 4;
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW row = job.pixels + job.info.output_scanline * stride;
        jpeg_read_scanlines(&job.info, &row, 1);
        if (cmyk)
            CmykToRgba(row, job.info.output_width);
    }
}

bool RunJpeg(JpegJob& job)
{
    if (setjmp(job.errors.jump))
        return false;
    ReadJpeg(job);
    return !job.refused;
}

ImagePixels DecodeJpeg(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height)
{
    JpegJob job{.bytes = bytes, .size = size, .maxSide = maxSide};
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = &OnJpegError;
    job.errors.manager.emit_message = &OnJpegMessage;
    job.errors.manager.output_message = &OnJpegOutput;
    const bool read = RunJpeg(job);
    const auto decodedWidth = static_cast<int>(job.info.output_width);
    const auto decodedHeight = static_cast<int>(job.info.output_height);
    jpeg_destroy_decompress(&job.info);
    ImagePixels pixels(job.pixels, &std::free);
    if (!read)
        return NoPixels();
    width = decodedWidth;
    height = decodedHeight;
    return pixels;
}

// ---- BMP ---------------------------------------------------------------------------------------

// Where a BMP's pixels lie and how they are stored, as its headers declare.
struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    uint32_t bits = 0;
    // Of the first stored row.
    uint32_t offset = 0;
    uint64_t stride = 0;
    // The bytes carrying the image: up to the end of its last row.
    std::size_t carried = 0;
    // 16- and 32-bit pixels whose channels lie where the masks say (red, green, blue, alpha; 0
    // for none) are decoded here, uncompressed 16-bit ones too; SDL decodes the others.
    bool masked = false;
    std::array<uint32_t, 4> masks = {};
};

constexpr uint32_t BmpUncompressed = 0;
constexpr uint32_t BmpBitFields = 3;
constexpr uint32_t BmpAlphaBitFields = 6;

// Each mask is one run of bits within the pixel, and no two masks share a bit.
bool MasksAreSound(const std::array<uint32_t, 4>& masks, uint32_t bits)
{
    uint32_t taken = 0;
    for (const uint32_t mask : masks) {
        const uint32_t run = mask >> (std::countr_zero(mask) & 31);
        if ((run & (run + 1)) != 0 || (mask & taken) != 0 || (bits < 32 && (mask >> bits) != 0))
            return false;
        taken |= mask;
    }
    return true;
}

// The layout of a BMP. Only uncompressed and bit-field images are taken; false for the others,
// damaged headers and masks, and rows running past the end of the file.
bool ReadBmpLayout(const uint8_t* bytes, std::size_t size, BmpLayout& layout)
{
    if (size < 26)
        return false;
    layout.offset = ReadU32(bytes + 10);
    const uint32_t headerSize = ReadU32(bytes + 14);
    uint32_t compression = BmpUncompressed;
    if (headerSize == 12) {
        layout.width = ReadU16(bytes + 18);
        layout.height = ReadU16(bytes + 20);
        layout.bits = ReadU16(bytes + 24);
    } else {
        if (headerSize < 40 || size < 34)
            return false;
        compression = ReadU32(bytes + 30);
        layout.width = static_cast<int32_t>(ReadU32(bytes + 18));
        // Negative heights store the rows top down.
        const int64_t height = static_cast<int32_t>(ReadU32(bytes + 22));
        layout.topDown = height < 0;
        layout.height = height < 0 ? -height : height;
        layout.bits = ReadU16(bytes + 28);
    }
    if (layout.width <= 0 || layout.height <= 0 || layout.bits == 0 || layout.bits > 32)
        return false;
    if (compression == BmpBitFields || compression == BmpAlphaBitFields) {
        // The masks follow a 40-byte header or are the next fields of a larger one, from 56 bytes
        // on with the alpha mask. In OS/2's 64-byte header, 3 stands for Huffman coding.
        const bool alpha = compression == BmpAlphaBitFields || headerSize >= 56;
        if (headerSize == 64 || (layout.bits != 16 && layout.bits != 32) || size < (alpha ? 70u : 66u))
            return false;
        for (int c = 0; c < (alpha ? 4 : 3); ++c)
            layout.masks[c] = ReadU32(bytes + 54 + 4 * c);
        layout.masked = true;
    } else if (compression != BmpUncompressed) {
        return false;
    } else if (layout.bits == 16) {
        // Five bits a colour, the top bit unused.
        layout.masks = {0x7c00, 0x03e0, 0x001f, 0};
        layout.masked = true;
    }
    if (layout.masked && !MasksAreSound(layout.masks, layout.bits))
        return false;
    layout.stride = (static_cast<uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
    const uint64_t end = layout.offset + layout.stride * static_cast<uint64_t>(layout.height);
    if (end > size)
        return false;
    layout.carried = static_cast<std::size_t>(end);
    return true;
}

// One channel of masked pixels, scaled from its bits to 8: 0 stays 0, all ones become 255, and
// the values between are rounded to the nearest.
class MaskedChannel {
public:
    MaskedChannel(uint32_t mask, uint8_t absent)
        : m_mask(mask), m_shift(std::countr_zero(mask) & 31), m_top(mask >> m_shift), m_absent(absent)
    {
    }
    uint8_t operator()(uint32_t pixel) const
    {
        if (m_top == 0)
            return m_absent;
        return static_cast<uint8_t>((uint64_t{(pixel & m_mask) >> m_shift} * 255 + m_top / 2) / m_top);
    }

private:
    uint32_t m_mask;
    int m_shift;
    uint64_t m_top;
    uint8_t m_absent;
};

ImagePixels DecodeMaskedBmp(const uint8_t* bytes, const BmpLayout& layout)
{
    ImagePixels pixels(AllocatePixels(layout.width, layout.height), &std::free);
    if (!pixels)
        return pixels;
    // Without a mask a colour is 0 and the pixel opaque.
    const MaskedChannel channels[4] = {{layout.masks[0], 0}, {layout.masks[1], 0}, {layout.masks[2], 0}, {layout.masks[3], 255}};
    const std::size_t pixelBytes = layout.bits / 8;
    uint8_t* out = pixels.get();
    for (int64_t y = 0; y < layout.height; ++y) {
        const auto stored = static_cast<uint64_t>(layout.topDown ? y : layout.height - 1 - y);
        const uint8_t* in = bytes + layout.offset + stored * layout.stride;
        for (int64_t x = 0; x < layout.width; ++x, in += pixelBytes, out += 4) {
            const uint32_t pixel = pixelBytes == 2 ? ReadU16(in) : ReadU32(in);
            for (int c = 0; c < 4; ++c)
                out[c] = channels[c](pixel);
        }
    }
    return pixels;
}

ImagePixels DecodeBmpWithSdl(const uint8_t* bytes, const BmpLayout& layout)
{
    SDL_RWops* source = SDL_RWFromConstMem(bytes, static_cast<int>(layout.carried));
    SDL_Surface* loaded = source ? SDL_LoadBMP_RW(source, 1) : nullptr;
    SDL_Surface* rgba = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    SDL_FreeSurface(loaded);
    ImagePixels pixels = NoPixels();
    if (rgba && rgba->w == layout.width && rgba->h == layout.height) {
        pixels.reset(AllocatePixels(rgba->w, rgba->h));
        const std::size_t rowBytes = static_cast<std::size_t>(rgba->w) * 4;
        for (int y = 0; pixels && y < rgba->h; ++y)
            std::memcpy(pixels.get() + y * rowBytes, static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch, rowBytes);
    }
    SDL_FreeSurface(rgba);
    return pixels;
}

ImagePixels DecodeBmp(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height)
{
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, size, layout) ||
        !FitsLimits(static_cast<uint64_t>(layout.width), static_cast<uint64_t>(layout.height), layout.carried, maxSide))
        return NoPixels();
    ImagePixels pixels = layout.masked ? DecodeMaskedBmp(bytes, layout) : DecodeBmpWithSdl(bytes, layout);
    if (pixels) {
        width = static_cast<int>(layout.width);
        height = static_cast<int>(layout.height);
    }
    return pixels;
}

} // namespace

ImagePixels DecodeImageBytes(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height)
{
    if (!bytes || size > 0x7fffffff)
        return NoPixels();
    // The PNG and JPEG decoders see only the bytes that carry the image (the BMP one finds its
    // own); 0 of them refuses the file.
    if (size >= 8 && std::memcmp(bytes, PngSignature, 8) == 0) {
        const std::size_t carried = PngLength(bytes, size);
        return carried ? DecodePng(bytes, carried, maxSide, width, height) : NoPixels();
    }
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) {
        const std::size_t carried = JpegLength(bytes, size);
        return carried ? DecodeJpeg(bytes, carried, maxSide, width, height) : NoPixels();
    }
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return DecodeBmp(bytes, size, maxSide, width, height);
    return NoPixels();
}

} // namespace PAL
