/*
 * Defines a sprite whose start and update hooks are empty; the heads test for contact.
 */
#include "game/MyGame_port1.h"

MYGAME_DEFINE_GAME_OBJECT(port1)

port1::port1() : Plaxen::Sprite() {}

port1::port1(const AnimationList& animations) : Plaxen::Sprite(animations) {}

port1::port1(const port1& other) : Plaxen::Sprite(other) {}

void port1::OnStart() {}

void port1::Update(float) {}
