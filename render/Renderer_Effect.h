#pragma once
// Effects: how a mesh is drawn. An effect holds techniques (drawing uses technique 0, pass 0),
// 32 parameter slots (slot 1 is the texture of the item being drawn) and a blended flag that
// sends its items to the depth-sorted list. Every effect comes from one of the builders below.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "render/Renderer_Technique.h"

namespace Renderer {

class AlphaBlendingState;

class Effect : public Core::Object {
public:
    static constexpr int ParameterCount = 32;
    static constexpr int TextureParameter = 1;

    Effect() = default;
    // Shares the parameter objects; clones every technique.
    Effect(const Effect& other);
    Core::Object* Clone() const override;

    // Called for a particle item after its blend factors were written into the effect.
    virtual void OnItem();

    void AddTechnique(Core::SmartPtr<Technique> technique) { m_techniques.push_back(technique); }
    Core::SmartPtr<Technique> GetTechnique(int index) const
    {
        return m_techniques[static_cast<std::size_t>(index)];
    }
    int GetTechniqueCount() const { return static_cast<int>(m_techniques.size()); }

    void SetParameter(int index, Core::SmartPtr<Core::Object> object)
    {
        m_parameters[static_cast<std::size_t>(index)] = object;
    }
    Core::SmartPtr<Core::Object> GetParameter(int index) const
    {
        return m_parameters[static_cast<std::size_t>(index)];
    }
    // Drawing path: no reference taken.
    Core::Object* PeekParameter(int index) const { return m_parameters[static_cast<std::size_t>(index)].Get(); }
    Technique* PeekTechnique(int index) const { return m_techniques[static_cast<std::size_t>(index)].Get(); }

    bool IsBlended() const { return m_blended != 0; }
    void SetBlended(bool blended) { m_blended = blended ? 1 : 0; }

    // Blend factors of the item being drawn; only the particle effect uses them.
    void SetBlendFactors(uint32_t source, uint32_t destination)
    {
        m_sourceFactor = source;
        m_destinationFactor = destination;
    }
    uint32_t GetSourceFactor() const { return m_sourceFactor; }
    uint32_t GetDestinationFactor() const { return m_destinationFactor; }

protected:
    uint32_t m_sourceFactor = 6;      // source alpha
    uint32_t m_destinationFactor = 7; // one minus source alpha

private:
    std::vector<Core::SmartPtr<Technique>> m_techniques;
    Core::SmartPtr<Core::Object> m_parameters[ParameterCount];
    uint8_t m_blended = 0;
};

// Draws with per-item blend factors: OnItem writes them into the blending state of its pass.
class ParticleEffect : public Effect {
public:
    ParticleEffect() = default;
    // The copy keeps the factors and links to the blending state of its own cloned pass.
    ParticleEffect(const ParticleEffect& other);
    Core::Object* Clone() const override;
    void OnItem() override;

    void SetBlendingState(Core::SmartPtr<AlphaBlendingState> state);
    Core::SmartPtr<AlphaBlendingState> GetBlendingState() const;

private:
    Core::SmartPtr<AlphaBlendingState> m_blendingState;
};

// Bounding-volume and frustum meshes: depth test without writes, alpha blending, no culling.
Core::SmartPtr<Effect> CreateDefaultEffect();
// Modulated, linear, repeating texture on unit 0 with depth, blending, alpha test, no lighting
// and no culling.
Core::SmartPtr<Effect> CreateTexturedEffect();
// As the textured effect with nearest filtering, clamped to the edge, culling untouched.
Core::SmartPtr<Effect> CreateClampedTexturedEffect();
// Replaced texture and the depth test: viewport backgrounds.
Core::SmartPtr<Effect> CreateTextEffect();
// White current colour, modulated clamped texture, blended: the queue's unit quads.
Core::SmartPtr<Effect> CreateSpriteEffect();
// As the sprite effect with a repeating texture and per-item blend factors.
Core::SmartPtr<Effect> CreateParticleEffect();
// Untextured lines and points in the current colour.
Core::SmartPtr<Effect> CreateLineEffect();
Core::SmartPtr<Effect> CreatePointEffect();

} // namespace Renderer
