// The play level's match: deaths and kills, rounds, pause and quit, music, the match's end by
// score or clock, the round timer, and the particle systems that follow paths.
#include <cmath>
#include <string>
#include <vector>

#include "audio/Plaxen_Sound.h"
#include "audio/Sound_Buffer.h"
#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/Core_String.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Level1Class.h"
#include "game/MyGame_ParticleSystem_Face.h"
#include "game/MyGame_ParticleSystem_L_eye.h"
#include "game/MyGame_ParticleSystem_Mouth.h"
#include "game/MyGame_ParticleSystem_R_eye.h"
#include "game/MyGame_PathFollower.h"
#include "game/MyGame_TimerTextClass.h"
#include "game/MyGame_p1ScoreParticleClass.h"
#include "game/MyGame_p2ScoreParticleClass.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "tests/game/GameTestSupport.h"

namespace {

using GameTest::GameFixture;

// ---- Path follower -----------------------------------------------------------------------------

// A square path of length 400: (0, 0) -> (100, 0) -> (100, 100) -> (0, 100) -> (0, 0).
Core::SmartPtr<Plaxen::PolylinePath> Square()
{
    return Core::SmartPtr<Plaxen::PolylinePath>(CORE_NEW Plaxen::PolylinePath(
        std::vector<Math::Point2D>{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
}

TEST(PathFollower, AdvancesByLengthFractionAndWrapsOrClamps)
{
    struct Case {
        float start;
        float speed;
        bool loop;
        float dt;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 100.0f, true, 2.0f / 60.0f, 200.0f / 60.0f / 400.0f}, // normal pace of a score particle
        {0.0f, 100.0f, true, 7.0f / 60.0f, 700.0f / 60.0f / 400.0f}, // fast pace
        {0.98f, 100.0f, true, 0.16f, 0.02f},                          // 1.02 continues from 0.02
        {0.02f, -100.0f, true, 0.16f, 0.98f},                         // -0.02 continues from 0.98
        {0.98f, 100.0f, false, 0.16f, 1.0f},                          // clamped at the end
        {0.02f, -100.0f, false, 0.16f, 0.0f},                         // and at the start
        {1.0f, 0.0f, true, 1.0f, 1.0f},                               // exactly 1 is left alone
    };
    for (const Case& c : cases) {
        PathFollower<Plaxen::PolylinePath> follower;
        follower.SetPath(Square());
        follower.parameter = c.start;
        follower.speed = c.speed;
        follower.loop = c.loop;
        Math::Vector2D position, direction;
        follower.Advance(c.dt, position, direction);
        EXPECT_NEAR(follower.parameter, c.expected, 1e-5f) << c.start << " " << c.speed << " " << c.loop;
    }
}

TEST(PathFollower, ReportsThePointAndDirectionReversedWhenBackwardOrAtRest)
{
    PathFollower<Plaxen::PolylinePath> follower;
    follower.SetPath(Square());
    follower.speed = 100.0f;
    Math::Vector2D position, direction;
    follower.Advance(0.5f, position, direction); // 50 units along the first side
    EXPECT_NEAR(position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(position.y, 0.0f, 1e-3f);
    EXPECT_GT(direction.x, 0.0f);

    follower.speed = 0.0f;
    follower.reverseAtRest = 1;
    follower.Advance(0.5f, position, direction);
    EXPECT_LT(direction.x, 0.0f);
    follower.reverseAtRest = 0;
    follower.Advance(0.5f, position, direction);
    EXPECT_GT(direction.x, 0.0f);
    follower.speed = -100.0f;
    follower.Advance(0.1f, position, direction);
    EXPECT_LT(direction.x, 0.0f);
}

TEST(PathFollower, WithoutPathOrLengthStaysPut)
{
    PathFollower<Plaxen::PolylinePath> none;
    none.speed = 100.0f;
    Math::Vector2D position(7, 8), direction(1, 2);
    none.Advance(1.0f, position, direction);
    EXPECT_EQ(position.x, 7.0f);
    EXPECT_EQ(direction.y, 2.0f);
    EXPECT_EQ(none.parameter, 0.0f);

    // A path file that is not there: no length, so no division by it.
    PathFollower<Plaxen::CompositeBezierCurve> missing;
    missing.SetPath(Core::SmartPtr<Plaxen::CompositeBezierCurve>(
        CORE_NEW Plaxen::CompositeBezierCurve(std::string("no such curve file"))));
    missing.speed = 100.0f;
    missing.Advance(1.0f, position, direction);
    EXPECT_EQ(missing.parameter, 0.0f);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
}

TEST(PathFollower, SavesItsPathAndPlaceInTheObjectStream)
{
    PathFollower<Plaxen::PolylinePath> follower;
    follower.SetPath(Square());
    follower.reverseAtRest = 1;
    follower.parameter = 0.375f;
    follower.speed = -12.5f;
    follower.loop = false;
    Core::MemoryFile out;
    follower.Save(out);

    Core::MemoryFile in(out.GetData(), out.GetSize());
    PathFollower<Plaxen::PolylinePath> back;
    back.Load(in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(in.GetRemaining(), 0u);
    ASSERT_TRUE(back.path);
    EXPECT_NE(back.path.Get(), follower.path.Get());
    EXPECT_FLOAT_EQ(back.path->GetLength(), 400.0f);
    EXPECT_EQ(back.reverseAtRest, 1);
    EXPECT_EQ(back.parameter, 0.375f);
    EXPECT_EQ(back.speed, -12.5f);
    EXPECT_FALSE(back.loop);

    // Without a path: a lone presence byte, then the four fields.
    Core::MemoryFile empty;
    PathFollower<Plaxen::PolylinePath>().Save(empty);
    EXPECT_EQ(empty.GetSize(), 1u + 4u + 4u + 4u + 1u);
}

// ---- The match in the real game ----------------------------------------------------------------

class Round : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        ResetGlobals();
    }

    Level1Class* Play() const { return dynamic_cast<Level1Class*>(Level()); }
    // A rebuilt level has its content's values again (a new level may reuse the old address).
    static void MarkLevel() { Find<Plaxen::Text>("useItemText")->SetText("old level"); }
    static bool Rebuilt() { return TextOf("useItemText") != "old level"; }
    static player2* Head2() { return Find<player2>("head2"); }
    // Keeps the round running whatever the frame times: head1 is held still on its first piece,
    // which does not age meanwhile, and head2 is frozen. Moving heads would die on their own
    // pieces when slow frames age them before the heads have left them.
    static void HoldHeads()
    {
        Find<player1>("head1")->movementEnabled = 0;
        Head2()->direction = 6;
    }

    static bool Visible(const char* name)
    {
        Plaxen::GameObject* object = Find<Plaxen::GameObject>(name);
        EXPECT_NE(object, nullptr) << name;
        return object && object->GetVisible();
    }
    static std::string TextOf(const char* name)
    {
        Plaxen::Text* text = Find<Plaxen::Text>(name);
        return text ? text->GetText() : "<missing " + std::string(name) + ">";
    }
    static std::string Score(int player, int score)
    {
        return "PLAYER" + std::to_string(player) + " SCORE:" + std::to_string(score);
    }
    static float Rate(const char* name)
    {
        Plaxen::ParticleSystem* system = Find<Plaxen::ParticleSystem>(name);
        EXPECT_NE(system, nullptr) << name;
        float low = -1.0f, high = -1.0f;
        if (system)
            system->GetEmissionRate(low, high);
        EXPECT_EQ(low, high) << name;
        return low;
    }
    static float Volume(const char* name)
    {
        Plaxen::Sound* sound = Find<Plaxen::Sound>(name);
        EXPECT_NE(sound, nullptr) << name;
        return sound ? sound->GetVolume() : -1.0f;
    }
};

TEST_F(Round, DeathsScoreKillsAndSpaceOrMLeaveTheRound)
{
    StartGame(GameTest::PlayLevel);
    ASSERT_NE(Play(), nullptr);
    EXPECT_FALSE(game->timeOver);
    EXPECT_FALSE(Visible("P1WinText"));
    EXPECT_FALSE(Visible("P2WinText"));
    EXPECT_FALSE(Visible("DrawText"));
    EXPECT_FALSE(Visible("roundOverText"));
    EXPECT_FALSE(Visible("RestartArea"));
    EXPECT_EQ(TextOf("Player1Score"), Score(1, Player1Score));
    EXPECT_EQ(TextOf("Player2Score"), Score(2, Player2Score));

    // Player 1 crashes alone: player 2 scores the kill, both heads freeze, the round is over.
    int p1 = Player1Score, p2 = Player2Score;
    Player1Direction = 5;
    Frame();
    EXPECT_EQ(Player2Score, p2 + 40);
    EXPECT_EQ(Player2Kills, 1);
    EXPECT_EQ(Player1Score, p1);
    EXPECT_EQ(Player1Kills, 0);
    EXPECT_EQ(Player1Direction, 6);
    EXPECT_EQ(Head2()->direction, 6);
    EXPECT_EQ(TextOf("Player2Score"), Score(2, Player2Score));
    EXPECT_TRUE(Visible("roundOverText"));
    EXPECT_TRUE(Visible("RestartArea"));
    EXPECT_FALSE(Visible("P2WinText")) << "the winner is shown only when the match ends";
    Frame(5);
    EXPECT_EQ(Player2Kills, 1) << "a frozen head is not scored again";

    // Escape does nothing once the round is over.
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_FALSE(GamePaused);

    // Space: the next round of the same match, on a new level.
    MarkLevel();
    p1 = Player1Score;
    p2 = Player2Score;
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
    ASSERT_NE(Play(), nullptr);
    EXPECT_TRUE(Rebuilt());
    EXPECT_EQ(LevelIndex(), GameTest::PlayLevel);
    EXPECT_NE(Player1Direction, 6);
    EXPECT_GE(Player2Score, p2) << "scores carry over to the next round";
    EXPECT_EQ(Player2Kills, 1);
    EXPECT_FALSE(Visible("roundOverText"));

    // Both crash in one frame: player 1's death is handled first and freezes both heads.
    p1 = Player1Score;
    p2 = Player2Score;
    Player1Direction = 5;
    Head2()->direction = 5;
    Frame();
    EXPECT_EQ(Player2Score, p2 + 40);
    EXPECT_EQ(Player2Kills, 2);
    EXPECT_EQ(Player1Score, p1);
    EXPECT_EQ(Player1Kills, 0);
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);

    // Player 2 crashes alone.
    p1 = Player1Score;
    Head2()->direction = 5;
    Frame();
    EXPECT_EQ(Player1Score, p1 + 40);
    EXPECT_EQ(Player1Kills, 1);
    EXPECT_EQ(Player1Direction, 6);
    EXPECT_EQ(TextOf("Player1Score"), Score(1, Player1Score));
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);

    // Heads that die touching each other collided: nobody scores.
    player1* head1 = Find<player1>("head1");
    ASSERT_NE(head1, nullptr);
    GamePaused = true; // holds the heads where they are put
    Head2()->SetPosition(head1->GetPosition());
    Frame(); // the collision pass sees them overlap
    GamePaused = false;
    p1 = Player1Score;
    p2 = Player2Score;
    Player1Direction = 5;
    Frame();
    EXPECT_EQ(Player1Score, p1);
    EXPECT_EQ(Player2Score, p2);
    EXPECT_EQ(Player2Kills, 2);
    EXPECT_EQ(Player1Direction, 6);

    // M: back to the menu, the match forgotten.
    Tap(SDL_SCANCODE_M, SDLK_m);
    EXPECT_EQ(LevelIndex(), GameTest::MenuLevel);
    EXPECT_EQ(Player1Score, 0);
    EXPECT_EQ(Player2Score, 0);
    EXPECT_EQ(Player1Kills, 0);
    EXPECT_EQ(Player2Kills, 0);
    EXPECT_FALSE(TimerStarted);
}

// Each game mode's track plays from the round's start, streamed, and loops in its stream: the
// file's end runs on into its start with no frame of silence between.
TEST_F(Round, EachModePlaysItsOwnMusicStreamedAndLooping)
{
    StartGame(GameTest::PlayLevel);
    const char* const music[] = {"gamesound1", "gamesound2", "tutorialsound"};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(music[mode]);
        GetMyGame()->gameMode = mode;
        game->RestartLevel();
        Frame(2);
        for (int other = 0; other < 3; ++other) {
            auto* sound = Find<Plaxen::Sound>(music[other]);
            ASSERT_NE(sound, nullptr) << music[other];
            ASSERT_NE(sound->GetSoundBuffer(), nullptr) << music[other];
            EXPECT_TRUE(sound->GetSoundBuffer()->IsStreamed()) << music[other];
            // Marked playing by the engine: OpenAL's own state reads stopped for the moment a stream
            // stands dry, when the machine held the streaming thread past what it had queued.
            const ::Sound::SoundSource* source = sound->GetSource();
            EXPECT_EQ(source && source->IsActive() && !source->IsPaused(), other == mode) << music[other];
        }
        EXPECT_TRUE(Find<Plaxen::Sound>(music[mode])->GetLooping());
    }
}

