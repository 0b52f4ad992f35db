/*
 * Runs the item that clears aged trail pieces, as a cycle over DestroyState: 0 free, 1 or 2 held
 * by that player, 3 or 4 used by player 1 or 2, 5 once no aged piece is left. Update handles
 * pick-up, use, camera and wait, then runs DestroySM last so that it sees this frame's state. The
 * wait count in useFrames starts at the use and runs on beside the clearing, and its end makes the
 * item free again. The camera helpers at the end are shared with itemBlast.
 */
#include "game/MyGame_itemDes.h"

#include <ctime>

#include "audio/Plaxen_Sound.h"
#include "core/Internal_Keyboard.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Keys.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemBlast.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player2.h"
#include "particles/Plaxen_ParticleSystem.h"

MYGAME_DEFINE_GAME_OBJECT(itemDes, DestroySM)

namespace {

constexpr int Key1 = Input::Key0 + 1;
constexpr int KeyNumpad1 = Input::KeyNumpad0 + 1;
constexpr int DestroyerItem = 1;
constexpr float BurstRate = 222.0f;
// Frames of camera shake after a use, at most.
constexpr int ShakeFrames = 60;

void SetEmission(Plaxen::ParticleSystem* system, float rate)
{
    if (system)
        system->SetEmissionRate(rate, rate);
}

} // namespace

itemDes::itemDes() : Plaxen::Sprite()
{
    DestroySM = CreateDestroySM(this);
}

itemDes::itemDes(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    DestroySM = CreateDestroySM(this);
}

itemDes::itemDes(const itemDes& other) : Plaxen::Sprite(other)
{
    DestroySM = MyGameClasses::CloneMachine(other.DestroySM, this);
}

itemDes::~itemDes() = default;

void itemDes::OnStart()
{
    DestroyState = 0;
    useFrames = 0;
    desSound = Plaxen::Level::FindObject<Plaxen::Sound>("DesSound");
    if (desSound)
        desSound->SetLooping(false);
    desParticles1 = Plaxen::Level::FindObject<Plaxen::ParticleSystem>("DesParticles1");
    desParticles2 = Plaxen::Level::FindObject<Plaxen::ParticleSystem>("DesParticles2");
    ToggleItemIndicator(1, DestroyerItem);
    ToggleItemIndicator(2, DestroyerItem);
    // Every random cell, camera shake and computer choice of the round comes from this seed.
    Math::SeedRandom(static_cast<unsigned>(std::time(nullptr)));
}

void itemDes::Update(float dt)
{
    MyGame* game = GetMyGame();
    const int gameMode = game ? game->gameMode : 0;
    // One reading serves both heads. The first branch changes DestroyState, so head1 wins when
    // both touch in the same frame.
    const Plaxen::CollisionInfo contacts = GetCollisionInfo();

    // Pick-up: the item hides at a random corner at once. Any head takes it, the computer's too.
    if (contacts.IsCollidedWithSprite("head1", false) && DestroyState == 0) {
        DestroyState = 1;
        SetPosition(RandomCellCorner());
        SetVisible(false);
        ToggleItemIndicator(1, DestroyerItem);
    }
    if (contacts.IsCollidedWithSprite("head2", false) && DestroyState == 0) {
        DestroyState = 2;
        SetPosition(RandomCellCorner());
        SetVisible(false);
        ToggleItemIndicator(2, DestroyerItem);
    }

    // Use: held key, or at once for the computer.
    const auto use = [this](int player, int state) {
        ToggleItemIndicator(player, DestroyerItem);
        DestroyState = state;
        useFrames = 1;
        if (desSound)
            desSound->Play(false);
    };
    // The pick-up above has already set the state, so a key held down while touching the item uses
    // it in the same frame.
    if (DestroyState == 1 && KeyDown(Key1))
        use(1, 3);
    if (DestroyState == 2 && KeyDown(KeyNumpad1))
        use(2, 4);
    // A use by key just above has moved the state to 4, so the item cannot be used twice here.
    if (gameMode == 1 && DestroyState == 2)
        use(2, 4);

    // The blast, updated earlier in the frame, may be shaking the camera: leave it shaken then.
    const itemBlast* blast = Plaxen::Level::FindObject<itemBlast>("itemBlast");
    // The shake stops when the count reaches 60, or sooner if the state turns to 5.
    if ((DestroyState == 3 || DestroyState == 4) && useFrames < ShakeFrames)
        ShakeCamera();
    else if (!blast || !blast->ShakesCamera())
        RestCamera();

    AdvanceItemWait(*this, useFrames);
    if (useFrames >= ItemWaitFrames) {
        useFrames = 0;
        DestroyState = 0;
        SetVisible(true);
    }

    if (DestroySM)
        DestroySM->Update(dt);
}

bool itemDes::IsUsed(float) { return DestroyState == 3 || DestroyState == 4; }

bool itemDes::IsCleared(float)
{
    if (DestroyState != 5)
        return false;
    // Rows 1 to 27 of columns 1 to 39; column 0, row 0 and the border keep their marks.
    for (int column = 1; column <= 39; ++column) {
        player2* head2 = Plaxen::Level::FindObject<player2>("head2");
        if (!head2)
            continue;
        // Each column takes 31 entries, so column 1, row 1 is entry 32 and column 39, row 27 is 31
        // * 39 + 27 = 1236.
        for (int row = 1; row <= 27; ++row)
            head2->occupancy[31 * column + row] = 0;
    }
    // True even when head2 was not found and nothing was cleared.
    return true;
}

// Removes at most one aged piece of each class per call, so it has to run until both lookups fail;
// that call sets state 5 and turns the particles off again. The particles move to the piece before
// it is destroyed, so that the burst shows where it lay.
void itemDes::DestroyAgedPieces(float)
{
    bodyOne* pieceOne = Plaxen::Level::FindObject<bodyOne>("newbody");
    bodyTwo* pieceTwo = Plaxen::Level::FindObject<bodyTwo>("newbody");
    SetEmission(desParticles1, BurstRate);
    SetEmission(desParticles2, BurstRate);
    if (pieceOne) {
        if (desParticles1)
            desParticles1->SetPosition(pieceOne->GetPosition());
        pieceOne->Destroy();
    }
    if (pieceTwo) {
        if (desParticles2)
            desParticles2->SetPosition(pieceTwo->GetPosition());
        pieceTwo->Destroy();
    }
    if (!pieceOne && !pieceTwo) {
        DestroyState = 5;
        SetEmission(desParticles1, 0.0f);
        SetEmission(desParticles2, 0.0f);
    }
}

// The camera is set to a fixed offset from the origin and not moved by it, so repeated shakes do
// not add up and RestCamera can undo them with (0, 0).
void ShakeCamera()
{
    static const float offsets[4][2] = {{-10.0f, 0.0f}, {10.0f, 0.0f}, {0.0f, 10.0f}, {0.0f, -10.0f}};
    const int r = Math::Rand() % 4;
    if (Plaxen::Camera* camera = Plaxen::Level::FindObject<Plaxen::Camera>("camera0"))
        camera->SetPosition(offsets[r][0], offsets[r][1]);
}

void RestCamera()
{
    if (Plaxen::Camera* camera = Plaxen::Level::FindObject<Plaxen::Camera>("camera0"))
        camera->SetPosition(0.0f, 0.0f);
}
