#pragma once
// The renderer on OpenGL 1.x with GLU and a few extensions, drawing into a PAL::Window.
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_AlphaTestingState.h"
#include "render/Renderer_ColorMaskState.h"
#include "render/Renderer_CullingState.h"
#include "render/Renderer_DepthBufferState.h"
#include "render/Renderer_DitheringState.h"
#include "render/Renderer_FillingState.h"
#include "render/Renderer_FogState.h"
#include "render/Renderer_IRenderer.h"
#include "render/Renderer_Light.h"
#include "render/Renderer_LightingState.h"
#include "render/Renderer_LineState.h"
#include "render/Renderer_MaterialState.h"
#include "render/Renderer_NormalizeNormalsState.h"
#include "render/Renderer_PointState.h"
#include "render/Renderer_ScissorState.h"
#include "render/Renderer_ShadingState.h"
#include "render/Renderer_StencilBufferState.h"
#include "render/Renderer_Surface.h"
#include "render/Renderer_Texture.h"
#include "render/Renderer_TriangleOffsetState.h"

namespace Renderer {

class OGLRenderer;

// A drawing deferred to the next Present.
class RasterCommand : public Core::Object {
public:
    virtual void Execute(OGLRenderer& renderer) = 0;
};

class DrawSurfaceCommand : public RasterCommand {
public:
    DrawSurfaceCommand(Core::SmartPtr<Surface> surface, int x, int y, int sourceX, int sourceY, int width,
                       int height, bool mirrorHorizontally, bool mirrorVertically);
    void Execute(OGLRenderer& renderer) override;

private:
    Core::SmartPtr<Surface> m_surface;
    int32_t m_x, m_y, m_sourceX, m_sourceY, m_width, m_height;
    uint8_t m_mirrorHorizontally, m_mirrorVertically;
};

// "\OpenGLErrors.txt", open while diagnostics are on. Nothing is written to it.
class OGLErrorLog {
public:
    OGLErrorLog();
    ~OGLErrorLog();
    OGLErrorLog(const OGLErrorLog&) = delete;
    OGLErrorLog& operator=(const OGLErrorLog&) = delete;

private:
    std::FILE* m_file = nullptr;
};

class OGLRenderer final : public IRenderer {
public:
    using GLuintValue = uint32_t;
    static constexpr unsigned MaxTextureUnits = 32;
    static constexpr unsigned TextureMatrixCount = 8;
    static constexpr unsigned VertexStreamCount = 16;
    static constexpr unsigned LightCount = 8;

    explicit OGLRenderer(const DisplayDescription& description);
    ~OGLRenderer() override;

    bool IsExtensionSupported(const Core::String& name) const;
    bool HasMultitexture() const { return m_multitexture != 0; }
    int32_t GetTextureUnitCount() const { return m_textureUnitCount; }
    bool HasSwapControl() const { return m_swapControl != 0; }
    unsigned GetCurrentTextureUnit() const { return m_currentTextureUnit; }
    const std::vector<Core::String>& GetGLExtensions() const { return m_glExtensions; }
    const std::vector<Core::String>& GetGLUExtensions() const { return m_gluExtensions; }
    const std::vector<Core::String>& GetWindowSystemExtensions() const { return m_windowSystemExtensions; }

    // Forgets everything the renderer knows of GL's current state (Renderer::InvalidateStateCache
    // reaches it from outside): every setter then issues its calls again, and every texture's
    // parameters are set again before it is next sampled.
    void InvalidateStateCache();
    // Binds on each unit the texture's name as it is now (a texture reloaded or deleted since it
    // was set has another one, or none), then sets on those GL objects the filtering and
    // wrapping that the texturing states asked for (each draw does it first). Tests call it to
    // read the values from GL. Unit 0 gets its magnification filter as minification filter too
    // when the draw being made never minifies its texture (the same pixels, see
    // Renderer_Sampling.h).
    void ApplyTextureParameters(bool unit0NeverMinified = false);

    // Draws a surface now, at window pixels in the current viewport (raster commands call it).
    void DrawSurfaceImmediate(const Surface* surface, int x, int y, int sourceX, int sourceY, int width, int height,
                              bool mirrorHorizontally, bool mirrorVertically);

