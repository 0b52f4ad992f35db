#pragma once
// The invincibility item: protects its holder for about four seconds.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class itemInv : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(itemInv, Plaxen::Sprite)

public:
    itemInv();
    explicit itemInv(const AnimationList& animations);
    itemInv(const itemInv& other);
    ~itemInv() override;

    static Core::SmartPtr<Machine> CreateTimerSM(itemInv* owner);

    // The effect clock: one count per second of effect.
    void CountSecond(float dt) { ++secondCount; }
    bool Always(float dt) { return true; }

    int secondCount = 0;
    // 0 free, 1 held by player 1, 2 held by player 2, 3 player 1 invincible, 4 player 2
    // invincible, 5 waiting to reappear.
    int invState = 0;

    Core::SmartPtr<Machine> timerSM;
};
