/*
 * Builds the machine that performs a portal jump once portalState is set. The state is cleared
 * only when the head touches neither portal, since it arrives on the other one and would otherwise
 * jump again.
 */
#include "game/MyGame_player2.h"

// Waiting, the jump onto the other portal, and the reset once the head has left both portals.
Core::SmartPtr<player2::Machine> player2::CreatePortalSM(player2* owner)
{
    enum { S0, Resetport, Jump };
    Machine::StateList states(3);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    state0->transitions.push_back({Jump, &player2::IsInPortal, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Resetport";
    state1->SetEnterCallback(&player2::ResetPortal);
    // The condition holds at once, so this state only clears portalState and returns to waiting.
    state1->transitions.push_back({S0, &player2::AlwaysTrue, 0.0f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "portals";
    state2->SetEnterCallback(&player2::Teleport);
    state2->transitions.push_back({Resetport, &player2::IsOffPortals, 0.0f, 0.0f});
    states[2] = state2;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, S0, 0.0f, owner));
    machine->name = "PortalSM";
    return machine;
}
