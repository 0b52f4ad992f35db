#include "game/MyGame_SettingsClass.h"

MYGAME_DEFINE_GAME_LEVEL(SettingsClass)

SettingsClass::SettingsClass() : Plaxen::Level() {}

void SettingsClass::OnStart() {}

void SettingsClass::Update(float) {}
