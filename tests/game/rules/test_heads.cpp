// The heads on the play level: cell-by-cell movement on the keys, trail pieces and their ageing,
// deaths, portals and the computer opponent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/Core_File.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "tests/game/GameTestSupport.h"

namespace {

using GameTest::GameFixture;

// ---- Pure rules ------------------------------------------------------------------------------

// Moves of one step at changing speeds: every step ends exactly on the next cell centre.
TEST(HeadStep, EndsExactlyOnTheCellCentre)
{
    struct Case {
        std::vector<float> speeds; // one per moving frame
        std::vector<float> positions;
    };
    const Case cases[] = {
        {{3, 3, 3, 3, 3, 3, 3, 3, 3}, {3, 6, 9, 12, 15, 18, 21, 24, 25}},
        {{5, 5, 5, 5, 5}, {5, 10, 15, 20, 25}},
        {{6, 6, 6, 6, 6}, {6, 12, 18, 24, 25}},
        // Speed raised after 9 units: 9 + 5 + 5 + 5 + 1.
        {{3, 3, 3, 5, 5, 5, 5}, {3, 6, 9, 14, 19, 24, 25}},
    };
    for (const Case& c : cases) {
        for (const float sign : {1.0f, -1.0f}) {
            float position = 0.0f;
            float progress = 0.0f;
            for (std::size_t i = 0; i < c.speeds.size(); ++i) {
                position = Heads::Step(position, sign, c.speeds[i], progress, Heads::CellSize);
                EXPECT_FLOAT_EQ(position, sign * c.positions[i]) << "move " << i;
            }
            // The overshoot stays until the step is taken as done.
            EXPECT_GE(progress, Heads::CellSize);
        }
    }
}

TEST(HeadStep, PlayFieldEdgesAreStrict)
{
    EXPECT_FALSE(Heads::IsOutOfField(500.0f, 325.0f));
    EXPECT_FALSE(Heads::IsOutOfField(-500.0f, -375.0f));
    EXPECT_TRUE(Heads::IsOutOfField(500.5f, 0.0f));
    EXPECT_TRUE(Heads::IsOutOfField(-500.5f, 0.0f));
    EXPECT_TRUE(Heads::IsOutOfField(0.0f, 325.5f));
    EXPECT_TRUE(Heads::IsOutOfField(0.0f, -375.5f));
}

class ComputerMap : public ::testing::Test {
protected:
    void SetUp() override { head->MarkBorders(); }
    int& Cell(int column, int row) { return head->occupancy[player2::MapRows * column + row]; }
    // The first number the generator will give, left for the call under test.
    static int PeekDraw(unsigned seed)
    {
        Math::SeedRandom(seed);
        const int draw = Math::RandomInt(1, 100);
        Math::SeedRandom(seed);
        return draw;
    }
    static unsigned SeedWithFirstDraw(bool odd)
    {
        for (unsigned seed = 1;; ++seed)
            if ((PeekDraw(seed) % 2 != 0) == odd)
                return seed;
    }

