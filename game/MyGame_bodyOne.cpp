#include "game/MyGame_bodyOne.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"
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

// In the special mode a piece inside the area on the opponent's starting side is hidden; it
// stays as deadly as a visible one.
void bodyOne::OnStart()
{
    const MyGame* game = GetMyGame();
    if (game && game->specialMode == 1 && Heads::TouchesAny(*this, {"SpecialArea2"}))
        SetVisible(false);
}

void bodyOne::Update(float dt)
{
    if (!GamePaused)
        Renamer->Update(Heads::TrailAgeingTime(dt));
    // The blast of player 2 takes the piece, paused or not, and scores it once.
    if (BlastState == 4 && !IsDestroyRequested() && Heads::TouchesAny(*this, {"itemBlast"})) {
        ++Player2Score;
        Destroy();
    }
}

void bodyOne::Rename(float) { SetName("newbody"); }

bool bodyOne::IsAgeing(float)
{
    if (GetName() != "newbody1")
        return false;
    // The tutorial's hold on the head stops the clock.
    player1* head = Plaxen::Level::FindObject<player1>("head1");
    return head && head->movementEnabled != 0;
}
