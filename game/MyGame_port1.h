#pragma once
// The portal "port1": a head entering it comes out of "port2".
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class port1 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(port1, Plaxen::Sprite)

public:
    port1();
    explicit port1(const AnimationList& animations);
    port1(const port1& other);
};
