#pragma once
// Kept apart from the tests: Xlib's macros clash with GoogleTest's names.
#include <cstdint>
#include <vector>

// The whole screen of the X server named by DISPLAY as 0xRRGGBB pixels, row by row; empty when
// the server cannot be read.
std::vector<uint32_t> GrabScreen();
