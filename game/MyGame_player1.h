#pragma once
// Player 1's head ("head1"): moves cell by cell and lays its trail.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class player1 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(player1, Plaxen::Sprite)

public:
    player1();
    explicit player1(const AnimationList& animations);
    player1(const player1& other);
    ~player1() override;

    static Core::SmartPtr<Machine> CreateGridmoveSM(player1* owner);
    static Core::SmartPtr<Machine> CreatePortalSM(player1* owner);

    // Tutorial step, 0 to 6.
    int tutorialStep = 0;
    // 0 holds the head still (the tutorial): its movement machine is not run and its fresh
    // trail pieces do not age.
    int movementEnabled = 1;

    Core::SmartPtr<Machine> GridmoveSM;
    Core::SmartPtr<Machine> PortalSM;
};
