#include "game/MyGame_MyGame.h"

#include "core/PAL_FileSystem.h"

MyGame::MyGame(const Engine::DisplaySettings& settings) : Engine::RenderingApplication(settings)
{
    GetWindow()->SetTitle("MyGame");
    GetWindow()->SetIcon(
        (Core::String(PAL::GetApplicationDirectory()) + "\\Resources\\GameIcon\\GameIcon.ico").c_str());
    GetWindow()->SetCloseCallback(&MyGame::OnWindowClose);
    SetFrameRate(60.0);
    SetFrameRateLimited(true);
}

MyGame::~MyGame() = default;

void MyGame::OnWindowClose(PAL::Window*, bool*)
{
    Engine::Trace("MyGame: window closed");
    if (Engine::Application* application = Engine::Application::GetInstance())
        application->Quit();
}

void MyGame::Update()
{
    GetKeyboard()->Update();
    GetMouse()->Update();
    TraceInput();
    if (GetKeyboard()->IsTriggered(Input::KeyEscape))
        Quit();
    // Nothing to draw yet: a black frame.
    GetRenderer()->ClearBuffers(Math::Color(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
}

void MyGame::Shutdown() { Engine::Trace("MyGame: shutdown"); }

void MyGame::TraceInput()
{
    bool seen[256] = {};
    for (int code = 0; code < Input::KeyCodeCount; ++code) {
        const uint8_t vk = Input::GetVirtualKey(code);
        if (seen[vk])
            continue;
        seen[vk] = true;
        if (GetKeyboard()->IsTriggered(code))
            Engine::Trace("MyGame: key %d down", code);
        if (GetKeyboard()->IsUp(code))
            Engine::Trace("MyGame: key %d up", code);
    }
    int x = 0;
    int y = 0;
    GetMouse()->GetPosition(x, y);
    for (int button = 0; button < 3; ++button)
        if (GetMouse()->IsTriggered(button))
            Engine::Trace("MyGame: mouse button %d down at %d %d", button, x, y);
}

Core::SmartPtr<Engine::Application> CreateGame(const char*)
{
    // 85 Hz should it go full screen, no multisampling, windowed, no vertical sync.
    Engine::DisplaySettings settings(1024, 768);
    settings.refreshRate = 85;
    settings.multisampleSamples = 0;
    settings.fullScreen = false;
    settings.verticalSync = false;
    return Core::SmartPtr<Engine::Application>(CORE_NEW MyGame(settings));
}
