/*
 * Advances a vector of floats by one step with Euler, Heun or fourth-order Runge-Kutta. Each Step
 * asks the derivative function for slopes through Evaluate, builds the new values in derivative
 * and copies them into state, so after a step derivative holds the new state rather than a slope.
 * The function and its user data are not saved, so whoever loads a solver has to set them before
 * stepping; without a function the slopes are zero and only time advances.
 */
#include "physics/Physics_ODESolver.h"

#include <algorithm>

#include "core/Core_File.h"

namespace Physics2D {

// derivative is copied from the initial state only to give it the right size.
ODESolver::ODESolver(DerivativeFunction function, const std::vector<float>& initialState, void* data)
    : derivativeFunction(function), state(initialState), derivative(initialState), userData(data)
{
}

// in and out may be the same vector, as in the later stages. An out shorter than in would be
// overrun, so it gets zeros instead.
void ODESolver::Evaluate(float t, const std::vector<float>& in, std::vector<float>& out) const
{
    if (derivativeFunction && !in.empty() && in.size() <= out.size())
        derivativeFunction(t, in.data(), out.data(), userData);
    else
        std::fill(out.begin(), out.end(), 0.0f);
}

// Loaded vectors can differ in length, so a step covers the shortest: sizes 3, 3 and 2 give 2.
std::size_t ODESolver::Entries(std::initializer_list<const std::vector<float>*> vectors) const
{
    std::size_t n = derivative.size();
    for (const std::vector<float>* v : vectors)
        n = std::min(n, v->size());
    return n;
}

void ODESolver::Save(Core::File& file) { file << state << derivative << time; }

void ODESolver::Load(Core::File& file) { file >> state >> derivative >> time; }

void ODESolverEuler::Step(float h)
{
    Evaluate(time, state, derivative);
    std::size_t n = Entries({&state});
    for (std::size_t i = 0; i < n; ++i)
        derivative[i] = state[i] + h * derivative[i];
    std::copy(derivative.begin(), derivative.begin() + static_cast<std::ptrdiff_t>(n), state.begin());
    time += h;
}

ODESolverHeun::ODESolverHeun(DerivativeFunction function, const std::vector<float>& initialState, void* data)
    : ODESolver(function, initialState, data), stage(initialState)
{
}

void ODESolverHeun::Step(float h)
{
    std::size_t n = Entries({&state, &stage});
    Evaluate(time, state, derivative);
    for (std::size_t i = 0; i < n; ++i)
        stage[i] = state[i] + h * derivative[i];
    Evaluate(time + h, stage, stage);
    // For a slope equal to the state, with state 1 and h 0.1: the first slope is 1, the trial
    // value 1.1, the second slope 1.1, and the result 1 + 2.1 * 0.05 = 1.105.
    for (std::size_t i = 0; i < n; ++i)
        derivative[i] = state[i] + (derivative[i] + stage[i]) * (h * 0.5f);
    std::copy(derivative.begin(), derivative.begin() + static_cast<std::ptrdiff_t>(n), state.begin());
    time += h;
}

void ODESolverHeun::Save(Core::File& file)
{
    ODESolver::Save(file);
    file << stage;
}

void ODESolverHeun::Load(Core::File& file)
{
    ODESolver::Load(file);
    file >> stage;
}

ODESolverRungeKuttaN4::ODESolverRungeKuttaN4(DerivativeFunction function, const std::vector<float>& initialState,
                                             void* data)
    : ODESolver(function, initialState, data), firstStage(initialState), stage1(initialState), stage2(initialState),
      stage3(initialState)
{
}

// Each numbered stage vector first holds a trial state and is then overwritten by the slope there.
// state must stay unchanged until the last copy, since every stage starts from it.
void ODESolverRungeKuttaN4::Step(float h)
{
    std::size_t n = Entries({&state, &firstStage, &stage1, &stage2, &stage3});
    float half = h * 0.5f;
    Evaluate(time, state, firstStage);
    for (std::size_t i = 0; i < n; ++i)
        stage1[i] = state[i] + half * firstStage[i];
    Evaluate(time + half, stage1, stage1);
    for (std::size_t i = 0; i < n; ++i)
        stage2[i] = state[i] + half * stage1[i];
    Evaluate(time + half, stage2, stage2);
    for (std::size_t i = 0; i < n; ++i)
        stage3[i] = state[i] + h * stage2[i];
    Evaluate(time + h, stage3, stage3);
    // The weight is the float 0.166667, not exactly one sixth.
    for (std::size_t i = 0; i < n; ++i)
        derivative[i] =
            state[i] + (firstStage[i] + 2.0f * stage1[i] + 2.0f * stage2[i] + stage3[i]) * (h * 0.166667f);
    std::copy(derivative.begin(), derivative.begin() + static_cast<std::ptrdiff_t>(n), state.begin());
    time += h;
}

void ODESolverRungeKuttaN4::Save(Core::File& file)
{
    ODESolver::Save(file);
    file << firstStage << stage1 << stage2 << stage3;
}

void ODESolverRungeKuttaN4::Load(Core::File& file)
{
    ODESolver::Load(file);
    file >> firstStage >> stage1 >> stage2 >> stage3;
}

CORE_REGISTER_CLASS(ODESolverEuler)
CORE_REGISTER_CLASS(ODESolverHeun)
CORE_REGISTER_CLASS(ODESolverRungeKuttaN4)

} // namespace Physics2D
