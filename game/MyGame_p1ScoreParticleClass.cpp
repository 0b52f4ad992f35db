#include "game/MyGame_p1ScoreParticleClass.h"

MYGAME_DEFINE_GAME_OBJECT(p1ScoreParticleClass)

p1ScoreParticleClass::p1ScoreParticleClass() : Plaxen::ParticleSystem() {}

p1ScoreParticleClass::p1ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

p1ScoreParticleClass::p1ScoreParticleClass(const p1ScoreParticleClass& other) : Plaxen::ParticleSystem(other) {}

void p1ScoreParticleClass::OnStart() {}

void p1ScoreParticleClass::Update(float) {}
