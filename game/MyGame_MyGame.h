#pragma once
// The game's application: the framework game with the game's window, frame rate, volume,
// physics tuning, caption and icon; the player's settings, which live from one level to the
// next until the program ends; full screen at the start and on F5 in every level.
#include <cstdint>

#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_Game.h"

class MyLevelFactory;

class MyGame : public Plaxen::Game {
public:
    MyGame(MyLevelFactory* factory, Engine::DisplaySettings& settings, uint32_t startingLevel);

    void OnGameStart() override;
    void PreUpdate(float dt) override;
    // Every contact is made, with the coefficients the framework preset.
    bool FilterContact(Plaxen::GameObject* a, Plaxen::GameObject* b, float& restitution, float& friction) override;
    void Shutdown() override;

    // The game settings: written by the menu and settings screens, read by the play level. Not
    // saved with a game, not sent over the network; OnGameStart gives them their start values.
    // 1: the match ends when the time runs out; 2: when a score reaches scoreLimit.
    int winRule = 1;
    // 0 "PLAYER VS PLAYER", 1 "PLAYER VS COM", 2 tutorial.
    int gameMode = 0;
    // Seconds of a match under rule 1.
    int timeLimit = 100;
    // 0 "OFF", 1 "HELL OR HEAVEN".
    int specialMode = 0;
    // The match is over; the play level clears it at the start of every round.
    bool timeOver = true;
    // Background map 0, 1 or 2.
    int map = 0;
    // Points that end a match under rule 2.
    int scoreLimit = 200;

    static constexpr const char* WindowTitle = "MyGame";
    // 136 blanks, the name, one blank.
    static const char* GameTitle();

private:
    static void OnWindowClose(PAL::Window* window, bool* cancel);
    void TraceInput();
};

// The running game as a MyGame; null when there is none (or it is another kind of game).
MyGame* GetMyGame();

// The world position of a cell of the play field's 25-unit grid, columns counted to the right
// from x = -487.5 and rows downward from y = 362.5, moved by the offsets (x right, y down). With
// random the column is drawn from 1 to 40 and the row from 2 to 29.
Math::Vector2D GridToWorld(int column, int row, float xOffset, float yOffset, bool random);
