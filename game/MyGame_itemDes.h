#pragma once
// The trail-destroyer item: removes every aged trail piece of both players.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class itemDes : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(itemDes, Plaxen::Sprite)

public:
    itemDes();
    explicit itemDes(const AnimationList& animations);
    itemDes(const itemDes& other);
    ~itemDes() override;

    static Core::SmartPtr<Machine> CreateDestroySM(itemDes* owner);

    Core::SmartPtr<Machine> DestroySM;
};
