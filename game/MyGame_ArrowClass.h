#pragma once
// The selection arrow of the menu and settings screens; it pulses its scale.
#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class ArrowClass : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(ArrowClass, Plaxen::Sprite)

public:
    ArrowClass();
    explicit ArrowClass(const AnimationList& animations);
    ArrowClass(const ArrowClass& other);
    ~ArrowClass() override;

    static Core::SmartPtr<Machine> CreatePulseSM(ArrowClass* owner);

    // The pulse: each enter action sets both scales to 1 + offset and then moves the offset.
    void EnterNeutral(float dt);
    void EnterPulse2(float dt);
    void EnterNeutralBack(float dt);
    void EnterPulse1(float dt);
    bool IsScaleAtMost1(float dt);
    bool IsScaleAtLeast1(float dt);
    bool IsScaleAtMost16(float dt);
    bool IsScaleAtLeast16(float dt);
    bool IsScaleAtMost12(float dt);
    bool IsScaleAtLeast12(float dt);

    float pulseOffset = 0.0f;

    Core::SmartPtr<Machine> PulseSM;

private:
    void Pulse(double step);
};
