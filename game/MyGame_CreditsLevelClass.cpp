#include "game/MyGame_CreditsLevelClass.h"

MYGAME_DEFINE_GAME_LEVEL(CreditsLevelClass)

CreditsLevelClass::CreditsLevelClass() : Plaxen::Level() {}

void CreditsLevelClass::OnStart() {}

void CreditsLevelClass::Update(float) {}
