/*
 * Runs the main menu: keys and mouse clicks pick an entry, MenuAction carries it out, and the
 * arrow is placed beside the selected entry. MenuSelection and InstructionsShown are globals, so
 * the free function MenuAction can change them for the level. While the instructions are open,
 * clicks reach only the back box and the list cannot be navigated.
 */
#include "game/MyGame_MenuClass.h"

#include "audio/Plaxen_Sound.h"
#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "game/MyGame_ArrowClass.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_MyGame.h"

MYGAME_DEFINE_GAME_LEVEL(MenuClass)

namespace {

// Relies on letter key codes running in alphabetical order; 'd' - 'a' is 3, so this is three after
// KeyA.
constexpr int KeyD = Input::KeyA + ('d' - 'a');
constexpr int KeyS = Input::KeyA + ('s' - 'a');
constexpr int KeyW = Input::KeyA + ('w' - 'a');

// The boxes tested for a click while the list is shown, in test order; "QuitBox" comes last
// and quits without selecting.
struct MenuBox {
    const char* name;
    int entry;
};
constexpr MenuBox ListBoxes[] = {
    {"MultiplayerBox", MenuPlayerVsPlayer}, {"SingleplayerBox", MenuPlayerVsCom}, {"Instructionbox", MenuInstructions},
    {"SettingsBox", MenuSettings},          {"TutorialBox", MenuTutorial},        {"Creditsbox", MenuCredits},
};

void StartMatch(int gameMode)
{
    MyGame* game = GetMyGame();
    if (!game)
        return;
    // Set before the level change, because Level1Class chooses its music by the mode.
    game->gameMode = gameMode;
    game->GoToLevel(Core::String("Level1"));
}

void GoTo(const char* level)
{
    if (MyGame* game = GetMyGame())
        game->GoToLevel(Core::String(level));
}

void QuitGame()
{
    if (MyGame* game = GetMyGame())
        game->Quit();
}

} // namespace

void MenuAction(int entry)
{
    switch (entry) {
    case MenuPlayerVsPlayer:
        StartMatch(0);
        break;
    case MenuPlayerVsCom:
        StartMatch(1);
        break;
    case MenuInstructions:
        InstructionsShown = true;
        // The next Space or Enter then runs MenuBack and closes the panel.
        MenuSelection = MenuBack;
        break;
    case MenuSettings:
        GoTo("Settings");
        break;
    case MenuCredits:
        GoTo("Credits");
        break;
    case MenuQuit:
        QuitGame();
        break;
    case MenuTutorial:
        StartMatch(2);
        break;
    case MenuBack:
        // Closing leaves the selection on the entry that opened the panel.
        MenuSelection = MenuInstructions;
        InstructionsShown = false;
        break;
    default:
        break;
    }
}

Math::Vector2D MenuArrowPosition(int entry)
{
    switch (entry) {
    case MenuPlayerVsPlayer:
        return GridToWorld(13, 11, 8.0f, 14.0f, false);
    case MenuPlayerVsCom:
        return GridToWorld(14, 14, 0.0f, 12.0f, false);
    case MenuInstructions:
        return GridToWorld(14, 17, 7.0f, 12.0f, false);
    case MenuSettings:
        return GridToWorld(15, 20, 7.0f, 3.0f, false);
    case MenuCredits:
        return GridToWorld(16, 23, 0.0f, 0.0f, false);
    case MenuQuit:
        return GridToWorld(16, 25, 13.0f, 0.0f, false);
    case MenuTutorial:
        return GridToWorld(15, 9, 0.0f, 0.0f, false);
    // MenuBack ends up here as well; Update places the arrow itself while the panel is open.
    default:
        return GridToWorld(20, 15, 0.0f, 0.0f, false);
    }
}

MenuClass::MenuClass() : Plaxen::Level() {}

void MenuClass::OnStart()
{
    // What the whole-program tests read back.
    Engine::Trace("Menu: start");
    cursor = FindObject<CursorClass>("Cursor");
    arrow = FindObject<ArrowClass>("MenuArrow");
    keySound = FindObject<Plaxen::Sound>("Keyinputs");
    // Both globals outlive the level and may still hold the state of an earlier visit.
    MenuSelection = MenuPlayerVsPlayer;
    InstructionsShown = false;
    if (MyGame* game = GetMyGame())
        game->timeOver = true;
}

void MenuClass::PlayKeySound()
{
    if (keySound)
        keySound->Play(false);
}

void MenuClass::TestClicks()
{
    // The caller has checked that cursor is not null.
    const Plaxen::CollisionInfo hits = cursor->GetCollisionInfo();
    if (InstructionsShown) {
        if (hits.IsCollidedWithSprite("BackBox", false)) {
            MenuSelection = MenuBack;
            MenuAction(MenuBack);
        }
        // Ends here so that list entries do not react to clicks while the panel is open.
        return;
    }
    // Every box is tested whatever the earlier ones did: a cursor over two boxes performs both.
    for (const MenuBox& box : ListBoxes) {
        if (hits.IsCollidedWithSprite(box.name, false)) {
            MenuSelection = box.entry;
            MenuAction(box.entry);
        }
    }
    if (hits.IsCollidedWithSprite("QuitBox", false))
        QuitGame();
}

void MenuClass::Update(float)
{
    MyGame* game = GetMyGame();
    if (!game)
        return;
    Input::Keyboard* keyboard = game->GetKeyboard();
    Input::Mouse* mouse = game->GetMouse();
    // Without a keyboard the mouse is ignored too.
    if (!keyboard)
        return;

    // The frame in progress still completes after a quit.
    if (keyboard->IsKeyPressed(Input::KeyEscape))
        QuitGame();

    if (mouse && mouse->IsButtonPressed(Input::MouseLeft) && cursor)
        TestClicks();

    // Comes after the clicks, so it acts on the selection they may have changed.
    if (keyboard->IsKeyPressed(Input::KeySpace) || keyboard->IsKeyPressed(Input::KeyEnter) ||
        keyboard->IsKeyPressed(Input::KeyRight) || keyboard->IsKeyPressed(KeyD))
        MenuAction(MenuSelection);

    if (keyboard->IsKeyPressed(Input::KeyBackspace) && InstructionsShown) {
        MenuSelection = MenuBack;
        MenuAction(MenuBack);
    }

    // MenuSelection must stay on MenuBack while the panel is open; without the return below, Up
    // and Down would move it away and Space would run a different entry.
    if (InstructionsShown) {
        // Beside the panel's "BACK".
        if (arrow)
            arrow->SetPosition(GridToWorld(28, 25, 7.0f, -10.0f, false));
        return;
    }
    if (keyboard->IsKeyPressed(Input::KeyUp) || keyboard->IsKeyPressed(KeyW)) {
        PlayKeySound();
        // The list is the range 1 to MenuTutorial and wraps around: Up from 1 selects
        // MenuTutorial, Down from MenuTutorial selects 1.
        if (MenuSelection > 1)
            --MenuSelection;
        else if (MenuSelection == 1)
            MenuSelection = MenuTutorial;
    }
    if (keyboard->IsKeyPressed(Input::KeyDown) || keyboard->IsKeyPressed(KeyS)) {
        PlayKeySound();
        if (MenuSelection < MenuTutorial)
            ++MenuSelection;
        else if (MenuSelection == MenuTutorial)
            MenuSelection = 1;
    }
    if (arrow)
        arrow->SetPosition(MenuArrowPosition(MenuSelection));
}
