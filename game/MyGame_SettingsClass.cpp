/*
 * Turns keys and clicks into changes of the MyGame settings and updates the sprite or text that
 * shows each one. OnStart looks up the screen's objects by name and fills them from the current
 * settings. Update then sends the left and right keys to ChangeRow with the selected row, while
 * TestClicks handles the mouse, partly through ChangeRow and partly through the same helpers
 * directly. The globals let the free functions reach the screen's objects, so OnEnd has to null
 * them and each use tests for null first.
 */
#include "game/MyGame_SettingsClass.h"

#include <string>

#include "audio/Plaxen_Sound.h"
#include "core/Core_String.h"
#include "core/Engine_Application.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_ArrowClass.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_MyGame.h"

MYGAME_DEFINE_GAME_LEVEL(SettingsClass)

int SettingsRow = 1;
Plaxen::Sound* SettingsSound = nullptr;
Plaxen::Sprite* SettingsMapSprite = nullptr;
Plaxen::Text* SettingsRuleText = nullptr;
Plaxen::Text* SettingsLimitText = nullptr;
Plaxen::Text* SettingsSpecialText = nullptr;

namespace {

constexpr int KeyA = Input::KeyA;
// D, S and W are counted from A, which needs key codes that follow the alphabet without gaps: D is
// KeyA + 3, S is KeyA + 18 and W is KeyA + 22.
constexpr int KeyD = Input::KeyA + ('d' - 'a');
constexpr int KeyS = Input::KeyA + ('s' - 'a');
constexpr int KeyW = Input::KeyA + ('w' - 'a');
constexpr int RowCount = 5;

void PlayKeySound()
{
    if (SettingsSound)
        SettingsSound->Play(false);
}

void BackToMenu()
{
    if (MyGame* game = GetMyGame())
        game->GoToLevel(Core::String("Menu"));
}

std::string TimeLimitText(int seconds) { return Core::ToString(seconds).ToStd() + "  s "; }
std::string ScoreLimitText(int points) { return Core::ToString(points).ToStd() + " pts "; }
const char* SpecialModeName(int mode) { return mode == 1 ? "HELL OR HEAVEN" : "OFF"; }

} // namespace

// Sets a rule outright and does not toggle, so a caller that wants the other rule must work out
// the direction first. Each rule keeps its own limit, so switching there and back shows the old
// number again.
void SettingsSetWinRule(int direction)
{
    MyGame* game = GetMyGame();
    if (!game)
        return;
    if (direction == -1) {
        game->winRule = 1;
        if (SettingsRuleText)
            SettingsRuleText->SetText("Time Limit");
        if (SettingsLimitText)
            SettingsLimitText->SetText(TimeLimitText(game->timeLimit));
    } else {
        game->winRule = 2;
        if (SettingsRuleText)
            SettingsRuleText->SetText("Score Limit");
        if (SettingsLimitText)
            SettingsLimitText->SetText(ScoreLimitText(game->scoreLimit));
    }
}

void SettingsStepLimit(int step)
{
    MyGame* game = GetMyGame();
    if (!game)
        return;
    if (game->winRule == 1) {
        // A wrap first puts the value one step outside the range, and the shared addition below
        // brings it to the far end: 40 going down becomes 610, then 600; 600 going up becomes 30,
        // then 40. Only an exact 40 or 600 wraps, so the limit has to stay a multiple of 10 within
        // the range.
        if (game->timeLimit == 40 && step == -1)
            game->timeLimit = 610;
        else if (game->timeLimit == 600 && step == 1)
            game->timeLimit = 30;
        game->timeLimit += 10 * step;
        if (SettingsLimitText)
            SettingsLimitText->SetText(TimeLimitText(game->timeLimit));
    } else {
        // Same scheme for points: 80 going down becomes 1040, then 1000; 1000 going up becomes 40,
        // then 80. The ends are met exactly because 1000 is 80 plus 23 steps of 40.
        if (game->scoreLimit == 80 && step == -1)
            game->scoreLimit = 1040;
        else if (game->scoreLimit == 1000 && step == 1)
            game->scoreLimit = 40;
        game->scoreLimit += 40 * step;
        if (SettingsLimitText)
            SettingsLimitText->SetText(ScoreLimitText(game->scoreLimit));
    }
}

