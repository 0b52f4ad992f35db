#pragma once
// Hierarchical state machines with timed transitions, driven by the owner's per-frame update.
// A machine is itself a state, so machines nest. Callbacks and conditions are member functions
// of the owner type; the owner is handed in at call time and never counted.
#include <cstdint>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Plaxen {

template <class T>
class StateMachine;

template <class T>
class StateBase : public Core::Object {
public:
    using Callback = void (T::*)(float);
    using Condition = bool (T::*)(float);

    struct Transition {
        int32_t targetState = -1;
        Condition condition = nullptr;
        float holdTime = 0.0f;
        float heldTime = 0.0f;
    };

    explicit StateBase(float minTimeInState) : minTimeInState(minTimeInState) {}
    StateBase(const StateBase& other)
        : Core::Object(other), transitions(other.transitions), name(other.name), enterCallback(other.enterCallback),
          exitCallback(other.exitCallback), minTimeInState(other.minTimeInState)
    {
    }
    StateBase& operator=(const StateBase&) = delete;

    // The number of transitions is not stored: a record is read back into a state built with
    // the same transitions.
    void Save(Core::File& file) override
    {
        for (const Transition& t : transitions)
            file << t.targetState << t.holdTime << t.heldTime;
        file << name << minTimeInState;
    }
    void Load(Core::File& file) override
    {
        for (Transition& t : transitions)
            file >> t.targetState >> t.holdTime >> t.heldTime;
        file >> name >> minTimeInState;
    }

    virtual void SetEnterCallback(Callback callback) { enterCallback = callback; }
    virtual void SetExitCallback(Callback callback) { exitCallback = callback; }
    virtual StateBase* CloneState() const = 0;
    virtual void Reset(T* owner, float dt)
    {
        for (Transition& t : transitions)
            t.heldTime = 0.0f;
    }
    virtual void Update(T* owner, float dt) = 0;
    virtual void Enter(T* owner, float dt) { Call(enterCallback, owner, dt); }
    virtual void Exit(T* owner, float dt) { Call(exitCallback, owner, dt); }

    // The first transition, in list order, whose condition has held on consecutive evaluations
    // for its hold time; -1 when none fires.
    virtual int32_t EvaluateTransitions(T* owner, float dt)
    {
        for (Transition& t : transitions) {
            if (Ask(t.condition, owner, dt)) {
                t.heldTime += dt;
                if (t.holdTime <= t.heldTime) {
                    t.heldTime = 0.0f;
                    Reset(owner, dt);
                    return t.targetState;
                }
            } else {
                t.heldTime = 0.0f;
            }
        }
        return -1;
    }

    float GetMinTimeInState() const { return minTimeInState; }

    std::vector<Transition> transitions;
    Core::String name;

protected:
    static void Call(Callback callback, T* owner, float dt)
    {
        if (callback && owner)
            (owner->*callback)(dt);
    }
    static bool Ask(Condition condition, T* owner, float dt) { return condition && owner && (owner->*condition)(dt); }

    Callback enterCallback = nullptr;
    Callback exitCallback = nullptr;
    float minTimeInState;
};

template <class T>
class State : public StateBase<T> {
public:
    using typename StateBase<T>::Callback;

    explicit State(float minTimeInState) : StateBase<T>(minTimeInState) {}
    State(const State& other) : StateBase<T>(other), updateCallback(other.updateCallback) {}

    StateBase<T>* CloneState() const override { return CORE_NEW State(*this); }
    void Update(T* owner, float dt) override { StateBase<T>::Call(updateCallback, owner, dt); }
    virtual void SetUpdateCallback(Callback callback) { updateCallback = callback; }

private:
    Callback updateCallback = nullptr;
};

template <class T>
class StateMachine : public StateBase<T> {
public:
    using StateList = std::vector<Core::SmartPtr<StateBase<T>>>;

    StateMachine(const StateList& states, int initialState, float minTimeInState, T* owner)
        : StateBase<T>(minTimeInState), states(states), owner(owner), currentState(initialState),
          initialState(initialState)
    {
    }
    StateMachine(const StateMachine& other)
        : StateBase<T>(other), owner(other.owner), timeInState(other.timeInState), currentState(other.currentState),
          pendingState(other.pendingState), initialState(other.initialState), enterPending(other.enterPending)
    {
        states.reserve(other.states.size());
        for (const auto& state : other.states)
            states.emplace_back(state ? state->CloneState() : nullptr);
    }

