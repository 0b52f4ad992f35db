/*
 * Sets up the application and keeps the match settings that the levels share. CreateGame makes the
 * level factory and hands it to a MyGame, whose constructor tunes frame rate, volume, physics and
 * window. OnGameStart then switches to full screen and resets the match settings, and PreUpdate
 * traces input and handles F5 on each frame. GetMyGame gives other code its way to the settings,
 * and GridToWorld turns grid cells into world positions.
 */
#include "game/MyGame_MyGame.h"

#include <string>

#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/math/Math_Utilities.h"
#include "game/MyGame_MyLevelFactory.h"
#include "gui/Gui_HUD.h"
#include "physics/Physics_Engine.h"

namespace {
// Not the Windows virtual key of F5, which is 116.
constexpr int KeyF5 = 103;
} // namespace

MyGame::MyGame(MyLevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel)
    : Plaxen::Game(factory, settings, startingLevel)
{
    SetFrameRate(60.0);
    SetFrameRateLimited(true);
    SetMasterVolume(0.9f);
    if (Physics2D::PhysicsEngine* physics = GetPhysicsEngine()) {
        physics->SetScale(15.0f);
        physics->SetAccuracy(150);
    }
    SetTitle(WindowTitle);
    SetIcon(GetDirectory() + "\\Resources\\GameIcon\\GameIcon.ico");
    // The callback is static and gets no MyGame, so it reaches the running game through
    // Engine::Application::GetInstance().
    GetWindow()->SetCloseCallback(&MyGame::OnWindowClose);
}

const char* MyGame::GameTitle()
{
    // Static, so that the pointer from c_str() stays valid after the return; a local string would
    // leave it dangling.
    static const std::string title = std::string(136, ' ') + "SNARE AND STALL ";
    return title.c_str();
}

void MyGame::OnGameStart()
{
    // CreateGame asks for a window, so this toggle leads to full screen; with settings.fullScreen
    // true it would lead out of it.
    ToggleFullScreen();
    Engine::Trace("MyGame: full screen %d", IsFullScreen() ? 1 : 0);
    SetTitle(GameTitle());
    winRule = 1;
    map = 0;
    timeLimit = 100;
    scoreLimit = 200;
    gameMode = 0;
    timeOver = true;
    specialMode = 0;
}

void MyGame::PreUpdate(float)
{
    TraceInput();
    // The game draws its own cursor sprites.
    if (GUI::HUD* hud = GUI::HUD::GetInstance())
        hud->SetCursorVisible(false);
    if (GetKeyboard()->IsKeyPressed(KeyF5)) {
        ToggleFullScreen();
        Engine::Trace("MyGame: full screen %d", IsFullScreen() ? 1 : 0);
    }
}

bool MyGame::FilterContact(Plaxen::GameObject*, Plaxen::GameObject*, float&, float&) { return true; }

// The close button ends the game as the menu's Quit does.
void MyGame::OnWindowClose(PAL::Window*, bool*)
{
    Engine::Trace("MyGame: window closed");
    if (Engine::Application* application = Engine::Application::GetInstance())
        application->Quit();
}

void MyGame::Shutdown()
{
    Engine::Trace("MyGame: shutdown");
    Plaxen::Game::Shutdown();
}

// What the whole-program tests read back: every key and button that changed this frame.
void MyGame::TraceInput()
{
    Input::Keyboard* keyboard = GetKeyboard();
    // Several key codes can share one virtual key; only the lowest of them is traced, so one key
    // press doesn't appear twice.
    bool seen[256] = {};
    for (int code = 0; code < Input::KeyCodeCount; ++code) {
        const uint8_t vk = Input::GetVirtualKey(code);
        if (seen[vk])
            continue;
        seen[vk] = true;
        if (keyboard->IsTriggered(code))
            Engine::Trace("MyGame: key %d down", code);
        if (keyboard->IsUp(code))
            Engine::Trace("MyGame: key %d up", code);
    }
    Input::Mouse* mouse = GetMouse();
    int x = 0;
    int y = 0;
    mouse->GetPosition(x, y);
    for (int button = 0; button < 3; ++button)
        if (mouse->IsTriggered(button))
            Engine::Trace("MyGame: mouse button %d down at %d %d", button, x, y);
}

// A null game passes through the cast as null, so callers must check the result.
MyGame* GetMyGame() { return dynamic_cast<MyGame*>(Plaxen::Game::GetGame()); }

Math::Vector2D GridToWorld(int column, int row, float xOffset, float yOffset, bool random)
{
    // The caller's column and row are discarded here, but the offsets still apply.
    if (random) {
        column = Math::RandomInt(1, 40);
        row = Math::RandomInt(2, 29);
    }
    // Cell (20, 15) without offsets gives x = 500 - 487.5 = 12.5 and y = 362.5 - 375 = -12.5.
    // World y grows upward, so rows and yOffset are subtracted.
    const double x = column * 25.0 - 487.5 + xOffset;
    const double y = 362.5 - row * 25.0 - yOffset;
    return Math::Vector2D(static_cast<float>(x), static_cast<float>(y));
}

Core::SmartPtr<Engine::Application> CreateGame(const char*)
{
    Engine::DisplaySettings settings(1024, 768);
    settings.refreshRate = 85;
    settings.multisampleSamples = 0;
    settings.fullScreen = false;
    settings.verticalSync = false;
    MyLevelFactory* factory = CORE_NEW MyLevelFactory();
    // Level 1 is "Menu": the program opens on the menu.
    return Core::SmartPtr<Engine::Application>(CORE_NEW MyGame(factory, settings, 1));
}
