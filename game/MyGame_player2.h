#pragma once
// Player 2's head ("head2"), steered by the arrow keys or by the computer.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class player2 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(player2, Plaxen::Sprite)

public:
    player2();
    explicit player2(const AnimationList& animations);
    player2(const player2& other);
    ~player2() override;

    static Core::SmartPtr<Machine> CreateGridmoveSM(player2* owner);
    static Core::SmartPtr<Machine> CreatePortalSM(player2* owner);

    // Direction code: 1 left, 2 right, 3 up, 4 down, 5 dead, 6 frozen.
    int direction = 1;
    // The computer's map of marked cells: column c, row r is element 31c + r; 1 marked.
    int occupancy[1271] = {};

    Core::SmartPtr<Machine> GridmoveSM;
    Core::SmartPtr<Machine> PortalSM;
};
