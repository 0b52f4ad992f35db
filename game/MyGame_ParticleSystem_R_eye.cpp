#include "game/MyGame_ParticleSystem_R_eye.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_R_eye)

ParticleSystem_R_eye::ParticleSystem_R_eye() : Plaxen::ParticleSystem() {}

ParticleSystem_R_eye::ParticleSystem_R_eye(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

ParticleSystem_R_eye::ParticleSystem_R_eye(const ParticleSystem_R_eye& other) : Plaxen::ParticleSystem(other) {}

void ParticleSystem_R_eye::OnStart() {}

void ParticleSystem_R_eye::Update(float) {}
