/*
 * Each update sets the sprite's visibility afresh from the shared InstructionsShown flag, so it
 * reappears by itself once the flag clears; the constructors only forward to Plaxen::Sprite.
 */
#include "game/MyGame_MenuSpriteClass.h"

#include "game/MyGame_Globals.h"

MYGAME_DEFINE_GAME_OBJECT(MenuSpriteClass)

MenuSpriteClass::MenuSpriteClass() : Plaxen::Sprite() {}

MenuSpriteClass::MenuSpriteClass(const AnimationList& animations) : Plaxen::Sprite(animations) {}

MenuSpriteClass::MenuSpriteClass(const MenuSpriteClass& other) : Plaxen::Sprite(other) {}

void MenuSpriteClass::OnStart() {}

// Steps aside while the instructions panel is open.
void MenuSpriteClass::Update(float) { SetVisible(!InstructionsShown); }