    Core::SmartPtr<player2> head{CORE_NEW player2()};
};

TEST_F(ComputerMap, BordersAndCells)
{
    int marked = 0;
    for (int value : head->occupancy)
        marked += value;
    // Columns 0 and 40 (rows 0 to 28), row 28 of the 39 columns between, row 30 of columns 0 to 39.
    EXPECT_EQ(marked, 29 + 29 + 39 + 40);
    for (int row = 0; row <= 28; ++row) {
        EXPECT_EQ(Cell(0, row), 1);
        EXPECT_EQ(Cell(40, row), 1);
    }
    for (int column = 0; column <= 40; ++column)
        EXPECT_EQ(Cell(column, 28), 1);
    EXPECT_EQ(Cell(1, 0), 0);
    EXPECT_EQ(Cell(39, 27), 0);
    EXPECT_EQ(Cell(40, 29), 0);

    // The start of "head2" and the centres of the field's corner cells.
    EXPECT_EQ(player2::CellColumn(387.5f), 35);
    EXPECT_EQ(player2::CellRow(-37.5f), 13);
    EXPECT_EQ(player2::CellColumn(-487.5f), 0);
    EXPECT_EQ(player2::CellColumn(487.5f), 39);
    EXPECT_EQ(player2::CellRow(-362.5f), 0);
    EXPECT_EQ(player2::CellRow(312.5f), 27);
    // Moving down, the row changes as soon as the head leaves a centre; up, only at the next one.
    EXPECT_EQ(player2::CellRow(-37.5f - 3.0f), 12);
    EXPECT_EQ(player2::CellRow(-37.5f + 24.0f), 13);
    // Beyond the left edge the truncation keeps column 0.
    EXPECT_EQ(player2::CellColumn(-510.0f), 0);
}

TEST_F(ComputerMap, ChaseClosesRowsFirstAndNeverTurnsBack)
{
    head->targetColumn = 10;
    head->targetRow = 20;
    EXPECT_EQ(head->Chase(20, 13, Heads::Left), Heads::Up);
    // Moving down with the target above: the column instead.
    EXPECT_EQ(head->Chase(20, 13, Heads::Down), Heads::Left);
    EXPECT_EQ(head->Chase(5, 13, Heads::Down), Heads::Right);
    head->targetRow = 5;
    EXPECT_EQ(head->Chase(20, 13, Heads::Right), Heads::Down);
    EXPECT_EQ(head->Chase(20, 13, Heads::Up), Heads::Left);
    // Same column, target below, moving up: nothing to do.
    head->targetColumn = 20;
    EXPECT_EQ(head->Chase(20, 13, Heads::Up), Heads::Up);
    head->targetRow = 13;
    EXPECT_EQ(head->Chase(20, 13, Heads::Left), Heads::Left);
}

TEST_F(ComputerMap, AvoidTurnsAwayFromMarkedCells)
{
    const int* map = head->occupancy;
    // Free ahead: the direction stays.
    EXPECT_EQ(player2::AvoidNear(map, 20, 13, Heads::Left, 0), Heads::Left);
    // Next cell free, two ahead marked: only the far look turns.
    Cell(18, 13) = 1;
    EXPECT_EQ(player2::AvoidNear(map, 20, 13, Heads::Left, 0), Heads::Left);
    EXPECT_NE(player2::AvoidFar(map, 20, 13, Heads::Left, 0), Heads::Left);
    // Next cell marked: an even first draw turns up, an odd one down.
    Cell(19, 13) = 1;
    Math::SeedRandom(SeedWithFirstDraw(false));
    EXPECT_EQ(player2::AvoidNear(map, 20, 13, Heads::Left, 0), Heads::Up);
    Math::SeedRandom(SeedWithFirstDraw(true));
    EXPECT_EQ(player2::AvoidNear(map, 20, 13, Heads::Left, 0), Heads::Down);
    EXPECT_EQ(player2::AvoidNearAgain(map, 20, 13, Heads::Up, 0), Heads::Up);

    // Boxed in on all four sides: 20 tries, then the last choice, whatever it is.
    Cell(21, 13) = Cell(20, 14) = Cell(20, 12) = 1;
    const int boxed = player2::AvoidNear(map, 20, 13, Heads::Left, 0);
    EXPECT_TRUE(boxed >= Heads::Left && boxed <= Heads::Down);
    // A code that is no direction comes back unchanged.
    EXPECT_EQ(player2::AvoidNear(map, 20, 13, Heads::Frozen, 0), Heads::Frozen);

    // The walls: column 40 ahead when moving right from column 39, row 28 above row 27, and the
    // row below row 0; the map's own edge counts as a wall too.
    EXPECT_NE(player2::AvoidNear(map, 39, 5, Heads::Right, 0), Heads::Right);
    EXPECT_NE(player2::AvoidNear(map, 5, 27, Heads::Up, 0), Heads::Up);
    EXPECT_NE(player2::AvoidNear(map, 5, 0, Heads::Down, 0), Heads::Down);
    EXPECT_NE(player2::AvoidNear(map, 1, 5, Heads::Left, 0), Heads::Left);
    EXPECT_TRUE(player2::IsMarked(map, -1));
    EXPECT_TRUE(player2::IsMarked(map, player2::MapSize));
}

// ---- In the game -----------------------------------------------------------------------------

// The game with frames of exactly a 60th of a second, whatever the machine's speed: the frame
// body runs with a fixed frame time, as a replay runs it with the recorded one.
class FixedStepGame : public MyGame {
public:
    using MyGame::MyGame;
    void RunFixedFrame(float dt = 1.0f / 60.0f) { RunFrame(dt); }
};

class HeadsGame : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        Player1Score = 0;
        Player2Score = 0;
        GamePaused = false;
        BlastState = 0;
    }

    // The play level built and its first frame run.
    void StartPlay()
    {
        Engine::DisplaySettings settings(1024, 768);
        settings.verticalSync = false;
        stepped = CORE_NEW FixedStepGame(CORE_NEW MyLevelFactory(), settings, GameTest::PlayLevel);
        game = stepped;
        game->SetFrameRateLimited(false);
        // The first pass builds the level.
        PAL::PumpMessages();
        game->BeginFrame();
        game->Update();
        game->EndFrame();
        Step();
    }

    // Frames of a 60th of a second each (or of the given frame time).
    void Step(int count = 1, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < count && !quit; ++i) {
            if (!PAL::PumpMessages()) {
                quit = true;
                break;
            }
            game->BeginFrame();
            stepped->RunFixedFrame(dt);
            game->EndFrame();
        }
    }

    player1* Head1() { return Find<player1>("head1"); }
    player2* Head2() { return Find<player2>("head2"); }

    static bool Moving(int direction) { return direction >= 1 && direction <= 4; }

    // Runs frames until head1 has just reached a cell centre (its machine entered "Cloning").
    void RunToCellCentre(int maxFrames = 20)
    {
        for (int i = 0; i < maxFrames; ++i) {
            Step();
            if (Head1()->GridmoveSM->GetCurrentState() == 4)
                return;
        }
        FAIL() << "no cell centre within " << maxFrames << " frames";
    }

    // Frames until a head stops; the number of frames run.
    int RunUntilStopped(int maxFrames)
    {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (!Moving(Player1Direction) || !Moving(Head2()->direction))
                return i;
        }
        return -1;
    }

    // The trail pieces of a class at a position, those still waiting to enter the layer included.
    template <class Piece>
    std::vector<Piece*> PiecesAt(float x, float y)
    {
        std::vector<Plaxen::GameObject*> objects;
        Level()->GetLayer(1)->GetHeldObjects(objects);
        std::vector<Piece*> found;
        for (Plaxen::GameObject* object : objects)
            if (auto* piece = dynamic_cast<Piece*>(object))
                if (piece->GetPositionX() == x && piece->GetPositionY() == y)
                    found.push_back(piece);
        return found;
    }

    // A piece under the given name, as a head lays one (player 2's by default).
    template <class Piece = bodyTwo>
    Core::SmartPtr<Piece> LayPiece(float x, float y, const char* name)
    {
        const char* templateName = std::is_same_v<Piece, bodyOne> ? "body1" : "body2";
        Core::SmartPtr<Piece> piece(static_cast<Piece*>(Find<Piece>(templateName)->Clone()));
        piece->SetPosition(x, y);
        piece->SetName(name);
        Level()->GetLayer(1)->AddGameObject(piece.Get());
        return piece;
    }

    FixedStepGame* stepped = nullptr;

    // The key held for one frame.
    void Press(SDL_Scancode scancode, SDL_Keycode keycode)
    {
        KeyDown(scancode, keycode);
        Step();
        KeyUp(scancode, keycode);
    }
};

