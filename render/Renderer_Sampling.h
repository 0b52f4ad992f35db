#pragma once
// How densely a draw samples its texture. Where a triangle list never takes more than one
// texel per window pixel, GL samples it with the magnification filter everywhere (the level
// of detail is never above zero), whatever the minification filter says: the renderer then
// sets the minification filter to the magnification filter, which gives the same pixels and
// spares a software rasteriser the level-of-detail work and the second mip level.
#include <cstdint>

#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Vector2D.h"
#include "core/math/Math_Vector3.h"

namespace Renderer {

struct TriangleListSampling {
    Math::Matrix4x4 clipFromObject;    // projection * modelview
    Math::Matrix4x4 textureMatrix;     // applied to (s, t, 0, 1)
    int32_t textureWidth = 0;          // level 0 as GL samples it
    int32_t textureHeight = 0;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    const Math::Vector3* positions = nullptr;
    const Math::Vector2D* coordinates = nullptr;
    const void* indices = nullptr;     // null: vertices in order
    bool indices16 = false;
    int32_t first = 0;                 // first index (or vertex) of the list
    int32_t count = 0;                 // indices (or vertices), three per triangle
};

// True only when every triangle maps window pixels to texels affinely (no perspective
// foreshortening, no projective texture matrix) at no more than one texel per pixel along
// either window axis (up to a level of detail of 1/512, see the .cpp). Conservative: the length of each derivative vector is bounded by the sum
// of its components, so rasterisers that approximate the level of detail agree. Degenerate
// triangles cover no pixel and do not count.
bool NeverMinified(const TriangleListSampling& draw);

} // namespace Renderer
