#pragma once
// The game's application. Until the game framework stands it opens the 1024 x 768 window,
// reads the keyboard and the mouse, and quits on Escape or when the window is closed.
#include "core/Core_Time.h"
#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "core/PAL_Window.h"

class MyGame : public Engine::Application {
    CORE_OBJECT_NAME(MyGame, "MyGame")
public:
    MyGame(int width, int height);
    ~MyGame() override;

    void BeginFrame() override;
    void Update() override;
    void EndFrame() override;
    void Shutdown() override;

    Engine::RenderingWindow& GetWindow() { return m_window; }

private:
    static void OnWindowClose(PAL::Window* window, bool* cancel);
    void TraceInput();

    Engine::RenderingWindow m_window;
    Core::SmartPtr<Input::Keyboard> m_keyboard;
    Core::SmartPtr<Input::Mouse> m_mouse;
    PAL::Stopwatch m_frame;
    double m_millisecondsPerFrame = 1000.0 / 60.0;
};
