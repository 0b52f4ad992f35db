/*
 * Gives pixel tests a live OpenGL context and a way to look at the finished frame. SDL video is
 * brought up once and a suite holds one adapter handle; each test then builds a window, a renderer
 * on that window and a scene graph on that renderer, and drops them in the opposite order. Nodes
 * enter the scene through Place, and textures are plain GL objects made in the current context. A
 * test must call ReadBack after drawing and before At or LitNear, because those two look only at
 * the copied bytes.
 */
#include "ScenePixels.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>

namespace SceneTest {

namespace {

// Before anything in the process starts SDL's video.
struct DriverChoice {
    DriverChoice() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
} g_driverChoice;

class GlTexture : public Renderer::ITexture {
public:
    GlTexture(int width, int height, const uint8_t* rgba) : m_width(width), m_height(height)
    {
        // The 2D binding is saved here and put back at the end, so a texture made in the middle of
        // a test leaves the renderer's binding as it was.
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGenTextures(1, &m_handle);
        glBindTexture(GL_TEXTURE_2D, m_handle);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Only level 0 is uploaded, which is why HasMipmaps says false; drawing needs a minifying
        // filter that uses no mipmaps.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // 4 is GL's default. The earlier value is not queried, so a caller working with another
        // alignment has to set it again.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        SetSampledSize(width, height);
    }
    ~GlTexture() override { DeleteHandle(); }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetType() const override { return 1; }
    uint32_t GetHandle() const override { return m_handle; }
    void Reload() override {}
    void DeleteHandle() override
    {
        // Deleting needs the context that made the texture, so textures should be released before
        // TearDown drops the renderer. Zeroing the handle lets the destructor follow an explicit
        // call.
        if (m_handle)
            glDeleteTextures(1, &m_handle);
        m_handle = 0;
    }
    bool HasMipmaps() const override { return false; }
    const Core::String& GetFileName() const override { return m_name; }

private:
    GLuint m_handle = 0;
    int m_width;
    int m_height;
    Core::String m_name{"pixels"};
};

} // namespace

Renderer::AdapterHandle* ScenePixelTest::s_adapter = nullptr;

void ScenePixelTest::SetUpTestSuite()
{
    // Video and the GL library stay loaded until exit: loading the driver again for every test is
    // slow, and its own allocations keep their library names for the leak suppressions.
    static const bool kept = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kept;
    s_adapter = new Renderer::AdapterHandle;
}

void ScenePixelTest::TearDownTestSuite()
{
    delete s_adapter;
    s_adapter = nullptr;
}

void ScenePixelTest::SetUp()
{
    // The description carries a raw pointer to the window, so the window is made first and must
    // outlive the renderer.
    m_window = std::make_unique<Engine::RenderingWindow>(Width, Height);
    Renderer::DisplayDescription description(Width, Height);
    description.window = m_window.get();
    m_renderer = Renderer::CreateRenderer(description);
    // A failure here leaves m_scene empty; gtest then skips the test body but still runs TearDown.
    ASSERT_TRUE(m_renderer);
    m_scene = Core::SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(m_renderer.Get()));
}

void ScenePixelTest::TearDown()
{
    // The scene was given a raw renderer pointer and the renderer a raw window pointer, so each
    // goes before the thing it points to.
    m_scene = nullptr;
    m_renderer = nullptr;
    m_window.reset();
}

Core::SmartPtr<Engine::Camera> ScenePixelTest::PixelCamera(int viewportHeight)
{
    // Half the height divided by the tangent of half the 45 degree field, with the angle turned
    // into radians. A height of 150 gives 75 / 0.4142, about 181 units.
    float distance = static_cast<float>(viewportHeight) / (2.0f * std::tan(22.5f * 0.017453292f));
    Core::SmartPtr<Engine::TransformationGroup> eye = Place(0, 0, distance);
    Core::SmartPtr<Engine::Camera> camera(CORE_NEW Engine::Camera(45, 1, 10000));
    eye->AddChild(camera);
    return camera;
}

Core::SmartPtr<Engine::TransformationGroup> ScenePixelTest::Place(float x, float y, float z)
{
    Core::SmartPtr<Engine::TransformationGroup> group(CORE_NEW Engine::TransformationGroup());
    group->SetTransformation(Math::Matrix4x4::Translation(x, y, z));
    m_scene->AddChild(group);
    return group;
}

Core::SmartPtr<Renderer::ITexture> ScenePixelTest::WhiteTexture()
{
    static const uint8_t white[4] = {255, 255, 255, 255};
    return PixelTexture(1, 1, white);
}

Core::SmartPtr<Renderer::ITexture> ScenePixelTest::PixelTexture(int width, int height, const uint8_t* rgba)
{
    return Core::SmartPtr<Renderer::ITexture>(CORE_NEW GlTexture(width, height, rgba));
}

void ScenePixelTest::ReadBack()
{
    glFinish();
    m_renderer->ReadFrameBuffer(m_pixels);
}

// Nothing is checked: x must be 0 to 199, y 0 to 149, and ReadBack must have filled m_pixels.
Rgb ScenePixelTest::At(int x, int y) const
{
    // Rows are padded to a multiple of four bytes. A width of 200 gives exactly 600, but 201 would
    // give 603 rounded up to 604.
    const int rowBytes = (Width * 3 + 3) / 4 * 4;
    const uint8_t* p = m_pixels.data() + static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

// The search covers a 3 by 3 block, so a line rasterised one pixel off still counts. The
// neighbours go to At unchecked, so (x, y) must stay one pixel inside the frame.
bool ScenePixelTest::LitNear(int x, int y, int threshold) const
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            Rgb c = At(x + dx, y + dy);
            if (c.r > threshold && c.g > threshold && c.b > threshold)
                return true;
        }
    }
    return false;
}

} // namespace SceneTest
