#include "game/MyGame_MyLevelFactory.h"

// Collision actors 0 to 9: frames, bounding rectangle {top, left, right, bottom} of every
// frame, a circle or a hot spot, and the sprites that use them.
void MyLevelFactory::BuildCollisionActors0()
{
    BuildCollisionActor(0, {1, 25, -512, 512, -25, false, false}); // "HUDAREA"
    BuildCollisionActor(1, {1, 22, -15, 15, -22, false, false}); // "ball2_p1", "ball2_p2", "itemInv"
    BuildCollisionActor(2, {1, 19, -18, 18, -19, false, false}); // "ball1_p1", "ball1_p2", "itemDes"
    BuildCollisionActor(3, {1, 12, -12, 12, -12, false, false}); // "ball3_p1", "ball3_p2"
    BuildCollisionActor(4, {1, 18, -18, 18, -18, false, false}); // "num1_p1", "num1_p2"
    BuildCollisionActor(5, {1, 18, -18, 18, -18, false, false}); // "num2_p1", "num2_p2"
    BuildCollisionActor(6, {1, 18, -18, 18, -18, false, false}); // "num3_p1", "num3_p2"
    BuildCollisionActor(7, {1, 384, -512, 512, -384, false, false}); // "Underlay"
    BuildCollisionActor(8, {3, 384, -512, 512, -384, false, false}); // "background", "Map"
    BuildCollisionActor(9, {1, 359, -512, 512, -359, false, false}); // "spikes"
}
