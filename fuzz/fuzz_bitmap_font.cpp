// Reads ".fbf" font metrics from arbitrary bytes and lays text out with whatever they hold.
// Font files are resources anyone can replace.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "scene/Engine_BitmapFont.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    Engine::BitmapFont::Metrics metrics;
    const bool read = Engine::BitmapFont::ReadMetrics(file, metrics);
    if (!read && (metrics.cellSize != 0 || metrics.glyphs[95].advance != 0))
        std::abort(); // a refused file must leave nothing behind
    float width = 0, height = 0;
    Engine::BitmapFont::MeasureString(metrics, "Ab c\t\x80\n\rZ~\x7f", width, height);
    if (std::isnan(width) || std::isnan(height))
        std::abort();
    return 0;
}
