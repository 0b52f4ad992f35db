/*
 * Sets up a window, a renderer and an adapter handle for the render tests, and gives them helpers
 * to draw, read pixels back and query GL state. The adapter lives for the whole suite, while
 * window and renderer are made anew for a test. The texture class wraps a bare GL texture and
 * records at its destruction whether the texture cache still existed.
 */
#include "RenderFixture.h"

#include "core/PAL_Window.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace RenderTest {

// The last argument of 0 leaves a driver already named in the environment alone, so a run can pick
// another one and repeated calls change nothing.
void UseDefaultVideoDriver() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

namespace {
// Before anything in the process starts SDL's video.
struct DriverChoice {
    DriverChoice() { UseDefaultVideoDriver(); }
} g_driverChoice;
} // namespace

Renderer::AdapterHandle* RendererTest::s_adapter = nullptr;

void KeepVideoLoaded()
{
    UseDefaultVideoDriver();
    // Video and the GL library stay loaded until exit (SDL unloads the driver with the last GL
    // window): loading llvmpipe again for every test is slow, and the driver's own allocations
    // keep their library names for the leak suppressions.
    PAL::KeepVideoLoaded();
}

void RendererTest::SetUpTestSuite()
{
    KeepVideoLoaded();
    s_adapter = new Renderer::AdapterHandle;
}

void RendererTest::TearDownTestSuite()
{
    delete s_adapter;
    s_adapter = nullptr;
}

Renderer::DisplayDescription RendererTest::MakeDescription() const
{
    Renderer::DisplayDescription description(Width, Height);
    // The window is only borrowed from m_window, so it has to exist before the renderer and
    // outlast it; TearDown releases them in that order.
    description.window = m_window.get();
    return description;
}

void RendererTest::SetUp()
{
    m_window = std::make_unique<Engine::RenderingWindow>(Width, Height);
    CreateRenderer(MakeDescription());
}

void RendererTest::CreateRenderer(const Renderer::DisplayDescription& description)
{
    // Drops the old renderer first; assigning directly would build the new one while the old still
    // lived.
    m_renderer = nullptr;
    m_renderer = Renderer::CreateRenderer(description);
}

void RendererTest::TearDown()
{
    m_renderer = nullptr;
    m_window.reset();
}

// Qualified, because the member's own name hides the free function here.
std::vector<uint8_t> RendererTest::ReadPixels() { return RenderTest::ReadPixels(*m_renderer); }

std::vector<uint8_t> ReadPixels(Renderer::IRenderer& renderer)
{
    std::vector<uint8_t> pixels;
    glFinish();
    renderer.ReadFrameBuffer(pixels);
    return pixels;
}

std::vector<uint8_t> DrawOverWindow(Renderer::IRenderer& renderer)
{
    static const Math::Vector3 corners[6] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    static const Math::Vector2D coordinates[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    // With an identity projection the corners at -1 and 1 are meant to land on the window's edges.
    renderer.SetProjectionMatrix(Math::Matrix4x4::Identity());
    renderer.ClearColorBuffer(Math::Color(0, 0, 0, 1));
    renderer.SetCurrentColor(Math::Color(1, 1, 1, 1));
    renderer.SetVertexArray(corners);
    renderer.SetTexCoordArray(0, coordinates);
    renderer.SetPrimitiveType(Renderer::PrimitiveTriangles);
    renderer.Draw(6);
    // Detached after the draw, so that a later one cannot pick up these arrays.
    renderer.SetVertexArray(nullptr);
    renderer.SetTexCoordArray(0, nullptr);
    return ReadPixels(renderer);
}

bool FakeTexture::s_cacheAliveAtDestruction = false;

FakeTexture::FakeTexture(bool mipmaps, bool oneDimensional)
    : m_mipmaps(mipmaps), m_oneDimensional(oneDimensional), m_name("fake")
{
    static const uint8_t white[4 * 4 * 4] = {255};
    glGenTextures(1, &m_handle);
    // Leaves the active unit's bindings as they were.
    GLint previous1D = GetInteger(GL_TEXTURE_BINDING_1D);
    GLint previous2D = GetInteger(GL_TEXTURE_BINDING_2D);
    if (oneDimensional) {
        glBindTexture(GL_TEXTURE_1D, m_handle);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(previous1D));
        return;
    }
    glBindTexture(GL_TEXTURE_2D, m_handle);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // Sizes 4, 2 and 1 make the chain complete. With level 0 alone, GL treats the texture as
    // incomplete under a mipmapping filter, which is its default.
    if (mipmaps) {
        glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous2D));
}

FakeTexture::~FakeTexture()
{
    s_cacheAliveAtDestruction = Renderer::GetTextureCache() != nullptr;
    DeleteHandle();
}

void FakeTexture::DeleteHandle()
{
    // As a real texture does: deleting unbinds the name, which GL may hand out again.
    if (m_handle) {
        glDeleteTextures(1, &m_handle);
        // A remembered binding could otherwise match a new texture that was given the same name,
        // and its bind would be skipped.
        Renderer::InvalidateStateCache();
    }
    m_handle = 0;
}

GLint GetInteger(GLenum name)
{
    // Starts at 0 because GL writes nothing for a name it rejects. The name must stand for a
    // single value, as there is room for only one.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLfloat GetFloat(GLenum name)
{
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

bool IsEnabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

} // namespace RenderTest
