#pragma once
// The main menu: keys and clicks on the entries' boxes start a match, the tutorial, the
// settings or credits screens, open and close the instructions panel, or quit.
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class Sound;
}
class ArrowClass;
class CursorClass;

class MenuClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL(MenuClass)

public:
    MenuClass();

    // Found by name when the level starts; the level's layers own them.
    CursorClass* cursor = nullptr;
    ArrowClass* arrow = nullptr;
    Plaxen::Sound* keySound = nullptr;

private:
    void TestClicks();
    void PlayKeySound();
};

// The menu's entries, as MenuSelection holds them (top to bottom on screen: 7, 1, 2, ..., 6).
enum MenuEntry : int {
    MenuPlayerVsPlayer = 1,
    MenuPlayerVsCom = 2,
    MenuInstructions = 3,
    MenuSettings = 4,
    MenuCredits = 5,
    MenuQuit = 6,
    MenuTutorial = 7,
    MenuBack = 8, // the instructions panel's "BACK"
};

// Performs an entry; values outside 1 to 8 do nothing.
void MenuAction(int entry);
// Where the arrow stands beside an entry (1 to 7); any other value gives the cell (20, 15).
Math::Vector2D MenuArrowPosition(int entry);
