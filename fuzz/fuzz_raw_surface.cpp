// Reads raw surface dumps from arbitrary bytes. Image files are resources anyone can replace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "render/Renderer_Surface.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    Core::SmartPtr<Renderer::Surface> surface = CORE_NEW Renderer::Surface(1, 1, 0);
    if (surface->LoadRaw(file, 64)) {
        const auto expected = static_cast<std::size_t>(surface->GetWidth()) * surface->GetHeight() * 4;
        if (surface->GetWidth() < 1 || surface->GetWidth() > 64 || surface->GetHeight() < 1 ||
            surface->GetHeight() > 64 || surface->GetPixelVector().size() != expected ||
            size != expected + Renderer::Surface::RawHeaderSize)
            std::abort();
    } else if (surface->GetWidth() != 1 || surface->GetPixelVector().size() != 4) {
        std::abort(); // a refused file leaves the surface as it was
    }
    return 0;
}
