/*
 * Each update sets the text's visibility afresh from the shared InstructionsShown flag, so it
 * reappears by itself once the flag clears; the constructors only forward to Plaxen::Text.
 */
#include "game/MyGame_MenuTextClass.h"

#include "game/MyGame_Globals.h"

MYGAME_DEFINE_GAME_OBJECT(MenuTextClass)

MenuTextClass::MenuTextClass() : Plaxen::Text("", "") {}

MenuTextClass::MenuTextClass(const std::string& text, const std::string& fontPath) : Plaxen::Text(text, fontPath) {}

MenuTextClass::MenuTextClass(const MenuTextClass& other) : Plaxen::Text(other) {}

void MenuTextClass::OnStart() {}

// Steps aside while the instructions panel is open.
void MenuTextClass::Update(float) { SetVisible(!InstructionsShown); }