TEST_F(HeadsGame, MoveCellByCellLayTheirTrailAndTurnOnlyAtCentres)
{
    StartPlay();
    player1* head1 = Head1();
    player2* head2 = Head2();
    ASSERT_TRUE(head1 && head2);
    // The first update: the first piece and point at the start cell.
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -387.5f);
    EXPECT_FLOAT_EQ(head2->GetPositionX(), 387.5f);
    EXPECT_EQ(Player1Score, 1);
    EXPECT_EQ(Player2Score, 1);
    EXPECT_EQ(Find<Plaxen::Text>("Player1Score")->GetText(), "PLAYER1 SCORE:1");
    ASSERT_EQ(PiecesAt<bodyOne>(-387.5f, -37.5f).size(), 1u);
    ASSERT_EQ(PiecesAt<bodyTwo>(387.5f, -37.5f).size(), 1u);

    // Updates 2 to 10 end the step exactly on the centre; update 11 lays the second piece there.
    Step();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -384.5f);
    EXPECT_FLOAT_EQ(head2->GetPositionX(), 384.5f);
    Step(8);
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -362.5f);
    EXPECT_FLOAT_EQ(head2->GetPositionX(), 362.5f);
    EXPECT_EQ(Player1Score, 1);
    Step();
    EXPECT_EQ(Player1Score, 2);
    EXPECT_EQ(Player2Score, 2);
    EXPECT_EQ(Find<Plaxen::Text>("Player2Score")->GetText(), "PLAYER2 SCORE:2");
    EXPECT_EQ(PiecesAt<bodyOne>(-362.5f, -37.5f).size(), 1u);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), -37.5f);
    // The piece does not move with the head, and the template stays where it was.
    EXPECT_EQ(PiecesAt<bodyOne>(-275.0f, -429.0f).size(), 1u);

    // In the frame at the centre no key counts: W is ignored and the head goes on right.
    KeyDown(SDL_SCANCODE_W, SDLK_w);
    Step();
    EXPECT_EQ(Player1Direction, Heads::Right);
    // Along the axis nothing counts, reversing included.
    KeyUp(SDL_SCANCODE_W, SDLK_w);
    Press(SDL_SCANCODE_A, SDLK_a);
    EXPECT_EQ(Player1Direction, Heads::Right);
    RunToCellCentre();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -337.5f);
    Step();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -334.5f);

    // W pressed and released during the step turns the head up at the next centre.
    Press(SDL_SCANCODE_W, SDLK_w);
    EXPECT_EQ(Player1Direction, Heads::Up);
    RunToCellCentre();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -312.5f);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), -37.5f);
    Step();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -312.5f);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), -34.5f);

    // Moving up, S is ignored; A and D held together turn the head left.
    KeyDown(SDL_SCANCODE_S, SDLK_s);
    Step();
    EXPECT_EQ(Player1Direction, Heads::Up);
    KeyUp(SDL_SCANCODE_S, SDLK_s);
    KeyDown(SDL_SCANCODE_A, SDLK_a);
    KeyDown(SDL_SCANCODE_D, SDLK_d);
    Step();
    KeyUp(SDL_SCANCODE_A, SDLK_a);
    KeyUp(SDL_SCANCODE_D, SDLK_d);
    EXPECT_EQ(Player1Direction, Heads::Left);
    RunToCellCentre();
    Step();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), -315.5f);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), -12.5f);

    // Moving left, W and S held together turn the head down.
    KeyDown(SDL_SCANCODE_W, SDLK_w);
    KeyDown(SDL_SCANCODE_S, SDLK_s);
    Step();
    KeyUp(SDL_SCANCODE_W, SDLK_w);
    KeyUp(SDL_SCANCODE_S, SDLK_s);
    EXPECT_EQ(Player1Direction, Heads::Down);

    // Player 2 steers with the arrows: down at its next centre.
    Press(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ(head2->direction, Heads::Down);

    // Paused, nothing moves and nothing is laid; afterwards the step goes on.
    const float x = head1->GetPositionX();
    const int score = Player1Score;
    GamePaused = true;
    Step(12);
    EXPECT_FLOAT_EQ(head1->GetPositionX(), x);
    EXPECT_EQ(Player1Score, score);
    GamePaused = false;
    Step();
    EXPECT_NE(head1->GetPositionX(), x);
}

