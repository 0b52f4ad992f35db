/*
 * Runs the rounds of a match and what is shown and heard around them. Each Update goes through
 * music, pause and quit keys, the end of the match, deaths, the announcer and finally the restart
 * and menu keys; several of these steps rely on that order. Scores, kills and player 1's direction
 * are globals that outlive the level, so OnStart shows the scores and revives the direction. A
 * round is over once player 1's direction is Frozen, a match once the game's timeOver is true.
 */
#include "game/MyGame_Level1Class.h"

#include <string>

#include "audio/Plaxen_Sound.h"
#include "core/Core_String.h"
#include "core/Engine_Application.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Keys.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_ParticleSystem_Face.h"
#include "game/MyGame_ParticleSystem_L_eye.h"
#include "game/MyGame_ParticleSystem_Mouth.h"
#include "game/MyGame_ParticleSystem_R_eye.h"
#include "game/MyGame_TimerTextClass.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"

MYGAME_DEFINE_GAME_LEVEL(Level1Class, soundplayer)

namespace {

constexpr int KeyBackspace = 6;
constexpr int KeyEnter = 9;
constexpr int KeyEscape = 22;
constexpr int KeySpace = 27;
constexpr int KeyM = 65;
constexpr int KeyO = 67;
constexpr int KeyF4 = 102;

constexpr int Dead = 5;
constexpr int Frozen = 6;

// Starts the sound unless it is playing; a missing sound says nothing.
void PlaySound(const char* name)
{
    if (Plaxen::Sound* sound = Plaxen::Level::FindObject<Plaxen::Sound>(name))
        sound->Play(false);
}

// The music of the current game mode, or null.
Plaxen::Sound* FindMusic()
{
    Plaxen::Sound* gamesound1 = Plaxen::Level::FindObject<Plaxen::Sound>("gamesound1");
    Plaxen::Sound* gamesound2 = Plaxen::Level::FindObject<Plaxen::Sound>("gamesound2");
    Plaxen::Sound* tutorialsound = Plaxen::Level::FindObject<Plaxen::Sound>("tutorialsound");
    const MyGame* game = GetMyGame();
    switch (game ? game->gameMode : 0) {
    case 0:
        return gamesound1;
    case 1:
        return gamesound2;
    case 2:
        return tutorialsound;
    default:
        return nullptr;
    }
}

void ShowPanel(const char* textName, const char* spriteName, bool show)
{
    Plaxen::Text* text = Plaxen::Level::FindObject<Plaxen::Text>(textName);
    Plaxen::Sprite* sprite = Plaxen::Level::FindObject<Plaxen::Sprite>(spriteName);
    if (!text || !sprite)
        return;
    text->SetVisible(show);
    sprite->SetVisible(show);
}

void SetVisible(Plaxen::GameObject* object, bool visible)
{
    if (object)
        object->SetVisible(visible);
}

// A new match, or the way back to the menu: the next timer sets the clock again.
void ResetMatch(const TimerTextClass* timer)
{
    if (timer)
        TimerStarted = false;
    Player1Score = 0;
    Player1Kills = 0;
    Player2Score = 0;
    Player2Kills = 0;
}

} // namespace

Level1Class::Level1Class() : Plaxen::Level()
{
    soundplayer = CreateSoundplayerSM(this);
}

Level1Class::~Level1Class() = default;

void Level1Class::OnStart()
{
    MyGame* game = GetMyGame();
    GamePaused = false;
    quitConfirm = false;
    // MenuClass::OnStart leaves timeOver true; uncleared, the first Update would freeze the heads
    // and announce a result.
    if (game)
        game->timeOver = false;
    killLevel = 0;

    if (Plaxen::Sprite* background = FindObject<Plaxen::Sprite>("background"))
        background->SetCurrentFrameIndex(game ? game->map : 0, false);
    if (Plaxen::Sound* portalSound = FindObject<Plaxen::Sound>("PortalSound"))
        portalSound->SetLooping(false);
    // The music loops in its stream, which runs on from the file's end into its start without a
    // break; left to end and be played again by the next frame, it would fall silent at every turn.
    for (const char* name : {"gamesound1", "gamesound2", "tutorialsound"})
        if (Plaxen::Sound* music = FindObject<Plaxen::Sound>(name))
            music->SetLooping(true);

    head1 = FindObject<player1>("head1");
    head2 = FindObject<player2>("head2");
    timer = FindObject<TimerTextClass>("Timer");
    player1ScoreText = FindObject<Plaxen::Text>("Player1Score");
    player2ScoreText = FindObject<Plaxen::Text>("Player2Score");
    p1WinText = FindObject<Plaxen::Text>("P1WinText");
    p2WinText = FindObject<Plaxen::Text>("P2WinText");
    drawText = FindObject<Plaxen::Text>("DrawText");

    SetVisible(p1WinText, false);
    SetVisible(p2WinText, false);
    SetVisible(drawText, false);
    ShowPausePanel(false);
    ShowRoundOverPanel(false);
    // Scores carry over from earlier rounds, so the texts must show them from the start.
    WriteScores();

    // The global still holds Frozen from the last round; left so, Update would treat the new round
    // as over at once.
    if (Player1Direction == Frozen)
        Player1Direction = 2;
}