    // IRenderer
    void SetMaterial(const Material& state) override;
    void SetNormalizeNormalsState(const NormalizeNormalsState& state) override;
    void SetLightingState(const LightingState& state) override;
    void SetTextureUnit7State(const TextureUnit7State& state) override;
    void SetTextureUnit6State(const TextureUnit6State& state) override;
    void SetTextureUnit5State(const TextureUnit5State& state) override;
    void SetTextureUnit4State(const TextureUnit4State& state) override;
    void SetTextureUnit3State(const TextureUnit3State& state) override;
    void SetTextureUnit2State(const TextureUnit2State& state) override;
    void SetTextureUnit1State(const TextureUnit1State& state) override;
    void SetTextureUnit0State(const TextureUnit0State& state) override;
    void SetLineState(const LineState& state) override;
    void SetPointState(const PointState& state) override;
    void SetDitheringState(const DitheringState& state) override;
    void SetTriangleOffsetState(const TriangleOffsetState& state) override;
    void SetStencilBufferState(const StencilBufferState& state) override;
    void SetDepthBufferState(const DepthBufferState& state) override;
    void SetShadingState(const ShadingState& state) override;
    void SetFillingState(const FillingState& state) override;
    void SetFogState(const FogState& state) override;
    void SetCullingState(const CullingState& state) override;
    void SetAlphaTestingState(const AlphaTestingState& state) override;
    void SetAlphaBlendingState(const AlphaBlendingState& state) override;
    void SetScissorState(const ScissorState& state) override;
    void SetColorMaskState(const ColorMaskState& state) override;
    void GetMaterial(Material& state) override;
    void GetNormalizeNormalsState(NormalizeNormalsState& state) override;
    void GetLightingState(LightingState& state) override;
    void GetTextureUnit7State(TextureUnit7State& state) override;
    void GetTextureUnit6State(TextureUnit6State& state) override;
    void GetTextureUnit5State(TextureUnit5State& state) override;
    void GetTextureUnit4State(TextureUnit4State& state) override;
    void GetTextureUnit3State(TextureUnit3State& state) override;
    void GetTextureUnit2State(TextureUnit2State& state) override;
    void GetTextureUnit1State(TextureUnit1State& state) override;
    void GetTextureUnit0State(TextureUnit0State& state) override;
    void GetLineState(LineState& state) override;
    void GetPointState(PointState& state) override;
    void GetDitheringState(DitheringState& state) override;
    void GetTriangleOffsetState(TriangleOffsetState& state) override;
    void GetStencilBufferState(StencilBufferState& state) override;
    void GetDepthBufferState(DepthBufferState& state) override;
    void GetShadingState(ShadingState& state) override;
    void GetFillingState(FillingState& state) override;
    void GetFogState(FogState& state) override;
    void GetCullingState(CullingState& state) override;
    void GetAlphaTestingState(AlphaTestingState& state) override;
    void GetAlphaBlendingState(AlphaBlendingState& state) override;
    void GetScissorState(ScissorState& state) override;
    void GetColorMaskState(ColorMaskState& state) override;

    void SetTexture(unsigned unit, Core::SmartPtr<ITexture> texture) override;
    Core::SmartPtr<ITexture> GetTexture(unsigned unit) override;
    void SetLight(unsigned index, Core::SmartPtr<Light> light) override;
    Core::SmartPtr<Light> GetLight(unsigned index) override;
    void SetTexGenPlane(const Math::Color& plane) override;
    void SetCurrentColor(const Math::Color& colour) override;
    Math::Color GetCurrentColor() override;

    void SetVertexArray(const Math::Vector3* vertices) override;
    void SetNormalArray(const Math::Vector3* normals) override;
    void SetColorArray(const Math::Color* colours) override;
    void SetSecondaryColorArray(const Math::Color* colours) override;
    void SetTexCoordArray(unsigned unit, const Math::Vector2D* coordinates) override;
    void SetIndexArray32(const uint32_t* indices) override;
    void SetIndexArray16(const uint16_t* indices) override;
    void SetPrimitiveType(PrimitiveType type) override;
    PrimitiveType GetPrimitiveType() override;

    void DrawRange(int first, int last) override;
    void Draw(int count) override;
    void DrawPrimitives(PrimitiveType type, int firstVertex, int primitiveCount) override;
    void DrawIndexedPrimitives(PrimitiveType type, int firstIndex, int primitiveCount) override;
    void SetVertexBuffer(unsigned stream, Core::SmartPtr<IBuffer> buffer) override;
    void SetIndexBuffer(Core::SmartPtr<IBuffer> buffer) override;
    void DrawSurface(Core::SmartPtr<Surface> surface, int x, int y, int sourceX, int sourceY, int width, int height,
                     bool mirrorHorizontally, bool mirrorVertically) override;
    void DrawRect(float x1, float y1, float x2, float y2) override;
    void SetLineStippleEnabled(bool enabled) override;
    bool IsLineStippleEnabled() override;
    void SetLineStipplePattern(uint16_t pattern) override;
    uint16_t GetLineStipplePattern() override;
    void SetLineStippleFactor(int factor) override;
    int GetLineStippleFactor() override;
    void Present() override;

