#include "game/MyGame_ParticleSystem_Mouth.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_Mouth)

ParticleSystem_Mouth::ParticleSystem_Mouth() : Plaxen::ParticleSystem() {}

ParticleSystem_Mouth::ParticleSystem_Mouth(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

ParticleSystem_Mouth::ParticleSystem_Mouth(const ParticleSystem_Mouth& other) : Plaxen::ParticleSystem(other) {}

void ParticleSystem_Mouth::OnStart() {}

void ParticleSystem_Mouth::Update(float) {}
