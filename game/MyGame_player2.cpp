/*
 * Runs a head frame by frame: Update picks a direction from the keys or the steering, tests
 * trails, field edges and portals, then advances the movement and portal machines. Those machines
 * call back into the small methods here, which mostly hand their work to the Heads helpers. The
 * direction field ties the parts together: input and steering write it, the tests overwrite it
 * with Dead, and the movement machine acts on it between cells. The steering relies on the
 * occupancy map, which OnStart resets before the head moves.
 */
#include "game/MyGame_player2.h"

#include <algorithm>

#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player1.h"

MYGAME_DEFINE_GAME_OBJECT(player2, GridmoveSM, PortalSM)

namespace {

int GameMode()
{
    const MyGame* game = GetMyGame();
    return game ? game->gameMode : 0;
}

// Tries of the avoid loops.
constexpr int AvoidTries = 20;

// Element offset of the cell `distance` cells ahead in a direction; 0 for a code that is not a
// direction.
int AheadOffset(int direction, int distance)
{
    // The map is stored column by column, so a neighbouring column is 31 elements away and a
    // neighbouring row only one. Two cells to the left is -62, two cells up is +2.
    switch (direction) {
    case Heads::Left:
        return -player2::MapRows * distance;
    case Heads::Right:
        return player2::MapRows * distance;
    case Heads::Up:
        return distance;
    case Heads::Down:
        return -distance;
    default:
        return 0;
    }
}

int Avoid(const int* map, int column, int row, int direction, int tries, int distance)
{
    // Each pass tests the current direction and, if the cell is marked, turns to one of the two
    // sides, so the new choice is tested on the next pass. Heading left from column 10, row 5 at
    // distance 1 reads 315 - 31 = 284, which is column 9, row 5. If that is marked, an odd draw
    // turns down and an even one up. A code outside 1 to 4 is never changed and comes back once
    // the tries run out.
    for (;;) {
        ++tries;
        const int draw = Math::RandomInt(1, 100);
        if (direction >= Heads::Left && direction <= Heads::Down) {
            const int ahead = player2::MapRows * column + row + AheadOffset(direction, distance);
            if (!player2::IsMarked(map, ahead))
                return direction;
            const bool odd = draw % 2 != 0;
            if (direction == Heads::Left || direction == Heads::Right)
                direction = odd ? Heads::Down : Heads::Up;
            else
                direction = odd ? Heads::Right : Heads::Left;
        }
        if (tries >= AvoidTries)
            return direction;
    }
}

} // namespace

