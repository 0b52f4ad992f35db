#include "game/MyGame_bodyOne.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_player1.h"

MYGAME_DEFINE_GAME_OBJECT(bodyOne, Renamer)

bodyOne::bodyOne() : Plaxen::Sprite()
{
    Renamer = CreateRenamer(this);
}

bodyOne::bodyOne(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    Renamer = CreateRenamer(this);
}

bodyOne::bodyOne(const bodyOne& other) : Plaxen::Sprite(other)
{
    Renamer = MyGameClasses::CloneMachine(other.Renamer, this);
}

bodyOne::~bodyOne() = default;

void bodyOne::OnStart() {}

void bodyOne::Update(float) {}

void bodyOne::Rename(float) { SetName("newbody"); }

bool bodyOne::IsAgeing(float)
{
    if (GetName() != "newbody1")
        return false;
    // The tutorial's hold on the head stops the clock.
    player1* head = Plaxen::Level::FindObject<player1>("head1");
    return head && head->movementEnabled != 0;
}
