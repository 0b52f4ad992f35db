#include "game/MyGame_bodyTwo.h"

MYGAME_DEFINE_GAME_OBJECT(bodyTwo, Renamer)

bodyTwo::bodyTwo() : Plaxen::Sprite()
{
    Renamer = CreateRenamer(this);
}

bodyTwo::bodyTwo(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    Renamer = CreateRenamer(this);
}

bodyTwo::bodyTwo(const bodyTwo& other) : Plaxen::Sprite(other)
{
    Renamer = MyGameClasses::CloneMachine(other.Renamer, this);
}

bodyTwo::~bodyTwo() = default;

void bodyTwo::OnStart() {}

void bodyTwo::Update(float) {}

void bodyTwo::Rename(float) { SetName("newbody"); }

bool bodyTwo::IsAgeing(float) { return GetName() == "newbody2"; }
