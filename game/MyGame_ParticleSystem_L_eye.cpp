#include "game/MyGame_ParticleSystem_L_eye.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_L_eye)

ParticleSystem_L_eye::ParticleSystem_L_eye() : Plaxen::ParticleSystem() {}

ParticleSystem_L_eye::ParticleSystem_L_eye(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

ParticleSystem_L_eye::ParticleSystem_L_eye(const ParticleSystem_L_eye& other) : Plaxen::ParticleSystem(other) {}

void ParticleSystem_L_eye::OnStart() {}

void ParticleSystem_L_eye::Update(float) {}
