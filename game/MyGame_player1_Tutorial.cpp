// The tutorial of "head1": set up in every game mode by the start hook, run step by step by the
// per-frame update in the tutorial mode (2).
#include <iterator>

#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_Keys.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemBlast.h"
#include "game/MyGame_itemDes.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player1.h"

namespace {

constexpr int Key1 = Input::Key0 + 1;
constexpr int Key2 = Input::Key0 + 2;
constexpr int Key3 = Input::Key0 + 3;
constexpr int KeyQ = Input::KeyA + 16;
constexpr int KeyW = Heads::Player1Keys.up;
constexpr int KeyA = Heads::Player1Keys.left;
constexpr int KeyS = Heads::Player1Keys.down;
constexpr int KeyD = Heads::Player1Keys.right;
// Frames the head drives toward the wall before it is held for the invincibility lesson.
constexpr int WallDriveFrames = 80;

template <class T = Plaxen::GameObject>
T* Find(const char* name)
{
    return Plaxen::Level::FindObject<T>(name);
}

void SetShown(Plaxen::GameObject* object, bool visible)
{
    if (object)
        object->SetVisible(visible);
}

void SetShown(const char* name, bool visible) { SetShown(Find<Plaxen::Sprite>(name), visible); }

void Place(Plaxen::GameObject* object, float x, float y)
{
    if (object)
        object->SetPosition(x, y);
}

const char* const Arrows[] = {"upArrow", "downArrow", "leftArrow", "rightArrow"};
const char* const Ticks[] = {"tick1", "tick2", "tick3", "tick4", "tick5", "tick6"};

} // namespace

void player1::SetUpTutorial()
{
    Plaxen::Text** texts[] = {&controlText,   &speedupText,     &task1Text,       &useItemText, &itemIntroText,
                              &tutorialEndText, &checkPoint1Text, &checkPoint2Text, &failText1,   &failText2};
    const char* names[] = {"controlText",   "speedupText", "task1Text",   "useItemText",       "itemIntroText",
                           "tutorialEnd",   "checkPoint1", "checkPoint2", "failTutorialText1", "failTutorialText2"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        *texts[i] = Find<Plaxen::Text>(names[i]);
        SetShown(*texts[i], false);
    }
    player2ScoreText = Find<Plaxen::Text>("Player2Score");

    for (const char* name : Arrows)
        SetShown(name, false);
    for (const char* name : Ticks)
        SetShown(name, false);
    SetShown("aim1", false);
    SetShown("aim2", false);

    MyGame* game = GetMyGame();
    if (!game || game->gameMode != 2)
        return;
    // Only head1 plays: the items wait below the field, the portals are off it.
    Plaxen::GameObject* moved[] = {Find<itemInv>("itemInv"), Find<itemDes>("itemDes"), Find<itemBlast>("itemBlast"),
                                   Find("port1"), Find("port2")};
    const float places[][2] = {{0.0f, -450.0f}, {0.0f, -450.0f}, {-100.0f, -450.0f}, {-300.0f, 600.0f}, {300.0f, -600.0f}};
    for (std::size_t i = 0; i < std::size(moved); ++i) {
        Place(moved[i], places[i][0], places[i][1]);
        SetShown(moved[i], false);
    }
    SetShown("Portalsprite1", false);
    SetShown("Portalsprite2", false);
    SetShown(player2ScoreText, false);
    for (const char* name : Arrows)
        SetShown(name, true);
    SetShown("aim1", true);
    SetShown("aim2", true);
    SetShown(checkPoint1Text, true);
    SetShown(checkPoint2Text, true);
}