player2::player2() : Plaxen::Sprite()
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player2::player2(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player2::player2(const player2& other) : Plaxen::Sprite(other)
{
    // The clones are made with this head as owner, because the machine callbacks move and score
    // the head they belong to.
    GridmoveSM = MyGameClasses::CloneMachine(other.GridmoveSM, this);
    PortalSM = MyGameClasses::CloneMachine(other.PortalSM, this);
}

player2::~player2() = default;

void player2::OnStart()
{
    Player2Speed = GameMode() == 1 ? 6.0f : 3.0f;
    cellProgress = 0.0f;
    portalState = 0;
    portalGrace = 0;
    cellSize = Heads::CellSize;
    portalGraceFrames = 0;
    direction = Heads::Left;
    MarkBorders();
    steeringStarted = 0;
    steeringMode = 1;
}

void player2::Update(float dt)
{
    // A death found further down does not stop the rest of its own frame: the machines still run
    // once, and this return takes hold from the next frame.
    if (GamePaused || direction == Heads::Dead || direction == Heads::Frozen)
        return;
    const int mode = GameMode();
    if (mode == 0)
        ReadInput();
    else if (mode == 1)
        Steer();
    else if (mode == 2)
        SetVisible(false);
    if (mode != 2)
        TestCollisions();
    TestBounds();
    Heads::TestPortals(*this);
    // The head stands still in the tutorial.
    if (mode != 2)
        GridmoveSM->Update(dt);
    // Runs after the movement machine, so a jump is not followed by a step in the same frame.
    PortalSM->Update(dt);
}

void player2::ReadInput()
{
    direction = Heads::ReadTurn(Heads::Player2Keys, movingVertically != 0, movingHorizontally != 0, direction);
}

// ---- Collisions and death --------------------------------------------------------------------------

void player2::TestCollisions()
{
    const itemInv* item = Plaxen::Level::FindObject<itemInv>("itemInv");
    if (!item || item->invState == 4 || portalGrace == 1)
        return;
    const player1* other = Plaxen::Level::FindObject<player1>("head1");
    if (Heads::IsInPortal(portalState) || (other && Heads::IsInPortal(other->portalState)))
        return;
    // The head lays its own pieces as "newbody2", which is not listed, so the fresh piece it has
    // just left behind cannot kill it.
    if (Heads::TouchesAny(*this, {"newbody", "newbody1", "head1"}))
        direction = Heads::Dead;
}

void player2::TestBounds()
{
    if (Heads::IsOutOfField(GetPositionX(), GetPositionY()))
        direction = Heads::Dead;
}

// ---- Movement machine --------------------------------------------------------------------------

void player2::MoveRight(float) { SetPositionX(Heads::Step(GetPositionX(), 1.0f, Player2Speed, cellProgress, cellSize)); }

void player2::MoveLeft(float) { SetPositionX(Heads::Step(GetPositionX(), -1.0f, Player2Speed, cellProgress, cellSize)); }

void player2::MoveUp(float) { SetPositionY(Heads::Step(GetPositionY(), 1.0f, Player2Speed, cellProgress, cellSize)); }

void player2::MoveDown(float) { SetPositionY(Heads::Step(GetPositionY(), -1.0f, Player2Speed, cellProgress, cellSize)); }

bool player2::StepDone(float) { return Heads::StepDone(*this, cellSize); }

bool player2::StepNotDone(float) { return cellProgress < cellSize; }

bool player2::TurnUp(float) { return Heads::Turn(*this, direction, Heads::Up); }

bool player2::TurnRight(float) { return Heads::Turn(*this, direction, Heads::Right); }

bool player2::TurnLeft(float) { return Heads::Turn(*this, direction, Heads::Left); }

bool player2::TurnDown(float) { return Heads::Turn(*this, direction, Heads::Down); }

void player2::PlaceTrailPiece(float)
{
    // This runs on entering "Cloning", once per cell. With both axis flags cleared the head counts
    // as waiting at a centre until a turn is taken.
    movingVertically = 0;
    movingHorizontally = 0;
    Heads::AddCellPoint(Player2Score, "Player2Score", "PLAYER2 SCORE:");
    Heads::LayTrailPiece(Plaxen::Level::FindObject<bodyTwo>("body2"), Plaxen::Level::FindObject<player2>("head2"),
                         "newbody2", lastHeadX, lastHeadY);
}

// ---- Portal machine ----------------------------------------------------------------------------

bool player2::IsInPortal(float) { return Heads::IsInPortal(portalState); }

void player2::Teleport(float) { Heads::Teleport(*this); }

bool player2::IsOffPortals(float) { return !Heads::TouchesAny(*this, {"port1", "port2"}); }

void player2::ResetPortal(float) { portalState = 0; }

bool player2::AlwaysTrue(float) { return true; }

// ---- The computer opponent -------------------------------------------------------------------------

namespace {
// A head a damaged save put far off the board (or at NaN, taken as cell 0) counts as at most
// 2^20 cells off it, so that no cell arithmetic of the steering overflows.
int FarCell(float cells)
{
    // Clamping comes before the conversion, since a float too large for int has no defined result.
    // The limit leaves room for the map arithmetic: 1048576 * 31 is about 32.5 million.
    const float far = 1048576.0f;
    return Math::TruncateToInt(std::clamp(cells, -far, far));
}
} // namespace

// An x of -362.5 gives 137.5 / 25 = 5.5, so column 5. Truncation goes towards zero, so positions
// less than one cell left of -500 also give column 0.
int player2::CellColumn(float x) { return FarCell((x + 500.0f) / 25.0f); }

// A y of 12.5 gives 375 / 25 = exactly 15, while a y just below it already gives row 14.
int player2::CellRow(float y) { return FarCell((y + 362.5f) / 25.0f); }

bool player2::IsMarked(const int* map, int element)
{
    // The range tests must stay in front of the read, as looks from edge cells can fall outside
    // the array.
    return element < 0 || element >= MapSize || map[element] != 0;
}

void player2::Mark(int column, int row)
{
    const int element = MapRows * column + row;
    if (element >= 0 && element < MapSize)
        occupancy[element] = 1;
}

void player2::MarkBorders()
{
    // Old trails go first, then the walls are drawn. Row 0 stays free to drive on: looking down
    // from column 5, row 0 reads element 154, the last row of column 4, which the final loop
    // marks.
    std::fill(std::begin(occupancy), std::end(occupancy), 0);
    for (int row = 0; row <= 28; ++row) {
        Mark(0, row);
        Mark(MapColumns - 1, row);
    }
    for (int column = 0; column < MapColumns; ++column)
        Mark(column, 28);
    // A look one row below row 0 reads the last row of the column before.
    for (int column = 1; column < MapColumns; ++column)
        occupancy[MapRows * column - 1] = 1;
}

void player2::Steer()
{
    // If "head1" is not found, the target cell of the previous frame stays in use.
    if (const player1* target = Plaxen::Level::FindObject<player1>("head1")) {
        targetColumn = CellColumn(target->GetPositionX());
        targetRow = CellRow(target->GetPositionY());
    }
    ownColumn = CellColumn(GetPositionX());
    ownRow = CellRow(GetPositionY());
    // This frame's step has not moved yet: the value is the previous frame's progress.
    if (cellProgress == 24.0f)
        steeringStarted = 1;
    if (!steeringStarted)
        return;
    // The map learns trails from the cells the heads pass through, not from the trail pieces.
    // Steering only adds marks; MarkBorders clears them.
    Mark(targetColumn, targetRow);
    Mark(ownColumn, ownRow);
    if (steeringMode == 1) {
        // The order matters: the look two cells ahead may turn the head towards a marked
        // neighbour, so the near look is repeated last. Each call starts with a fresh count of
        // tries.
        direction = Chase(ownColumn, ownRow, direction);
        direction = AvoidNear(occupancy, ownColumn, ownRow, direction, 0);
        direction = AvoidFar(occupancy, ownColumn, ownRow, direction, 0);
        direction = AvoidNearAgain(occupancy, ownColumn, ownRow, direction, 0);
    }
    // Boxed in on the left: stop chasing for the rest of the round.
    if (IsMarked(occupancy, MapRows * ownColumn + ownRow - 2 * MapRows))
        steeringMode = 2;
    // This is not an else branch, so the frame that switches modes runs the avoid calls again on
    // the direction just chosen. Reaching column 2 is enough to switch, because two columns left
    // of it is the wall in column 0.
    if (steeringMode == 2) {
        direction = AvoidNear(occupancy, ownColumn, ownRow, direction, 0);
        direction = AvoidFar(occupancy, ownColumn, ownRow, direction, 0);
        direction = AvoidNearAgain(occupancy, ownColumn, ownRow, direction, 0);
    }
}

int player2::Chase(int column, int row, int current) const
{
    // With the head at column 10, row 5 going down and the target at column 12, row 9, going up
    // would be a reversal, so the column test decides and the result is right. A target straight
    // behind leaves the direction as it is.
    if (row < targetRow && current != Heads::Down)
        return Heads::Up;
    if (row > targetRow && current != Heads::Up)
        return Heads::Down;
    if (column < targetColumn && current != Heads::Left)
        return Heads::Right;
    if (column > targetColumn && current != Heads::Right)
        return Heads::Left;
    return current;
}

int player2::AvoidNear(const int* map, int column, int row, int direction, int tries)
{
    return Avoid(map, column, row, direction, tries, 1);
}

int player2::AvoidFar(const int* map, int column, int row, int direction, int tries)
{
    // Only the second cell is read; the one in between is left to the near look.
    return Avoid(map, column, row, direction, tries, 2);
}

int player2::AvoidNearAgain(const int* map, int column, int row, int direction, int tries)
{
    return AvoidNear(map, column, row, direction, tries);
}
