/*
 * Builds the machine that carries the head from cell to cell. It leaves "Cloning" by the first
 * turn transition that holds, repeats the chosen moving state until the step is done, and comes
 * back. A direction changed in the middle of a step therefore takes effect only at the next cell.
 */
#include "game/MyGame_player2.h"

// Four moving states that each run one step to the next cell centre, and "Cloning", where the
// head lays its piece and takes the turn of its direction.
Core::SmartPtr<player2::Machine> player2::CreateGridmoveSM(player2* owner)
{
    // These values are positions in the state list and serve as transition targets, so they must
    // match the states[] assignments below.
    enum { Down, Left, Right, Up, Cloning };
    Machine::StateList states(5);
    MachineState* state0 = CORE_NEW MachineState(0.0f);
    state0->name = "Down";
    state0->SetUpdateCallback(&player2::MoveDown);
    // The transition to the state itself keeps the step going while cellProgress is below
    // cellSize.
    state0->transitions.push_back({Down, &player2::StepNotDone, 0.0f, 0.0f});
    state0->transitions.push_back({Cloning, &player2::StepDone, 0.0f, 0.0f});
    states[0] = state0;
    MachineState* state1 = CORE_NEW MachineState(0.0f);
    state1->name = "Left";
    state1->SetUpdateCallback(&player2::MoveLeft);
    state1->transitions.push_back({Left, &player2::StepNotDone, 0.0f, 0.0f});
    state1->transitions.push_back({Cloning, &player2::StepDone, 0.0f, 0.0f});
    states[1] = state1;
    MachineState* state2 = CORE_NEW MachineState(0.0f);
    state2->name = "Right";
    state2->SetUpdateCallback(&player2::MoveRight);
    state2->transitions.push_back({Cloning, &player2::StepDone, 0.0f, 0.0f});
    state2->transitions.push_back({Right, &player2::StepNotDone, 0.0f, 0.0f});
    states[2] = state2;
    MachineState* state3 = CORE_NEW MachineState(0.0f);
    state3->name = "Up";
    state3->SetUpdateCallback(&player2::MoveUp);
    state3->transitions.push_back({Cloning, &player2::StepDone, 0.0f, 0.0f});
    state3->transitions.push_back({Up, &player2::StepNotDone, 0.0f, 0.0f});
    states[3] = state3;
    MachineState* state4 = CORE_NEW MachineState(0.0f);
    state4->name = "Cloning";
    // As an enter callback it scores and lays a piece once per arrival, not on each frame spent
    // waiting.
    state4->SetEnterCallback(&player2::PlaceTrailPiece);
    state4->transitions.push_back({Up, &player2::TurnUp, 0.0f, 0.0f});
    state4->transitions.push_back({Right, &player2::TurnRight, 0.0f, 0.0f});
    state4->transitions.push_back({Left, &player2::TurnLeft, 0.0f, 0.0f});
    state4->transitions.push_back({Down, &player2::TurnDown, 0.0f, 0.0f});
    states[4] = state4;
    // Starting in "Cloning" makes the head take a direction before its first step.
    Core::SmartPtr<Machine> machine(CORE_NEW Machine(states, Cloning, 0.0f, owner));
    machine->name = "GridmoveSM";
    return machine;
}
