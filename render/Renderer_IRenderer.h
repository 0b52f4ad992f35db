#pragma once
// The renderer interface: the only way the rest of the system reaches the graphics hardware.
// One OpenGL renderer exists; everything but the rendering application finds it through
// GetRenderer.
#include <cstdint>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Vector2D.h"
#include "core/math/Math_Vector3.h"
#include "render/Renderer_TexturingState.h"

namespace PAL {
class Window;
}

namespace Renderer {

class Material;
class NormalizeNormalsState;
class LightingState;
class LineState;
class PointState;
class DitheringState;
class TriangleOffsetState;
class StencilBufferState;
class DepthBufferState;
class ShadingState;
class FillingState;
class FogState;
class CullingState;
class AlphaTestingState;
class AlphaBlendingState;
class ScissorState;
class ColorMaskState;
class ITexture;
class Light;
class Surface;

enum PrimitiveType : uint32_t { // any other value draws nothing
    PrimitivePoints = 0,
    PrimitiveLines = 1,
    PrimitiveLineStrip = 2,
    PrimitiveNone = 3,
    PrimitiveTriangles = 4,
    PrimitiveTriangleStrip = 5,
    PrimitiveTriangleFan = 6,
};

// What the renderer is built from and keeps: window size, the full-screen mode's refresh rate,
// the pixel format's depths and samples, the window, and the display and sync switches.
struct DisplayDescription {
    DisplayDescription() = default;
    // Width and height; refresh rate and colour bits of the current display mode; no samples,
    // 24 depth bits, 8 stencil bits, no window, windowed, no vertical sync.
    DisplayDescription(int32_t width, int32_t height);

    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    int32_t samples = 0;
    int32_t colorBits = 0;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    PAL::Window* window = nullptr; // not owned
    uint8_t fullScreen = 0;
    uint8_t verticalSync = 0;
};

// Window pixels, origin bottom left, and the depth range.
struct ViewportRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float nearZ = 0.0f;
    float farZ = 1.0f;
};

// Fixed answer of the renderer; nothing interprets it.
struct RendererInfo {
    uint8_t byte0 = 0;
    int32_t value = 1;
    uint8_t byte1 = 0;
};

// Vertex or index buffer object. No class implements it; the renderer only passes it through.
class IBuffer : public Core::Object {
public:
    virtual bool Is32Bit() const = 0;
    virtual void Bind() = 0;
    virtual void Unbind() = 0;
    virtual const void* GetIndexData() const = 0;
};

class IRenderer : public Core::Object {
public:
    // Render states (set copies into the renderer's record and applies; get copies out).
    virtual void SetMaterial(const Material& state) = 0;
    virtual void SetNormalizeNormalsState(const NormalizeNormalsState& state) = 0;
    virtual void SetLightingState(const LightingState& state) = 0;
    virtual void SetTextureUnit7State(const TextureUnit7State& state) = 0;
    virtual void SetTextureUnit6State(const TextureUnit6State& state) = 0;
    virtual void SetTextureUnit5State(const TextureUnit5State& state) = 0;
    virtual void SetTextureUnit4State(const TextureUnit4State& state) = 0;
    virtual void SetTextureUnit3State(const TextureUnit3State& state) = 0;
    virtual void SetTextureUnit2State(const TextureUnit2State& state) = 0;
    virtual void SetTextureUnit1State(const TextureUnit1State& state) = 0;
    virtual void SetTextureUnit0State(const TextureUnit0State& state) = 0;
    virtual void SetLineState(const LineState& state) = 0;
    virtual void SetPointState(const PointState& state) = 0;
    virtual void SetDitheringState(const DitheringState& state) = 0;
    virtual void SetTriangleOffsetState(const TriangleOffsetState& state) = 0;
    virtual void SetStencilBufferState(const StencilBufferState& state) = 0;
    virtual void SetDepthBufferState(const DepthBufferState& state) = 0;
    virtual void SetShadingState(const ShadingState& state) = 0;
    virtual void SetFillingState(const FillingState& state) = 0;
    virtual void SetFogState(const FogState& state) = 0;
    virtual void SetCullingState(const CullingState& state) = 0;
    virtual void SetAlphaTestingState(const AlphaTestingState& state) = 0;
    virtual void SetAlphaBlendingState(const AlphaBlendingState& state) = 0;
    virtual void SetScissorState(const ScissorState& state) = 0;
    virtual void SetColorMaskState(const ColorMaskState& state) = 0;
    virtual void GetMaterial(Material& state) = 0;
    virtual void GetNormalizeNormalsState(NormalizeNormalsState& state) = 0;
    virtual void GetLightingState(LightingState& state) = 0;
    virtual void GetTextureUnit7State(TextureUnit7State& state) = 0;
    virtual void GetTextureUnit6State(TextureUnit6State& state) = 0;
    virtual void GetTextureUnit5State(TextureUnit5State& state) = 0;
    virtual void GetTextureUnit4State(TextureUnit4State& state) = 0;
    virtual void GetTextureUnit3State(TextureUnit3State& state) = 0;
    virtual void GetTextureUnit2State(TextureUnit2State& state) = 0;
    virtual void GetTextureUnit1State(TextureUnit1State& state) = 0;
    virtual void GetTextureUnit0State(TextureUnit0State& state) = 0;
    virtual void GetLineState(LineState& state) = 0;
    virtual void GetPointState(PointState& state) = 0;
    virtual void GetDitheringState(DitheringState& state) = 0;
    virtual void GetTriangleOffsetState(TriangleOffsetState& state) = 0;
    virtual void GetStencilBufferState(StencilBufferState& state) = 0;
    virtual void GetDepthBufferState(DepthBufferState& state) = 0;
    virtual void GetShadingState(ShadingState& state) = 0;
    virtual void GetFillingState(FillingState& state) = 0;
    virtual void GetFogState(FogState& state) = 0;
    virtual void GetCullingState(CullingState& state) = 0;
    virtual void GetAlphaTestingState(AlphaTestingState& state) = 0;
    virtual void GetAlphaBlendingState(AlphaBlendingState& state) = 0;
    virtual void GetScissorState(ScissorState& state) = 0;
    virtual void GetColorMaskState(ColorMaskState& state) = 0;

