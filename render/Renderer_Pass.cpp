/*
 * Keeps a list of states unique by run-time class and replays it on a renderer.
 */
#include "render/Renderer_Pass.h"

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Pass::Pass(const Pass& other) : Core::Object(other)
{
    m_states.reserve(other.m_states.size());
    // Clone is virtual, so each copy keeps its run-time class; sharing the pointers would let
    // edits to one pass alter the other.
    for (const auto& state : other.m_states)
        m_states.emplace_back(static_cast<State*>(state->Clone()));
}

Core::Object* Pass::Clone() const { return CORE_NEW Pass(*this); }

int Pass::SetState(Core::SmartPtr<State> state)
{
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        // The state must not be null, as the comparison dereferences it. With fog and line states
        // stored, a new line state takes index 1 and the count stays 2.
        if (StateTypeEqual(m_states[i], state)) {
            m_states[i] = state;
            return static_cast<int>(i);
        }
    }
    m_states.push_back(state);
    return static_cast<int>(m_states.size()) - 1;
}

void Pass::Apply() const
{
    Core::SmartPtr<IRenderer> renderer = GetRenderer();
    // Before a renderer exists this does nothing.
    if (renderer)
        Apply(*renderer);
}

void Pass::Apply(IRenderer& renderer) const
{
    for (const auto& state : m_states)
        state->Apply(renderer);
}

} // namespace Renderer
