#pragma once
// CPU-side images: 8-bit RGBA with the bottom row first, ready for glTexImage2D and
// glDrawPixels. Loading never fails: PNG, BMP and JPEG files are decoded, other files are read
// as a raw surface dump, and anything unreadable becomes a grey substitute pattern.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Renderer {

class Surface : public Core::Object {
public:
    // Decoded image, raw surface file or the substitute pattern, in that order. Raw surfaces
    // larger than maxSize on a side are refused; a negative maxSize asks the GL for its limit.
    explicit Surface(const Core::String& fileName, int maxSize = -1);
    // A blank (all zero) surface.
    Surface(int width, int height, int format);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPitch() const { return m_pitch; }
    // The only format there is: 0, 8-bit RGBA.
    int GetFormat() const { return 0; }
    uint8_t* GetPixels() { return m_pixels.data(); }
    const uint8_t* GetPixels() const { return m_pixels.data(); }
    const std::vector<uint8_t>& GetPixelVector() const { return m_pixels; }

    // The image-file step: true when the name has a decodable extension and the file decodes.
    bool LoadImageFile(const Core::String& fileName);
    // The raw-file step over an open stream holding exactly one raw surface. The header is
    // checked before anything is allocated: both sizes positive and at most maxSize, and the
    // stream exactly as long as header plus pixels. False leaves the surface unchanged.
    bool LoadRaw(Core::File& file, int maxSize);
    // 256 x 256, grey levels i XOR j at row i, column j, opaque.
    void MakeSubstitute();

    static constexpr int SubstituteSize = 256;
    static constexpr uint32_t RawHeaderSize = 16;

private:
    void Assign(int width, int height, int format);

    int32_t m_format = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pitch = 0;
    std::vector<uint8_t> m_pixels;
};

// A decoded image file: RGBA, top row first (file order).
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> pixels{nullptr, nullptr};
};

// Larger images are refused: no driver takes textures of that size.
inline constexpr int MaxDecodedSide = 16384;

// Accepts names ending in ".PNG", ".BMP" or ".JPG" in any letter case.
bool HasDecodableExtension(const Core::String& fileName);
// Decodes the PNG, BMP or JPEG file named by a program path, whichever of the three its content
// is; false for any other name or content, or a file that does not decode.
bool DecodeImageFile(const Core::String& fileName, DecodedImage& out);
// How many image files DecodeImageFile has read in this process: what a texture cache saves
// shows here.
uint64_t GetDecodedImageFileCount();

// Converts a top-first RGBA image into a new surface, bottom row first, giving every fully
// transparent pixel the fill colour of FillTransparentPixel.
Core::SmartPtr<Surface> SurfaceFromImage(const uint8_t* pixels, int width, int height);
// The same conversion of image rows [firstRow, endRow) (top row 0) into their places in the
// width * height * 4 bytes at out; the other rows of out are left alone.
void ConvertImageRows(const uint8_t* pixels, int width, int height, int firstRow, int endRow, uint8_t* out);
// Writes pixel (x, y) of the image into out with its colour replaced by the average colour of
// its visible (alpha != 0) eight neighbours, alpha 0; unchanged when no neighbour is visible.
// Filtering across the edge of a sprite then does not darken it.
void FillTransparentPixel(const uint8_t* pixels, int x, int y, int width, int height, int stride, uint8_t* out);

// GL_MAX_TEXTURE_SIZE of the current context; FallbackMaxTextureSize without one.
int QueryMaxTextureSize();
inline constexpr int FallbackMaxTextureSize = 8192;

} // namespace Renderer
