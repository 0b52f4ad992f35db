#include "game/MyGame_player2.h"

MYGAME_DEFINE_GAME_OBJECT(player2, GridmoveSM, PortalSM)

player2::player2() : Plaxen::Sprite()
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player2::player2(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    GridmoveSM = CreateGridmoveSM(this);
    PortalSM = CreatePortalSM(this);
}

player2::player2(const player2& other) : Plaxen::Sprite(other)
{
    GridmoveSM = MyGameClasses::CloneMachine(other.GridmoveSM, this);
    PortalSM = MyGameClasses::CloneMachine(other.PortalSM, this);
}

player2::~player2() = default;

void player2::OnStart() {}

void player2::Update(float) {}
