#include "game/MyGame_player2.h"

// The states by name; their conditions and actions are added with the class's rules.
Core::SmartPtr<player2::Machine> player2::CreateGridmoveSM(player2* owner)
{
    Machine::StateList states(5);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "Down";
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Left";
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "Right";
    states[2] = state2;
    MachineState* state3 = CORE_NEW MachineState(0.0f);
    state3->name = "Up";
    states[3] = state3;
    MachineState* state4 = CORE_NEW MachineState(0.0f);
    state4->name = "Cloning";
    states[4] = state4;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 4, 0.0f, owner));
    machine->name = "GridmoveSM";
    return machine;
}
