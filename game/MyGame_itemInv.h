#pragma once
// The invincibility item: protects its holder for about four seconds.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class Sound;
}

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

    // Seconds of effect counted by the clock.
    int secondCount = 0;
    // 0 free, 1 held by player 1, 2 held by player 2, 3 player 1 invincible, 4 player 2
    // invincible, 5 spent and waiting to reappear.
    int invState = 0;
    // Frames of the wait before the item reappears; 0 when it does not wait.
    int respawnFrames = 0;
    Plaxen::Sound* invulSound = nullptr;

    Core::SmartPtr<Machine> timerSM;
};

// Shows or hides one player's HUD indicator of one item (1 trail destroyer, 2 invincibility,
// 3 blast): the icon "ball<item>_p<player>" and its number "num<item>_p<player>" together.
void ToggleItemIndicator(int player, int item);
