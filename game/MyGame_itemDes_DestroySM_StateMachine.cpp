/*
 * Builds the machine that rests in "S0" until IsUsed holds, then calls DestroyAgedPieces on each
 * entry to "destroy".
 */
#include "game/MyGame_itemDes.h"

// "destroy" re-enters itself every frame until a frame finds nothing left to destroy.
Core::SmartPtr<itemDes::Machine> itemDes::CreateDestroySM(itemDes* owner)
{
    Machine::StateList states(2);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    state0->transitions.push_back({1, &itemDes::IsUsed, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "destroy";
    state1->SetEnterCallback(&itemDes::DestroyAgedPieces);
    // Listed ahead of Always, which holds on every call and would otherwise keep the machine from
    // going back to S0.
    state1->transitions.push_back({0, &itemDes::IsCleared, 0.0f, 0.0f});
    state1->transitions.push_back({1, &itemDes::Always, 0.0f, 0.0f});
    states[1] = state1;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "DestroySM";
    return machine;
}
