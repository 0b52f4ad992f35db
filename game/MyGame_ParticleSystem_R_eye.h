/*
 * Joins a particle system to a path follower that decides its position on each update.
 */
#pragma once
// The right eye of a win face, travelling along its curve.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class ParticleSystem_R_eye : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(ParticleSystem_R_eye, Plaxen::ParticleSystem)

public:
    ParticleSystem_R_eye();
    ParticleSystem_R_eye(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    ParticleSystem_R_eye(const ParticleSystem_R_eye& other);

    // Loops by default: past the curve's end, progress wraps, for example from 1.25 to 0.25.
    PathFollower<Plaxen::CompositeBezierCurve> follower;
};
