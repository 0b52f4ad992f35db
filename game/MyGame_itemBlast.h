#pragma once
// The blast item: picked up by a head, fired ahead, destroying the opponent's trail.
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class ParticleSystem;
class Sound;
} // namespace Plaxen

class itemBlast : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(itemBlast, Plaxen::Sprite)

public:
    itemBlast();
    explicit itemBlast(const AnimationList& animations);
    itemBlast(const itemBlast& other);
    ~itemBlast() override;

    static Core::SmartPtr<Machine> CreateDestroySM(itemBlast* owner);

    // Flight velocity by the holder's direction code; other codes leave it unchanged.
    void Launch(int direction);
    // The camera shakes during the flight and the first 19 frames of the wait.
    bool ShakesCamera() const;

    bool IsFired(float dt);
    bool IsFree(float dt);
    bool Always(float dt) { return true; }
    void DestroyAgedPieces(float dt);

    // Frames of the wait before the item reappears; 0 when it does not wait.
    int respawnFrames = 0;
    Plaxen::ParticleSystem* blastParticles1 = nullptr;
    Plaxen::ParticleSystem* blastParticles2 = nullptr;
    Plaxen::Sound* blastSound = nullptr;

    // Built, copied, saved and loaded, but not run by the item.
    Core::SmartPtr<Machine> DestroySM;
};

// What the three items share.

// A random cell corner of the play field, where a taken or spent item waits.
Math::Vector2D RandomCellCorner();

// One frame of an item's wait before it reappears: the count advances unless the game is
// paused, and an item lying on a trail piece moves on to another corner.
void AdvanceItemWait(Plaxen::GameObject& item, int& frames);

// Frames an item waits before it is free again.
inline constexpr int ItemWaitFrames = 480;
