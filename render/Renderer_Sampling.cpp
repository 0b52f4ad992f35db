#include "render/Renderer_Sampling.h"

#include <cmath>

namespace Renderer {

namespace {

struct Clip {
    float x, y, w;
};

Clip ToClip(const Math::Matrix4x4& m, const Math::Vector3& p)
{
    const float* a = m.m;
    return {a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12], a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13],
            a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15]};
}

} // namespace

bool NeverMinified(const TriangleListSampling& draw)
{
    const float* t = draw.textureMatrix.m;
    if (!draw.positions || !draw.coordinates || draw.count < 3 || draw.first < 0 || draw.textureWidth <= 0 ||
        draw.textureHeight <= 0 || draw.viewportWidth <= 0 || draw.viewportHeight <= 0)
        return false;
    // A projective texture matrix makes the texel density vary over the triangle.
    if (t[3] != 0.0f || t[7] != 0.0f || t[15] != 1.0f)
        return false;
    // A level of detail up to 1/512 above zero: the next level's weight is below what 8-bit filter
    // arithmetic resolves (llvmpipe's is zero there: the same pixels), and under a quarter of a
    // colour step even with exact weights. Sprites drawn a hair smaller than their image (a
    // camera a little further than one pixel per unit) land here.
    const float limit = 1.00135472f; // 2^(1/512)
    const float halfWidth = 0.5f * static_cast<float>(draw.viewportWidth);
    const float halfHeight = 0.5f * static_cast<float>(draw.viewportHeight);
    const float texelsS = static_cast<float>(draw.textureWidth);
    const float texelsT = static_cast<float>(draw.textureHeight);
    const auto* indices16 = static_cast<const uint16_t*>(draw.indices);
    const auto* indices32 = static_cast<const uint32_t*>(draw.indices);
    auto vertexAt = [&](int32_t k) -> std::size_t {
        if (!draw.indices)
            return static_cast<std::size_t>(k);
        return draw.indices16 ? indices16[k] : indices32[k];
    };
    const int32_t end = draw.first + draw.count - draw.count % 3;
    for (int32_t k = draw.first; k < end; k += 3) {
        float x[3], y[3], u[3], v[3], w0 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const std::size_t vertex = vertexAt(k + i);
            const Clip c = ToClip(draw.clipFromObject, draw.positions[vertex]);
            // Behind the eye, or at a depth of its own: not an affine map of the window.
            if (!(c.w > 0.0f))
                return false;
            if (i == 0)
                w0 = c.w;
            else if (std::fabs(c.w - w0) > 1e-6f * w0)
                return false;
            x[i] = c.x / c.w * halfWidth;
            y[i] = c.y / c.w * halfHeight;
            const Math::Vector2D& st = draw.coordinates[vertex];
            u[i] = (t[0] * st.x + t[4] * st.y + t[12]) * texelsS;
            v[i] = (t[1] * st.x + t[5] * st.y + t[13]) * texelsT;
        }
        const float x1 = x[1] - x[0], y1 = y[1] - y[0], x2 = x[2] - x[0], y2 = y[2] - y[0];
        const float determinant = x1 * y2 - x2 * y1;
        if (!std::isfinite(determinant))
            return false;
        // A triangle of no area covers no pixel; a sliver gets huge derivatives below.
        if (determinant == 0.0f)
            continue;
        const float u1 = u[1] - u[0], u2 = u[2] - u[0], v1 = v[1] - v[0], v2 = v[2] - v[0];
        // Texels per pixel along window x and along window y.
        const float ux = (u1 * y2 - u2 * y1) / determinant, vx = (v1 * y2 - v2 * y1) / determinant;
        const float uy = (u2 * x1 - u1 * x2) / determinant, vy = (v2 * x1 - v1 * x2) / determinant;
        if (!(std::fabs(ux) + std::fabs(vx) <= limit && std::fabs(uy) + std::fabs(vy) <= limit))
            return false;
    }
    return true;
}

} // namespace Renderer
