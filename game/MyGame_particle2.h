/*
 * Declares a particle system with no state of its own: whether player 2 is fast is read from the
 * global Player2Speed.
 */
#pragma once
// Player 2's speed trail and speed toggle.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"

class particle2 : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(particle2, Plaxen::ParticleSystem)

public:
    particle2();
    particle2(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    particle2(const particle2& other);
};
