/*
 * Runs the blast item as a cycle over the shared BlastState: 0 free, 1 or 2 carried by that
 * player, 3 or 4 fired by player 1 or 2, 5 waiting to reappear. Update goes through pick-up,
 * carrying, firing, flight, camera and wait in that order, so one frame can pass through several
 * stages. The trail pieces read states 3 and 4 in their own updates and remove themselves when the
 * item touches them. RandomCellCorner and AdvanceItemWait serve itemDes as well.
 */
#include "game/MyGame_itemBlast.h"

#include "audio/Plaxen_Sound.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Keys.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemDes.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "particles/Plaxen_ParticleSystem.h"

MYGAME_DEFINE_GAME_OBJECT(itemBlast, DestroySM)

namespace {

constexpr int Key3 = Input::Key0 + 3;
constexpr int KeyNumpad3 = Input::KeyNumpad0 + 3;
constexpr int BlastItem = 3;
constexpr float GlowRate = 66.0f;
constexpr float FlightSpeed = 20.0f;

void SetEmission(Plaxen::ParticleSystem* system, float rate)
{
    if (system)
        system->SetEmissionRate(rate, rate);
}

bool Touches(const Plaxen::GameObject& object, const char* name)
{
    return object.GetCollisionInfo().IsCollidedWithSprite(name, false);
}

// The limits lie unevenly about the origin in y, at 325 and -375. A position exactly on a limit
// still counts as inside.
bool OutsideField(const Math::Vector2D& p) { return p.x < -500.0f || p.x > 500.0f || p.y > 325.0f || p.y < -375.0f; }

} // namespace

Math::Vector2D RandomCellCorner() { return GridToWorld(0, 0, -12.5f, -12.5f, true); }

void AdvanceItemWait(Plaxen::GameObject& item, int& frames)
{
    // A count of 0 means no wait is going on, so the caller starts one by setting 1. From there
    // 479 unpaused calls bring it to ItemWaitFrames, 480.
    if (frames == 0 || GamePaused)
        return;
    ++frames;
    // The new corner is random and may lie on a trail too; it is not tested until the next call.
    if (Touches(item, "newbody") || Touches(item, "newbody1") || Touches(item, "newbody2"))
        item.SetPosition(RandomCellCorner());
}

itemBlast::itemBlast() : Plaxen::Sprite()
{
    DestroySM = CreateDestroySM(this);
}

itemBlast::itemBlast(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    DestroySM = CreateDestroySM(this);
}

itemBlast::itemBlast(const itemBlast& other) : Plaxen::Sprite(other)
{
    DestroySM = MyGameClasses::CloneMachine(other.DestroySM, this);
}

itemBlast::~itemBlast() = default;

void itemBlast::OnStart()
{
    BlastState = 0;
    respawnFrames = 0;
    blastSound = Plaxen::Level::FindObject<Plaxen::Sound>("itemBlastSound");
    if (blastSound)
        blastSound->SetLooping(false);
    blastParticles1 = Plaxen::Level::FindObject<Plaxen::ParticleSystem>("BlastParticles1");
    blastParticles2 = Plaxen::Level::FindObject<Plaxen::ParticleSystem>("BlastParticles2");
    // The free item glows.
    SetEmission(blastParticles1, GlowRate);
    ToggleItemIndicator(1, BlastItem);
    ToggleItemIndicator(2, BlastItem);
}