Math::Vector2D SettingsArrowPosition(int row)
{
    // The rows are unevenly spaced on the grid (9, 12, 15, 18, 22), and rows 3 and 4 take an extra
    // 7, so the positions are listed and not computed.
    switch (row) {
    case 1:
        return GridToWorld(8, 9, 0.0f, 12.0f, false);
    case 2:
        return GridToWorld(8, 12, 0.0f, 12.0f, false);
    case 3:
        return GridToWorld(8, 15, 7.0f, 12.0f, false);
    case 4:
        return GridToWorld(8, 18, 7.0f, 12.0f, false);
    case 5:
        return GridToWorld(8, 22, 0.0f, 12.0f, false);
    default:
        return GridToWorld(20, 15, 0.0f, 0.0f, false);
    }
}

SettingsClass::SettingsClass() : Plaxen::Level() {}

// The screen's objects go with the level: nothing may reach them through the globals afterwards.
void SettingsClass::OnEnd()
{
    SettingsSound = nullptr;
    SettingsMapSprite = nullptr;
    SettingsRuleText = nullptr;
    SettingsLimitText = nullptr;
    SettingsSpecialText = nullptr;
}

void SettingsClass::OnStart()
{
    // What the whole-program tests read back.
    Engine::Trace("Settings: start");
    cursor = FindObject<CursorClass>("Cursor2");
    SettingsRow = 1;
    SettingsSound = FindObject<Plaxen::Sound>("Keyinputs");
    arrow = FindObject<ArrowClass>("SettingsArrow");
    MyGame* game = GetMyGame();

    SettingsMapSprite = FindObject<Plaxen::Sprite>("Map");
    if (SettingsMapSprite && game)
        SettingsMapSprite->SetCurrentFrameIndex(game->map, false);

    SettingsRuleText = FindObject<Plaxen::Text>("GM");
    SettingsLimitText = FindObject<Plaxen::Text>("GM2");
    // A rule other than 1 or 2 leaves both texts as they are.
    if (SettingsRuleText && SettingsLimitText && game) {
        if (game->winRule == 1) {
            SettingsRuleText->SetText("Time Limit");
            SettingsLimitText->SetText(TimeLimitText(game->timeLimit));
        } else if (game->winRule == 2) {
            SettingsRuleText->SetText("Score Limit");
            SettingsLimitText->SetText(ScoreLimitText(game->scoreLimit));
        }
    }

    SettingsSpecialText = FindObject<Plaxen::Text>("SMText");
    specialModeValue = game ? game->specialMode : 0;
    if (SettingsSpecialText)
        SettingsSpecialText->SetText(SpecialModeName(specialModeValue));
}

void SettingsClass::ChangeRow(int row, int step)
{
    PlayKeySound();
    MyGame* game = GetMyGame();
    if (!game)
        return;
    switch (row) {
    case 1:
        // Maps run from 0 to 2: 0 going left becomes 3, then 2; 2 going right becomes -1, then 0.
        // The result is also the sprite's frame index, so a further map needs new wrap values and
        // a frame of its own.
        if (game->map == 0 && step == -1)
            game->map = 3;
        else if (game->map == 2 && step == 1)
            game->map = -1;
        game->map += step;
        if (SettingsMapSprite)
            SettingsMapSprite->SetCurrentFrameIndex(game->map, false);
        break;
    case 2:
        // Every step switches to the other rule.
        if (!SettingsRuleText || !SettingsLimitText)
            break;
        // A step that would pick the rule already set is turned round: rule 1 with -1 passes 1 and
        // gets rule 2, while rule 1 with +1 goes through unchanged to the same result.
        if (game->winRule == 1 && step == -1)
            SettingsSetWinRule(1);
        else if (game->winRule == 2 && step == 1)
            SettingsSetWinRule(-1);
        else
            SettingsSetWinRule(step);
        break;
    case 3:
        if (SettingsLimitText)
            SettingsStepLimit(step);
        break;
    case 4:
        if (SettingsSpecialText)
            StepSpecialMode(step);
        break;
    case 5:
        BackToMenu();
        break;
    default:
        break;
    }
}

