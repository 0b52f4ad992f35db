#include "game/MyGame_InvulParticle.h"

MYGAME_DEFINE_GAME_OBJECT(InvulParticle)

InvulParticle::InvulParticle() : Plaxen::ParticleSystem() {}

InvulParticle::InvulParticle(const std::string& texturePath, unsigned particleCount, float boundingSize,
                              const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

InvulParticle::InvulParticle(const InvulParticle& other) : Plaxen::ParticleSystem(other) {}

void InvulParticle::OnStart() {}

void InvulParticle::Update(float) {}