TEST_F(HeadsGame, PiecesAgeIntoDeadlyTrails)
{
    StartPlay();
    player1* head1 = Head1();
    // Fresh pieces carry their player's name; after 0.2 s of their own updates they are
    // "newbody". The first pieces entered the layer in the second frame.
    bodyTwo* first = PiecesAt<bodyTwo>(387.5f, -37.5f).at(0);
    bodyOne* firstOwn = PiecesAt<bodyOne>(-387.5f, -37.5f).at(0);
    EXPECT_EQ(first->GetName(), "newbody2");
    EXPECT_EQ(firstOwn->GetName(), "newbody1");
    Step(10);
    EXPECT_EQ(first->GetName(), "newbody2");
    EXPECT_EQ(firstOwn->GetName(), "newbody1");
    Step(4);
    EXPECT_EQ(first->GetName(), "newbody");
    EXPECT_EQ(firstOwn->GetName(), "newbody");
    EXPECT_EQ(Find<bodyTwo>("body2")->GetName(), "body2");
    EXPECT_EQ(Find<bodyOne>("body1")->GetName(), "body1");

    // Held still by the tutorial, player 1's fresh pieces do not age; once it moves again they
    // do.
    RunToCellCentre();
    bodyOne* held = PiecesAt<bodyOne>(head1->GetPositionX(), -37.5f).at(0);
    ASSERT_EQ(held->GetName(), "newbody1");
    head1->movementEnabled = 0;
    Step(30);
    EXPECT_EQ(held->GetName(), "newbody1");
    EXPECT_FLOAT_EQ(head1->GetPositionX(), held->GetPositionX());
    head1->movementEnabled = 1;
    Step(14);
    EXPECT_EQ(held->GetName(), "newbody");
    EXPECT_EQ(Player1Direction, Heads::Right);

    // A loop up, left and down runs the head into its own aged trail. A key counts during a
    // step and is carried out at the next centre.
    Press(SDL_SCANCODE_W, SDLK_w);
    RunToCellCentre();
    const float turnX = head1->GetPositionX();
    Step();
    Press(SDL_SCANCODE_A, SDLK_a);
    RunToCellCentre();
    Step();
    Press(SDL_SCANCODE_S, SDLK_s);
    RunToCellCentre();
    EXPECT_FLOAT_EQ(head1->GetPositionX(), turnX - 25.0f);
    EXPECT_EQ(PiecesAt<bodyOne>(turnX - 25.0f, -37.5f).at(0)->GetName(), "newbody");
    EXPECT_GT(RunUntilStopped(10), 0);
    EXPECT_EQ(Player1Direction, Heads::Dead);
    EXPECT_TRUE(Moving(Head2()->direction));
    // The dead head stops where it is: no more moves, pieces or points.
    const float y = head1->GetPositionY();
    const int score = Player1Score;
    Step(15);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), y);
    EXPECT_EQ(Player1Score, score);
}

