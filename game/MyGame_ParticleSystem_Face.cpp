#include "game/MyGame_ParticleSystem_Face.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_Face)

ParticleSystem_Face::ParticleSystem_Face() : Plaxen::ParticleSystem() {}

ParticleSystem_Face::ParticleSystem_Face(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                          const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

ParticleSystem_Face::ParticleSystem_Face(const ParticleSystem_Face& other) : Plaxen::ParticleSystem(other) {}

void ParticleSystem_Face::OnStart() {}

void ParticleSystem_Face::Update(float) {}
