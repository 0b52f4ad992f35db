/*
 * Carries a particle system along a Bezier chain: each update advances the follower and puts the
 * object where it arrives.
 */
#include "game/MyGame_ParticleSystem_Face.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_Face, follower)

ParticleSystem_Face::ParticleSystem_Face() : Plaxen::ParticleSystem() {}

ParticleSystem_Face::ParticleSystem_Face(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                          const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::CompositeBezierCurve>("\\Resources\\Paths\\ParticleSystem_Face_newPath", 1))
{
}

// The copy shares the path.
ParticleSystem_Face::ParticleSystem_Face(const ParticleSystem_Face& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

void ParticleSystem_Face::OnStart() {}

// The pace multiplies the follower's speed of 100: with dt 0.01 the object moves 15 * 0.01 * 100 =
// 15 units.
void ParticleSystem_Face::Update(float dt) { FollowPath(*this, follower, 15.0f, dt); }
