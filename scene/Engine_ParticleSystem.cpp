/*
 * Rebuilds one mesh of camera-facing quads from the particle array on every render and queues it
 * as a single blended item. The constructor sizes the mesh once, and Render then only overwrites
 * positions and colours in place. Update leaves the matrix alone because Render reads the parent's
 * directly. The quads depend on the renderer's current view matrix, so the camera has to be
 * applied before the node is drawn, as SceneGraph::RenderViewport does.
 */
#include "scene/Engine_ParticleSystem.h"

#include "core/math/Math_Matrix4x4.h"
#include "render/Renderer_IRenderer.h"
#include "scene/Engine_BoundingVolume.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Internal_RenderQueue.h"

namespace Engine {

ParticleSystem::ParticleSystem(Core::SmartPtr<Renderer::ITexture> texture, unsigned maximumCount)
    : m_texture(texture), m_particles(maximumCount)
{
    // Without a texture there is nothing to draw; the quads then have no size.
    if (m_texture) {
        m_textureWidth = static_cast<float>(m_texture->GetWidth());
        m_textureHeight = static_cast<float>(m_texture->GetHeight());
    }
    BuildMesh();
}

ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Node(other), m_texture(other.m_texture), m_particles(other.m_particles),
      m_mesh(static_cast<Mesh*>(other.m_mesh->Clone())), m_srcBlendFactor(other.m_srcBlendFactor),
      m_dstBlendFactor(other.m_dstBlendFactor), m_textureWidth(other.m_textureWidth),
      m_textureHeight(other.m_textureHeight), m_useLocalCoordinates(other.m_useLocalCoordinates)
{
}

ParticleSystem::~ParticleSystem() = default;

Core::Object* ParticleSystem::Clone() const { return CORE_NEW ParticleSystem(*this); }

void ParticleSystem::BuildMesh()
{
    const std::size_t n = m_particles.size();
    m_mesh = CORE_NEW Mesh();
    MeshPart part;
    part.firstIndex = 0;
    // The last index is inclusive and each particle takes six: two particles span indices 0 to 11.
    part.lastIndex = static_cast<uint32_t>(6 * n - 1);
    part.spare = -1;
    part.blended = 1;
    m_mesh->AddPart(part);
    m_mesh->ReservePositions(6 * n);
    m_mesh->ReserveColours(6 * n);
    // Two triangles per quad, in the same corner order as the positions written by Render;
    // changing one order without the other would distort the texture.
    static constexpr float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (std::size_t k = 0; k < n; ++k) {
        for (int i = 0; i < 6; ++i) {
            m_mesh->AddPosition(Math::Vector3(0.0f, 0.0f, 0.0f));
            m_mesh->AddColour(Math::Color(0.0f, 0.0f, 0.0f, 1.0f));
            // Vertices are not shared between triangles, so indices simply count up: particle 1
            // uses 6 to 11.
            m_mesh->AddIndex(static_cast<uint32_t>(6 * k + i));
            m_mesh->AddTextureCoordinate(uv[i][0], uv[i][1]);
        }
    }
}

void ParticleSystem::SetBoundingSize(float side)
{
    // A side of 100 gives x and y from -50 to 50, with z from -1 to 0.
    const float h = side / 2.0f;
    m_bounds.SetBox(BoxFromExtremes(Math::Vector3(-h, -h, -1.0f), Math::Vector3(h, h, 0.0f)));
}

void ParticleSystem::GetWorldBoundingBox(Math::BoundingBox& out)
{
    // The node's own matrix serves only when there is no parent to ask. The call also refreshes
    // the stored world box as a side effect.
    Math::Matrix4x4 parent = m_world;
    if (m_parent)
        m_parent->GetTransform(parent);
    m_bounds.Transform(parent);
    out = m_bounds.GetWorldBox();
}

void ParticleSystem::Update(float dt) { CallUpdateCallback(dt); }

void ParticleSystem::Draw(const Math::Frustum*) { Render(); }

void ParticleSystem::RenderTree() { Render(); }

void ParticleSystem::Render()
{
    RenderQueue* queue = GetRenderQueue();
    if (!m_visible || !queue || !m_texture || m_particles.empty())
        return;
    const Math::Matrix4x4 m = m_parent ? m_parent->GetWorldMatrix() : m_world;
    // Overlay systems skip culling, since the scene camera's frustum says nothing about them. With
    // no current scene the system is drawn without a test.
    if (!m_hudObject) {
        m_bounds.Transform(m);
        if (const SceneGraph* scene = SceneGraph::GetCurrent()) {
            const Math::Frustum frustum = scene->GetFrustum();
            if (frustum.Classify(m_bounds.GetWorldBox()) == Math::ClassifyResult::Outside)
                return;
        }
    }

    // The camera's rotation without its translation: quads turn to face the camera. The view is
    // the one the camera gave the renderer that draws this queue.
    Math::Matrix4x4 billboard;
    if (Renderer::IRenderer* renderer = queue->GetRenderer()) {
        Math::Matrix4x4 view = renderer->GetViewMatrix();
        // The inverse of the view matrix is the camera's placement in the world, and its upper 3
        // by 3 block is the camera's orientation.
        view.Invert();
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                billboard.At(row, column) = view.At(row, column);
    }

    Math::Matrix4x4 rotation;
    for (std::size_t k = 0; k < m_particles.size(); ++k) {
        const Particle& p = m_particles[k];
        Math::MakeRotationZ(rotation, p.rotation);
        // Applied right to left: the quad spins about its own centre, turns towards the camera,
        // then moves to the particle's position.
        const Math::Matrix4x4 w = Math::Matrix4x4::Translation(p.x, p.y, p.z) * billboard * rotation;
        // Half extents keep the quad centred: a texture 64 wide at scale 0.5 reaches 16 to each
        // side. At scale 0 all six corners coincide and nothing shows, which is how hidden
        // particles keep their slot in the mesh.
        const float hw = m_textureWidth * 0.5f * p.scaleX;
        const float hh = m_textureHeight * 0.5f * p.scaleY;
        const Math::Vector3 corners[6] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {hw, hh, 0}, {-hw, hh, 0}, {-hw, -hh, 0}};
        const Math::Color colour(p.r, p.g, p.b, p.a);
        for (std::size_t i = 0; i < 6; ++i) {
            m_mesh->SetPosition(6 * k + i, w * corners[i]);
            m_mesh->SetColour(6 * k + i, colour);
        }
    }

    RenderItem item;
    // The item refers to the live mesh, not a snapshot, so the queue has to be flushed before this
    // system renders again for another view.
    item.mesh = m_mesh;
    item.texture = m_texture;
    item.meshPart = 0;
    item.primitiveType = Renderer::PrimitiveTriangles;
    item.particle = true;
    item.blendSource = m_srcBlendFactor;
    item.blendDestination = m_dstBlendFactor;
    item.overlay = m_hudObject != 0;
    if (m_useLocalCoordinates) {
        // Here the vertices are still relative to the parent, whose matrix places them when the
        // item is drawn.
        item.worldMatrix = m;
    } else {
        // World-space particles still sort at their layer's depth.
        item.worldMatrix = Math::Matrix4x4();
        item.worldMatrix[14] = m[14];
    }
    queue->Submit(item);
}

} // namespace Engine
