#pragma once
// A picture of the menu that hides while the instructions panel is open.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class MenuSpriteClass : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(MenuSpriteClass, Plaxen::Sprite)

public:
    MenuSpriteClass();
    explicit MenuSpriteClass(const AnimationList& animations);
    MenuSpriteClass(const MenuSpriteClass& other);
};
