/*
 * Declares the particle system for player 2's score, with its own follower, so its place on the
 * path is independent of player 1's.
 */
#pragma once
// Player 2's score particles, travelling along their path.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_PathFollower.h"

class p2ScoreParticleClass : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(p2ScoreParticleClass, Plaxen::ParticleSystem)

public:
    p2ScoreParticleClass();
    p2ScoreParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    p2ScoreParticleClass(const p2ScoreParticleClass& other);

    // The default constructor names no path for it; the one with a texture does.
    PathFollower<Plaxen::PolylinePath> follower;
};
