/*
 * Carries a particle system along the right eye's own Bezier chain, with the movement step
 * borrowed from ParticleSystem_L_eye.
 */
#include "game/MyGame_ParticleSystem_R_eye.h"

#include "game/MyGame_ParticleSystem_L_eye.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_R_eye, follower)

ParticleSystem_R_eye::ParticleSystem_R_eye() : Plaxen::ParticleSystem() {}

ParticleSystem_R_eye::ParticleSystem_R_eye(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::CompositeBezierCurve>("\\Resources\\Paths\\ParticleSystem_R_eye_newPath", 0))
{
}

// The copy shares the path.
ParticleSystem_R_eye::ParticleSystem_R_eye(const ParticleSystem_R_eye& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

void ParticleSystem_R_eye::OnStart() {}

// Both eyes advance by equal distances for equal dt, but progress is a fraction of each curve's
// length, so a shorter curve is completed sooner.
void ParticleSystem_R_eye::Update(float dt) { ParticleSystem_L_eye::MoveFeature(*this, follower, dt); }
