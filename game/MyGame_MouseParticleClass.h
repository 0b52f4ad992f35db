/*
 * Adds to the framework's particle system only a start position taken from the cursor; texture,
 * particle count, bounding size and gravity pass unchanged to the base.
 */
#pragma once
// A particle trail of the mouse cursor.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"

class MouseParticleClass : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(MouseParticleClass, Plaxen::ParticleSystem)

public:
    MouseParticleClass();
    MouseParticleClass(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    MouseParticleClass(const MouseParticleClass& other);
};
