/*
 * Builds the loop that clears aged pieces: S0 waits for IsFired, then the second state re-enters
 * itself through Always, running DestroyAgedPieces each time. IsFree is listed ahead of Always and
 * leads back to S0.
 */
#include "game/MyGame_itemBlast.h"

Core::SmartPtr<itemBlast::Machine> itemBlast::CreateDestroySM(itemBlast* owner)
{
    Machine::StateList states(2);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "S0";
    state0->transitions.push_back({1, &itemBlast::IsFired, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "destroy";
    state1->SetEnterCallback(&itemBlast::DestroyAgedPieces);
    state1->transitions.push_back({0, &itemBlast::IsFree, 0.0f, 0.0f});
    state1->transitions.push_back({1, &itemBlast::Always, 0.0f, 0.0f});
    states[1] = state1;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 0, 0.0f, owner));
    machine->name = "DestroySM";
    return machine;
}
