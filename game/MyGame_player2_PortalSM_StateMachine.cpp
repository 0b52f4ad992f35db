#include "game/MyGame_player2.h"

// The states by name; their conditions and actions are added with the class's rules.
Core::SmartPtr<player2::Machine> player2::CreatePortalSM(player2* owner)
{
    Machine::StateList states(3);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Resetport";
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "portals";
    states[2] = state2;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "PortalSM";
    return machine;
}
