#pragma once
// The aura that follows a head while its invincibility is on.
#include <string>

#include "core/math/Math_Vector2D.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"

class InvulParticle : public Plaxen::ParticleSystem {
    MYGAME_GAME_OBJECT(InvulParticle, Plaxen::ParticleSystem)

public:
    InvulParticle();
    InvulParticle(const std::string& texturePath, unsigned particleCount, float boundingSize, const Math::Vector2D& gravity);
    InvulParticle(const InvulParticle& other);
};
