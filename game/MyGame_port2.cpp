/*
 * Defines a sprite whose start and update hooks are empty; the heads test for contact.
 */
#include "game/MyGame_port2.h"

MYGAME_DEFINE_GAME_OBJECT(port2)

port2::port2() : Plaxen::Sprite() {}

port2::port2(const AnimationList& animations) : Plaxen::Sprite(animations) {}

port2::port2(const port2& other) : Plaxen::Sprite(other) {}

void port2::OnStart() {}

void port2::Update(float) {}