// A slow machine: frames of a tenth of a second. The heads still leave their fresh pieces
// before the pieces turn deadly, so running straight on costs no life.
TEST_F(HeadsGame, SlowFramesDoNotKillAHeadOnItsFreshTrail)
{
    StartPlay();
    Step(60, 0.1f);
    EXPECT_EQ(Player1Direction, Heads::Right);
    EXPECT_TRUE(Moving(Head2()->direction));
    // The pieces still age: the first one is deadly by now.
    EXPECT_EQ(PiecesAt<bodyOne>(-387.5f, -37.5f).at(0)->GetName(), "newbody");
}

TEST_F(HeadsGame, FreshOpposingPieceKillsAtOnceUnlessInvincible)
{
    StartPlay();
    itemInv* item = Find<itemInv>("itemInv");
    ASSERT_NE(item, nullptr);
    // Player 1 invincible: a fresh piece of player 2 right ahead does nothing.
    RunToCellCentre();
    item->invState = 3;
    LayPiece(Head1()->GetPositionX() + 25.0f, -37.5f, "newbody2");
    Step(25);
    EXPECT_EQ(Player1Direction, Heads::Right);

    // Not invincible: the next one kills in the first frames of contact, before it has aged.
    item->invState = 0;
    RunToCellCentre();
    auto piece = LayPiece(Head1()->GetPositionX() + 25.0f, -37.5f, "newbody2");
    EXPECT_GT(RunUntilStopped(6), 0);
    EXPECT_EQ(Player1Direction, Heads::Dead);
    EXPECT_EQ(piece->GetName(), "newbody2");
}

