#pragma once
// The credits screen: a click on the back box, Space, Backspace or Enter lead back to the menu.
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

class CursorClass;

class CreditsLevelClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL(CreditsLevelClass)

public:
    CreditsLevelClass();

    // Found by name when the level starts; the level's layer owns it.
    CursorClass* cursor = nullptr;
};
