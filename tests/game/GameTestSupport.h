#pragma once
// The real game in a real window, run frame by frame in the test's own process: a level is built
// by the game's own level factory, keys and clicks arrive as SDL events through the message
// pump, exactly as a player's do.
#include <SDL.h>

#include <gtest/gtest.h>

#include "core/Engine_Application.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_MyLevelFactory.h"
#include "tests/support/InputInjection.h"

namespace GameTest {

// Level indices of the game's level factory.
enum LevelIndex : uint32_t { PlayLevel = 0, MenuLevel = 1, SettingsLevel = 2, CreditsLevel = 3 };

class GameFixture : public ::testing::Test {
protected:
    // Globals outlive a game; each test starts from the values the program starts with.
    static void ResetGlobals()
    {
        Player1Direction = 2;
        Player1Speed = 3;
        Player2Speed = 3.0f;
        Player1Score = Player2Score = 0;
        Player1Kills = Player2Kills = 0;
        GamePaused = false;
        TimeLeft = 0;
        TimerStarted = false;
        BlastState = 0;
        DestroyState = 0;
        MenuSelection = 1;
        InstructionsShown = false;
    }

    void SetUp() override
    {
        ASSERT_TRUE(PAL::KeepVideoLoaded()) << "run under tools/with-xvfb.sh";
        // Resources are read from the repository's own folder.
        PAL::SetApplicationDirectory(ENGINE_SOURCE_DIR);
    }

    void TearDown() override
    {
        if (game) {
            game->Shutdown();
            game = nullptr;
        }
        PAL::PumpMessages();
    }

    // The game on the given level, with its first frames run: the first pass builds the level.
    // Unlimited, frames run as fast as the machine allows and each counts as a 60th of a second,
    // so timed rules (an item's seconds) last as many frames on a busy machine as on an idle one;
    // limited, each takes a 60th of a second, so timed rules see real frame times.
    void StartGame(uint32_t level, bool frameRateLimited = false)
    {
        Engine::DisplaySettings settings(1024, 768);
        settings.verticalSync = false;
        game = CORE_NEW MyGame(CORE_NEW MyLevelFactory(), settings, level);
        game->SetFrameRateLimited(frameRateLimited);
        if (!frameRateLimited)
            game->SetFixedFrameTime(1.0f / 60.0f);
        Frame(2);
    }

    // Passes of the main loop. The quit message ends them, as it ends the game's own loop.
    void Frame(int count = 1)
    {
        for (int i = 0; i < count && !quit; ++i) {
            if (!PAL::PumpMessages()) {
                quit = true;
                break;
            }
            game->BeginFrame();
            game->Update();
            game->EndFrame();
        }
    }

    // A key as the platform delivers it (SDL scancode and key code).
    static void KeyDown(SDL_Scancode scancode, SDL_Keycode keycode) { test::PushKey(scancode, keycode, true); }
    static void KeyUp(SDL_Scancode scancode, SDL_Keycode keycode) { test::PushKey(scancode, keycode, false); }

    // Press for one frame, release, and one more frame.
    void Tap(SDL_Scancode scancode, SDL_Keycode keycode)
    {
        KeyDown(scancode, keycode);
        Frame();
        KeyUp(scancode, keycode);
        Frame();
    }

    Plaxen::Level* Level() const { return game->GetCurrentLevel(); }
    uint32_t LevelIndex() const { return game->GetCurrentLevelIndex(); }

    template <class T>
    static T* Find(const char* name)
    {
        return Plaxen::Level::FindObject<T>(name);
    }

    Core::SmartPtr<MyGame> game;
    // The game asked to quit.
    bool quit = false;
};

} // namespace GameTest
