#pragma once
// Reader for Windows .ico files: the window icon. Entries may hold a DIB (1, 4, 8, 24 or
// 32 bits per pixel, with the AND transparency mask) or a PNG image.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PAL {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // 8-bit RGBA, top row first
};

// Decodes the largest image of the file (the deepest one among equally large images); when that
// one is damaged, the next best that decodes. False when none does.
bool ReadIcon(const uint8_t* data, std::size_t size, IconImage& image);
bool ReadIconFile(const char* nativePath, IconImage& image);

} // namespace PAL
