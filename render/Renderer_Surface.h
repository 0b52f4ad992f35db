#pragma once
// A CPU-side image: 8-bit RGBA pixels, bottom row first, ready for glTexImage2D and
// glDrawPixels. Loading from image files belongs to the image loader.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"

namespace Renderer {

class Surface : public Core::Object {
public:
    // A blank surface: width x height zero pixels.
    Surface(int32_t width, int32_t height, int32_t format);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetPitch() const { return m_pitch; }
    // Always 8-bit RGBA, whatever was stored.
    int32_t GetFormat() const { return 0; }
    uint8_t* GetPixels() { return m_pixels.data(); }
    const uint8_t* GetPixels() const { return m_pixels.data(); }

protected:
    Surface() = default;

    int32_t m_format = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pitch = 0;
    std::vector<uint8_t> m_pixels;
};

} // namespace Renderer
