#include "game/MyGame_itemInv.h"

#include "audio/Plaxen_Sound.h"
#include "core/Core_String.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Keys.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_itemBlast.h"
#include "game/MyGame_player1.h"

MYGAME_DEFINE_GAME_OBJECT(itemInv, timerSM)

namespace {

constexpr int Key2 = Input::Key0 + 2;
constexpr int KeyNumpad2 = Input::KeyNumpad0 + 2;
constexpr int InvincibilityItem = 2;
// Counted seconds that end the effect; a fresh clock counts its first at once.
constexpr int EffectSeconds = 4;

} // namespace

itemInv::itemInv() : Plaxen::Sprite()
{
    timerSM = CreateTimerSM(this);
}

itemInv::itemInv(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    timerSM = CreateTimerSM(this);
}

itemInv::itemInv(const itemInv& other) : Plaxen::Sprite(other)
{
    timerSM = MyGameClasses::CloneMachine(other.timerSM, this);
}

itemInv::~itemInv() = default;

void itemInv::OnStart()
{
    invState = 0;
    respawnFrames = 0;
    secondCount = 0;
    invulSound = Plaxen::Level::FindObject<Plaxen::Sound>("invulSound");
    ToggleItemIndicator(1, InvincibilityItem);
    ToggleItemIndicator(2, InvincibilityItem);
}

void itemInv::Update(float dt)
{
    MyGame* game = GetMyGame();
    const int gameMode = game ? game->gameMode : 0;
    const Plaxen::CollisionInfo contacts = GetCollisionInfo();

    // Pick-up: the item goes into hiding at once. The computer never takes it.
    if (contacts.IsCollidedWithSprite("head1", false) && invState == 0) {
        ToggleItemIndicator(1, InvincibilityItem);
        invState = 1;
        SetPosition(RandomCellCorner());
        SetVisible(false);
    }
    if (contacts.IsCollidedWithSprite("head2", false) && invState == 0 && gameMode != 1) {
        ToggleItemIndicator(2, InvincibilityItem);
        invState = 2;
        SetPosition(RandomCellCorner());
        SetVisible(false);
    }

    // Switching on. In the tutorial only by the press that starts the step teaching it: pressed
    // (or held) while the trail destroyer still clears step 3, the key would spend the effect
    // before the head is put in front of the wall it is for, and the tutorial could not be
    // finished.
    if (invState == 1 && KeyDown(Key2)) {
        bool allowed = true;
        if (gameMode == 2) {
            const player1* head1 = Plaxen::Level::FindObject<player1>("head1");
            allowed = head1 && KeyWentDown(Key2) && head1->IsReadyForInvincibility();
        }
        if (allowed) {
            if (invulSound)
                invulSound->Play(false);
            ToggleItemIndicator(1, InvincibilityItem);
            invState = 3;
        }
    }
    if (invState == 2 && KeyDown(KeyNumpad2)) {
        if (invulSound)
            invulSound->Play(false);
        ToggleItemIndicator(2, InvincibilityItem);
        invState = 4;
    }

    // The effect clock runs on while paused; the wait does not.
    if ((invState == 3 || invState == 4) && timerSM)
        timerSM->Update(dt);
    if (secondCount >= EffectSeconds) {
        respawnFrames = 1;
        invState = 5;
        secondCount = 0;
    }

    AdvanceItemWait(*this, respawnFrames);
    if (respawnFrames >= ItemWaitFrames) {
        respawnFrames = 0;
        invState = 0;
        SetVisible(true);
    }
}

void ToggleItemIndicator(int player, int item)
{
    const std::string suffix = (Core::ToString(item) + "_p" + Core::ToString(player)).ToStd();
    Plaxen::Sprite* number = Plaxen::Level::FindObject<Plaxen::Sprite>("num" + suffix);
    Plaxen::Sprite* ball = Plaxen::Level::FindObject<Plaxen::Sprite>("ball" + suffix);
    if (!number || !ball)
        return;
    // The number follows the icon, whatever its own visibility was.
    const bool show = !ball->GetVisible();
    ball->SetVisible(show);
    number->SetVisible(show);
}
