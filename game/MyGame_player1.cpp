/*
 * Drives player 1's head once per frame: Update takes a direction from the keys or the tutorial,
 * tests for death and portals, then runs the movement machine and the portal machine. The machines
 * call back into the small methods below, which mostly pass this head's fields to the shared
 * helpers in Heads. Direction and speed are globals, so other objects can change them between
 * frames, while step progress and portal state belong to the head. Death is a value of
 * Player1Direction, and while it is set Update returns at once.
 */
#include "game/MyGame_player1.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player2.h"

MYGAME_DEFINE_GAME_OBJECT(player1, GridmoveSM, PortalSM)

namespace {

// Without a game object the mode counts as 0, so the tutorial branches, which need 2, are skipped.
int GameMode()
{
    const MyGame* game = GetMyGame();
    return game ? game->gameMode : 0;
}

} // namespace

player1::player1() : Plaxen::Sprite()
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player1::player1(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player1::player1(const player1& other) : Plaxen::Sprite(other)
{
    // The clones get this head as owner; sharing the other head's machines would move that head
    // instead.
    GridmoveSM = MyGameClasses::CloneMachine(other.GridmoveSM, this);
    PortalSM = MyGameClasses::CloneMachine(other.PortalSM, this);
}

player1::~player1() = default;

void player1::OnStart()
{
    Player1Speed = 3;
    Player1Direction = Heads::Right;
    cellProgress = 0.0f;
    portalState = 0;
    portalGrace = 0;
    portalGraceFrames = 0;
    movementEnabled = 1;
    tutorialStep = 0;
    tutorialFrames = 0;
    itemsCollected = 0;
    // Comes last because the assignments above would overwrite anything it sets in the same
    // fields.
    SetUpTutorial();
}

void player1::Update(float dt)
{
    if (GamePaused || Player1Direction == Heads::Dead || Player1Direction == Heads::Frozen)
        return;
    if (GameMode() != 2)
        ReadInput();
    else
        RunTutorial(dt);
    TestCollisions();
    TestBounds();
    // A head found dead here still makes this frame's move.
    Heads::TestPortals(*this);
    if (movementEnabled == 1)
        GridmoveSM->Update(dt);
    PortalSM->Update(dt);
}

void player1::ReadInput()
{
    Player1Direction = Heads::ReadTurn(Heads::Player1Keys, movingVertically != 0, movingHorizontally != 0,
                                       Player1Direction);
}

// ---- Collisions and death --------------------------------------------------------------------------

void player1::TestCollisions()
{
    const itemInv* item = Plaxen::Level::FindObject<itemInv>("itemInv");
    // Item state 3 is player 1's own invincibility; state 4, player 2's, gives this head no cover.
    // TestBounds has no such exemption, so the edge of the field still kills.
    if (!item || item->invState == 3 || portalGrace == 1)
        return;
    if (GameMode() == 2) {
        // The tutorial player dies only on aged pieces.
        if (Heads::TouchesAny(*this, {"newbody"})) {
            Player1Direction = Heads::Dead;
            ShowTutorialFailure(failText1, GetPositionX() - 100.0f, GetPositionY());
        }
        return;
    }
    const player2* other = Plaxen::Level::FindObject<player2>("head2");
    // A portal passage by either head suspends the tests, so neither trails nor the other head can
    // kill this one meanwhile.
    if (Heads::IsInPortal(portalState) || (other && Heads::IsInPortal(other->portalState)))
        return;
    // PlaceTrailPiece lays its pieces as "newbody1", a name left out here, so that a head does not
    // die on the piece it has just laid.
    if (Heads::TouchesAny(*this, {"newbody", "newbody2", "head2"}))
        Player1Direction = Heads::Dead;
}

void player1::TestBounds()
{
    if (Heads::IsOutOfField(GetPositionX(), GetPositionY())) {
        Player1Direction = Heads::Dead;
        if (GameMode() == 2)
            ShowTutorialFailure(failText2, -150.0f, 150.0f);
    }
}

// ---- Movement machine --------------------------------------------------------------------------

void player1::MoveRight(float)
{
    // The sign gives the direction, and cellProgress is the distance that StepNotDone holds
    // against the cell size.
    SetPositionX(Heads::Step(GetPositionX(), 1.0f, static_cast<float>(Player1Speed), cellProgress, Heads::CellSize));
}

void player1::MoveLeft(float)
{
    SetPositionX(Heads::Step(GetPositionX(), -1.0f, static_cast<float>(Player1Speed), cellProgress, Heads::CellSize));
}

void player1::MoveUp(float)
{
    SetPositionY(Heads::Step(GetPositionY(), 1.0f, static_cast<float>(Player1Speed), cellProgress, Heads::CellSize));
}

void player1::MoveDown(float)
{
    SetPositionY(Heads::Step(GetPositionY(), -1.0f, static_cast<float>(Player1Speed), cellProgress, Heads::CellSize));
}

bool player1::StepDone(float) { return Heads::StepDone(*this, Heads::CellSize); }

bool player1::StepNotDone(float) { return cellProgress < Heads::CellSize; }

bool player1::TurnUp(float) { return Heads::Turn(*this, Player1Direction, Heads::Up); }

bool player1::TurnRight(float) { return Heads::Turn(*this, Player1Direction, Heads::Right); }

bool player1::TurnLeft(float) { return Heads::Turn(*this, Player1Direction, Heads::Left); }

bool player1::TurnDown(float) { return Heads::Turn(*this, Player1Direction, Heads::Down); }

void player1::PlaceTrailPiece(float)
{
    // ReadInput passes these flags to ReadTurn; both at 0 say that no step is under way.
    movingVertically = 0;
    movingHorizontally = 0;
    Heads::AddCellPoint(Player1Score, "Player1Score", "PLAYER1 SCORE:");
    Heads::LayTrailPiece(Plaxen::Level::FindObject<bodyOne>("body1"), Plaxen::Level::FindObject<player1>("head1"),
                         "newbody1", lastHeadX, lastHeadY);
}

// ---- Portal machine ----------------------------------------------------------------------------

bool player1::IsInPortal(float) { return Heads::IsInPortal(portalState); }

void player1::Teleport(float) { Heads::Teleport(*this); }

bool player1::IsOffPortals(float) { return !Heads::TouchesAny(*this, {"port1", "port2"}); }

void player1::ResetPortal(float) { portalState = 0; }

bool player1::AlwaysTrue(float) { return true; }
