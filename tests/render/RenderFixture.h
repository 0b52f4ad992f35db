#pragma once
// A real OpenGL renderer on a small hidden window, for read-back tests. SDL's offscreen driver
// is used unless SDL_VIDEODRIVER names another (x11 under Xvfb gives the same pixels).
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/PAL_Window.h"
#include "render/Internal_OGLRenderer.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_Texture.h"

namespace RenderTest {

// Odd width: every read-back row is padded to the pack alignment.
constexpr int Width = 61;
constexpr int Height = 47;

void UseDefaultVideoDriver();
void KeepVideoLoaded();

class RendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Creates the renderer now (tests that change the description first call this themselves).
    void CreateRenderer(const Renderer::DisplayDescription& description);
    Renderer::DisplayDescription MakeDescription() const;

    Renderer::OGLRenderer& R() { return *static_cast<Renderer::OGLRenderer*>(m_renderer.Get()); }

    // The back buffer as RGB, bottom row first, rows padded to 4 bytes.
    std::vector<uint8_t> ReadPixels();
    static int RowBytes() { return (Width * 3 + 3) / 4 * 4; }
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x) * 3;
    }

    static Renderer::AdapterHandle* s_adapter;
    std::unique_ptr<Engine::RenderingWindow> m_window;
    Core::SmartPtr<Renderer::IRenderer> m_renderer;
};

// A texture with a real GL name, made in memory.
class FakeTexture : public Renderer::ITexture {
public:
    FakeTexture(bool mipmaps, bool oneDimensional = false);
    ~FakeTexture() override;

    int32_t GetWidth() const override { return 4; }
    int32_t GetHeight() const override { return m_oneDimensional ? 1 : 4; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetType() const override { return m_oneDimensional ? 0 : 1; }
    uint32_t GetHandle() const override { return m_handle; }
    void Reload() override {}
    void DeleteHandle() override;
    bool HasMipmaps() const override { return m_mipmaps; }
    const Core::String& GetFileName() const override { return m_name; }

    // Set by the destructor: whether the texture cache still existed when the texture died.
    static bool s_cacheAliveAtDestruction;

private:
    GLuint m_handle = 0;
    bool m_mipmaps;
    bool m_oneDimensional;
    Core::String m_name;
};

// A renderer's back buffer as RGB, bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> ReadPixels(Renderer::IRenderer& renderer);
// Draws one quad over the whole window with what the renderer has set (textures, unit states),
// white where nothing is sampled, on black, and reads the frame back.
std::vector<uint8_t> DrawOverWindow(Renderer::IRenderer& renderer);

GLint GetInteger(GLenum name);
GLfloat GetFloat(GLenum name);
bool IsEnabled(GLenum capability);

} // namespace RenderTest
