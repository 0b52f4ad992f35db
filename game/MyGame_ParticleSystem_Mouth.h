/*
 * Joins a particle system to a path follower that decides its position on each update.
 */
#pragma once
// The mouth of a win face, travelling along its curve.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class ParticleSystem_Mouth : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(ParticleSystem_Mouth, Plaxen::ParticleSystem)

public:
    ParticleSystem_Mouth();
    ParticleSystem_Mouth(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    ParticleSystem_Mouth(const ParticleSystem_Mouth& other);

    // Copies share the curve itself but each keeps its own progress along it.
    PathFollower<Plaxen::CompositeBezierCurve> follower;
};
