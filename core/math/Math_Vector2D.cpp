/*
 * Streams a 2D vector as x, then y; both operators must keep that order.
 */
#include "core/math/Math_Vector2D.h"

#include "core/Core_File.h"

namespace Math {

static_assert(sizeof(Vector2D) == 8);

Core::File& operator<<(Core::File& file, const Vector2D& v) { return file << v.x << v.y; }
Core::File& operator>>(Core::File& file, Vector2D& v) { return file >> v.x >> v.y; }

} // namespace Math
