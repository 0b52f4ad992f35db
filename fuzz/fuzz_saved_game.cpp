// Loads a saved game from arbitrary bytes into a running game and plays a frame of whatever it
// became. Saved games are files anyone can replace: a damaged one must leave the game running
// on a level. The seeds are real saves, written by the framework test
// SavedGameTest.WriteFuzzSeeds when ENGINE_SAVED_GAME_SEEDS names the corpus folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"

namespace {

// Two levels, as the seeds' game had: a layer with a camera seen through one viewport.
class Factory : public Plaxen::LevelFactory {
public:
    uint32_t GetLevelsCount() override { return 2; }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
    Plaxen::Level* CreateLevel(uint32_t) override
    {
        auto* level = CORE_NEW Plaxen::Level();
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(layer);
        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        layer->AddGameObject(camera);
        auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 32, 24);
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        return level;
    }
};

class Game : public Plaxen::Game {
public:
    using Plaxen::Game::Game;
    void Frame()
    {
        BeginFrame();
        Update();
        EndFrame();
    }
};

Game* g_game = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    PAL::KeepVideoLoaded();
    Engine::DisplaySettings settings(32, 24);
    g_game = CORE_NEW Game(CORE_NEW Factory(), settings, 0);
    g_game->AddRef();
    g_game->SetFrameRateLimited(false);
    g_game->Frame();
    g_game->Frame();
    // The game goes before the core does, so that nothing it holds is left behind.
    std::atexit([] {
        g_game->Shutdown();
        g_game->Release();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    g_game->LoadSavedGame(file);
    if (!g_game->GetCurrentLevel())
        std::abort();
    g_game->Frame();
    if (!g_game->GetCurrentLevel())
        std::abort();
    return 0;
}
