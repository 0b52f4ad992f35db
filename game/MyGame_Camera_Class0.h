#pragma once
// A camera that files and network streams can name; the levels use plain cameras.
#include "framework/Plaxen_Camera.h"
#include "game/MyGame_GameClass.h"

class Camera_Class0 : public Plaxen::Camera {
    MYGAME_GAME_OBJECT(Camera_Class0, Plaxen::Camera)

public:
    Camera_Class0();
    Camera_Class0(const Camera_Class0& other);
};
