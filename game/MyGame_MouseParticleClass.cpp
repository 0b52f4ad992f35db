/*
 * A particle system that jumps to the cursor once, when it starts; Update moves nothing, so
 * following the cursor afterwards depends on the object being mounted on it.
 */
#include "game/MyGame_MouseParticleClass.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_CursorClass.h"

MYGAME_DEFINE_GAME_OBJECT(MouseParticleClass)

MouseParticleClass::MouseParticleClass() : Plaxen::ParticleSystem() {}

MouseParticleClass::MouseParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                        const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

MouseParticleClass::MouseParticleClass(const MouseParticleClass& other) : Plaxen::ParticleSystem(other) {}

void MouseParticleClass::OnStart()
{
    // When no "Cursor" is found, the system keeps the position it already has.
    if (CursorClass* cursor = Plaxen::Level::FindObject<CursorClass>("Cursor"))
        SetPosition(cursor->GetPositionX(), cursor->GetPositionY());
}

void MouseParticleClass::Update(float) {}
