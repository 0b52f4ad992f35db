#pragma once
// Integrators: advance a small vector of float state values by one step of an ordinary
// differential equation whose derivative a caller-supplied function computes.
#include <vector>

#include "core/Core_Object.h"

namespace Physics2D {

// Writes the derivative of state at time t, one value per entry. state and derivative may be
// the same array.
using DerivativeFunction = void (*)(float t, const float* state, float* derivative, void* userData);

class ODESolver : public Core::Object {
public:
    ODESolver() = default;
    ODESolver(DerivativeFunction function, const std::vector<float>& initialState, void* userData);

    virtual void Step(float h) = 0;

    std::vector<float>& GetState() { return state; }
    const std::vector<float>& GetState() const { return state; }
    float GetTime() const { return time; }
    DerivativeFunction GetDerivativeFunction() const { return derivativeFunction; }
    void SetDerivativeFunction(DerivativeFunction function) { derivativeFunction = function; }
    void* GetUserData() const { return userData; }
    void SetUserData(void* data) { userData = data; }

    // The state, the derivative (each a u32 count and floats), then the time.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

protected:
    // f(t, in, out); without a function the derivative is zero.
    void Evaluate(float t, const std::vector<float>& in, std::vector<float>& out) const;
    // Entries every vector of the step has.
    std::size_t Entries(std::initializer_list<const std::vector<float>*> vectors) const;

    DerivativeFunction derivativeFunction = nullptr;
    std::vector<float> state;
    std::vector<float> derivative;
    float time = 0.0f;
    void* userData = nullptr;
};

class ODESolverEuler : public ODESolver {
    CORE_OBJECT_NAME(ODESolverEuler, "Physics2D::ODESolverEuler")
public:
    using ODESolver::ODESolver;
    Core::Object* Clone() const override { return CORE_NEW ODESolverEuler(*this); }
    void Step(float h) override;
};

class ODESolverHeun : public ODESolver {
    CORE_OBJECT_NAME(ODESolverHeun, "Physics2D::ODESolverHeun")
public:
    ODESolverHeun() = default;
    ODESolverHeun(DerivativeFunction function, const std::vector<float>& initialState, void* userData);
    Core::Object* Clone() const override { return CORE_NEW ODESolverHeun(*this); }
    void Step(float h) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    std::vector<float> stage;
};

class ODESolverRungeKuttaN4 : public ODESolver {
    CORE_OBJECT_NAME(ODESolverRungeKuttaN4, "Physics2D::ODESolverRungeKuttaN4")
public:
    ODESolverRungeKuttaN4() = default;
    ODESolverRungeKuttaN4(DerivativeFunction function, const std::vector<float>& initialState, void* userData);
    Core::Object* Clone() const override { return CORE_NEW ODESolverRungeKuttaN4(*this); }
    void Step(float h) override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

private:
    std::vector<float> firstStage;
    std::vector<float> stage1;
    std::vector<float> stage2;
    std::vector<float> stage3;
};

} // namespace Physics2D
