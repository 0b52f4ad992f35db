#include "game/MyGame_MenuClass.h"

MYGAME_DEFINE_GAME_LEVEL(MenuClass)

MenuClass::MenuClass() : Plaxen::Level() {}

void MenuClass::OnStart() {}

void MenuClass::Update(float) {}
