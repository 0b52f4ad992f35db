/*
 * Holds geometry and feeds it to a renderer by one of two routes, client arrays or buffer objects.
 * Each route is a bracket of three calls: set or bind, draw one or more parts, then unset or
 * unbind. The part index matters only to the draw calls, so one setup can serve several parts of
 * the same mesh.
 */
#include "scene/Engine_Mesh.h"

namespace Engine {

Mesh::Mesh(const Mesh& other)
    : Core::Object(other), m_parts(other.m_parts), m_positions(other.m_positions),
      m_alternatePositions(other.m_alternatePositions), m_normals(other.m_normals),
      m_alternateNormals(other.m_alternateNormals), m_colours(other.m_colours),
      m_secondaryColours(other.m_secondaryColours), m_texCoords(other.m_texCoords), m_indices(other.m_indices),
      m_vertexBuffer(other.m_vertexBuffer), m_indexBuffer(other.m_indexBuffer), m_primitiveKind(other.m_primitiveKind)
{
    // Each effect is cloned so that changing one on the copy leaves the source mesh alone; the
    // reserve avoids regrowing the list during the loop.
    m_effects.reserve(other.m_effects.size());
    for (const auto& effect : other.m_effects)
        m_effects.emplace_back(static_cast<Renderer::Effect*>(effect->Clone()));
}

Core::Object* Mesh::Clone() const { return CORE_NEW Mesh(*this); }

// The buffer references and the primitive kind survive, so a mesh refilled after this still
// reports its old vertex buffer until SetBuffers replaces it.
void Mesh::Clear()
{
    m_parts.clear();
    m_positions.clear();
    m_alternatePositions.clear();
    m_normals.clear();
    m_alternateNormals.clear();
    m_colours.clear();
    m_secondaryColours.clear();
    m_texCoords.clear();
    m_indices.clear();
    m_effects.clear();
}

void Mesh::SetBuffers(Core::SmartPtr<Renderer::IBuffer> vertexBuffer, Core::SmartPtr<Renderer::IBuffer> indexBuffer)
{
    m_vertexBuffer = vertexBuffer;
    m_indexBuffer = indexBuffer;
}

void Mesh::SetArrays(Renderer::IRenderer& renderer, int) const
{
    // Alternate positions, when present, take the place of the base ones; normals follow the same
    // rule further down, independently of positions.
    if (!m_alternatePositions.empty())
        renderer.SetVertexArray(m_alternatePositions.data());
    else if (!m_positions.empty())
        renderer.SetVertexArray(m_positions.data());
    if (!m_indices.empty())
        renderer.SetIndexArray32(m_indices.data());
    if (!m_alternateNormals.empty())
        renderer.SetNormalArray(m_alternateNormals.data());
    else if (!m_normals.empty())
        renderer.SetNormalArray(m_normals.data());
    else
        renderer.SetNormalArray(nullptr);
    // Optional streams are set to null when empty, so that arrays from a previously drawn mesh are
    // not read with this one's indices.
    renderer.SetColorArray(m_colours.empty() ? nullptr : m_colours.data());
    renderer.SetSecondaryColorArray(m_secondaryColours.empty() ? nullptr : m_secondaryColours.data());
    renderer.SetTexCoordArray(0, m_texCoords.empty() ? nullptr : m_texCoords.data());
    renderer.SetPrimitiveType(static_cast<Renderer::PrimitiveType>(m_primitiveKind));
}

void Mesh::DrawPart(Renderer::IRenderer& renderer, int part) const
{
    const MeshPart& p = GetPart(part);
    renderer.DrawRange(static_cast<int>(p.firstIndex), static_cast<int>(p.lastIndex));
}

void Mesh::UnsetArrays(Renderer::IRenderer& renderer, int) const
{
    // The renderer was given raw pointers into this mesh's vectors, which go stale once a list
    // grows or the mesh is destroyed, so none is left behind.
    renderer.SetVertexArray(nullptr);
    renderer.SetIndexArray32(nullptr);
    renderer.SetNormalArray(nullptr);
    renderer.SetColorArray(nullptr);
    renderer.SetSecondaryColorArray(nullptr);
    renderer.SetTexCoordArray(0, nullptr);
}

void Mesh::BindBuffers(Renderer::IRenderer& renderer, int) const
{
    renderer.SetVertexBuffer(0, m_vertexBuffer);
    renderer.SetIndexBuffer(m_indexBuffer);
}

void Mesh::DrawPartBuffered(Renderer::IRenderer& renderer, int part) const
{
    const MeshPart& p = GetPart(part);
    // Drawn as triangles whatever the mesh's primitive kind.
    int indexCount = static_cast<int>(p.lastIndex) - static_cast<int>(p.firstIndex) + 1;
    // The last index is inclusive, hence the added one: a part from 6 to 17 has 12 indices and
    // draws 4 triangles. Indices beyond a multiple of three are dropped by the division.
    renderer.DrawIndexedPrimitives(Renderer::PrimitiveTriangles, static_cast<int>(p.firstIndex), indexCount / 3);
}

void Mesh::UnbindBuffers(Renderer::IRenderer& renderer, int) const
{
    renderer.SetVertexBuffer(0, nullptr);
    renderer.SetIndexBuffer(nullptr);
}

} // namespace Engine
