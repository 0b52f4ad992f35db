#pragma once
// The match clock on the play level's HUD: counts the match's seconds down while a round is
// played under the time rule and ends the match at 0. The clock itself is a global, since every
// round rebuilds the level and with it the timer.
#include <string>

#include "framework/Plaxen_Text.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "game/MyGame_GameClass.h"
#include "game/MyGame_Globals.h"

class TimerTextClass : public Plaxen::Text {
    MYGAME_GAME_OBJECT(TimerTextClass, Plaxen::Text)

public:
    TimerTextClass();
    TimerTextClass(const std::string& text, const std::string& fontPath);
    TimerTextClass(const TimerTextClass& other);
    ~TimerTextClass() override;

    static Core::SmartPtr<Machine> CreateSecondsSM(TimerTextClass* owner);

    // Every entry takes a second off the match clock; it is re-entered each second of a running
    // clock, which stands still in the tutorial.
    bool IsClockRunning(float dt);
    void CountSecond(float dt) { --TimeLeft; }

    // "TimerParticle", which thins out over the last 40 seconds; the layer owns it.
    Plaxen::ParticleSystem* timerParticle = nullptr;
    Core::SmartPtr<Machine> secondsSM;
};