void SettingsClass::StepSpecialMode(int step)
{
    // 0 going left becomes 2, then 1; 1 going right becomes -1, then 0. From either value both
    // steps thus reach the other one.
    if (specialModeValue == 0 && step == -1)
        specialModeValue = 2;
    else if (specialModeValue == 1 && step == 1)
        specialModeValue = -1;
    specialModeValue += step;
    if (MyGame* game = GetMyGame())
        game->specialMode = specialModeValue;
    if (SettingsSpecialText)
        SettingsSpecialText->SetText(SpecialModeName(specialModeValue));
}

// Clicks change settings but neither the selected row nor the arrow.
void SettingsClass::TestClicks()
{
    // The caller has checked cursor, which is used here without a test. The button tests below are
    // separate, so a click that touches two buttons works both.
    const Plaxen::CollisionInfo hits = cursor->GetCollisionInfo();
    MyGame* game = GetMyGame();
    if (hits.IsCollidedWithSprite("PressBackBox", false)) {
        PlayKeySound();
        BackToMenu();
    }
    if (hits.IsCollidedWithSprite("mapLB", false))
        ChangeRow(1, -1);
    if (hits.IsCollidedWithSprite("mapRB", false))
        ChangeRow(1, 1);
    if (hits.IsCollidedWithSprite("GMLB", false))
        ChangeRow(2, -1);
    if (hits.IsCollidedWithSprite("GMRB", false)) {
        // This button and those below bypass ChangeRow, which plays the key sound itself, so they
        // have to play it here.
        PlayKeySound();
        if (SettingsRuleText && SettingsLimitText && game)
            SettingsSetWinRule(game->winRule == 2 ? -1 : 1);
    }
    if (hits.IsCollidedWithSprite("GMLB2", false)) {
        PlayKeySound();
        if (SettingsLimitText)
            SettingsStepLimit(-1);
    }
    if (hits.IsCollidedWithSprite("GMRB2", false)) {
        PlayKeySound();
        if (SettingsLimitText)
            SettingsStepLimit(1);
    }
    if (hits.IsCollidedWithSprite("SMLB", false)) {
        PlayKeySound();
        if (SettingsSpecialText)
            StepSpecialMode(-1);
    }
    if (hits.IsCollidedWithSprite("SMRB", false)) {
        PlayKeySound();
        if (SettingsSpecialText)
            StepSpecialMode(1);
    }
}

void SettingsClass::MoveArrow()
{
    if (arrow)
        arrow->SetPosition(SettingsArrowPosition(SettingsRow));
}

void SettingsClass::Update(float)
{
    MyGame* game = GetMyGame();
    if (!game || !game->GetKeyboard())
        return;
    Input::Keyboard* keyboard = game->GetKeyboard();
    Input::Mouse* mouse = game->GetMouse();

    if (mouse && mouse->IsButtonPressed(Input::MouseLeft) && cursor)
        TestClicks();

    if (keyboard->IsKeyPressed(Input::KeyUp) || keyboard->IsKeyPressed(KeyW)) {
        PlayKeySound();
        if (SettingsRow > 1)
            --SettingsRow;
        else if (SettingsRow == 1)
            SettingsRow = RowCount;
        MoveArrow();
    }
    if (keyboard->IsKeyPressed(Input::KeyDown) || keyboard->IsKeyPressed(KeyS)) {
        PlayKeySound();
        if (SettingsRow < RowCount)
            ++SettingsRow;
        else if (SettingsRow == RowCount)
            SettingsRow = 1;
        MoveArrow();
    }
    // The row keys are handled first, so a left or right key pressed in the same frame acts on the
    // newly selected row.
    if (keyboard->IsKeyPressed(Input::KeyLeft) || keyboard->IsKeyPressed(KeyA))
        ChangeRow(SettingsRow, -1);
    if (keyboard->IsKeyPressed(Input::KeyRight) || keyboard->IsKeyPressed(KeyD))
        ChangeRow(SettingsRow, 1);
    if (keyboard->IsKeyPressed(Input::KeyBackspace) || keyboard->IsKeyPressed(Input::KeySpace) ||
        keyboard->IsKeyPressed(Input::KeyEnter)) {
        PlayKeySound();
        BackToMenu();
    }
}
