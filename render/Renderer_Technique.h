#pragma once
// A technique: its passes, plus one saved state per state class those passes touch, through
// which a draw captures the renderer's values before a pass and puts them back afterwards.
#include <vector>

#include "core/Core_Object.h"
#include "render/Renderer_Pass.h"
#include "render/Renderer_State.h"

namespace Renderer {

class IRenderer;

class Technique : public Core::Object {
public:
    Technique() = default;
    // Every pass and saved state is cloned.
    Technique(const Technique& other);
    Core::Object* Clone() const override;

    void AddPass(Core::SmartPtr<Pass> pass) { m_passes.push_back(pass); }
    Core::SmartPtr<Pass> GetPass(int index) const { return m_passes[static_cast<std::size_t>(index)]; }
    int GetPassCount() const { return static_cast<int>(m_passes.size()); }

    // Adds a default-valued state for every class the passes use that the list lacks;
    // the list stays ordered by class with one entry per class.
    void BuildSavedStates();
    // Capture the renderer's current values of the saved classes / apply them back.
    // Without an argument they act on the process's renderer.
    void SaveStates();
    void RestoreStates();
    void SaveStates(IRenderer& renderer);
    void RestoreStates(IRenderer& renderer);

    const std::vector<Core::SmartPtr<State>>& GetSavedStates() const { return m_savedStates; }

private:
    std::vector<Core::SmartPtr<Pass>> m_passes;
    std::vector<Core::SmartPtr<State>> m_savedStates;
};

} // namespace Renderer