    // Textures and lights.
    virtual void SetTexture(unsigned unit, Core::SmartPtr<ITexture> texture) = 0;
    virtual Core::SmartPtr<ITexture> GetTexture(unsigned unit) = 0;
    virtual void SetLight(unsigned index, Core::SmartPtr<Light> light) = 0;
    virtual Core::SmartPtr<Light> GetLight(unsigned index) = 0;
    virtual void SetTexGenPlane(const Math::Color& plane) = 0;
    virtual void SetCurrentColor(const Math::Color& colour) = 0;
    virtual Math::Color GetCurrentColor() = 0;

    // Client arrays: borrowed, valid until the next draw that uses them; null disables.
    virtual void SetVertexArray(const Math::Vector3* vertices) = 0;
    virtual void SetNormalArray(const Math::Vector3* normals) = 0;
    virtual void SetColorArray(const Math::Color* colours) = 0;
    virtual void SetSecondaryColorArray(const Math::Color* colours) = 0;
    virtual void SetTexCoordArray(unsigned unit, const Math::Vector2D* coordinates) = 0;
    virtual void SetIndexArray32(const uint32_t* indices) = 0;
    virtual void SetIndexArray16(const uint16_t* indices) = 0;
    virtual void SetPrimitiveType(PrimitiveType type) = 0;
    virtual PrimitiveType GetPrimitiveType() = 0;

    // Drawing.
    virtual void DrawRange(int first, int last) = 0;
    virtual void Draw(int count) = 0;
    virtual void DrawPrimitives(PrimitiveType type, int firstVertex, int primitiveCount) = 0;
    virtual void DrawIndexedPrimitives(PrimitiveType type, int firstIndex, int primitiveCount) = 0;
    virtual void SetVertexBuffer(unsigned stream, Core::SmartPtr<IBuffer> buffer) = 0;
    virtual void SetIndexBuffer(Core::SmartPtr<IBuffer> buffer) = 0;
    virtual void DrawSurface(Core::SmartPtr<Surface> surface, int x, int y, int sourceX, int sourceY, int width,
                             int height, bool mirrorHorizontally, bool mirrorVertically) = 0;
    virtual void DrawRect(float x1, float y1, float x2, float y2) = 0;
    virtual void SetLineStippleEnabled(bool enabled) = 0;
    virtual bool IsLineStippleEnabled() = 0;
    virtual void SetLineStipplePattern(uint16_t pattern) = 0;
    virtual uint16_t GetLineStipplePattern() = 0;
    virtual void SetLineStippleFactor(int factor) = 0;
    virtual int GetLineStippleFactor() = 0;
    virtual void Present() = 0;

    // Viewport, matrices and projection.
    virtual void SetViewport(const ViewportRect& viewport) = 0;
    virtual ViewportRect GetViewport() = 0;
    virtual void SetWorldMatrix(const Math::Matrix4x4& matrix) = 0;
    virtual Math::Matrix4x4 GetWorldMatrix() = 0;
    virtual void SetViewMatrix(const Math::Matrix4x4& matrix) = 0;
    virtual Math::Matrix4x4 GetViewMatrix() = 0;
    virtual void SetProjectionMatrix(const Math::Matrix4x4& matrix) = 0;
    virtual Math::Matrix4x4 GetProjectionMatrix() = 0;
    virtual void SetTextureMatrix(unsigned unit, const Math::Matrix4x4& matrix) = 0;
    virtual Math::Matrix4x4 GetTextureMatrix(unsigned unit) = 0;
    virtual bool Project(Math::Vector3& out, const Math::Vector3& objectPoint) = 0;
    virtual bool UnProject(Math::Vector3& out, const Math::Vector3& windowPoint) = 0;

    // Clears and read-back.
    virtual void ClearColorBuffer(const Math::Color& colour) = 0;
    virtual void ClearDepthBuffer(float depth) = 0;
    virtual void ClearStencilBuffer(int stencil) = 0;
    virtual void ClearBuffers(const Math::Color& colour, float depth, int stencil) = 0;
    // The back buffer's RGB rows, bottom row first; the vector is sized here.
    virtual void ReadFrameBuffer(std::vector<uint8_t>& pixels) = 0;

    // Display.
    virtual void SetDisplayDescription(const DisplayDescription& description) = 0;
    virtual DisplayDescription GetDisplayDescription() = 0;
    virtual RendererInfo GetInfo() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void SetVSync(bool enabled) = 0;
    virtual bool GetVSync() = 0;
};

// Builds the OpenGL renderer on the description's window and records it as the renderer of
// the process (the record holds no reference).
Core::SmartPtr<IRenderer> CreateRenderer(const DisplayDescription& description);
// The renderer of the process; null before CreateRenderer.
Core::SmartPtr<IRenderer> GetRenderer();
// Makes a renderer the process-wide one again, its context current and its window the
// display's: after another renderer was made or destroyed while this one ran.
void MakeCurrentRenderer(IRenderer* renderer);
// Whether the renderer's GL extension list holds the name exactly.
bool IsExtensionSupported(const Core::String& name);

} // namespace Renderer
