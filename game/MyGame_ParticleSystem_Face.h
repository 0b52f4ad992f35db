/*
 * Joins a particle system to a path follower that decides its position on each update.
 */
#pragma once
// The outline of a win face, travelling along its curve.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class ParticleSystem_Face : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(ParticleSystem_Face, Plaxen::ParticleSystem)

public:
    ParticleSystem_Face();
    ParticleSystem_Face(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    ParticleSystem_Face(const ParticleSystem_Face& other);

    // Has no path after the default constructor, and updates then place the object at (0, 0).
    PathFollower<Plaxen::CompositeBezierCurve> follower;
};
