#include "game/MyGame_p2ScoreParticleClass.h"

MYGAME_DEFINE_GAME_OBJECT(p2ScoreParticleClass)

p2ScoreParticleClass::p2ScoreParticleClass() : Plaxen::ParticleSystem() {}

p2ScoreParticleClass::p2ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

p2ScoreParticleClass::p2ScoreParticleClass(const p2ScoreParticleClass& other) : Plaxen::ParticleSystem(other) {}

void p2ScoreParticleClass::OnStart() {}

void p2ScoreParticleClass::Update(float) {}
