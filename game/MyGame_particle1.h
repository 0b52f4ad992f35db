/*
 * Declares a particle system whose Update flips the global Player1Speed between 3 and 5 and
 * switches its own emission to match.
 */
#pragma once
// Player 1's speed trail and speed toggle.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"

class particle1 : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(particle1, Plaxen::ParticleSystem)

public:
    particle1();
    particle1(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    particle1(const particle1& other);
};
