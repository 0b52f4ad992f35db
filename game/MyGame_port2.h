#pragma once
// The portal "port2": a head entering it comes out of "port1".
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class port2 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(port2, Plaxen::Sprite)

public:
    port2();
    explicit port2(const AnimationList& animations);
    port2(const port2& other);
};
