#include "game/MyGame_CursorClass.h"

#include "core/Internal_Mouse.h"
#include "game/MyGame_MyGame.h"

MYGAME_DEFINE_GAME_OBJECT(CursorClass)

CursorClass::CursorClass() : Plaxen::Sprite() {}

CursorClass::CursorClass(const AnimationList& animations) : Plaxen::Sprite(animations) {}

CursorClass::CursorClass(const CursorClass& other) : Plaxen::Sprite(other) {}

void CursorClass::OnStart() {}

// The world origin is the window's centre and a unit is a pixel; the sprite's point sits 8
// units right of and 10 below its centre.
void CursorClass::Update(float)
{
    MyGame* game = GetMyGame();
    if (!game || !game->GetMouse())
        return;
    int x = 0;
    int y = 0;
    game->GetMouse()->GetPosition(x, y);
    SetPosition(CursorPosition(x, y, game->GetResolutionWidth(), game->GetResolutionHeight()));
}

Math::Vector2D CursorClass::CursorPosition(int mouseX, int mouseY, int width, int height)
{
    return Math::Vector2D(static_cast<float>(mouseX - width / 2 + 8), static_cast<float>(mouseY - height / 2 - 10));
}
