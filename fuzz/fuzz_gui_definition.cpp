// Reads ".gui" skin definitions from arbitrary bytes and cuts nine-patch slices from whatever
// records they hold. Skins are resources anyone can replace.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "gui/Gui_GuiImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    std::vector<GUI::ImageState> states;
    const bool read = GUI::GuiImage::ReadDefinition(file, states);
    if (!read && !states.empty())
        std::abort(); // a refused definition leaves nothing behind
    if (read && 4 + states.size() * 32 > size)
        std::abort(); // more records than bytes
    const float sizes[][2] = {{75, 25}, {4, 4}, {0, 0}, {-10, 1e30f}};
    const float textures[][2] = {{128, 128}, {0, 0}, {1, 3}};
    for (std::size_t i = 0; i < states.size() && i < 16; ++i)
        for (const auto& s : sizes)
            for (const auto& t : textures) {
                GUI::TRectangle patches[GUI::GuiImage::PatchCount];
                float borders[4];
                GUI::GuiImage::ComputeSlices(states[i], s[0], s[1], t[0], t[1], patches, borders);
                GUI::TRectangle clipped;
                GUI::ClipTexturedRectangle(clipped, patches[GUI::GuiImage::Centre], GUI::NRectangle(0, 0, 100, 100));
            }
    return 0;
}
