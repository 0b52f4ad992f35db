#pragma once
// The game's application: the framework game with the game's window settings, title and icon.
// Escape quits until the game's own levels take the keys over.
#include "framework/Plaxen_Game.h"

class MyGame : public Plaxen::Game {
public:
    MyGame(Plaxen::LevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel);

    void PreUpdate(float dt) override;
    void Shutdown() override;

private:
    static void OnWindowClose(PAL::Window* window, bool* cancel);
    void TraceInput();
};
