#pragma once
// An entry of the menu that hides while the instructions panel is open.
#include <string>

#include "framework/Plaxen_Text.h"
#include "game/MyGame_GameClass.h"

class MenuTextClass : public Plaxen::Text {
    MYGAME_GAME_OBJECT(MenuTextClass, Plaxen::Text)

public:
    MenuTextClass();
    MenuTextClass(const std::string& text, const std::string& fontPath);
    MenuTextClass(const MenuTextClass& other);
};
