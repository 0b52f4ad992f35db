#pragma once
// Particle-system nodes: a fixed number of textured quads that always face the camera, all in
// one mesh and one render item. The node simulates nothing: its owner writes every particle's
// state into the array each frame, and hides a particle by giving it scale 0.
#include <cstdint>
#include <vector>

#include "core/math/Math_BoundingBox.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Mesh.h"
#include "scene/Engine_Node.h"

namespace Engine {

// Ten floats, contiguous: owners write the array through a pointer to the first record.
struct Particle {
    float x = 0, y = 0, z = 0;
    float scaleX = 0, scaleY = 0;
    float rotation = 0; // degrees, counter-clockwise
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(Particle) == 40, "particle records are ten packed floats");

class ParticleSystem : public Node {
public:
    // Quads of the texture's size (times each particle's scale); all particles start at zero.
    ParticleSystem(Core::SmartPtr<Renderer::ITexture> texture, unsigned maximumCount);
    // Particles, blend factors and sizes copied, texture shared, mesh cloned.
    ParticleSystem(const ParticleSystem& other);
    ~ParticleSystem() override;

    Core::Object* Clone() const override;

    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    // The array, for the owner to write in place; its length never changes.
    Particle* GetParticles() { return m_particles.data(); }
    unsigned GetParticleCount() const { return static_cast<unsigned>(m_particles.size()); }
    // Bounds: a square of that side around the parent's origin, one unit deep behind it.
    void SetBoundingSize(float side);
    // Set: particles are in the parent's coordinates; clear: in world coordinates.
    void SetUseLocalCoordinates(bool local) { m_useLocalCoordinates = local ? 1 : 0; }
    bool GetUseLocalCoordinates() const { return m_useLocalCoordinates != 0; }
    void SetSrcBlendFactor(uint32_t factor) { m_srcBlendFactor = factor; }
    uint32_t GetSrcBlendFactor() const { return m_srcBlendFactor; }
    void SetDstBlendFactor(uint32_t factor) { m_dstBlendFactor = factor; }
    uint32_t GetDstBlendFactor() const { return m_dstBlendFactor; }
    Core::SmartPtr<Mesh> GetMesh() const { return m_mesh; }
    Core::SmartPtr<Renderer::ITexture> GetTexture() const { return m_texture; }
    void GetWorldBoundingBox(Math::BoundingBox& out);

private:
    void BuildMesh();

    Core::SmartPtr<Renderer::ITexture> m_texture;
    std::vector<Particle> m_particles;
    Core::SmartPtr<Mesh> m_mesh;
    uint32_t m_srcBlendFactor = 6; // source alpha
    uint32_t m_dstBlendFactor = 7; // one minus source alpha
    float m_textureWidth = 0.0f;
    float m_textureHeight = 0.0f;
    uint8_t m_useLocalCoordinates = 1;
};

} // namespace Engine
