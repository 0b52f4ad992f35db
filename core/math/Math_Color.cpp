/*
 * Blends two colours by a single random draw shared across the channels, and streams colours in
 * one component order both ways.
 */
#include "core/math/Math_Color.h"

#include "core/Core_File.h"
#include "core/math/Math_Utilities.h"

namespace Math {

static_assert(sizeof(Color) == 16);

Color RandomColor(const Color& a, const Color& b) { return a + (b - a) * RandomUnit(); }

Core::File& operator<<(Core::File& file, const Color& c) { return file << c.r << c.g << c.b << c.a; }
Core::File& operator>>(Core::File& file, Color& c) { return file >> c.r >> c.g >> c.b >> c.a; }

} // namespace Math
