#include "game/MyGame_particle1.h"

MYGAME_DEFINE_GAME_OBJECT(particle1)

particle1::particle1() : Plaxen::ParticleSystem() {}

particle1::particle1(const std::string& texturePath, unsigned particleCount, float boundingSize,
                      const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

particle1::particle1(const particle1& other) : Plaxen::ParticleSystem(other) {}

void particle1::OnStart() {}

void particle1::Update(float) {}
