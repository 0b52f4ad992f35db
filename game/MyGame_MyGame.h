#pragma once
// The game's application. Until the game framework stands it opens the 1024 x 768 window with
// its OpenGL renderer, shows black frames at 60 per second, reads the keyboard and the mouse,
// and quits on Escape or when the window is closed.
#include "render/Engine_RenderingApplication.h"

class MyGame : public Engine::RenderingApplication {
    CORE_OBJECT_NAME(MyGame, "MyGame")
public:
    explicit MyGame(const Engine::DisplaySettings& settings);
    ~MyGame() override;

    void Update() override;
    void Shutdown() override;

private:
    static void OnWindowClose(PAL::Window* window, bool* cancel);
    void TraceInput();
};