void Level1Class::Update(float dt)
{
    MyGame* game = GetMyGame();
    UpdateMusic();
    UpdateMute();

    // Escape pauses a running round only; after the round it has no effect here, and in the quit
    // confirmation it quits.
    if (Player1Direction != Frozen && !GamePaused && KeyWentDown(KeyEscape) && !quitConfirm) {
        GamePaused = true;
        ShowPausePanel(true);
        // Space and M work during a pause too, so this panel appears together with the pause text.
        ShowRoundOverPanel(true);
    }
    if (GamePaused && !quitConfirm) {
        if (KeyWentDown(KeyEnter)) {
            GamePaused = false;
            ShowPausePanel(false);
            ShowRoundOverPanel(false);
        }
        if (KeyWentDown(KeyF4)) {
            quitConfirm = true;
            ShowQuitPanel(true);
        }
    }
    // Tested after the pause keys: the Enter that closes the confirmation leaves the game paused.
    // In the other order the same key press would also end the pause.
    if (quitConfirm) {
        if (KeyWentDown(KeyEnter)) {
            quitConfirm = false;
            ShowQuitPanel(false);
        }
        if (KeyWentDown(KeyEscape))
            if (Engine::Application* application = Engine::Application::GetInstance())
                application->Quit();
    }

    // The limit applies under the score rule only; either score reaching it ends the match.
    if (game && game->winRule == 2 && (Player1Score >= game->scoreLimit || Player2Score >= game->scoreLimit)) {
        // Points from a kill are added further down, so with a limit of 200 a kill that lifts a
        // score from 170 to 210 ends the match in the next frame.
        game->timeOver = true;
        ShowRoundOverPanel(true);
    }

    // Freezing the heads here first means a death in the frame the match ends is not scored.
    if (game && game->timeOver) {
        FreezeHeads();
        // Only the scores decide the winner, whatever ended the match; equal scores are a draw.
        // The block repeats every frame while timeOver stays true.
        if (Player2Score < Player1Score) {
            SetVisible(p1WinText, true);
            ShowWinFaces(1);
        } else if (Player2Score > Player1Score) {
            ShowWinFaces(2);
            SetVisible(p2WinText, true);
        } else {
            SetVisible(drawText, true);
        }
        ShowRoundOverPanel(true);
    }

    // Player 1's death is handled first: it freezes both heads, so a crash of player 2 in the
    // same frame is not counted.
    if (Player1Direction == Dead)
        ScoreDeath(head1, "head2", Player2Score, Player2Kills);
    if (head2 && head2->direction == Dead)
        ScoreDeath(head2, "head1", Player1Score, Player1Kills);

    // Comes after the deaths so that a killLevel set in this frame reaches the announcer without
    // delay.
    soundplayer->Update(dt);

    if (KeyWentDown(KeyO))
        ShowPausePanel(false);

    if (Player1Direction == Frozen || GamePaused) {
        ShowRoundOverPanel(true);
        if (KeyWentDown(KeySpace)) {
            // Space keeps the scores between rounds and clears them only after a finished match.
            // Used during a pause, it drops the round but keeps the points already made.
            if (game && game->timeOver)
                ResetMatch(timer);
            if (Plaxen::Game* running = Plaxen::Game::GetGame())
                running->RestartLevel();
        }
        if (KeyWentDown(KeyM)) {
            ResetMatch(timer);
            if (Plaxen::Game* running = Plaxen::Game::GetGame())
                running->GoToLevel(Core::String("Menu"));
        }
    }
}

// The caller passes the score and kills of the other player, not those of the dead head; swapped,
// the kill would go to the victim.
void Level1Class::ScoreDeath(Plaxen::GameObject* dead, const char* otherName, int& survivorScore, int& survivorKills)
{
    // Heads that died touching each other collided: a draw, nobody scores.
    if (!dead || !dead->GetCollisionInfo().IsCollidedWithSprite(otherName, false)) {
        // A missing dead head also counts as a kill. From 120 points and 2 kills the survivor goes
        // to 160 and 3, and AnnounceKill then sets killLevel to 3.
        survivorScore += 40;
        survivorKills += 1;
        AnnounceKill(survivorKills);
    }
    // Replaces Dead by Frozen, so the next Update does not score the same death again.
    FreezeHeads();
    WriteScores();
}

