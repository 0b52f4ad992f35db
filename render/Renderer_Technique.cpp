/*
 * Copies techniques and maintains the states that bracket a draw. BuildSavedStates must run after
 * the passes have their states; SaveStates then captures into that list, and RestoreStates applies
 * the same objects. Restoring without a save would apply whatever values they last held.
 */
#include "render/Renderer_Technique.h"

#include <algorithm>

#include "render/Renderer_IRenderer.h"

namespace Renderer {

Technique::Technique(const Technique& other) : Core::Object(other)
{
    m_passes.reserve(other.m_passes.size());
    for (const auto& pass : other.m_passes)
        m_passes.emplace_back(static_cast<Pass*>(pass->Clone()));
    m_savedStates.reserve(other.m_savedStates.size());
    for (const auto& state : other.m_savedStates)
        m_savedStates.emplace_back(static_cast<State*>(state->Clone()));
}

Core::Object* Technique::Clone() const { return CORE_NEW Technique(*this); }

void Technique::BuildSavedStates()
{
    for (const auto& pass : m_passes) {
        for (int i = 0; i < pass->GetStateCount(); ++i) {
            // Cloning gives an object of the same concrete class without changing the pass's own
            // state; SetDefaults then resets the clone.
            Core::SmartPtr<State> saved(static_cast<State*>(pass->GetState(i)->Clone()));
            saved->SetDefaults();
            m_savedStates.push_back(saved);
            // Stable, so a class already in the list keeps its first entry.
            std::stable_sort(m_savedStates.begin(), m_savedStates.end(), StateTypeLess);
            // unique drops only adjacent duplicates, hence the sort first. Passes using classes A,
            // B and B, C leave three entries.
            m_savedStates.erase(std::unique(m_savedStates.begin(), m_savedStates.end(), StateTypeEqual),
                                m_savedStates.end());
        }
    }
}

void Technique::SaveStates()
{
    Core::SmartPtr<IRenderer> renderer = GetRenderer();
    if (renderer)
        SaveStates(*renderer);
}

void Technique::RestoreStates()
{
    Core::SmartPtr<IRenderer> renderer = GetRenderer();
    if (renderer)
        RestoreStates(*renderer);
}

void Technique::SaveStates(IRenderer& renderer)
{
    for (const auto& state : m_savedStates)
        state->Capture(renderer);
}

void Technique::RestoreStates(IRenderer& renderer)
{
    for (const auto& state : m_savedStates)
        state->Apply(renderer);
}

} // namespace Renderer
