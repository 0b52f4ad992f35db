/*
 * Builds the machine that takes player 1's head through a portal once per passage: a set
 * portalState leads to Teleport, and leaving both portals clears it.
 */
#include "game/MyGame_player1.h"

// Waiting, the jump onto the other portal, and the reset once the head has left both portals.
Core::SmartPtr<player1::Machine> player1::CreatePortalSM(player1* owner)
{
    enum { S0, Jump, Resetport };
    Machine::StateList states(3);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    state0->transitions.push_back({Jump, &player1::IsInPortal, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "portal";
    state1->SetEnterCallback(&player1::Teleport);
    // The jump ends on a portal, so clearing portalState before the head is off it could send the
    // head straight back.
    state1->transitions.push_back({Resetport, &player1::IsOffPortals, 0.0f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "Resetport";
    state2->SetEnterCallback(&player1::ResetPortal);
    state2->transitions.push_back({S0, &player1::AlwaysTrue, 0.0f, 0.0f});
    states[2] = state2;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, S0, 0.0f, owner));
    machine->name = "PortalSM";
    return machine;
}
