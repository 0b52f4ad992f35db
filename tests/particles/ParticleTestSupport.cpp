/*
 * Gives particle tests one GL context, a throwaway program folder and a Lua state. Static
 * initialisers pick the video driver and register the cleanup before main runs; the context itself
 * is built at the first SharedRenderer call and then shared through g_context. Each fixture owns
 * its own folder, which must exist before scripts or textures are looked up through the
 * application directory.
 */
#include "ParticleTestSupport.h"

#include <SDL.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "render/Renderer_AdapterInformation.h"
#include "script/Lua_ScriptEngine.h"

namespace ParticleTest {

namespace fs = std::filesystem;

namespace {

// Before anything in the process starts SDL's video: the context needs no display.
struct DriverChoice {
    // The last argument 0 keeps a driver already set in the environment.
    DriverChoice() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }
} g_driverChoice;

struct SharedContext {
    SharedContext()
    {
        // Video and the GL library stay loaded until exit, so the driver's own allocations keep
        // the library names the leak suppressions use.
        static const bool kept = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        (void)kept;
        // The window must exist before the renderer, because the description carries a raw pointer
        // to it.
        adapter = std::make_unique<Renderer::AdapterHandle>();
        window = std::make_unique<Engine::RenderingWindow>(Width, Height);
        Renderer::DisplayDescription description(Width, Height);
        description.window = window.get();
        renderer = Renderer::CreateRenderer(description);
    }
    static constexpr int Width = 160;
    static constexpr int Height = 120;
    std::unique_ptr<Renderer::AdapterHandle> adapter;
    std::unique_ptr<Engine::RenderingWindow> window;
    Core::SmartPtr<Renderer::IRenderer> renderer;
};

SharedContext* g_context = nullptr;

// Releases the context after the last test, while the core still runs.
class ContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_context) {
            // Reverse of the order of creation: the renderer goes while its window still exists.
            g_context->renderer = nullptr;
            g_context->window.reset();
            g_context->adapter.reset();
            delete g_context;
            g_context = nullptr;
        }
    }
};
// googletest owns and deletes the environment; the variable exists only so that registration runs
// during static initialisation.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ContextEnvironment);

} // namespace

Renderer::IRenderer* SharedRenderer()
{
    // The check is on the context, not the renderer, so a null renderer is returned again rather
    // than retried.
    if (!g_context)
        g_context = new SharedContext;
    return g_context->renderer.Get();
}

ProgramFolder::ProgramFolder()
{
    fs::create_directories(m_folder / "Resources/Scripts");
    fs::create_directories(m_folder / "Resources/Paths");
    // The copy creates only the last directory of its target, so Resources must already be there.
    fs::copy(std::string(ENGINE_SOURCE_DIR) + "/Resources/ParticleSystems", m_folder / "Resources/ParticleSystems",
             fs::copy_options::recursive);
    PAL::SetApplicationDirectory(m_folder.Path().c_str());
}

// The body runs before m_folder is destroyed, so the application directory stops naming the folder
// first.
ProgramFolder::~ProgramFolder() { PAL::SetApplicationDirectory(nullptr); }

void ProgramFolder::WriteScript(const std::string& name, const std::string& text) const
{
    std::ofstream(m_folder / ("Resources/Scripts/" + name)) << text;
}

std::string ProgramFolder::TexturePath(const std::string& name)
{
    // Uses whichever application directory is set now, so call it while a ProgramFolder lives.
    return std::string(PAL::GetApplicationDirectory()) + "\\Resources\\ParticleSystems\\" + name;
}

void ScriptFixture::SetUp()
{
    Fixture::SetUp();
    InitScriptEngine();
    L = GetGlobalLuaState();
    Run("function CreatePoint() return { className = 'Point2D' } end\n"
        "function CreateVector() return { className = 'Vector2D' } end\n"
        "function CreateColor() return { className = 'Color' } end\n");
}

void ScriptFixture::TearDown() { ShutdownScriptEngine(); }

void ScriptFixture::Run(const std::string& chunk)
{
    // Covers both syntax and runtime errors. The failure is non-fatal, so the test goes on, and
    // popping the message leaves the stack balanced.
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        ADD_FAILURE() << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
}

std::vector<unsigned char> Bytes(const Core::MemoryFile& file)
{
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

} // namespace ParticleTest
