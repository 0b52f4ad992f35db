/*
 * Builds a one-way machine: it starts at index 1, moves after 0.2 seconds of IsAgeing to index 0,
 * where Rename runs, and stays there for want of transitions.
 */
#include "game/MyGame_bodyOne.h"

Core::SmartPtr<bodyOne::Machine> bodyOne::CreateRenamer(bodyOne* owner)
{
    Machine::StateList states(2);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S1";
    state0->SetEnterCallback(&bodyOne::Rename);
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "S0";
    state1->transitions.push_back({0, &bodyOne::IsAgeing, 0.2f, 0.0f});
    states[1] = state1;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 1, 0.0f, owner));
    machine->name = "Renamer";
    return machine;
}
