/*
 * Looks up the cursor sprite once at the start, then polls mouse and keyboard each frame and asks
 * the game for the menu level.
 */
#include "game/MyGame_CreditsLevelClass.h"

#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_MyGame.h"

// No machines are named, so saving writes only the base level's data; the cursor pointer is not in
// it and comes from OnStart.
MYGAME_DEFINE_GAME_LEVEL(CreditsLevelClass)

CreditsLevelClass::CreditsLevelClass() : Plaxen::Level() {}

void CreditsLevelClass::OnStart()
{
    // What the whole-program tests read back.
    Engine::Trace("Credits: start");
    cursor = FindObject<CursorClass>("Cursor");
}

// Two requests in one frame are one switch: the later request replaces the earlier.
void CreditsLevelClass::Update(float)
{
    MyGame* game = GetMyGame();
    if (!game)
        return;
    Input::Mouse* mouse = game->GetMouse();
    // A null cursor disables only the click; the keys below still work.
    if (mouse && mouse->IsButtonPressed(Input::MouseLeft) && cursor &&
        cursor->GetCollisionInfo().IsCollidedWithSprite("BackBox", false))
        game->GoToLevel(Core::String("Menu"));
    Input::Keyboard* keyboard = game->GetKeyboard();
    if (keyboard && (keyboard->IsKeyPressed(Input::KeySpace) || keyboard->IsKeyPressed(Input::KeyBackspace) ||
                     keyboard->IsKeyPressed(Input::KeyEnter)))
        game->GoToLevel(Core::String("Menu"));
}
