#include "game/MyGame_MyGame.h"

#include "core/PAL_FileSystem.h"
#include "core/PAL_ThreadManager.h"

MyGame::MyGame(int width, int height) : m_window(width, height)
{
    m_window.SetTitle("MyGame");
    m_window.SetIcon((Core::String(PAL::GetApplicationDirectory()) + "\\Resources\\GameIcon\\GameIcon.ico").c_str());
    m_window.SetResizable(false);
    m_window.SetMaximizeBox(false);
    m_window.SetVisible(true);
    m_window.SetCloseCallback(&MyGame::OnWindowClose);
    m_mouse = Input::Mouse::Create();
    m_mouse->SetWindow(m_window.GetHandle());
    m_keyboard = Input::Keyboard::Create();
}

MyGame::~MyGame() = default;

void MyGame::OnWindowClose(PAL::Window*, bool*)
{
    Engine::Trace("MyGame: window closed");
    if (Engine::Application* application = Engine::Application::GetInstance())
        application->Quit();
}

void MyGame::BeginFrame() { m_frame.Start(); }

void MyGame::Update()
{
    m_keyboard->Update();
    m_mouse->Update();
    TraceInput();
    if (m_keyboard->IsTriggered(Input::KeyEscape))
        Quit();
}

void MyGame::EndFrame()
{
    // Nothing is drawn yet: hold the loop to 60 frames per second instead of spinning.
    while (m_frame.GetElapsed() < m_millisecondsPerFrame)
        PAL::ThreadManager::Sleep(1, nullptr);
    m_frame.Reset();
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
        if (m_keyboard->IsTriggered(code))
            Engine::Trace("MyGame: key %d down", code);
        if (m_keyboard->IsUp(code))
            Engine::Trace("MyGame: key %d up", code);
    }
    int x = 0;
    int y = 0;
    m_mouse->GetPosition(x, y);
    for (int button = 0; button < 3; ++button)
        if (m_mouse->IsTriggered(button))
            Engine::Trace("MyGame: mouse button %d down at %d %d", button, x, y);
}

Core::SmartPtr<Engine::Application> CreateGame(const char*)
{
    return Core::SmartPtr<Engine::Application>(CORE_NEW MyGame(1024, 768));
}
