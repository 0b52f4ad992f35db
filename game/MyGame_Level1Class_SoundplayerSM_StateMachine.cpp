/*
 * Builds the announcer's machine, four states chained from killing_spree through triple_kill and
 * Ultrakill to Rampage. A transition names its target by index in the list, so reordering the
 * states means changing those numbers too.
 */
#include "game/MyGame_Level1Class.h"

Core::SmartPtr<Level1Class::Machine> Level1Class::CreateSoundplayerSM(Level1Class* owner)
{
    Machine::StateList states(4);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "Rampage";
    state0->SetEnterCallback(&Level1Class::PlayRampage);
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Ultrakill";
    state1->SetEnterCallback(&Level1Class::PlayUltra);
    state1->transitions.push_back({0, &Level1Class::IsKillLevel5, 1.5f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "triple_kill";
    state2->SetEnterCallback(&Level1Class::PlayTripleKill);
    state2->transitions.push_back({1, &Level1Class::IsKillLevel4, 1.5f, 0.0f});
    states[2] = state2;
    MachineState* state3 = CORE_NEW MachineState(0.0f);
    state3->name = "killing_spree";
    // An update callback, unlike in the other states, because killLevel is still 0 when the
    // machine starts here.
    state3->SetUpdateCallback(&Level1Class::PlayKillingSpree);
    state3->transitions.push_back({2, &Level1Class::IsKillLevel3, 1.5f, 0.0f});
    states[3] = state3;
    // The 3 is the index of the start state, killing_spree.
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 3, 0.0f, owner));
    machine->name = "SoundplayerSM";
    return machine;
}
