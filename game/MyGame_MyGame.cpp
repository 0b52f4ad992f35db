#include "game/MyGame_MyGame.h"

#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "game/MyGame_MyLevelFactory.h"

MyGame::MyGame(Plaxen::LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel)
    : Plaxen::Game(factory, settings, startingLevel)
{
    SetTitle("MyGame");
    SetIcon(GetDirectory() + "\\Resources\\GameIcon\\GameIcon.ico");
    SetFrameRate(60.0);
    SetFrameRateLimited(true);
    GetWindow()->SetCloseCallback(&MyGame::OnWindowClose);
}

void MyGame::OnWindowClose(PAL::Window*, bool*)
{
    Engine::Trace("MyGame: window closed");
    if (Engine::Application* application = Engine::Application::GetInstance())
        application->Quit();
}

void MyGame::PreUpdate(float)
{
    TraceInput();
    if (GetKeyboard()->IsTriggered(Input::KeyEscape))
        Quit();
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

Core::SmartPtr<Engine::Application> CreateGame(const char*)
{
    Engine::DisplaySettings settings(1024, 768);
    settings.refreshRate = 85;
    settings.multisampleSamples = 0;
    settings.fullScreen = false;
    settings.verticalSync = false;
    return Core::SmartPtr<Engine::Application>(CORE_NEW MyGame(CORE_NEW MyLevelFactory(), settings, 1));
}
