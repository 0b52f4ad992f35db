#include "game/MyGame_MouseParticleClass.h"

MYGAME_DEFINE_GAME_OBJECT(MouseParticleClass)

MouseParticleClass::MouseParticleClass() : Plaxen::ParticleSystem() {}

MouseParticleClass::MouseParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                        const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

MouseParticleClass::MouseParticleClass(const MouseParticleClass& other) : Plaxen::ParticleSystem(other) {}

void MouseParticleClass::OnStart() {}

void MouseParticleClass::Update(float) {}
