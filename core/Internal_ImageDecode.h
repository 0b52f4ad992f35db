#pragma once
// Decoding PNG, BMP and JPEG bytes into RGBA, for every reader of images that come from files.
#include <cstddef>
#include <cstdint>

namespace PAL {

// The RGBA pixels (4 bytes a pixel, rows top down) of a PNG, BMP or JPEG held in memory, or null.
// The header is read first and the bytes checked before anything is decoded, because the decoder
// allocates what a damaged file claims: images wider or taller than maxSide, headers declaring
// more pixels than the bytes could hold, PNG chunks running past the end and JPEG scans naming
// undefined Huffman tables are refused. Free the pixels with stbi_image_free.
unsigned char* DecodeImageBytes(const uint8_t* bytes, std::size_t size, int maxSide, int& width, int& height);

} // namespace PAL
