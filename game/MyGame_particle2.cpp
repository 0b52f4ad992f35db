#include "game/MyGame_particle2.h"

MYGAME_DEFINE_GAME_OBJECT(particle2)

particle2::particle2() : Plaxen::ParticleSystem() {}

particle2::particle2(const std::string& texturePath, unsigned particleCount, float boundingSize,
                      const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

particle2::particle2(const particle2& other) : Plaxen::ParticleSystem(other) {}

void particle2::OnStart() {}

void particle2::Update(float) {}
