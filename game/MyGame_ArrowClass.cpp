/*
 * Grows and shrinks a sprite through a state machine whose enter actions all go through Pulse and
 * whose transition tests read back the scale that Pulse set. Update drives the machine, and
 * pulseOffset carries the progress from one action to the next.
 */
#include "game/MyGame_ArrowClass.h"

MYGAME_DEFINE_GAME_OBJECT(ArrowClass, PulseSM)

ArrowClass::ArrowClass() : Plaxen::Sprite()
{
    PulseSM = CreatePulseSM(this);
}

ArrowClass::ArrowClass(const AnimationList& animations) : Plaxen::Sprite(animations)
{
    PulseSM = CreatePulseSM(this);
}

ArrowClass::ArrowClass(const ArrowClass& other) : Plaxen::Sprite(other)
{
    // The cloned machine keeps its current state but must act on this object, not on other.
    PulseSM = MyGameClasses::CloneMachine(other.PulseSM, this);
}

ArrowClass::~ArrowClass() = default;

void ArrowClass::OnStart() { pulseOffset = 0.01f; }

// One enter action a frame, whatever dt: the pulse is counted in frames.
void ArrowClass::Update(float dt)
{
    // Null in a copy whose source had no machine, as CloneMachine then returns null.
    if (PulseSM)
        PulseSM->Update(dt);
}

// 1 + offset and the new offset in double precision, stored as floats.
void ArrowClass::Pulse(double step)
{
    // The scale uses the offset from before this step, so a step shows one action later: from
    // 0.01, EnterPulse1 sets 1.01 and leaves 0.03.
    const float scale = static_cast<float>(1.0 + pulseOffset);
    SetScale(scale, scale);
    pulseOffset = static_cast<float>(pulseOffset + step);
}

void ArrowClass::EnterNeutral(float) { Pulse(-0.02); }
void ArrowClass::EnterPulse2(float) { Pulse(0.04); }
void ArrowClass::EnterNeutralBack(float) { Pulse(-0.04); }
void ArrowClass::EnterPulse1(float) { Pulse(0.02); }
bool ArrowClass::IsScaleAtMost1(float) { return GetScaleX() <= 1.0; }
bool ArrowClass::IsScaleAtLeast1(float) { return GetScaleX() >= 1.0; }
bool ArrowClass::IsScaleAtMost16(float) { return GetScaleX() <= 1.6; }
bool ArrowClass::IsScaleAtLeast16(float) { return GetScaleX() >= 1.6; }
bool ArrowClass::IsScaleAtMost12(float) { return GetScaleX() <= 1.2; }
bool ArrowClass::IsScaleAtLeast12(float) { return GetScaleX() >= 1.2; }
