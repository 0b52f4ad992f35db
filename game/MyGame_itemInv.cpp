#include "game/MyGame_itemInv.h"

MYGAME_DEFINE_GAME_OBJECT(itemInv, timerSM)

itemInv::itemInv() : Plaxen::Sprite()
{
    timerSM = CreateTimerSM(this);
}

itemInv::itemInv(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    timerSM = CreateTimerSM(this);
}

itemInv::itemInv(const itemInv& other) : Plaxen::Sprite(other)
{
    timerSM = MyGameClasses::CloneMachine(other.timerSM, this);
}

itemInv::~itemInv() = default;

void itemInv::OnStart() {}

void itemInv::Update(float) {}
