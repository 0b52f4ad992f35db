#include "game/MyGame_player1.h"

MYGAME_DEFINE_GAME_OBJECT(player1, GridmoveSM, PortalSM)

player1::player1() : Plaxen::Sprite()
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player1::player1(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player1::player1(const player1& other) : Plaxen::Sprite(other)
{
    GridmoveSM = MyGameClasses::CloneMachine(other.GridmoveSM, this);
    PortalSM = MyGameClasses::CloneMachine(other.PortalSM, this);
}

player1::~player1() = default;

void player1::OnStart() {}

void player1::Update(float) {}
