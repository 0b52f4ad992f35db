#include "game/MyGame_MenuSpriteClass.h"

MYGAME_DEFINE_GAME_OBJECT(MenuSpriteClass)

MenuSpriteClass::MenuSpriteClass() : Plaxen::Sprite() {}

MenuSpriteClass::MenuSpriteClass(const AnimationList& animations) : Plaxen::Sprite(animations) {}

MenuSpriteClass::MenuSpriteClass(const MenuSpriteClass& other) : Plaxen::Sprite(other) {}

void MenuSpriteClass::OnStart() {}

void MenuSpriteClass::Update(float) {}
