#pragma once
// The blast item: picked up by a head, fired ahead, destroying the opponent's trail.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class itemBlast : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(itemBlast, Plaxen::Sprite)

public:
    itemBlast();
    explicit itemBlast(const AnimationList& animations);
    itemBlast(const itemBlast& other);
    ~itemBlast() override;

    static Core::SmartPtr<Machine> CreateDestroySM(itemBlast* owner);

    bool IsFired(float dt);
    bool IsFree(float dt);
    bool Always(float dt) { return true; }
    void DestroyAgedPieces(float dt);

    Core::SmartPtr<Machine> DestroySM;
};
