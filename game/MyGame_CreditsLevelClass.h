#pragma once
// The credits screen.
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

class CreditsLevelClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL(CreditsLevelClass)

public:
    CreditsLevelClass();
};
