/*
 * Moves player 2's score particles along a path chosen at construction, picking the rate anew in
 * each Update: 2 when Player2Speed is exactly 3, otherwise 7, so a speed of 5 gives 7.
 */
#include "game/MyGame_p2ScoreParticleClass.h"

#include "game/MyGame_Globals.h"

MYGAME_DEFINE_GAME_OBJECT(p2ScoreParticleClass, follower)

p2ScoreParticleClass::p2ScoreParticleClass() : Plaxen::ParticleSystem() {}

p2ScoreParticleClass::p2ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::PolylinePath>("\\Resources\\Paths\\p2ScoreParticleClass_newPath", 0))
{
}

// The copy shares the path.
p2ScoreParticleClass::p2ScoreParticleClass(const p2ScoreParticleClass& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

// Empty because the constructor has already set up the follower.
void p2ScoreParticleClass::OnStart() {}

// As player 1's; the computer's speed counts as fast.
void p2ScoreParticleClass::Update(float dt) { FollowPath(*this, follower, Player2Speed == 3.0f ? 2.0f : 7.0f, dt); }
