// The renderer's life: context, extension lists, vertical sync, full-screen requests,
// diagnostics and the order of destruction.
#include <SDL2/SDL.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "RenderFixture.h"
#include "core/PAL_FileSystem.h"
#include "render/Renderer_Diagnostics.h"

using namespace Renderer;
using namespace RenderTest;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Redirects the application directory but leaves DiagnosticsEnabled alone, so one test can create
// a renderer with the flag off and then with it on.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/render_contextXXXXXX";
        m_path = mkdtemp(pattern);
        PAL::SetApplicationDirectory(m_path.c_str());
    }
    ~TemporaryFolder()
    {
        PAL::SetApplicationDirectory("");
        // The folder itself can be removed only once these files are gone.
        for (const char* name : {"/DisplayModes.txt", "/OpenGL Information.txt", "/OpenGLErrors.txt"})
            std::remove((m_path + name).c_str());
        std::remove(m_path.c_str());
    }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace

using RendererContext = RendererTest;

TEST_F(RendererContext, ExtensionListsAndFeatures)
{
    EXPECT_TRUE(R().IsExtensionSupported("GL_ARB_multitexture"));
    // Names are compared with case.
    EXPECT_FALSE(R().IsExtensionSupported("gl_arb_multitexture"));
    EXPECT_TRUE(Renderer::IsExtensionSupported("GL_ARB_multitexture"));
    EXPECT_TRUE(R().HasMultitexture());
    EXPECT_EQ(R().GetTextureUnitCount(), GetInteger(GL_MAX_TEXTURE_UNITS));
    EXPECT_FALSE(R().GetGLExtensions().empty());
    EXPECT_FALSE(R().GetGLExtensions().back().empty()); // no trailing empty entry
    RendererInfo info = R().GetInfo();
    EXPECT_EQ(info.byte0, 0);
    EXPECT_EQ(info.value, 1);
    EXPECT_EQ(info.byte1, 0);
    // A new renderer's viewport already spans the whole window, without a SetViewport call.
    EXPECT_EQ(R().GetViewport().width, Width);
    EXPECT_EQ(R().GetViewport().height, Height);
}

