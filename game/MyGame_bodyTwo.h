#pragma once
// A trail piece of player 2, and the template "body2" that the head clones: named "newbody2" when laid (harmless to its own head), "newbody" once aged (deadly to both heads).
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class bodyTwo : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(bodyTwo, Plaxen::Sprite)

public:
    bodyTwo();
    explicit bodyTwo(const AnimationList& animations);
    bodyTwo(const bodyTwo& other);
    ~bodyTwo() override;

    static Core::SmartPtr<Machine> CreateRenamer(bodyTwo* owner);

    void Rename(float dt);
    bool IsAgeing(float dt);

    Core::SmartPtr<Machine> Renamer;
};
