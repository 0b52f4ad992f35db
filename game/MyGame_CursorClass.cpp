#include "game/MyGame_CursorClass.h"

MYGAME_DEFINE_GAME_OBJECT(CursorClass)

CursorClass::CursorClass() : Plaxen::Sprite() {}

CursorClass::CursorClass(const AnimationList& animations) : Plaxen::Sprite(animations) {}

CursorClass::CursorClass(const CursorClass& other) : Plaxen::Sprite(other) {}

void CursorClass::OnStart() {}

void CursorClass::Update(float) {}
