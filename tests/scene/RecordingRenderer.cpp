/*
 * Holds the parts of the recording renderer that do more than store a value: the starting size,
 * the texture log, the draw snapshots and the colour clears. The three draw methods here differ
 * only in the numbers they hand to Record, which logs the name and copies the current state.
 */
#include "RecordingRenderer.h"

#include <algorithm>

namespace SceneTest {

RecordingRenderer::RecordingRenderer()
{
    display.width = 800;
    display.height = 600;
    m_viewport.width = 800;
    m_viewport.height = 600;
}

// Matches whole names, so counting "SetTexture" leaves out the "UnsetTexture" entries.
int RecordingRenderer::CountCalls(const std::string& name) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void RecordingRenderer::SetTexture(unsigned unit, Core::SmartPtr<Renderer::ITexture> texture)
{
    // A null texture is logged under its own name, so a test can tell unbinding from binding.
    calls.push_back(texture ? "SetTexture" : "UnsetTexture");
    m_textures[unit % 32] = texture;
}

void RecordingRenderer::Record(const std::string& kind, int first, int last, int count)
{
    calls.push_back(kind);
    DrawCall d;
    d.kind = kind;
    d.first = first;
    d.last = last;
    d.count = count;
    d.primitive = m_primitive;
    d.world = m_world;
    d.view = m_view;
    d.projection = m_projection;
    d.textureMatrix = m_textureMatrices[0];
    d.colour = m_colour;
    // The arrays are noted by address only; their contents are not copied.
    d.vertices = m_vertices;
    d.colours = m_colours;
    d.texCoords = m_texCoords;
    d.indices16 = m_indices16;
    d.indices32 = m_indices32;
    // Only unit 0's texture and texture matrix go into the snapshot.
    d.texture = m_textures[0].Get();
    d.viewport = m_viewport;
    d.scissor = m_ScissorState;
    d.blending = m_AlphaBlendingState;
    d.depth = m_DepthBufferState;
    d.texturing = m_TextureUnit0State;
    d.culling = m_CullingState;
    d.lighting = m_LightingState;
    d.alphaTest = m_AlphaTestingState;
    draws.push_back(d);
}

// `last` is inclusive: 4 to 7 counts 4 vertices.
void RecordingRenderer::DrawRange(int first, int last) { Record("DrawRange", first, last, last - first + 1); }

void RecordingRenderer::Draw(int count) { Record("Draw", 0, 0, count); }

void RecordingRenderer::DrawIndexedPrimitives(Renderer::PrimitiveType, int firstIndex, int primitiveCount)
{
    // Here the count is in primitives, not in indices or vertices, and `last` stays 0.
    Record("DrawIndexedPrimitives", firstIndex, 0, primitiveCount);
}

void RecordingRenderer::ClearColorBuffer(const Math::Color& colour)
{
    calls.push_back("ClearColorBuffer");
    clears.push_back(colour);
    // Pushed together with the colour, so clears[i] and clearScissors[i] belong to the same clear.
    clearScissors.push_back(m_ScissorState);
}

void RecordingRenderer::ClearBuffers(const Math::Color& colour, float, int)
{
    calls.push_back("ClearBuffers");
    clears.push_back(colour);
    clearScissors.push_back(m_ScissorState);
}

} // namespace SceneTest
