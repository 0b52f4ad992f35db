#pragma once
// A running game for the targets whose readers need one: a small window on SDL's offscreen
// driver, every engine, and levels of a layer with a camera seen through one viewport. The
// game's folder is one of this process's own, holding "Saves" and the project's resources
// (linked), and goes when the process ends.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/Core_Initialize.h"
#include "fuzz/FuzzFiles.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"

namespace FuzzGame {

// Two levels, as the saved-game seeds' game had: a layer with a camera seen through one
// viewport. Each level built calls the game's hook, which may add what a target needs.
class Factory : public Plaxen::LevelFactory {
public:
    uint32_t GetLevelsCount() override { return 2; }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
    Plaxen::Level* CreateLevel(uint32_t index) override
    {
        auto* level = CORE_NEW Plaxen::Level();
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(layer);
        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        layer->AddGameObject(camera);
        auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 32, 24);
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        if (s_build)
            s_build(*level, index);
        return level;
    }
    static inline void (*s_build)(Plaxen::Level&, uint32_t) = nullptr;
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

inline Game* g_game = nullptr;
inline std::string g_folder;

// The game's folder as a native path.
inline const std::string& Folder() { return g_folder; }

// Starts the game and runs its first two frames (the first builds the level).
inline Game& Start(void (*build)(Plaxen::Level&, uint32_t) = nullptr)
{
    Core::Initialize();
    PAL::KeepVideoLoaded();
    g_folder = FuzzFiles::Folder() + "/fuzz_game_" + std::to_string(::getpid());
    std::error_code ignored;
    std::filesystem::create_directories(g_folder + "/Saves", ignored);
    std::filesystem::create_directory_symlink(FUZZ_RESOURCES_DIR, g_folder + "/Resources", ignored);
    PAL::SetApplicationDirectory(g_folder.c_str());
    Factory::s_build = build;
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
        g_game = nullptr;
        PAL::SetApplicationDirectory(nullptr);
        std::error_code ignore;
        std::filesystem::remove_all(g_folder, ignore);
    });
    return *g_game;
}

} // namespace FuzzGame
