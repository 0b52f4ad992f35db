#pragma once
// The play level: round flow, scoring, the announcer, the music and the panels.
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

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

    // 3, 4 or 5 once the kill that ended the round was the scorer's third, fourth or fifth.
    int killLevel = 0;

    Core::SmartPtr<Machine> soundplayer;
};
