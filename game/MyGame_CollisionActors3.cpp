#include "game/MyGame_MyLevelFactory.h"

#include "collision/Collision_DynamicObject.h"
#include "framework/Plaxen_Game.h"

// Collision actors 30 to 35: frames, bounding rectangle {top, left, right, bottom} of every
// frame, a circle or a hot spot, and the sprites that use them.
void MyLevelFactory::BuildCollisionActors3()
{
    BuildCollisionActor(30, {1, 34, -265, 265, -34, false, false}); // "GameTitle"
    BuildCollisionActor(31, {1, 16, -16, 16, -16, false, false}); // "Cursor", "Cursor2"
    BuildCollisionActor(32, {6, 300, -400, 400, -300, false, false}); // "Map2"
    BuildCollisionActor(33, {1, 22, -22, 22, -22, false, false}); // "GMLB", "GMLB2", "SMLB", "mapLB"
    BuildCollisionActor(34, {1, 22, -22, 22, -22, false, false}); // "GMRB", "GMRB2", "SMRB", "mapRB"
    BuildCollisionActor(35, {1, 60, -250, 250, -60, false, false}); // "sprite1"
}

// Every build makes a new set: the game freed the previous one at the level switch. The index
// of an actor is its place in the game's collision assets, the order of these calls.
void MyLevelFactory::BuildCollisionActors()
{
    BuildCollisionActors0();
    BuildCollisionActors1();
    BuildCollisionActors2();
    BuildCollisionActors3();
}

void MyLevelFactory::BuildCollisionActor(unsigned index, const ActorRow& row)
{
    auto* actor = CORE_NEW Collision2D::CollisionActor();
    auto* animation = CORE_NEW Collision2D::CollisionAnimation();
    for (int i = 0; i < row.frames; ++i) {
        auto* frame = CORE_NEW Collision2D::CollisionFrame();
        frame->SetBoundingRectangle(Collision2D::VekRect(row.top, row.left, row.right, row.bottom), true);
        if (row.circle)
            frame->AddCollisionData(Math::Point2D(0.0f, 0.0f), 21.0f, 0, true);
        if (row.hotSpot)
            frame->AddCollisionData(Math::Point2D(0.0f, 0.0f), true);
        animation->AddCollisionFrame(frame);
    }
    actor->AddCollisionAnimation(animation);
    collisionActors[index] = actor;
    if (Plaxen::Game* game = Plaxen::Game::GetGame()) {
        game->AddCollisionAssets(actor);
    } else {
        // Nobody would free it.
        Collision2D::DeleteCollisionActor(actor);
        collisionActors[index] = nullptr;
    }
}
