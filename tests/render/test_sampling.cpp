// Which triangle lists never minify their texture (the renderer then samples them with the
// magnification filter alone): the level-of-detail bound for screen-aligned, scaled, turned,
// foreshortened and projectively textured triangles, and a read-back through the renderer
// against GL's own trilinear filtering on the same context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RenderFixture.h"
#include "render/Renderer_Sampling.h"
#include "render/Renderer_TexturingState.h"

using namespace Renderer;
using namespace RenderTest;

namespace {

// A 64 x 64 texture on a 256 x 256 viewport, one window pixel per unit (orthographic).
TriangleListSampling Quad(const std::vector<Math::Vector3>& positions, const std::vector<Math::Vector2D>& coordinates)
{
    TriangleListSampling draw;
    draw.clipFromObject = Math::Matrix4x4::Orthographic(0, 256, 0, 256);
    draw.textureWidth = 64;
    draw.textureHeight = 64;
    draw.viewportWidth = 256;
    draw.viewportHeight = 256;
    draw.positions = positions.data();
    draw.coordinates = coordinates.data();
    draw.count = static_cast<int32_t>(positions.size());
    return draw;
}

// Two triangles of a square of side `side` pixels turned by `degrees`, showing the whole texture.
struct Square {
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2D> coordinates{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    Square(float side, float degrees = 0.0f)
    {
        const float c = std::cos(degrees * 0.017453292f) * side, s = std::sin(degrees * 0.017453292f) * side;
        const Math::Vector3 o(100.25f, 80.5f, 0.0f), a(c, s, 0.0f), b(-s, c, 0.0f);
        const Math::Vector3 corners[4] = {o, o + a, o + a + b, o + b};
        for (int i : {0, 1, 2, 0, 2, 3})
            positions.push_back(corners[i]);
    }
};

} // namespace

TEST(Sampling, TexelsPerPixelDecide)
{
    // Texels per pixel along a window axis are bounded by (64 / side) * (|cos| + |sin|).
    struct Case {
        float side;    // pixels the 64-texel side covers
        float degrees; // turn
        bool neverMinified;
    };
    const Case cases[] = {
        {64.0f, 0, true},           // one texel per pixel
        {90.0f, 0, true},           // magnified
        {64.0f / 1.001f, 0, true},  // a level of detail of 1/693: the next level weighs nothing
        {64.0f / 1.002f, 0, false}, // 1/347
        {32.0f, 0, false},          // two texels per pixel
        {91.0f, 45.0f, true},       // 0.703 * 1.414 = 0.995
        {70.0f, 45.0f, false},      // 0.914 * 1.414 = 1.29
        {64.0f, 45.0f, false},      // one texel per pixel, but the bound of a turned square is 1.41
        {64.0f, 90.0f, true},       // a quarter turn keeps the axes
    };
    for (const Case& c : cases) {
        Square square(c.side, c.degrees);
        EXPECT_EQ(NeverMinified(Quad(square.positions, square.coordinates)), c.neverMinified)
            << c.side << " px at " << c.degrees << " degrees";
    }
}

TEST(Sampling, ProjectionTextureMatrixAndIndices)
{
    Square square(64.0f);
    TriangleListSampling draw = Quad(square.positions, square.coordinates);
    ASSERT_TRUE(NeverMinified(draw));

    // Through a perspective camera, a square facing it is still an affine picture: its scale
    // sets the level of detail. Tilted towards the camera, the texel density varies: no.
    TriangleListSampling perspective = draw;
    const float distance = 128.0f / std::tan(22.5f * 0.017453292f); // one pixel per unit at z = 0
    perspective.clipFromObject = Math::Matrix4x4::Perspective(45.0f, 1.0f, 1.0f, 10000.0f) *
                                 Math::Matrix4x4::Translation(-128.0f, -128.0f, -distance);
    EXPECT_TRUE(NeverMinified(perspective));
    perspective.clipFromObject = perspective.clipFromObject * Math::Matrix4x4::Translation(0, 0, -10.0f);
    EXPECT_FALSE(NeverMinified(perspective)) << "further away: smaller than its texels";
    std::vector<Math::Vector3> tilted = square.positions;
    for (Math::Vector3& p : tilted)
        p.z = (p.y - 80.5f) * 0.5f;
    perspective.clipFromObject = Math::Matrix4x4::Perspective(45.0f, 1.0f, 1.0f, 10000.0f) *
                                 Math::Matrix4x4::Translation(-128.0f, -128.0f, -distance);
    perspective.positions = tilted.data();
    EXPECT_FALSE(NeverMinified(perspective)) << "tilted";

    // The texture matrix scales what is sampled; a projective one is never claimed.
    TriangleListSampling scaled = draw;
    scaled.textureMatrix.m[0] = 2.0f;
    EXPECT_FALSE(NeverMinified(scaled));
    scaled.textureMatrix.m[0] = 0.5f;
    EXPECT_TRUE(NeverMinified(scaled));
    scaled.textureMatrix.m[3] = 0.001f;
    EXPECT_FALSE(NeverMinified(scaled));

    // Indexed lists from their first index; a degenerate triangle covers nothing.
    Square small(16.0f);
    std::vector<Math::Vector3> positions = square.positions;
    positions.insert(positions.end(), small.positions.begin(), small.positions.end());
    std::vector<Math::Vector2D> coordinates = square.coordinates;
    coordinates.insert(coordinates.end(), small.coordinates.begin(), small.coordinates.end());
    const uint16_t indices16[] = {6, 7, 8, 0, 1, 2, 3, 4, 5, 0, 0, 1};
    const uint32_t indices32[] = {6, 7, 8, 0, 1, 2, 3, 4, 5, 0, 0, 1};
    TriangleListSampling indexed = Quad(positions, coordinates);
    for (bool sixteen : {true, false}) {
        indexed.indices = sixteen ? static_cast<const void*>(indices16) : static_cast<const void*>(indices32);
        indexed.indices16 = sixteen;
        indexed.first = 0;
        indexed.count = 12;
        EXPECT_FALSE(NeverMinified(indexed)) << "the small square's triangle is minified";
        indexed.first = 3;
        indexed.count = 9;
        EXPECT_TRUE(NeverMinified(indexed)) << "from index 3: the large square and a degenerate triangle";
    }

    // Nothing to go by: no claim.
    TriangleListSampling unknown = draw;
    unknown.textureWidth = 0;
    EXPECT_FALSE(NeverMinified(unknown));
    unknown = draw;
    unknown.coordinates = nullptr;
    EXPECT_FALSE(NeverMinified(unknown));
}

namespace {

// 16 x 16 with a full chain: noise on level 0, the inverse of a different noise on level 1,
// so that any weight on level 1 shows.
class MippedTexture : public ITexture {
public:
    MippedTexture()
    {
        glGenTextures(1, &m_handle);
        glBindTexture(GL_TEXTURE_2D, m_handle);
        unsigned seed = 7;
        for (int level = 0, size = 16; size >= 1; ++level, size /= 2) {
            std::vector<uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
            for (uint8_t& p : pixels) {
                seed = seed * 1103515245u + 12345u;
                p = level == 1 ? ((seed >> 16) & 1 ? 255 : 0) : static_cast<uint8_t>(seed >> 16);
            }
            for (std::size_t i = 3; i < pixels.size(); i += 4)
                pixels[i] = 255;
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        SetSampledSize(16, 16);
    }
    ~MippedTexture() override { glDeleteTextures(1, &m_handle); }
    int32_t GetWidth() const override { return 16; }
    int32_t GetHeight() const override { return 16; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetType() const override { return 1; }
    uint32_t GetHandle() const override { return m_handle; }
    void Reload() override {}
    void DeleteHandle() override {}
    bool HasMipmaps() const override { return true; }
    const Core::String& GetFileName() const override { return m_name; }

private:
    GLuint m_handle = 0;
    Core::String m_name;
};

} // namespace

class SamplingPixels : public RendererTest {};

TEST_F(SamplingPixels, RendererDrawsWhatTrilinearFilteringDraws)
{
    Core::SmartPtr<ITexture> texture(CORE_NEW MippedTexture);
    R().SetProjectionMatrix(Math::Matrix4x4::Orthographic(0, Width, 0, Height));
    R().SetCurrentColor(Math::Color(1, 1, 1, 1));
    R().SetTexture(0, texture);
    TextureUnit0State unit;
    unit.enabled = true;
    unit.filter = FilterLinear;
    unit.mode = TextureReplace;
    R().SetTextureUnit0State(unit);
    const Math::Vector2D coordinates[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    struct Case {
        float side;
        GLint minification; // what the texture object holds after the renderer's draw
    };
    const Case cases[] = {{16.0f, GL_LINEAR},
                          {37.5f, GL_LINEAR},
                          {16.0f / 1.0012f, GL_LINEAR},
                          {16.0f / 1.01f, GL_LINEAR_MIPMAP_LINEAR},
                          {12.3f, GL_LINEAR_MIPMAP_LINEAR},
                          {8.0f, GL_LINEAR_MIPMAP_LINEAR}};
    for (const Case& c : cases) {
        const float x0 = 3.3f, y0 = 2.7f;
        const Math::Vector3 positions[6] = {{x0, y0, 0},          {x0 + c.side, y0, 0},          {x0 + c.side, y0 + c.side, 0},
                                            {x0, y0, 0},          {x0 + c.side, y0 + c.side, 0}, {x0, y0 + c.side, 0}};
        // GL's trilinear filtering, by hand on the same context.
        R().ClearColorBuffer(Math::Color(0, 0, 0, 1));
        glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 6; ++i) {
            glTexCoord2f(coordinates[i].x, coordinates[i].y);
            glVertex3f(positions[i].x, positions[i].y, positions[i].z);
        }
        glEnd();
        const std::vector<uint8_t> expected = ReadPixels();
        InvalidateStateCache();
        R().SetTexture(0, texture);
        R().SetTextureUnit0State(unit);

        R().ClearColorBuffer(Math::Color(0, 0, 0, 1));
        R().SetVertexArray(positions);
        R().SetTexCoordArray(0, coordinates);
        R().Draw(6);
        R().SetVertexArray(nullptr);
        R().SetTexCoordArray(0, nullptr);
        const std::vector<uint8_t> drawn = ReadPixels();
        GLint minification = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
        EXPECT_EQ(minification, c.minification) << c.side;
        int differing = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            differing += drawn[i] != expected[i];
        EXPECT_EQ(differing, 0) << c.side << " px: channels differing from trilinear filtering";
    }
    R().SetTexture(0, nullptr);
}
