/*
 * Declares a particle system that owns a path follower, which its Update advances at a rate chosen
 * from player 1's speed.
 */
#pragma once
// Player 1's score particles, travelling along their path.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class p1ScoreParticleClass : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(p1ScoreParticleClass, Plaxen::ParticleSystem)

public:
    p1ScoreParticleClass();
    p1ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    p1ScoreParticleClass(const p1ScoreParticleClass& other);

    // Loaded by the constructor that takes a texture; the default constructor loads no path.
    PathFollower<Plaxen::PolylinePath> follower;
};