    void SetViewport(const ViewportRect& viewport) override;
    ViewportRect GetViewport() override;
    void SetWorldMatrix(const Math::Matrix4x4& matrix) override;
    Math::Matrix4x4 GetWorldMatrix() override;
    void SetViewMatrix(const Math::Matrix4x4& matrix) override;
    Math::Matrix4x4 GetViewMatrix() override;
    void SetProjectionMatrix(const Math::Matrix4x4& matrix) override;
    Math::Matrix4x4 GetProjectionMatrix() override;
    void SetTextureMatrix(unsigned unit, const Math::Matrix4x4& matrix) override;
    Math::Matrix4x4 GetTextureMatrix(unsigned unit) override;
    bool Project(Math::Vector3& out, const Math::Vector3& objectPoint) override;
    bool UnProject(Math::Vector3& out, const Math::Vector3& windowPoint) override;

    void ClearColorBuffer(const Math::Color& colour) override;
    void ClearDepthBuffer(float depth) override;
    void ClearStencilBuffer(int stencil) override;
    void ClearBuffers(const Math::Color& colour, float depth, int stencil) override;
    void ReadFrameBuffer(std::vector<uint8_t>& pixels) override;

    void SetDisplayDescription(const DisplayDescription& description) override;
    DisplayDescription GetDisplayDescription() override;
    RendererInfo GetInfo() override;
    void ToggleFullScreen() override;
    void SetVSync(bool enabled) override;
    bool GetVSync() override;

    // See MakeCurrentRenderer.
    void MakeCurrent();

private:
    // Stops GetRenderer from handing out a renderer that is being destroyed.
    static void Unrecord(const OGLRenderer* renderer);

    // Context and presentation.
    void SelectPixelFormat();
    void CreateRenderingContext();
    void WriteOpenGLInformation();
    void FillWindowSystemExtensions();
    void CheckExtensions();
    void ApplyVSync();
    void FlushRasterCommands();

    // Texture units, drawing and state application.
    void SelectTextureUnit(unsigned unit);
    void DispatchDraw(int first, int count);
    template <class StateType>
    void ApplyTextureUnitState(unsigned unit, const StateType& state, TexturingState& record);
    void LoadModelView();

    // ---- the state cache: what GL holds, so that calls that change nothing are skipped ----
    // A value GL holds, or "not known" (after construction and after InvalidateStateCache).
    template <class T>
    struct Known {
        T value{};
        bool known = false;
        // True, and remembered, when v differs from what GL holds (or that is not known).
        bool Differs(const T& v)
        {
            if (known && std::memcmp(&value, &v, sizeof(T)) == 0)
                return false;
            value = v;
            known = true;
            return true;
        }
    };
    // Capabilities switched with glEnable / glDisable: 0 not known, 1 off, 2 on.
    enum Capability : unsigned {
        CapDepthTest, CapBlend, CapAlphaTest, CapCullFace, CapLighting, CapFog, CapScissorTest, CapStencilTest,
        CapDither, CapPolygonOffsetFill, CapNormalize, CapLineStipple, CapLight0, // ... CapLight0 + 7
        CapUnit0 = CapLight0 + LightCount, // per unit: 1D, 2D, gen S, T, R, Q
        CapCount = CapUnit0 + 8 * 6
    };
    struct UnitShadow {
        Known<GLuintValue> texture1D, texture2D;
        Known<int32_t> environment;
        Known<Math::Matrix4x4> matrix;
        Known<const void*> texCoordPointer;
        uint8_t texCoordArray = 0; // 0 not known, 1 off, 2 on
    };
    struct GLShadow {
        uint8_t capabilities[CapCount] = {};
        Known<uint32_t> activeUnit, clientActiveUnit, matrixMode;
        Known<Math::Matrix4x4> modelView, projection;
        Known<Math::Color> colour;
        Known<uint8_t> depthMask;
        Known<uint32_t> depthFunction, cullFace, shadeModel, polygonMode;
        Known<std::pair<uint32_t, uint32_t>> blend;
        Known<std::pair<uint32_t, float>> alphaFunction;
        Known<float> lineWidth, pointSize;
        Known<std::pair<float, float>> polygonOffset;
        Known<uint32_t> stencilMask;
        Known<std::array<uint32_t, 3>> stencilFunction, stencilOperation;
        Known<std::array<float, 9>> fog;
        Known<std::array<int32_t, 4>> scissor, colorMask;
        Known<std::array<float, 5>> lightModel;
        Known<std::array<float, 17>> material;
        Known<std::array<float, 6>> viewport;
        Known<std::array<int32_t, 2>> lineStipple;
        uint8_t clientArrays[4] = {}; // vertex, normal, colour, secondary colour: 0 not known, 1 off, 2 on
        Known<const void*> pointers[4];
        UnitShadow units[8];
    };
    void SetCapability(unsigned slot, unsigned capability, bool on);
    void SelectActiveUnit(unsigned unit);
    void SelectClientUnit(unsigned unit);
    void SelectMatrixMode(uint32_t mode);
    // Binds name on the unit's target unless GL is known to have it bound there.
    void BindOnUnit(unsigned unit, uint32_t target, uint32_t name);
    void SetClientArray(unsigned slot, unsigned array, const void* pointer);
    void ApplyDrawState(bool unit0NeverMinified = false);
    // Whether the triangle list about to be drawn from the client arrays never minifies unit
    // 0's texture, and that texture's minification filter differs from its magnification filter.
    bool DrawNeverMinifiesUnit0(int first, int count) const;

