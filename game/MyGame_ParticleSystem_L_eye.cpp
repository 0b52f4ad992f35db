/*
 * Moves its own particle system along a Bezier chain and supplies MoveFeature, the step that the
 * right eye and the mouth use too.
 */
#include "game/MyGame_ParticleSystem_L_eye.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_L_eye, follower)

ParticleSystem_L_eye::ParticleSystem_L_eye() : Plaxen::ParticleSystem() {}

ParticleSystem_L_eye::ParticleSystem_L_eye(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::CompositeBezierCurve>("\\Resources\\Paths\\ParticleSystem_L_eye_newPath", 0))
{
}

// The copy shares the path.
ParticleSystem_L_eye::ParticleSystem_L_eye(const ParticleSystem_L_eye& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

void ParticleSystem_L_eye::OnStart() {}

void ParticleSystem_L_eye::Update(float dt) { MoveFeature(*this, follower, dt); }

// Changing the pace here changes both eyes and the mouth together. With dt 0.01 and the follower's
// speed of 100, one step is 10 * 0.01 * 100 = 10 units.
void ParticleSystem_L_eye::MoveFeature(Plaxen::GameObject& object, PathFollower<Plaxen::CompositeBezierCurve>& curve,
                                       float dt)
{
    FollowPath(object, curve, 10.0f, dt);
}
