#pragma once
// The play level: a match of rounds. A death scores the kill and freezes both heads; Space
// rebuilds the level for the next round (or a new match once the match is over), M goes back to
// the menu. Also the pause and quit confirmation, the announcer, the music, the panels and the
// winner's face.
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_GameClass.h"

class player1;
class player2;
class TimerTextClass;

class Level1Class : public Plaxen::Level {
    MYGAME_GAME_LEVEL(Level1Class)

public:
    Level1Class();
    ~Level1Class() override;

    static Core::SmartPtr<Machine> CreateSoundplayerSM(Level1Class* owner);

    // The announcer: "KillS" while a kill level of 3 waits, then "TriK", "Ultra", "Ram" after
    // 1.5 s each as the kill level rises.
    bool IsKillLevel5(float dt) { return killLevel == 5; }
    bool IsKillLevel4(float dt) { return killLevel == 4; }
    bool IsKillLevel3(float dt) { return killLevel == 3; }
    void PlayRampage(float dt);
    void PlayUltra(float dt);
    void PlayTripleKill(float dt);
    void PlayKillingSpree(float dt);

    // The announcer's word for the scorer's new kill count in the match.
    void AnnounceKill(int kills);
    // The winner's face: the four particle systems of player 1 or 2 start emitting.
    void ShowWinFaces(int player);
    // Each panel is a text and a sprite that change only together.
    void ShowPausePanel(bool show);
    void ShowRoundOverPanel(bool show);
    void ShowQuitPanel(bool show);
    // The game mode's music: playing, turned down while paused, unless the player muted it.
    void UpdateMusic();
    // Backspace mutes and unmutes the music.
    void UpdateMute();

    // 3, 4 or 5 once the kill that ended the round was the scorer's third, fourth or fifth.
    int killLevel = 0;
    // Found by name when the level starts; the layers own them.
    player1* head1 = nullptr;
    player2* head2 = nullptr;
    TimerTextClass* timer = nullptr;
    Plaxen::Text* player1ScoreText = nullptr;
    Plaxen::Text* player2ScoreText = nullptr;
    Plaxen::Text* p1WinText = nullptr;
    Plaxen::Text* p2WinText = nullptr;
    Plaxen::Text* drawText = nullptr;
    // The quit confirmation is open.
    bool quitConfirm = false;
    // 1 while the pause has turned the music down.
    int musicSilenced = 0;
    // 1 while the player has muted the music.
    int muted = 0;

    Core::SmartPtr<Machine> soundplayer;

private:
    void WriteScores();
    // Scores a death: the survivor gets 40 points and a kill unless the heads touched; either
    // way the round is over.
    void ScoreDeath(Plaxen::GameObject* dead, const char* otherName, int& survivorScore, int& survivorKills);
    void FreezeHeads();
};
