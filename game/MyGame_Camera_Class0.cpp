/*
 * Registers a camera under its class name, with no state machines and no per-frame work.
 */
#include "game/MyGame_Camera_Class0.h"

MYGAME_DEFINE_GAME_OBJECT(Camera_Class0)

Camera_Class0::Camera_Class0() : Plaxen::Camera(45.0f) {}

Camera_Class0::Camera_Class0(const Camera_Class0& other) : Plaxen::Camera(other) {}

void Camera_Class0::OnStart() {}

void Camera_Class0::Update(float) {}
