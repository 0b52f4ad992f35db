/*
 * Builds a one-state clock that raises secondCount on each entry while itemInv::Update runs it.
 */
#include "game/MyGame_itemInv.h"

Core::SmartPtr<itemInv::Machine> itemInv::CreateTimerSM(itemInv* owner)
{
    Machine::StateList states(1);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "time";
    state0->SetEnterCallback(&itemInv::CountSecond);
    // The 1.0f spaces the entries a second apart.
    state0->transitions.push_back({0, &itemInv::Always, 1.0f, 0.0f});
    states[0] = state0;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "timerSM";
    return machine;
}