TEST_F(RendererContext, VerticalSyncFlagIsKeptWhateverTheWindowSystemSays)
{
    R().SetVSync(true);
    EXPECT_TRUE(R().GetVSync());
    // The window system may offer no swap control. The interval is then expected to stay 0, while
    // the renderer's own flag still reads true.
    EXPECT_EQ(SDL_GL_GetSwapInterval(), R().HasSwapControl() ? 1 : 0);
    R().SetVSync(false);
    EXPECT_FALSE(R().GetVSync());
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(RendererContext, RefusedFullScreenLeavesTheRendererWindowed)
{
    Core::SmartPtr<Adapter> adapter = GetAdapter();
    ASSERT_TRUE(adapter);
    // Kept as a copy so that the last line can put the modes back. The checks in between are
    // EXPECTs, which do not leave the test early and skip that step.
    std::vector<DisplayMode> offered = adapter->GetDisplayModes().GetModes();
    adapter->GetDisplayModes().SetModes({}); // a display that offers nothing

    DisplayDescription description = MakeDescription();
    // Full screen is requested at creation here and by the toggle below; with no mode to choose,
    // both must end windowed, in the description as well as in SDL's window flags.
    description.fullScreen = 1;
    CreateRenderer(description);
    EXPECT_EQ(R().GetDisplayDescription().fullScreen, 0);
    EXPECT_FALSE(adapter->IsFullScreen());
    R().ToggleFullScreen();
    EXPECT_EQ(R().GetDisplayDescription().fullScreen, 0);
    EXPECT_EQ(SDL_GetWindowFlags(m_window->GetHandle()) & SDL_WINDOW_FULLSCREEN, 0u);

    adapter->GetDisplayModes().SetModes(offered);
}

TEST_F(RendererContext, DescriptionIsReplacedWhole)
{
    DisplayDescription description = R().GetDisplayDescription();
    EXPECT_EQ(description.width, Width);
    EXPECT_EQ(description.depthBits, 24);
    EXPECT_EQ(description.stencilBits, 8);
    description.refreshRate = 123;
    R().SetDisplayDescription(description);
    // The rate reads back exactly as given, even though it is not the one the renderer was created
    // with.
    EXPECT_EQ(R().GetDisplayDescription().refreshRate, 123);
}

TEST_F(RendererContext, TexturesLeaveTheirUnitsBeforeTheCacheGoes)
{
    ASSERT_NE(GetTextureCache(), nullptr);
    // The flag is static, so a true left by an earlier texture would let this test pass for
    // nothing.
    FakeTexture::s_cacheAliveAtDestruction = false;
    // The pointer is a temporary, which leaves the texture unit as the last holder. The texture
    // therefore dies during the renderer's destruction, which is the moment being tested.
    R().SetTexture(4, Core::SmartPtr<ITexture>(CORE_NEW FakeTexture(true)));
    m_renderer = nullptr;
    EXPECT_TRUE(FakeTexture::s_cacheAliveAtDestruction);
    EXPECT_EQ(GetTextureCache(), nullptr);
    EXPECT_FALSE(GetRenderer()); // nobody is handed a destroyed renderer
}

TEST_F(RendererContext, GetRendererSharesTheOneRenderer)
{
    Core::SmartPtr<IRenderer> shared = GetRenderer();
    EXPECT_EQ(shared, m_renderer);
    // One reference is the fixture's and one is the local pointer. GetRenderer's own access adds
    // none, or the renderer would outlive the fixture's release.
    EXPECT_EQ(m_renderer->GetRefCount(), 2);
}

TEST_F(RendererContext, DiagnosticFilesOnlyWhenEnabled)
{
    {
        TemporaryFolder folder;
        CreateRenderer(MakeDescription());
        // Released before the checks, so a file written only during destruction would be noticed
        // too.
        m_renderer = nullptr;
        EXPECT_FALSE(Exists(folder.File("OpenGL Information.txt")));
        EXPECT_FALSE(Exists(folder.File("OpenGLErrors.txt")));
    }
    TemporaryFolder folder;
    // The flag is needed only while the renderer is created, since the information file is
    // complete by then. Lowering it at once keeps it from reaching later tests.
    DiagnosticsEnabled = true;
    CreateRenderer(MakeDescription());
    DiagnosticsEnabled = false;
    std::string information = ReadFile(folder.File("OpenGL Information.txt"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(information.rfind("Vendor\n------\n", 0), 0u);
    EXPECT_NE(information.find("\n\nRenderer\n--------\n"), std::string::npos);
    EXPECT_NE(information.find("\n\nOpenGL Version\n--------------\n"), std::string::npos);
    EXPECT_NE(information.find("GL Extensions\n-------------\n"), std::string::npos);
    // The line breaks on both sides demand the whole name on its own line, not part of a longer
    // one.
    EXPECT_NE(information.find("\nGL_ARB_multitexture\n"), std::string::npos);
    EXPECT_NE(information.find("GLU Version\n-----------\n1.3"), std::string::npos);
    EXPECT_NE(information.find("GLU Extensions\n--------------\n"), std::string::npos);
    EXPECT_NE(information.find("WGL Extensions\n--------------\n"), std::string::npos);
    EXPECT_TRUE(Exists(folder.File("OpenGLErrors.txt")));
    // The local folder would be removed before the fixture's TearDown, so the renderer has to go
    // first, while its directory still exists.
    m_renderer = nullptr;
}

TEST(RenderingContextDeathTest, FailedCreationEndsTheProgram)
{
    // This style starts the test program afresh for the child instead of going on from a bare
    // fork, which is unreliable once a driver has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    UseDefaultVideoDriver();
    // Only a normal exit with a nonzero status counts; death by a signal, such as a crash, does
    // not.
    auto failedExit = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
    EXPECT_EXIT(
        {
            PAL::Window window(8, 8);
            window.Destory();
            RenderingContext context(&window);
        },
        failedExit, "SDL_GL_CreateContext");
}

TEST_F(RendererContext, FullScreenAndBackRestoresTheWindow)
{
    Core::SmartPtr<Adapter> adapter = GetAdapter();
    std::vector<DisplayMode> offered = adapter->GetDisplayModes().GetModes();
    DisplayDescription description = R().GetDisplayDescription();
    // A display that offers exactly the window's size.
    adapter->GetDisplayModes().SetModes({{Width, Height, description.colorBits, description.refreshRate}});
    m_window->SetVisible(true);
    m_window->SetPosition(40, 30);
    int x0, y0, w0, h0;
    // The position is read back and not assumed to be 40,30, because a window manager may place
    // the window elsewhere.
    m_window->GetPosition(x0, y0);
    m_window->GetClientSize(w0, h0);

    R().ToggleFullScreen();
    // The description, the adapter and SDL each keep their own idea of full screen, and all three
    // must change together.
    EXPECT_EQ(R().GetDisplayDescription().fullScreen, 1);
    EXPECT_TRUE(adapter->IsFullScreen());
    EXPECT_NE(SDL_GetWindowFlags(m_window->GetHandle()) & SDL_WINDOW_FULLSCREEN, 0u);

    R().ToggleFullScreen();
    EXPECT_EQ(R().GetDisplayDescription().fullScreen, 0);
    EXPECT_FALSE(adapter->IsFullScreen());
    EXPECT_EQ(SDL_GetWindowFlags(m_window->GetHandle()) & SDL_WINDOW_FULLSCREEN, 0u);
    int x1, y1, w1, h1;
    m_window->GetPosition(x1, y1);
    m_window->GetClientSize(w1, h1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(h1, h0);
    // The border has to come back along with the size and position.
    EXPECT_TRUE(m_window->IsDecorated());

    adapter->GetDisplayModes().SetModes(offered);
}