    StateBase<T>* CloneState() const override { return CORE_NEW StateMachine(*this); }

    // Each state's record in index order, then the run-time fields. The machine's own
    // transitions, name and minimum time belong to the builder and are not stored.
    void Save(Core::File& file) override
    {
        for (const auto& state : states)
            if (state)
                state->Save(file);
        file << timeInState << currentState << pendingState << initialState << enterPending;
    }

    // A record whose state indices do not fit this machine (another build, a damaged file)
    // leaves the builder's targets in place and restarts the machine.
    void Load(Core::File& file) override
    {
        std::vector<std::vector<int32_t>> targets;
        targets.reserve(states.size());
        for (const auto& state : states) {
            targets.emplace_back();
            if (state)
                for (const auto& t : state->transitions)
                    targets.back().push_back(t.targetState);
        }
        const int32_t builtInitial = initialState;

        for (const auto& state : states)
            if (state)
                state->Load(file);
        file >> timeInState >> currentState >> pendingState >> initialState >> enterPending;

        if (IndicesValid())
            return;
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i])
                for (std::size_t j = 0; j < states[i]->transitions.size(); ++j)
                    states[i]->transitions[j].targetState = targets[i][j];
        initialState = builtInitial;
        Reset(owner, 0.0f);
    }

    void Reset(T* owner, float dt) override
    {
        timeInState = 0.0f;
        currentState = initialState;
        enterPending = true;
        pendingState = -1;
        for (const auto& state : states)
            if (state)
                state->Reset(owner, dt);
    }

    // One step: enter the state still to be entered, or carry out a pending switch, or evaluate
    // the current state's transitions once its minimum time has passed; then update the
    // (possibly new) current state.
    void Update(T* owner, float dt) override
    {
        if (!InRange(currentState))
            return;
        if (enterPending) {
            timeInState = 0.0f;
            enterPending = false;
            Current()->Enter(owner, dt);
            Current()->Update(owner, dt);
            return;
        }
        if (pendingState != -1) {
            timeInState = 0.0f;
            Current()->Exit(owner, dt);
            currentState = pendingState;
            pendingState = -1;
            if (!InRange(currentState))
                return;
            Current()->Enter(owner, dt);
            Current()->Update(owner, dt);
            return;
        }
        timeInState += dt;
        if (Current()->GetMinTimeInState() <= timeInState) {
            const int32_t target = Current()->EvaluateTransitions(owner, dt);
            if (target != -1 && InRange(target)) {
                timeInState = 0.0f;
                Current()->Exit(owner, dt);
                currentState = target;
                Current()->Enter(owner, dt);
            }
        }
        Current()->Update(owner, dt);
    }

    // Leaving a nested machine restarts it; its exit callback is not run.
    void Exit(T* owner, float dt) override { Reset(owner, dt); }

    virtual void Update(float dt)
    {
        if (owner)
            Update(owner, dt);
    }
    virtual void Reset(float dt)
    {
        if (owner)
            Reset(owner, dt);
    }

    void SetOwner(T* newOwner)
    {
        owner = newOwner;
        for (const auto& state : states)
            if (auto* machine = dynamic_cast<StateMachine*>(state.Get()))
                machine->SetOwner(newOwner);
    }
    T* GetOwner() const { return owner; }

    const StateList& GetStates() const { return states; }
    int32_t GetCurrentState() const { return currentState; }
    int32_t GetInitialState() const { return initialState; }
    int32_t GetPendingState() const { return pendingState; }
    float GetTimeInState() const { return timeInState; }
    bool IsEnterPending() const { return enterPending; }

private:
    bool InRange(int32_t index) const { return index >= 0 && static_cast<std::size_t>(index) < states.size(); }
    StateBase<T>* Current() const { return states[static_cast<std::size_t>(currentState)].Get(); }

    bool IndicesValid() const
    {
        if (!InRange(currentState) || !InRange(initialState) || (pendingState != -1 && !InRange(pendingState)))
            return false;
        for (const auto& state : states) {
            if (!state)
                return false;
            for (const auto& t : state->transitions)
                if (!InRange(t.targetState))
                    return false;
        }
        return true;
    }

    StateList states;
    T* owner;
    float timeInState = 0.0f;
    int32_t currentState;
    int32_t pendingState = -1;
    int32_t initialState;
    bool enterPending = true;
};

} // namespace Plaxen