TEST_F(HeadsGame, SpecialModeHidesAndTheBlastTakesOpposingPieces)
{
    StartPlay();
    player1* head1 = Head1();
    player2* head2 = Head2();
    // Each head is set down (without a sweep from where it was) at a cell centre in the area on
    // the opponent's side; the pieces it lays there turn invisible once the special mode is on.
    auto layInArea = [&](float x1, float y1, float x2, float y2) {
        RunToCellCentre();
        head1->SetOldPosition(x1, y1);
        head2->SetOldPosition(x2, y2);
        head2->cellProgress = head1->cellProgress;
        RunToCellCentre();
        Step(2);
    };
    layInArea(287.5f, 112.5f, -287.5f, 87.5f);
    EXPECT_TRUE(PiecesAt<bodyOne>(312.5f, 112.5f).at(0)->GetVisible());
    EXPECT_TRUE(PiecesAt<bodyTwo>(-312.5f, 87.5f).at(0)->GetVisible());

    game->specialMode = 1;
    layInArea(287.5f, 162.5f, -287.5f, 37.5f);
    Core::SmartPtr<bodyOne> hiddenOne(PiecesAt<bodyOne>(312.5f, 162.5f).at(0));
    Core::SmartPtr<bodyTwo> hiddenTwo(PiecesAt<bodyTwo>(-312.5f, 37.5f).at(0));
    EXPECT_FALSE(hiddenOne->GetVisible());
    EXPECT_FALSE(hiddenTwo->GetVisible());
    // Outside the opponent's area they stay visible.
    EXPECT_TRUE(PiecesAt<bodyOne>(-387.5f, -37.5f).at(0)->GetVisible());
    EXPECT_TRUE(PiecesAt<bodyTwo>(387.5f, -37.5f).at(0)->GetVisible());
    game->specialMode = 0;
    // A hidden piece keeps ageing and is as deadly as a visible one.
    Step(12);
    EXPECT_EQ(hiddenTwo->GetName(), "newbody");
    Player1Direction = Heads::Frozen;
    head2->direction = Heads::Frozen;

    // Player 1's blast takes player 2's pieces under it, paused or not, a point each; player 1's
    // own pieces stay.
    GamePaused = true;
    BlastState = 3;
    const int score = Player1Score;
    auto blasted = LayPiece<bodyTwo>(12.5f, 12.5f, "newbody");
    auto blastedFresh = LayPiece<bodyTwo>(-12.5f, 12.5f, "newbody2");
    auto own = LayPiece<bodyOne>(12.5f, -12.5f, "newbody");
    Step(3);
    EXPECT_TRUE(blasted->IsDestroyRequested());
    EXPECT_TRUE(blastedFresh->IsDestroyRequested());
    EXPECT_FALSE(own->IsDestroyRequested());
    EXPECT_EQ(Player1Score, score + 2);
    // Paused, pieces do not age.
    EXPECT_EQ(blastedFresh->GetName(), "newbody2");
    GamePaused = false;
    BlastState = 0;
}

TEST_F(HeadsGame, MeetingHeadOnBothDieInTheSameFrame)
{
    StartPlay();
    EXPECT_GT(RunUntilStopped(200), 0);
    EXPECT_EQ(Player1Direction, Heads::Dead);
    EXPECT_EQ(Head2()->direction, Heads::Dead);
    EXPECT_LT(Head1()->GetPositionX(), Head2()->GetPositionX());
}

TEST_F(HeadsGame, TheFieldEdgeKillsEvenTheInvincible)
{
    StartPlay();
    Find<itemInv>("itemInv")->invState = 3;
    Step();
    Press(SDL_SCANCODE_W, SDLK_w);
    EXPECT_GT(RunUntilStopped(200), 0);
    EXPECT_EQ(Player1Direction, Heads::Dead);
    // From the top centre (312.5) the fifth move reaches 327.5; the next update finds the head
    // out and still moves it once.
    EXPECT_FLOAT_EQ(Head1()->GetPositionY(), 330.5f);
    EXPECT_FLOAT_EQ(Head1()->GetPositionX(), -362.5f);
}

TEST_F(HeadsGame, PortalsSendTheHeadToTheOtherPortalWithGrace)
{
    StartPlay();
    player1* head1 = Head1();
    // Right to the column of "port1", then up into it.
    RunToCellCentre();
    RunToCellCentre();
    Step();
    Press(SDL_SCANCODE_W, SDLK_w);
    RunToCellCentre();
    ASSERT_FLOAT_EQ(head1->GetPositionX(), -312.5f);
    int frames = 0;
    while (head1->portalState == 0 && frames++ < 150)
        Step();
    // Out of "port2", still moving up, on a cell centre.
    ASSERT_EQ(head1->portalState, 1);
    EXPECT_FLOAT_EQ(head1->GetPositionX(), 312.5f);
    EXPECT_FLOAT_EQ(head1->GetPositionY(), -262.5f);
    EXPECT_EQ(head1->portalGrace, 1);
    EXPECT_EQ(Player1Direction, Heads::Up);

    // An aged trail right behind the exit: the grace covers the first 14 frames on it.
    LayPiece(312.5f, -237.5f, "newbody");
    bool reset = false;
    for (int i = 1; i <= 14; ++i) {
        Step();
        ASSERT_EQ(Player1Direction, Heads::Up) << "frame " << i << " after the jump";
        // Sitting on the exit, the head does not jump back.
        ASSERT_GT(head1->GetPositionY(), -263.0f);
        reset = reset || head1->portalState == 0;
    }
    EXPECT_TRUE(reset);
    EXPECT_EQ(head1->portalGrace, 0);
    // The grace is over while the head is still on the piece.
    EXPECT_GT(RunUntilStopped(3), 0);
    EXPECT_EQ(Player1Direction, Heads::Dead);
    EXPECT_EQ(PiecesAt<bodyOne>(312.5f, -237.5f).size(), 1u);
}

