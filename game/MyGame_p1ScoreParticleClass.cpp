#include "game/MyGame_p1ScoreParticleClass.h"

#include "game/MyGame_Globals.h"

MYGAME_DEFINE_GAME_OBJECT(p1ScoreParticleClass, follower)

p1ScoreParticleClass::p1ScoreParticleClass() : Plaxen::ParticleSystem() {}

p1ScoreParticleClass::p1ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::PolylinePath>("\\Resources\\Paths\\p1ScoreParticleClass_newPath", 0))
{
}

// The copy shares the path.
p1ScoreParticleClass::p1ScoreParticleClass(const p1ScoreParticleClass& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

void p1ScoreParticleClass::OnStart() {}

// Twice as fast around the path while player 1 is at normal speed, seven times while fast.
void p1ScoreParticleClass::Update(float dt) { FollowPath(*this, follower, Player1Speed == 3 ? 2.0f : 7.0f, dt); }
