#pragma once
// A pass: the render states one draw needs, at most one per state class, applied in list order.
#include <vector>

#include "core/Core_Object.h"
#include "render/Renderer_State.h"

namespace Renderer {

class IRenderer;

class Pass : public Core::Object {
public:
    Pass() = default;
    // Every state is cloned.
    Pass(const Pass& other);
    Core::Object* Clone() const override;

    // Replaces the state of the same class in place, or appends; returns the state's index.
    int SetState(Core::SmartPtr<State> state);
    // Applies every state to the process's renderer, or to the given one.
    void Apply() const;
    void Apply(IRenderer& renderer) const;

    Core::SmartPtr<State> GetState(int index) const { return m_states[static_cast<std::size_t>(index)]; }
    int GetStateCount() const { return static_cast<int>(m_states.size()); }

private:
    std::vector<Core::SmartPtr<State>> m_states;
};

} // namespace Renderer
