#include "game/MyGame_itemDes.h"

// The states by name; their conditions and actions are added with the class's rules.
Core::SmartPtr<itemDes::Machine> itemDes::CreateDestroySM(itemDes* owner)
{
    Machine::StateList states(2);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "destroy";
    states[1] = state1;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "DestroySM";
    return machine;
}