TEST_F(HeadsGame, ComputerOpponentSteersHeadTwo)
{
    StartPlay();
    // Against the keys the computer never starts; its walls are marked all the same.
    Step(10);
    EXPECT_EQ(Head2()->steeringStarted, 0);
    EXPECT_EQ(Head2()->occupancy[0], 1);
    EXPECT_FLOAT_EQ(Player2Speed, 3.0f);

    game->gameMode = 1;
    game->RestartLevel();
    Step();
    player2* head2 = Head2();
    ASSERT_EQ(head2->GridmoveSM->GetCurrentState(), 4);
    EXPECT_FLOAT_EQ(Player2Speed, 6.0f);
    // Four moves of 6 reach 24; the frame after sees it and starts the steering.
    Step(4);
    EXPECT_FLOAT_EQ(head2->cellProgress, 24.0f);
    EXPECT_EQ(head2->steeringStarted, 0);
    Step();
    EXPECT_EQ(head2->steeringStarted, 1);
    // 24 units left of its start the head is in the next column already.
    EXPECT_EQ(head2->ownColumn, 34);
    EXPECT_EQ(head2->ownRow, 13);
    // Both heads' cells are marked.
    EXPECT_EQ(head2->occupancy[31 * 34 + 13], 1);
    EXPECT_EQ(head2->occupancy[31 * head2->targetColumn + head2->targetRow], 1);
    // The step ends in the next frame and a whole cell takes 6 frames: two cells from the start.
    Step(6);
    EXPECT_FLOAT_EQ(std::fabs(head2->GetPositionX() - 387.5f) + std::fabs(head2->GetPositionY() + 37.5f), 50.0f);
    EXPECT_EQ(head2->steeringMode, 1);
}

// A damaged save can put the player's head anywhere a float goes, NaN included: the computer
// takes it for a cell far off the board and keeps steering.
TEST_F(HeadsGame, TheComputerChasesAHeadASaveSentFarOff)
{
    StartPlay();
    game->gameMode = 1;
    game->RestartLevel();
    Step(6);
    ASSERT_EQ(Head2()->steeringStarted, 1);
    Core::MemoryFile saved;
    game->Save(saved);
    const std::vector<unsigned char> good(saved.GetData(), saved.GetData() + saved.GetSize());
    // Where the head's position stands in the save (every copy of it).
    float at[2] = {Head1()->GetPositionX(), Head1()->GetPositionY()};
    const auto* pattern = reinterpret_cast<const unsigned char*>(at);
    std::vector<std::size_t> places;
    for (auto i = good.begin(); (i = std::search(i, good.end(), pattern, pattern + 8)) != good.end(); ++i)
        places.push_back(static_cast<std::size_t>(i - good.begin()));
    ASSERT_FALSE(places.empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        int column, row;
    };
    for (const Case& c : {Case{nan, nan, 0, 0}, Case{1e30f, -1e30f, 1 << 20, -(1 << 20)},
                          Case{-std::numeric_limits<float>::infinity(), 3e9f, -(1 << 20), 1 << 20},
                          Case{-12.5f, 12.5f, 19, 15}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::vector<unsigned char> bytes = good;
        for (std::size_t place : places) {
            std::memcpy(&bytes[place], &c.x, 4);
            std::memcpy(&bytes[place + 4], &c.y, 4);
        }
        Core::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(game->LoadSavedGame(file));
        Step();
        EXPECT_EQ(Head2()->targetColumn, c.column);
        EXPECT_EQ(Head2()->targetRow, c.row);
    }
}

} // namespace
