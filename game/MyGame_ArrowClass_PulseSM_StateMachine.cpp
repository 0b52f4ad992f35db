/*
 * Builds the four-state loop 0, 1, 2, 3 and back to 0 that pulses the arrow. Each state has one
 * transition onward and one to itself, with tests that cover both sides of a single scale limit,
 * so one of them holds for any ordinary scale.
 */
#include "game/MyGame_ArrowClass.h"

Core::SmartPtr<ArrowClass::Machine> ArrowClass::CreatePulseSM(ArrowClass* owner)
{
    // Transition targets are indexes into this list, so moving a state means renumbering them.
    Machine::StateList states(4);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "Neutral";
    state0->SetEnterCallback(&ArrowClass::EnterNeutral);
    state0->transitions.push_back({1, &ArrowClass::IsScaleAtMost1, 0.0f, 0.0f});
    // Targets its own state so that the enter action runs again and takes another step.
    state0->transitions.push_back({0, &ArrowClass::IsScaleAtLeast1, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Pulse2";
    state1->SetEnterCallback(&ArrowClass::EnterPulse2);
    state1->transitions.push_back({2, &ArrowClass::IsScaleAtLeast16, 0.0f, 0.0f});
    state1->transitions.push_back({1, &ArrowClass::IsScaleAtMost16, 0.0f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "_Neutral";
    state2->SetEnterCallback(&ArrowClass::EnterNeutralBack);
    // Falls by 0.04 an action from just above 1.6 until the scale is 1 or less.
    state2->transitions.push_back({3, &ArrowClass::IsScaleAtMost1, 0.0f, 0.0f});
    state2->transitions.push_back({2, &ArrowClass::IsScaleAtLeast1, 0.0f, 0.0f});
    states[2] = state2;
    MachineState* state3 = CORE_NEW MachineState(0.0f);
    state3->name = "Pulse1";
    state3->SetEnterCallback(&ArrowClass::EnterPulse1);
    state3->transitions.push_back({0, &ArrowClass::IsScaleAtLeast12, 0.0f, 0.0f});
    state3->transitions.push_back({3, &ArrowClass::IsScaleAtMost12, 0.0f, 0.0f});
    states[3] = state3;
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, 3, 0.0f, owner));
    machine->name = "PulseSM";
    return machine;
}
