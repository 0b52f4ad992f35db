/*
 * Carries a particle system along the mouth's own Bezier chain, with the movement step borrowed
 * from ParticleSystem_L_eye.
 */
#include "game/MyGame_ParticleSystem_Mouth.h"

#include "game/MyGame_ParticleSystem_L_eye.h"

MYGAME_DEFINE_GAME_OBJECT(ParticleSystem_Mouth, follower)

ParticleSystem_Mouth::ParticleSystem_Mouth() : Plaxen::ParticleSystem() {}

ParticleSystem_Mouth::ParticleSystem_Mouth(const std::string& texturePath, unsigned particleCount, float boundingSize,
                                            const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity),
      follower(MakePathFollower<Plaxen::CompositeBezierCurve>("\\Resources\\Paths\\ParticleSystem_Mouth_newPath", 0))
{
}

// The copy shares the path.
ParticleSystem_Mouth::ParticleSystem_Mouth(const ParticleSystem_Mouth& other)
    : Plaxen::ParticleSystem(other), follower(other.follower)
{
}

void ParticleSystem_Mouth::OnStart() {}

// Only the curve and its progress belong to this object; the pace is set in MoveFeature, so a
// change for the mouth alone can't be made there.
void ParticleSystem_Mouth::Update(float dt) { ParticleSystem_L_eye::MoveFeature(*this, follower, dt); }
