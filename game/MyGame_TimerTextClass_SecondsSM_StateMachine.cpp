/*
 * Builds a one-state machine that keeps returning to its own state, one second apart, so that
 * CountSecond runs on each entry while IsClockRunning holds.
 */
#include "game/MyGame_TimerTextClass.h"

Core::SmartPtr<TimerTextClass::Machine> TimerTextClass::CreateSecondsSM(TimerTextClass* owner)
{
    Machine::StateList states(1);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    state0->SetEnterCallback(&TimerTextClass::CountSecond);
    state0->transitions.push_back({0, &TimerTextClass::IsClockRunning, 1.0f, 0.0f});
    states[0] = state0;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "SecondsSM";
    return machine;
}
