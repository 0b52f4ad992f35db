#pragma once
// The mouse cursor sprite of the menu, settings and credits screens.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class CursorClass : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(CursorClass, Plaxen::Sprite)

public:
    CursorClass();
    explicit CursorClass(const AnimationList& animations);
    CursorClass(const CursorClass& other);

    // Where the sprite stands for a mouse position (client pixels, y up from the bottom row) in
    // a window of that resolution.
    static Math::Vector2D CursorPosition(int mouseX, int mouseY, int width, int height);
};
