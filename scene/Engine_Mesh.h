#pragma once
// Shared indexed geometry: parallel vertex lists, an index list and parts that cut the index
// list into separately drawable ranges. Builders reserve the lists once; per frame only
// positions and colours are overwritten in place, so drawing never reallocates.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Vector2D.h"
#include "core/math/Math_Vector3.h"
#include "render/Renderer_Effect.h"
#include "render/Renderer_IRenderer.h"

namespace Engine {

struct MeshPart {
    uint32_t firstIndex = 0;
    uint32_t lastIndex = 0; // inclusive
    int32_t spare = -1;
    uint8_t blended = 0; // items drawing this part go to the depth-sorted list
};

class Mesh : public Core::Object {
public:
    Mesh() = default;
    // Lists copied, effects cloned, buffers shared.
    Mesh(const Mesh& other);
    Core::Object* Clone() const override;

    void AddPart(const MeshPart& part) { m_parts.push_back(part); }
    void AddPosition(const Math::Vector3& position) { m_positions.push_back(position); }
    void AddColour(const Math::Color& colour) { m_colours.push_back(colour); }
    void AddTextureCoordinate(float u, float v) { m_texCoords.emplace_back(u, v); }
    void AddIndex(uint32_t index) { m_indices.push_back(index); }
    void AddEffect(Core::SmartPtr<Renderer::Effect> effect) { m_effects.push_back(effect); }
    void ReservePositions(std::size_t n) { m_positions.reserve(n); }
    void ReserveColours(std::size_t n) { m_colours.reserve(n); }
    void ReserveTextureCoordinates(std::size_t n) { m_texCoords.reserve(n); }
    // Empties every list, parts and effects included.
    void Clear();

    const MeshPart& GetPart(int index) const { return m_parts[static_cast<std::size_t>(index)]; }
    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    void SetPosition(std::size_t index, const Math::Vector3& position) { m_positions[index] = position; }
    void SetColour(std::size_t index, const Math::Color& colour) { m_colours[index] = colour; }

    const std::vector<Math::Vector3>& GetPositions() const { return m_positions; }
    std::vector<Math::Vector3>& GetAlternatePositions() { return m_alternatePositions; }
    std::vector<Math::Vector3>& GetNormals() { return m_normals; }
    std::vector<Math::Vector3>& GetAlternateNormals() { return m_alternateNormals; }
    const std::vector<Math::Color>& GetColours() const { return m_colours; }
    std::vector<Math::Color>& GetSecondaryColours() { return m_secondaryColours; }
    const std::vector<Math::Vector2D>& GetTextureCoordinates() const { return m_texCoords; }
    const std::vector<uint32_t>& GetIndices() const { return m_indices; }
    const std::vector<Core::SmartPtr<Renderer::Effect>>& GetEffects() const { return m_effects; }

    Core::SmartPtr<Renderer::IBuffer> GetVertexBuffer() const { return m_vertexBuffer; }
    Core::SmartPtr<Renderer::IBuffer> GetIndexBuffer() const { return m_indexBuffer; }
    void SetBuffers(Core::SmartPtr<Renderer::IBuffer> vertexBuffer, Core::SmartPtr<Renderer::IBuffer> indexBuffer);
    bool HasVertexBuffer() const { return static_cast<bool>(m_vertexBuffer); }

    uint32_t GetPrimitiveKind() const { return m_primitiveKind; }
    void SetPrimitiveKind(uint32_t kind) { m_primitiveKind = kind; }

    // Drawing through the renderer's client arrays; the part index names the range to draw.
    void SetArrays(Renderer::IRenderer& renderer, int part) const;
    void DrawPart(Renderer::IRenderer& renderer, int part) const;
    void UnsetArrays(Renderer::IRenderer& renderer, int part) const;
    // The same through buffer objects.
    void BindBuffers(Renderer::IRenderer& renderer, int part) const;
    void DrawPartBuffered(Renderer::IRenderer& renderer, int part) const;
    void UnbindBuffers(Renderer::IRenderer& renderer, int part) const;

private:
    std::vector<MeshPart> m_parts;
    std::vector<Math::Vector3> m_positions;
    std::vector<Math::Vector3> m_alternatePositions;
    std::vector<Math::Vector3> m_normals;
    std::vector<Math::Vector3> m_alternateNormals;
    std::vector<Math::Color> m_colours;
    std::vector<Math::Color> m_secondaryColours;
    std::vector<Math::Vector2D> m_texCoords;
    std::vector<uint32_t> m_indices;
    std::vector<Core::SmartPtr<Renderer::Effect>> m_effects;
    Core::SmartPtr<Renderer::IBuffer> m_vertexBuffer;
    Core::SmartPtr<Renderer::IBuffer> m_indexBuffer;
    uint32_t m_primitiveKind = Renderer::PrimitiveTriangles;
};

} // namespace Engine
