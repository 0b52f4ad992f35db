#include "game/MyGame_itemDes.h"

MYGAME_DEFINE_GAME_OBJECT(itemDes, DestroySM)

itemDes::itemDes() : Plaxen::Sprite()
{
    DestroySM = CreateDestroySM(this);
}

itemDes::itemDes(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    DestroySM = CreateDestroySM(this);
}

itemDes::itemDes(const itemDes& other) : Plaxen::Sprite(other)
{
    DestroySM = MyGameClasses::CloneMachine(other.DestroySM, this);
}

itemDes::~itemDes() = default;

void itemDes::OnStart() {}

void itemDes::Update(float) {}
