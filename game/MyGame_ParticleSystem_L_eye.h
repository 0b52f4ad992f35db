#pragma once
// The left eye of a win face, travelling along its curve.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class ParticleSystem_L_eye : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(ParticleSystem_L_eye, Plaxen::ParticleSystem)

public:
    ParticleSystem_L_eye();
    ParticleSystem_L_eye(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    ParticleSystem_L_eye(const ParticleSystem_L_eye& other);

    // One frame of an eye or the mouth: they trace their curves at the same pace.
    static void MoveFeature(Plaxen::GameObject& object, PathFollower<Plaxen::CompositeBezierCurve>& curve, float dt);

    PathFollower<Plaxen::CompositeBezierCurve> follower;
};
