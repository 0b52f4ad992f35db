#pragma once
// The main menu.
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

class MenuClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL(MenuClass)

public:
    MenuClass();
};