void itemBlast::Update(float)
{
    player1* head1 = Plaxen::Level::FindObject<player1>("head1");
    player2* head2 = Plaxen::Level::FindObject<player2>("head2");
    MyGame* game = GetMyGame();
    const int gameMode = game ? game->gameMode : 0;

    // Pick-up; player 1 wins a tie, and the computer never takes the blast.
    if (Touches(*this, "head1") && BlastState == 0) {
        SetVisible(false);
        BlastState = 1;
        ToggleItemIndicator(1, BlastItem);
        SetEmission(blastParticles1, 0.0f);
        SetEmission(blastParticles2, 0.0f);
    }
    if (Touches(*this, "head2") && BlastState == 0 && gameMode != 1) {
        SetVisible(false);
        BlastState = 2;
        ToggleItemIndicator(2, BlastItem);
        SetEmission(blastParticles1, 0.0f);
        SetEmission(blastParticles2, 0.0f);
    }

    // The holder carries it.
    if (BlastState == 1 && head1)
        SetPosition(head1->GetPosition());
    else if (BlastState == 2 && head2)
        SetPosition(head2->GetPosition());

    // Either player fires only while player 1 lives and the round runs.
    if (Player1Direction < 5 && !GamePaused) {
        // In game mode 2 the key works only at tutorial step 4, and a missing head1 then blocks
        // it. In other modes head1 is not needed, as player 1's direction is a global.
        const bool player1Fires = BlastState == 1 && KeyWentDown(Key3) &&
                                  (gameMode != 2 || (head1 && head1->tutorialStep == 4));
        if (player1Fires) {
            SetVisible(true);
            Launch(Player1Direction);
            ToggleItemIndicator(1, BlastItem);
            BlastState = 3;
        } else if (BlastState == 2 && head2 && KeyWentDown(KeyNumpad3)) {
            SetVisible(true);
            Launch(head2->direction);
            ToggleItemIndicator(2, BlastItem);
            BlastState = 4;
        }
    }

    // Flight: the physics moves the item; past the field's edge it goes to wait.
    if (BlastState == 3 || BlastState == 4) {
        if (blastSound)
            blastSound->Play(false);
        SetEmission(blastParticles1, GlowRate);
        SetEmission(blastParticles2, GlowRate);
        if (OutsideField(GetPosition())) {
            SetPosition(RandomCellCorner());
            SetVisible(false);
            // Starts the wait; unless the game is paused, AdvanceItemWait further down raises the
            // count to 2 in this same frame.
            respawnFrames = 1;
            BlastState = 5;
            // Without this the flight velocity would carry the waiting item away from its corner.
            SetVelocity(Math::Vector2D(0.0f, 0.0f));
            SetEmission(blastParticles1, 0.0f);
            SetEmission(blastParticles2, 0.0f);
        }
    }

    if (ShakesCamera())
        ShakeCamera();
    else
        RestCamera();

    AdvanceItemWait(*this, respawnFrames);
    if (respawnFrames >= ItemWaitFrames) {
        // Only the first particle system is lit again, as in OnStart: a free item glows with one
        // system, a flying one with both.
        SetEmission(blastParticles1, GlowRate);
        respawnFrames = 0;
        BlastState = 0;
        SetVisible(true);
    }
}

void itemBlast::Launch(int direction)
{
    switch (direction) {
    case 1: SetVelocity(Math::Vector2D(-FlightSpeed, 0.0f)); break;
    case 2: SetVelocity(Math::Vector2D(FlightSpeed, 0.0f)); break;
    case 3: SetVelocity(Math::Vector2D(0.0f, FlightSpeed)); break;
    case 4: SetVelocity(Math::Vector2D(0.0f, -FlightSpeed)); break;
    default: break;
    }
}

// In flight respawnFrames is 0, so the state alone decides. State 5 also passes the first test,
// and there the count ends the shaking at 20.
bool itemBlast::ShakesCamera() const { return BlastState > 2 && respawnFrames < 20; }

bool itemBlast::IsFired(float) { return BlastState == 3 || BlastState == 4; }

bool itemBlast::IsFree(float) { return BlastState == 0; }

// Takes at most one aged piece of each class per call, so clearing the field needs repeated calls.
// Both classes rename their aged pieces to "newbody", hence the two lookups by type.
void itemBlast::DestroyAgedPieces(float)
{
    bodyOne* pieceOne = Plaxen::Level::FindObject<bodyOne>("newbody");
    bodyTwo* pieceTwo = Plaxen::Level::FindObject<bodyTwo>("newbody");
    if (pieceOne)
        pieceOne->Destroy();
    if (pieceTwo)
        pieceTwo->Destroy();
    if (!pieceOne && !pieceTwo)
        BlastState = 0;
}