    DisplayDescription m_description;
    uint8_t m_multitexture = 0;
    int32_t m_textureUnitCount = 1;
    uint8_t m_swapControl = 0;
    Core::SmartPtr<ITexture> m_textures[MaxTextureUnits];
    Math::Matrix4x4 m_world;
    Math::Matrix4x4 m_view;
    Math::Matrix4x4 m_modelView;
    Math::Matrix4x4 m_projection;
    Math::Matrix4x4 m_textureMatrices[TextureMatrixCount];
    ViewportRect m_viewport;
    unsigned m_currentTextureUnit = 0;
    Core::SmartPtr<IBuffer> m_vertexBuffers[VertexStreamCount];
    Core::SmartPtr<IBuffer> m_indexBuffer;
    const Math::Vector3* m_vertexArray = nullptr;
    const Math::Color* m_colorArray = nullptr;
    const Math::Color* m_secondaryColorArray = nullptr;
    const Math::Vector2D* m_texCoordArray = nullptr;
    unsigned m_texCoordUnit = 0; // the unit m_texCoordArray was set for
    const Math::Vector3* m_normalArray = nullptr;
    const void* m_indexArray = nullptr;
    uint8_t m_indices16 = 0;
    int32_t m_drawCount = 0;
    int32_t m_firstIndex = 0;
    int32_t m_lastIndex = 0;
    PrimitiveType m_primitiveType = PrimitiveTriangles;
    Math::Color m_currentColor{0.0f, 0.0f, 0.0f, 1.0f};
    Core::SmartPtr<Material> m_material;
    Core::SmartPtr<Light> m_lights[LightCount];
    std::deque<Core::SmartPtr<RasterCommand>> m_rasterCommands;
    Math::Color m_texGenPlane{0.0f, 0.0f, 0.0f, 0.0f};

    Core::SmartPtr<ColorMaskState> m_colorMask;
    Core::SmartPtr<ScissorState> m_scissor;
    Core::SmartPtr<AlphaBlendingState> m_alphaBlending;
    Core::SmartPtr<AlphaTestingState> m_alphaTesting;
    Core::SmartPtr<CullingState> m_culling;
    Core::SmartPtr<FogState> m_fog;
    Core::SmartPtr<FillingState> m_filling;
    Core::SmartPtr<ShadingState> m_shading;
    Core::SmartPtr<DepthBufferState> m_depthBuffer;
    Core::SmartPtr<StencilBufferState> m_stencilBuffer;
    Core::SmartPtr<TriangleOffsetState> m_triangleOffset;
    Core::SmartPtr<DitheringState> m_dithering;
    Core::SmartPtr<PointState> m_point;
    Core::SmartPtr<LineState> m_line;
    Core::SmartPtr<TexturingState> m_textureUnits[8];
    Core::SmartPtr<LightingState> m_lighting;
    Core::SmartPtr<NormalizeNormalsState> m_normalizeNormals;

    int32_t m_savedWindowX = 0;
    int32_t m_savedWindowY = 0;
    uint8_t m_lineStipple = 0;
    uint16_t m_lineStipplePattern = 0xAAAA;
    int32_t m_lineStippleFactor = 1;
    std::vector<Core::String> m_glExtensions;
    std::vector<Core::String> m_gluExtensions;
    std::vector<Core::String> m_windowSystemExtensions;
    Core::SmartPtr<RenderingContext> m_context;
    // The textures made in this renderer's context (see TextureCache).
    std::unique_ptr<TextureCache> m_textureCache;
    OGLErrorLog m_errorLog;
    GLShadow m_gl;
    // Renewed (process-wide unique) whenever the state cache is forgotten: texture parameters
    // applied under another generation are not known to hold.
    uint64_t m_stateGeneration = 0;
};

} // namespace Renderer
