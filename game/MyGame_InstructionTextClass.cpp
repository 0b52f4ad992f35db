#include "game/MyGame_InstructionTextClass.h"

#include "game/MyGame_Globals.h"

MYGAME_DEFINE_GAME_OBJECT(InstructionTextClass)

InstructionTextClass::InstructionTextClass() : Plaxen::Text("", "") {}

InstructionTextClass::InstructionTextClass(const std::string& text, const std::string& fontPath) : Plaxen::Text(text, fontPath) {}

InstructionTextClass::InstructionTextClass(const InstructionTextClass& other) : Plaxen::Text(other) {}

// Hidden from the moment it enters its layer: the panel never flashes when the menu starts.
void InstructionTextClass::OnStart() { SetVisible(false); }

void InstructionTextClass::Update(float) { SetVisible(InstructionsShown); }
