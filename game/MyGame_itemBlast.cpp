#include "game/MyGame_itemBlast.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"

MYGAME_DEFINE_GAME_OBJECT(itemBlast, DestroySM)

itemBlast::itemBlast() : Plaxen::Sprite()
{
    DestroySM = CreateDestroySM(this);
}

itemBlast::itemBlast(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    DestroySM = CreateDestroySM(this);
}

itemBlast::itemBlast(const itemBlast& other) : Plaxen::Sprite(other)
{
    DestroySM = MyGameClasses::CloneMachine(other.DestroySM, this);
}

itemBlast::~itemBlast() = default;

void itemBlast::OnStart() {}

void itemBlast::Update(float) {}

bool itemBlast::IsFired(float) { return BlastState == 3 || BlastState == 4; }

bool itemBlast::IsFree(float) { return BlastState == 0; }

void itemBlast::DestroyAgedPieces(float)
{
    bodyOne* pieceOne = Plaxen::Level::FindObject<bodyOne>("newbody");
    bodyTwo* pieceTwo = Plaxen::Level::FindObject<bodyTwo>("newbody");
    if (pieceOne)
        pieceOne->Destroy();
    if (pieceTwo)
        pieceTwo->Destroy();
    if (!pieceOne && !pieceTwo)
        BlastState = 0;
}