void Level1Class::FreezeHeads()
{
    // Player 1's direction lives in a global, player 2's in the head itself, so both places must
    // be set.
    Player1Direction = Frozen;
    if (head2)
        head2->direction = Frozen;
}

void Level1Class::WriteScores()
{
    if (player2ScoreText)
        player2ScoreText->SetText("PLAYER2 SCORE:" + Core::ToString(Player2Score).ToStd());
    if (player1ScoreText)
        player1ScoreText->SetText("PLAYER1 SCORE:" + Core::ToString(Player1Score).ToStd());
}

// ---- Panels, faces, music ----------------------------------------------------------------------

void Level1Class::ShowPausePanel(bool show) { ShowPanel("PauseText", "PauseArea", show); }
void Level1Class::ShowRoundOverPanel(bool show) { ShowPanel("roundOverText", "RestartArea", show); }
void Level1Class::ShowQuitPanel(bool show) { ShowPanel("QuitText", "QuitConfirmArea", show); }

void Level1Class::ShowWinFaces(int player)
{
    std::string prefix = "p";
    prefix += Core::ToString(player).ToStd();
    Plaxen::ParticleSystem* parts[] = {
        FindObject<ParticleSystem_Face>(prefix + "WinFace"),
        FindObject<ParticleSystem_L_eye>(prefix + "WinLeye"),
        FindObject<ParticleSystem_R_eye>(prefix + "WinReye"),
        FindObject<ParticleSystem_Mouth>(prefix + "WinMouth"),
    };
    // All four are checked before one starts, so the face appears whole or not at all.
    for (Plaxen::ParticleSystem* part : parts)
        if (!part)
            return;
    for (Plaxen::ParticleSystem* part : parts)
        part->SetEmissionRate(55.0f, 55.0f);
}

void Level1Class::UpdateMusic()
{
    Plaxen::Sound* music = FindMusic();
    if (!music)
        return;
    if (musicSilenced == 0)
        music->Play(false);
    if (GamePaused) {
        // Muted music is silent already, so the pause does not mark the silence as its own doing.
        if (muted == 1)
            return;
        music->SetVolume(0.0f);
        musicSilenced = 1;
        return;
    }
    // If the player mutes during the pause, musicSilenced stays 1 afterwards; unmuting then sets
    // the volume and the next frame clears the flag here.
    if (musicSilenced == 1 && muted != 1) {
        music->SetVolume(10.0f);
        musicSilenced = 0;
    }
}

void Level1Class::UpdateMute()
{
    Plaxen::Sound* music = FindMusic();
    if (!music || !KeyWentDown(KeyBackspace))
        return;
    if (muted == 0) {
        music->SetVolume(0.0f);
        muted = 1;
    } else if (muted == 1) {
        // During a pause this holds only until the next UpdateMusic, which turns the music down
        // again.
        music->SetVolume(10.0f);
        muted = 0;
    }
}

// ---- Announcer ---------------------------------------------------------------------------------

void Level1Class::AnnounceKill(int kills)
{
    // Only the third, fourth and fifth kill set killLevel for the announcer machine; the others
    // just play their sound here.
    switch (kills) {
    case 1:
        PlaySound("Firstb");
        break;
    case 2:
        PlaySound("DK");
        break;
    case 3:
        // The announcer machine speaks.
        killLevel = 3;
        break;
    case 4:
        PlaySound("Domin");
        killLevel = 4;
        break;
    case 5:
        PlaySound("MK");
        killLevel = 5;
        break;
    case 6:
        PlaySound("Wick");
        break;
    case 7:
        PlaySound("Unstop");
        break;
    case 8:
        PlaySound("Monster");
        break;
    default:
        if (kills >= 9)
            PlaySound("Holy");
        break;
    }
}

void Level1Class::PlayRampage(float) { PlaySound("Ram"); }
void Level1Class::PlayUltra(float) { PlaySound("Ultra"); }
void Level1Class::PlayTripleKill(float) { PlaySound("TriK"); }

void Level1Class::PlayKillingSpree(float)
{
    // As an update callback this runs throughout the state; without the test the sound would start
    // at the beginning of every round.
    if (killLevel != 3)
        return;
    if (Plaxen::Sound* sound = Plaxen::Level::FindObject<Plaxen::Sound>("KillS")) {
        sound->SetLooping(false);
        sound->Play(false);
    }
}