TEST_F(Round, PauseResumeMuteAndQuit)
{
    StartGame(GameTest::PlayLevel);
    ASSERT_NE(Play(), nullptr);
    HoldHeads();
    Frame();
    EXPECT_EQ(Volume("gamesound1"), 1.0f);

    // Escape pauses: the pause and round-over panels appear, the music goes down.
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_TRUE(GamePaused);
    EXPECT_TRUE(Visible("PauseText"));
    EXPECT_TRUE(Visible("PauseArea"));
    EXPECT_TRUE(Visible("roundOverText"));
    EXPECT_EQ(Volume("gamesound1"), 0.0f);
    EXPECT_EQ(Play()->musicSilenced, 1);

    // O hides the pause panel only; Enter still resumes and the music comes back at 10.
    Tap(SDL_SCANCODE_O, SDLK_o);
    EXPECT_TRUE(GamePaused);
    EXPECT_FALSE(Visible("PauseText"));
    EXPECT_FALSE(Visible("PauseArea"));
    Tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(GamePaused);
    EXPECT_FALSE(Visible("roundOverText"));
    EXPECT_EQ(Volume("gamesound1"), 10.0f);
    EXPECT_EQ(Play()->musicSilenced, 0);

    // F4 outside a pause does nothing.
    Tap(SDL_SCANCODE_F4, SDLK_F4);
    EXPECT_FALSE(Play()->quitConfirm);

    // Backspace mutes; muted music stays silent through a pause and the resume.
    Tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    EXPECT_EQ(Play()->muted, 1);
    EXPECT_EQ(Volume("gamesound1"), 0.0f);
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(GamePaused);
    EXPECT_EQ(Volume("gamesound1"), 0.0f);
    Tap(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
    EXPECT_EQ(Play()->muted, 0);
    EXPECT_EQ(Volume("gamesound1"), 10.0f);

    // Paused, F4 opens the quit confirmation; Enter goes back to the pause.
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Tap(SDL_SCANCODE_F4, SDLK_F4);
    EXPECT_TRUE(Play()->quitConfirm);
    EXPECT_TRUE(Visible("QuitText"));
    EXPECT_TRUE(Visible("QuitConfirmArea"));
    Tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
    EXPECT_FALSE(Play()->quitConfirm);
    EXPECT_FALSE(Visible("QuitText"));
    EXPECT_TRUE(GamePaused);

    // Space while paused: the next round of the same match.
    const int p2 = Player2Score;
    MarkLevel();
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
    EXPECT_TRUE(Rebuilt());
    HoldHeads();
    EXPECT_FALSE(GamePaused);
    EXPECT_GE(Player2Score, p2);
    EXPECT_EQ(Play()->muted, 0) << "a new round starts unmuted";

    // F4, then Escape: the program ends.
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    Tap(SDL_SCANCODE_F4, SDLK_F4);
    EXPECT_FALSE(quit);
    Tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(Round, MatchEndsAtTheScoreLimitWithWinnerOrDraw)
{
    StartGame(GameTest::PlayLevel);
    game->winRule = 2;
    game->scoreLimit = 100;
    // The score rule takes the clock away from the next round on.
    game->RestartLevel();
    Frame(2);
    ASSERT_NE(Play(), nullptr);
    EXPECT_EQ(Find<TimerTextClass>("Timer"), nullptr);
    EXPECT_EQ(Rate("TimerParticle"), 0.0f);

    struct Case {
        int p1, p2;
        const char* winText; // null: a draw
        int faces;           // whose faces light up, 0 none
    };
    const Case cases[] = {{100, 40, "P1WinText", 1}, {40, 120, "P2WinText", 2}, {150, 150, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p1) + " : " + std::to_string(c.p2));
        ASSERT_FALSE(game->timeOver);
        Player1Score = c.p1;
        Player2Score = c.p2;
        // A crash in the frame the match ends is not scored.
        Player1Direction = 5;
        Frame();
        EXPECT_TRUE(game->timeOver);
        EXPECT_EQ(Player2Score, c.p2);
        EXPECT_EQ(Player1Direction, 6);
        EXPECT_EQ(Head2()->direction, 6);
        EXPECT_EQ(Visible("P1WinText"), c.faces == 1);
        EXPECT_EQ(Visible("P2WinText"), c.faces == 2);
        EXPECT_EQ(Visible("DrawText"), c.faces == 0);
        EXPECT_TRUE(Visible("roundOverText"));
        for (const char* part : {"WinFace", "WinLeye", "WinReye", "WinMouth"}) {
            EXPECT_EQ(Rate(("p1" + std::string(part)).c_str()), c.faces == 1 ? 55.0f : 0.0f) << part;
            EXPECT_EQ(Rate(("p2" + std::string(part)).c_str()), c.faces == 2 ? 55.0f : 0.0f) << part;
        }

        // Space: a new match from zero.
        Player1Kills = 3;
        Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
        ASSERT_NE(Play(), nullptr);
        EXPECT_FALSE(game->timeOver);
        EXPECT_EQ(Player1Kills, 0);
        EXPECT_LT(Player1Score, 100);
        EXPECT_LT(Player2Score, 100);
        EXPECT_FALSE(Visible("P1WinText"));
    }

    // A kill that reaches the limit ends the match at the next update.
    Player1Score = 0;
    Player2Score = 70;
    Player1Direction = 5;
    Frame();
    EXPECT_EQ(Player2Score, 110);
    EXPECT_FALSE(game->timeOver);
    Frame();
    EXPECT_TRUE(game->timeOver);
    EXPECT_TRUE(Visible("P2WinText"));
}

TEST_F(Round, TimerCountsSecondsOnlyWhileARoundRunsAndEndsTheMatchAtZero)
{
    StartGame(GameTest::PlayLevel);
    ASSERT_NE(Play(), nullptr);
    TimerTextClass* timer = Find<TimerTextClass>("Timer");
    ASSERT_NE(timer, nullptr);
    // The first round set the clock and took its first second at once: its first frame shows
    // the whole limit, the next one second less.
    EXPECT_TRUE(TimerStarted);
    EXPECT_EQ(TimeLeft, game->timeLimit - 1);
    EXPECT_EQ(timer->GetText(), "TIME  :  " + std::to_string(game->timeLimit) + " s ");

    // One second off per second of running round, however the second is cut into frames.
    int left = TimeLeft;
    timer->Update(1.0f); // lines the second up with the calls below
    EXPECT_EQ(TimeLeft, --left);
    for (int quarter = 0; quarter < 3; ++quarter)
        timer->Update(0.25f);
    EXPECT_EQ(TimeLeft, left);
    timer->Update(0.25f);
    EXPECT_EQ(TimeLeft, --left);

    // Paused or after the round is over the clock stands and the text stays.
    const std::string shown = timer->GetText();
    GamePaused = true;
    timer->Update(3.0f);
    EXPECT_EQ(TimeLeft, left);
    GamePaused = false;
    Player1Direction = 6;
    timer->Update(3.0f);
    EXPECT_EQ(TimeLeft, left);
    EXPECT_EQ(timer->GetText(), shown);
    Player1Direction = 2;

    // In the tutorial the clock does not run.
    game->gameMode = 2;
    timer->Update(1.0f);
    timer->Update(1.0f);
    EXPECT_EQ(TimeLeft, left);
    game->gameMode = 0;

    // Below 40 seconds the timer's particles follow the clock.
    EXPECT_EQ(Rate("TimerParticle"), 55.0f);
    TimeLeft = 39;
    timer->Update(0.01f);
    EXPECT_EQ(Rate("TimerParticle"), static_cast<float>(TimeLeft));

    // The last second: the text shows 0, the match is over, and the play level ends it with the
    // winner at its next update.
    Player1Score = 10;
    Player2Score = 20;
    TimeLeft = 1;
    timer->Update(1.0f);
    EXPECT_EQ(TimeLeft, 0);
    EXPECT_EQ(timer->GetText(), "TIME  :  0 s ");
    EXPECT_TRUE(game->timeOver);
    Frame();
    EXPECT_EQ(Player1Direction, 6);
    EXPECT_GE(Player2Score, Player1Score);
    EXPECT_TRUE(Visible("P2WinText"));

    // A new match sets the clock from the limit again.
    game->timeLimit = 40;
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
    EXPECT_TRUE(TimerStarted);
    EXPECT_EQ(TimeLeft, 39);
    EXPECT_FALSE(game->timeOver);
    // The next round keeps the clock where it stood, less the second every round start takes;
    // the clock stood still while the round was over.
    Player1Direction = 5;
    Frame();
    Tap(SDL_SCANCODE_SPACE, SDLK_SPACE);
    EXPECT_EQ(TimeLeft, 38);
}

TEST_F(Round, AnnouncerCountsEachPlayersKills)
{
    StartGame(GameTest::PlayLevel);
    Level1Class* level = Play();
    ASSERT_NE(level, nullptr);
    for (int kills : {0, 1, 2, 6, 7, 8, 9, 12}) {
        level->AnnounceKill(kills);
        EXPECT_EQ(level->killLevel, 0) << kills;
    }
    // A third kill: "KillS" now, "TriK" 1.5 s later as the machine enters "triple_kill".
    level->AnnounceKill(3);
    EXPECT_EQ(level->killLevel, 3);
    EXPECT_EQ(level->soundplayer->GetCurrentState(), 3);
    level->soundplayer->Update(1.0f);
    EXPECT_EQ(level->soundplayer->GetCurrentState(), 3);
    level->soundplayer->Update(0.5f);
    EXPECT_EQ(level->soundplayer->GetCurrentState(), 2);
    level->AnnounceKill(4);
    EXPECT_EQ(level->killLevel, 4);
    level->AnnounceKill(5);
    EXPECT_EQ(level->killLevel, 5);
}

TEST_F(Round, PathFollowersMoveAtTheirPlayersPace)
{
    StartGame(GameTest::PlayLevel);
    Frame();
    // One frame of 1/60 s: the parameter moves by 100 units times the pace along the path.
    auto step = [](Plaxen::ParticleSystem* system, auto& follower, float pace) {
        ASSERT_TRUE(follower.path);
        const float length = follower.path->GetLength();
        ASSERT_GT(length, 0.0f);
        const float before = follower.parameter;
        const float dt = 1.0f / 60.0f;
        system->Update(dt);
        float expected = before + 100.0f * pace * dt / length;
        expected -= std::floor(expected);
        EXPECT_NEAR(follower.parameter, expected, 1e-4f) << system->GetName();
    };

    auto* p1 = Find<p1ScoreParticleClass>("p1ScoreParticle");
    auto* p2 = Find<p2ScoreParticleClass>("p2ScoreParticle");
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    Player1Speed = 3;
    Player2Speed = 3.0f;
    step(p1, p1->follower, 2.0f);
    step(p2, p2->follower, 2.0f);
    Player1Speed = 5;
    Player2Speed = 6.0f; // the computer counts as fast
    step(p1, p1->follower, 7.0f);
    step(p2, p2->follower, 7.0f);
    Player2Speed = 5.0f;
    step(p2, p2->follower, 7.0f);

    // The system sits where its follower is on the path.
    Math::Vector2D point, direction;
    p1->follower.path->GetPointAt(p1->follower.parameter, point, direction);
    EXPECT_NEAR(p1->GetPositionX(), point.x, 1e-3f);
    EXPECT_NEAR(p1->GetPositionY(), point.y, 1e-3f);

    auto* face = Find<ParticleSystem_Face>("p2WinFace");
    auto* leftEye = Find<ParticleSystem_L_eye>("p2WinLeye");
    auto* rightEye = Find<ParticleSystem_R_eye>("p1WinReye");
    auto* mouth = Find<ParticleSystem_Mouth>("p1WinMouth");
    ASSERT_TRUE(face && leftEye && rightEye && mouth);
    EXPECT_EQ(face->follower.reverseAtRest, 1);
    EXPECT_EQ(leftEye->follower.reverseAtRest, 0);
    step(face, face->follower, 15.0f);
    step(leftEye, leftEye->follower, 10.0f);
    step(rightEye, rightEye->follower, 10.0f);
    step(mouth, mouth->follower, 10.0f);
    face->follower.path->GetPointAndTangent(face->follower.parameter, point, direction);
    EXPECT_NEAR(face->GetPositionX(), point.x, 1e-3f);
    EXPECT_NEAR(face->GetPositionY(), point.y, 1e-3f);

    // A clone shares the path; a saved system resumes where it was.
    Core::SmartPtr<p1ScoreParticleClass> copy(static_cast<p1ScoreParticleClass*>(p1->Clone()));
    EXPECT_EQ(copy->follower.path.Get(), p1->follower.path.Get());
    EXPECT_EQ(copy->follower.parameter, p1->follower.parameter);
    Core::MemoryFile out;
    out.WriteObject(p1);
    Core::MemoryFile in(out.GetData(), out.GetSize());
    Core::SmartPtr<p1ScoreParticleClass> loaded(in.ReadObjectAs<p1ScoreParticleClass>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(loaded->follower.parameter, p1->follower.parameter);
    EXPECT_EQ(loaded->follower.speed, 100.0f);
    ASSERT_TRUE(loaded->follower.path);
    EXPECT_FLOAT_EQ(loaded->follower.path->GetLength(), p1->follower.path->GetLength());
}

} // namespace
