#include "game/MyGame_MyLevelFactory.h"

// Collision actors 20 to 29: frames, bounding rectangle {top, left, right, bottom} of every
// frame, a circle or a hot spot, and the sprites that use them.
void MyLevelFactory::BuildCollisionActors2()
{
    BuildCollisionActor(20, {1, 12, -12, 12, -12, false, true}); // "port1"
    BuildCollisionActor(21, {1, 12, -12, 12, -12, false, true}); // "port2"
    BuildCollisionActor(22, {1, 27, -27, 27, -27, false, false}); // "Portalsprite1", "Portalsprite2"
    BuildCollisionActor(23, {1, 12, -12, 12, -12, false, false}); // "head1"
    BuildCollisionActor(24, {1, 12, -12, 12, -12, false, false}); // "head2"
    BuildCollisionActor(25, {1, 33, -195, 195, -33, false, false}); // "RestartArea", "QuitConfirmArea"
    BuildCollisionActor(26, {1, 192, -159, 159, -192, false, false}); // "PauseArea"
    BuildCollisionActor(27, {1, 300, -400, 400, -300, false, false}); // "Menu"
    BuildCollisionActor(28, {1, 27, -66, 66, -27, false, false}); // the menu and settings boxes
    BuildCollisionActor(29, {1, 21, -35, 35, -21, false, false}); // "MenuArrow", "SettingsArrow"
}
