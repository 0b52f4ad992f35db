#pragma once
// A text of the menu's instructions panel, shown only while the panel is open.
#include <string>

#include "framework/Plaxen_Text.h"
#include "game/MyGame_GameClass.h"

class InstructionTextClass : public Plaxen::Text {
    MYGAME_GAME_OBJECT(InstructionTextClass, Plaxen::Text)

public:
    InstructionTextClass();
    InstructionTextClass(const std::string& text, const std::string& fontPath);
    InstructionTextClass(const InstructionTextClass& other);
};
