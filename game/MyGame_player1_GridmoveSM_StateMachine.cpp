/*
 * Builds the machine that moves player 1's head one cell at a time and that Update runs while
 * movementEnabled is 1. A move callback advances the head until StepDone leads to "Cloning". There
 * PlaceTrailPiece runs on entry, and the turn that holds picks the next moving state. A head that
 * keeps going right passes through Right, Cloning and Right again, with one trail piece per cell.
 */
#include "game/MyGame_player1.h"

// Four moving states that each run one step to the next cell centre, and "Cloning", where the
// head lays its piece and takes the turn of its direction.
Core::SmartPtr<player1::Machine> player1::CreateGridmoveSM(player1* owner)
{
    // The values index the states list, so their order must match the assignments to states[0] to
    // states[4].
    enum { Right, Down, Up, Left, Cloning };
    Machine::StateList states(5);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "Right";
    state0->SetUpdateCallback(&player1::MoveRight);
    state0->transitions.push_back({Cloning, &player1::StepDone, 0.0f, 0.0f});
    state0->transitions.push_back({Right, &player1::StepNotDone, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Down";
    state1->SetUpdateCallback(&player1::MoveDown);
    state1->transitions.push_back({Down, &player1::StepNotDone, 0.0f, 0.0f});
    state1->transitions.push_back({Cloning, &player1::StepDone, 0.0f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "Up";
    state2->SetUpdateCallback(&player1::MoveUp);
    state2->transitions.push_back({Cloning, &player1::StepDone, 0.0f, 0.0f});
    state2->transitions.push_back({Up, &player1::StepNotDone, 0.0f, 0.0f});
    states[2] = state2;
    MachineState* state3 = CORE_NEW MachineState(0.0f);
    state3->name = "Left";
    state3->SetUpdateCallback(&player1::MoveLeft);
    state3->transitions.push_back({Left, &player1::StepNotDone, 0.0f, 0.0f});
    state3->transitions.push_back({Cloning, &player1::StepDone, 0.0f, 0.0f});
    states[3] = state3;
    MachineState* state4 = CORE_NEW MachineState(0.0f);
    state4->name = "Cloning";
    // An enter callback, so a head waiting here for a turn scores and lays its piece once.
    state4->SetEnterCallback(&player1::PlaceTrailPiece);
    state4->transitions.push_back({Up, &player1::TurnUp, 0.0f, 0.0f});
    state4->transitions.push_back({Right, &player1::TurnRight, 0.0f, 0.0f});
    state4->transitions.push_back({Left, &player1::TurnLeft, 0.0f, 0.0f});
    state4->transitions.push_back({Down, &player1::TurnDown, 0.0f, 0.0f});
    states[4] = state4;
    // Starting in Cloning lets the first direction choose the first moving state.
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, Cloning, 0.0f, owner));
    machine->name = "GridmoveSM";
    return machine;
}
