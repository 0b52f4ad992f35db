#include "game/MyGame_InstructionTextClass.h"

MYGAME_DEFINE_GAME_OBJECT(InstructionTextClass)

InstructionTextClass::InstructionTextClass() : Plaxen::Text("", "") {}

InstructionTextClass::InstructionTextClass(const std::string& text, const std::string& fontPath) : Plaxen::Text(text, fontPath) {}

InstructionTextClass::InstructionTextClass(const InstructionTextClass& other) : Plaxen::Text(other) {}

void InstructionTextClass::OnStart() {}

void InstructionTextClass::Update(float) {}
