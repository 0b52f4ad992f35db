#include "game/MyGame_bodyTwo.h"

#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"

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

// In the special mode a piece inside the area on the opponent's starting side is hidden; it
// stays as deadly as a visible one.
void bodyTwo::OnStart()
{
    const MyGame* game = GetMyGame();
    if (game && game->specialMode == 1 && Heads::TouchesAny(*this, {"SpecialArea1"}))
        SetVisible(false);
}

void bodyTwo::Update(float dt)
{
    if (!GamePaused)
        Renamer->Update(Heads::TrailAgeingTime(dt));
    // The blast of player 1 takes the piece, paused or not, and scores it once.
    if (BlastState == 3 && !IsDestroyRequested() && Heads::TouchesAny(*this, {"itemBlast"})) {
        ++Player1Score;
        Destroy();
    }
}

void bodyTwo::Rename(float) { SetName("newbody"); }

bool bodyTwo::IsAgeing(float) { return GetName() == "newbody2"; }