void player1::RunTutorial(float)
{
    const Plaxen::CollisionInfo contacts = GetCollisionInfo();

    // Step 0: steer, try the speed key, drive to the first target.
    if (tutorialStep == 0) {
        ReadInput();
        ShowTicks();
        SetShown(controlText, true);
        SetShown(speedupText, true);
        if (contacts.IsCollidedWithSprite("aim1", false)) {
            movementEnabled = 0;
            Place(Find<Plaxen::Sprite>("aim1"), 500.0f, 500.0f);
            SetShown(checkPoint1Text, false);
        }
        WaitForKey();
    }

    // Step 1: drive to the second target; the items appear.
    if (movementEnabled == 1 && tutorialStep == 1) {
        ReadInput();
        ShowTicks();
        if (contacts.IsCollidedWithSprite("aim2", false)) {
            movementEnabled = 0;
            if (task1Text) {
                task1Text->SetVisible(true);
                task1Text->SetLifeTime(3.0f);
            }
            Place(Find<Plaxen::Sprite>("aim2"), 0.0f, -500.0f);
            SetShown(checkPoint2Text, false);
            PlaceTutorialItems();
        }
    }
    if (tutorialStep == 1)
        WaitForKey();

    // Step 2: collect all three items; then the head is held and the item help shown.
    if (movementEnabled == 1 && tutorialStep == 2) {
        itemInv* invincibility = Find<itemInv>("itemInv");
        ReadInput();
        if (DestroyState == 1 && invincibility && invincibility->invState == 1 && BlastState == 1) {
            itemsCollected = 1;
            movementEnabled = 0;
            FadeControls();
            FadeTicks();
            SetShown(useItemText, true);
            SetShown(itemIntroText, true);
        }
    }

    // Step 2 -> 3: item 1 clears the trails; the fresh pieces the held head left go too.
    if (KeyWentDown(Key1) && tutorialStep == 2 && itemsCollected == 1) {
        for (int i = 0; i < 2; ++i)
            if (bodyOne* piece = Find<bodyOne>("newbody1"))
                piece->Destroy();
        tutorialStep = 3;
    }

    // Step 3 -> 4: item 2, once no aged piece of player 1 is left; the head faces a wall.
    if (KeyWentDown(Key2) && IsReadyForInvincibility()) {
        Player1Direction = 2;
        SetPosition(-362.5f, 12.5f);
        tutorialStep = 4;
        movementEnabled = 1;
        BuildBodyWall();
    }

    if (tutorialStep == 4) {
        if (++tutorialFrames == WallDriveFrames) {
            movementEnabled = 0;
            tutorialFrames = 0;
        }
    }

    // Step 4 -> 6: item 3 against a block of player 2's trail ends the tutorial at once.
    if (KeyWentDown(Key3) && tutorialStep == 4) {
        movementEnabled = 0;
        tutorialStep = 5;
        BuildBodyBlock();
    }
    if (tutorialStep == 5)
        tutorialStep = 6;
    if (tutorialStep == 6) {
        movementEnabled = 0;
        SetShown(tutorialEndText, true);
        SetShown(useItemText, false);
        SetShown(itemIntroText, false);
        Player1Direction = 5;
    }
}

void player1::WaitForKey()
{
    if (movementEnabled == 0 && (KeyDown(KeyW) || KeyDown(KeyA) || KeyDown(KeyS) || KeyDown(KeyD))) {
        ++tutorialStep;
        movementEnabled = 1;
    }
}

bool player1::IsReadyForInvincibility() const
{
    return tutorialStep == 3 && itemsCollected == 1 && !Find<bodyOne>("newbody");
}

void player1::ShowTicks()
{
    if (KeyDown(KeyW) && movingHorizontally == 1)
        SetShown("tick1", true);
    if (KeyDown(KeyS) && movingHorizontally == 1)
        SetShown("tick2", true);
    if (KeyDown(KeyA) && movingVertically == 1)
        SetShown("tick3", true);
    if (KeyDown(KeyD) && movingVertically == 1)
        SetShown("tick4", true);
    if (KeyWentDown(KeyQ) && Player1Speed == 3)
        SetShown("tick5", true);
    if (KeyWentDown(KeyQ) && Player1Speed == 5)
        SetShown("tick6", true);
}

void player1::FadeControls()
{
    Plaxen::GameObject* fading[] = {controlText, speedupText};
    for (Plaxen::GameObject* object : fading)
        if (object)
            object->SetLifeTime(1.0f);
    for (const char* name : Arrows)
        if (Plaxen::Sprite* arrow = Find<Plaxen::Sprite>(name))
            arrow->SetLifeTime(1.0f);
}

void player1::FadeTicks()
{
    for (const char* name : Ticks)
        if (Plaxen::Sprite* tick = Find<Plaxen::Sprite>(name))
            tick->SetLifeTime(1.0f);
}

void player1::PlaceTutorialItems()
{
    Plaxen::GameObject* items[] = {Find<itemDes>("itemDes"), Find<itemInv>("itemInv"), Find<itemBlast>("itemBlast")};
    const float places[][2] = {{0.0f, -300.0f}, {-200.0f, -250.0f}, {-350.0f, -200.0f}};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        Place(items[i], places[i][0], places[i][1]);
        SetShown(items[i], true);
    }
}

// Ten pieces of player 1 across the head's way, four cells ahead: only invincibility gets
// through once they have aged.
void player1::BuildBodyWall()
{
    const bodyOne* piece = Find<bodyOne>("body1");
    for (int n = 125; n >= -100; n -= 25) {
        float x = GetPositionX() + 100.0f;
        float y = GetPositionY() + static_cast<float>(n);
        Heads::LayTrailPiece(piece, nullptr, "newbody1", x, y);
    }
}

// Thirty pieces of player 2 in three rows ahead of the head, for player 1's blast.
void player1::BuildBodyBlock()
{
    const bodyTwo* piece = Find<bodyTwo>("body2");
    for (int m = 25; m >= -25; m -= 25)
        for (int n = 375; n >= 150; n -= 25) {
            float x = GetPositionX() + static_cast<float>(n);
            float y = GetPositionY() + static_cast<float>(m);
            Heads::LayTrailPiece(piece, nullptr, "newbody2", x, y);
        }
}

void player1::ShowTutorialFailure(Plaxen::Text* text, float x, float y)
{
    if (!text)
        return;
    text->SetVisible(true);
    text->SetPosition(x, y);
}
