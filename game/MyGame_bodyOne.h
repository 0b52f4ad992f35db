#pragma once
// A trail piece of player 1, and the template "body1" that the head clones: named "newbody1" when laid (harmless to its own head), "newbody" once aged (deadly to both heads).
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class bodyOne : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(bodyOne, Plaxen::Sprite)

public:
    bodyOne();
    explicit bodyOne(const AnimationList& animations);
    bodyOne(const bodyOne& other);
    ~bodyOne() override;

    static Core::SmartPtr<Machine> CreateRenamer(bodyOne* owner);

    void Rename(float dt);
    bool IsAgeing(float dt);

    Core::SmartPtr<Machine> Renamer;
};
