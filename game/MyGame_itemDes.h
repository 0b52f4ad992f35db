#pragma once
// The trail-destroyer item: removes every aged trail piece of both players.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class ParticleSystem;
class Sound;
} // namespace Plaxen

class itemDes : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(itemDes, Plaxen::Sprite)

public:
    itemDes();
    explicit itemDes(const AnimationList& animations);
    itemDes(const itemDes& other);
    ~itemDes() override;

    static Core::SmartPtr<Machine> CreateDestroySM(itemDes* owner);

    bool IsUsed(float dt);
    // Also clears the computer's map of marked cells when it holds.
    bool IsCleared(float dt);
    bool Always(float dt) { return true; }
    // One aged piece of each player per frame, with a burst on each.
    void DestroyAgedPieces(float dt);

    // Frames since the item was used; 0 when it is not in use.
    int useFrames = 0;
    Plaxen::ParticleSystem* desParticles1 = nullptr;
    Plaxen::ParticleSystem* desParticles2 = nullptr;
    Plaxen::Sound* desSound = nullptr;

    Core::SmartPtr<Machine> DestroySM;
};

// Jumps the camera "camera0" to one of four points 10 units from its rest.
void ShakeCamera();
// Puts "camera0" back at rest, (0, 0).
void RestCamera();
