#include "game/MyGame_MyLevelFactory.h"

// Collision actors 10 to 19: frames, bounding rectangle {top, left, right, bottom} of every
// frame, a circle or a hot spot, and the sprites that use them.
void MyLevelFactory::BuildCollisionActors1()
{
    BuildCollisionActor(10, {1, 350, -240, 240, -350, false, false}); // "SpecialArea1", "SpecialArea2"
    BuildCollisionActor(11, {1, 22, -22, 22, -22, true, false}); // "itemBlast"
    BuildCollisionActor(12, {1, 19, -19, 19, -19, false, false}); // "tick1" to "tick6"
    BuildCollisionActor(13, {1, 19, -19, 19, -19, false, false}); // "upArrow"
    BuildCollisionActor(14, {1, 19, -19, 19, -19, false, false}); // "downArrow"
    BuildCollisionActor(15, {1, 19, -19, 19, -19, false, false}); // "leftArrow"
    BuildCollisionActor(16, {1, 19, -19, 19, -19, false, false}); // "rightArrow"
    BuildCollisionActor(17, {1, 27, -27, 27, -27, false, false}); // "aim1", "aim2"
    BuildCollisionActor(18, {2, 12, -12, 12, -12, false, false}); // "body2"
    BuildCollisionActor(19, {2, 12, -12, 12, -12, false, false}); // "body1"
}
