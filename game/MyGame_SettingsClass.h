#pragma once
// The settings screen.
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

class SettingsClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL(SettingsClass)

public:
    SettingsClass();
};
