// Reads image files from arbitrary bytes: the raw surface reader on its own, a surface loaded by
// file name (for PNG, BMP and JPEG names the image decoder, which takes whichever of the three the
// content is; the raw reader when that fails) and the .ico reader of the window icon. Image files
// are resources anyone can replace. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "core/PAL_Icon.h"
#include "render/Renderer_Surface.h"

namespace {

constexpr int MaxRawSide = 64;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void ReadRaw(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    Core::SmartPtr<Renderer::Surface> surface = CORE_NEW Renderer::Surface(1, 1, 0);
    if (surface->LoadRaw(file, MaxRawSide)) {
        const auto expected = static_cast<std::size_t>(surface->GetWidth()) * surface->GetHeight() * 4;
        Check(surface->GetWidth() >= 1 && surface->GetWidth() <= MaxRawSide && surface->GetHeight() >= 1 &&
              surface->GetHeight() <= MaxRawSide && surface->GetPixelVector().size() == expected &&
              size == expected + Renderer::Surface::RawHeaderSize);
    } else {
        // A refused file leaves the surface as it was.
        Check(surface->GetWidth() == 1 && surface->GetPixelVector().size() == 4);
    }
}

// The steps of a surface loaded by name, short of the substitute pattern: the decoder, then the
// raw reader over the same file.
void LoadByName(const char* ending, const uint8_t* data, size_t size)
{
    const Core::String path(FuzzFiles::Write(ending, data, size));
    Core::SmartPtr<Renderer::Surface> surface = CORE_NEW Renderer::Surface(1, 1, 0);
    bool loaded = surface->LoadImageFile(path);
    if (!loaded) {
        Core::DiskFile file;
        loaded = file.Open(path, 0) && surface->LoadRaw(file, MaxRawSide);
    }
    if (!loaded) {
        Check(surface->GetWidth() == 1 && surface->GetPixelVector().size() == 4);
        return;
    }
    // Whatever the file held, the surface is a whole image.
    Check(surface->GetWidth() > 0 && surface->GetHeight() > 0 && surface->GetWidth() <= Renderer::MaxDecodedSide &&
          surface->GetHeight() <= Renderer::MaxDecodedSide && surface->GetPitch() == surface->GetWidth() * 4 &&
          surface->GetPixelVector().size() == static_cast<std::size_t>(surface->GetWidth()) * surface->GetHeight() * 4);
}

void ReadIcon(const uint8_t* data, size_t size)
{
    PAL::IconImage image;
    if (PAL::ReadIcon(data, size, image))
        Check(image.width > 0 && image.height > 0 && image.width <= 1024 && image.height <= 1024 &&
              image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 6) {
    case 0: ReadRaw(rest, length); break;
    case 1: LoadByName("image.png", rest, length); break;
    case 2: LoadByName("image.bmp", rest, length); break;
    case 3: LoadByName("image.jpg", rest, length); break;
    case 4: LoadByName("image", rest, length); break; // no decodable name: the raw reader
    default: ReadIcon(rest, length); break;
    }
    return 0;
}
