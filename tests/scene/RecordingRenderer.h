/*
 * Stands in for a real renderer by turning calls into data. Setters store into members, and a draw
 * goes through Record, which appends a DrawCall holding a copy of those members, so later setters
 * cannot change an earlier draw. Many calls also append their name to `calls`, which gives the
 * order across draws, clears and state changes; the plain stores do not. Stored state lasts until
 * it is set again, as in a real rendering context, so a draw may show values set long before it.
 */
#pragma once
// A renderer that draws nothing: it keeps every value it is given, answers the getters from
// them, and records each draw with the state it was made in, so that tests can check what the
// render queue asked for and in which order.
#include <string>
#include <vector>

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
#include "render/Renderer_TexturingState.h"
#include "render/Renderer_TriangleOffsetState.h"

namespace SceneTest {

// One draw and the renderer's state at that moment.
struct DrawCall {
    std::string kind; // "Draw", "DrawRange" or "DrawIndexedPrimitives"
    // DrawRange fills first and last, both inclusive. Draw leaves both at 0 and gives only count.
    // DrawIndexedPrimitives puts its first index in first, leaves last at 0 and counts primitives.
    int first = 0;
    int last = 0;
    int count = 0;
    // The value of the last SetPrimitiveType before the draw.
    Renderer::PrimitiveType primitive = Renderer::PrimitiveTriangles;
    Math::Matrix4x4 world;
    Math::Matrix4x4 view;
    Math::Matrix4x4 projection;
    // The matrix of texture unit 0.
    Math::Matrix4x4 textureMatrix;
    Math::Color colour;
    // This and the four pointers below are the addresses that were set, not copies. Comparing them
    // works at any time, but reading through them needs the submitter's arrays to be still alive,
    // and shows what they hold now rather than at the draw.
    const Math::Vector3* vertices = nullptr;
    const Math::Color* colours = nullptr;
    const Math::Vector2D* texCoords = nullptr;
    // At most one of the two index pointers is set, which tells the index width of the draw.
    const uint16_t* indices16 = nullptr;
    const uint32_t* indices32 = nullptr;
    // The texture of unit 0, or null. A plain pointer keeps nothing alive, so a test that
    // dereferences it must hold the texture itself.
    Renderer::ITexture* texture = nullptr;
    Renderer::ViewportRect viewport;
    // The states from here on are copies, so they stay as they were at the draw.
    Renderer::ScissorState scissor;
    Renderer::AlphaBlendingState blending;
    Renderer::DepthBufferState depth;
    Renderer::TextureUnit0State texturing;
    Renderer::CullingState culling;
    Renderer::LightingState lighting;
    Renderer::AlphaTestingState alphaTest;
};

// The state members are public, so a test can read them directly without adding a "Get" entry to
// `calls`, which going through a getter may do.
class RecordingRenderer : public Renderer::IRenderer {
public:
    RecordingRenderer();

    std::vector<DrawCall> draws;
    // Names of the calls, in order (state getters and setters as "Get<Class>"/"Set<Class>").
    std::vector<std::string> calls;
    // Starts at 800 by 600, like the viewport, and is replaced whole by SetDisplayDescription.
    Renderer::DisplayDescription display;

    int CountCalls(const std::string& name) const;
    // Forgets the log but not the state: the next draw still carries whatever was set before.
    // `clears` and `clearScissors` are kept too, so their indices go on counting from
    // construction.
    void ClearLog()
    {
        draws.clear();
        calls.clear();
    }

// Makes a logged setter, a logged getter and the member behind them for one state class. With
// ScissorState it gives SetScissorState, GetScissorState and m_ScissorState, and the log entries
// "SetScissorState" and "GetScissorState". The names Record reads, such as m_ScissorState, come
// from here, so renaming an argument below breaks it and changes the logged strings.
#define SCENE_TEST_STATE(Class, Name)                              \
    void Set##Name(const Renderer::Class& state) override          \
    {                                                              \
        calls.push_back("Set" #Name);                              \
        m_##Name = state;                                          \
    }                                                              \
    void Get##Name(Renderer::Class& state) override                \
    {                                                              \
        calls.push_back("Get" #Name);                              \
        state = m_##Name;                                          \
    }                                                              \
    Renderer::Class m_##Name;

    // Of these, a DrawCall keeps scissor, blending, depth, texture unit 0, culling, lighting and
    // alpha test. The others can be checked only through their members or the log.
    SCENE_TEST_STATE(Material, Material)
    SCENE_TEST_STATE(NormalizeNormalsState, NormalizeNormalsState)
    SCENE_TEST_STATE(LightingState, LightingState)
    SCENE_TEST_STATE(TextureUnit7State, TextureUnit7State)
    SCENE_TEST_STATE(TextureUnit6State, TextureUnit6State)
    SCENE_TEST_STATE(TextureUnit5State, TextureUnit5State)
    SCENE_TEST_STATE(TextureUnit4State, TextureUnit4State)
    SCENE_TEST_STATE(TextureUnit3State, TextureUnit3State)
    SCENE_TEST_STATE(TextureUnit2State, TextureUnit2State)
    SCENE_TEST_STATE(TextureUnit1State, TextureUnit1State)
    SCENE_TEST_STATE(TextureUnit0State, TextureUnit0State)
    SCENE_TEST_STATE(LineState, LineState)
    SCENE_TEST_STATE(PointState, PointState)
    SCENE_TEST_STATE(DitheringState, DitheringState)
    SCENE_TEST_STATE(TriangleOffsetState, TriangleOffsetState)
    SCENE_TEST_STATE(StencilBufferState, StencilBufferState)
    SCENE_TEST_STATE(DepthBufferState, DepthBufferState)
    SCENE_TEST_STATE(ShadingState, ShadingState)
    SCENE_TEST_STATE(FillingState, FillingState)
    SCENE_TEST_STATE(FogState, FogState)
    SCENE_TEST_STATE(CullingState, CullingState)
    SCENE_TEST_STATE(AlphaTestingState, AlphaTestingState)
    SCENE_TEST_STATE(AlphaBlendingState, AlphaBlendingState)
    SCENE_TEST_STATE(ScissorState, ScissorState)
    SCENE_TEST_STATE(ColorMaskState, ColorMaskState)
#undef SCENE_TEST_STATE

    void SetTexture(unsigned unit, Core::SmartPtr<Renderer::ITexture> texture) override;
    // The index wraps as in SetTexture, so unit 33 reads slot 1 and the array is never overrun.
    // Reading is not logged.
    Core::SmartPtr<Renderer::ITexture> GetTexture(unsigned unit) override { return m_textures[unit % 32]; }
    // Wraps at 8 in the setter and the getter alike: index 9 is slot 1. Lights are neither logged
    // nor part of a DrawCall.
    void SetLight(unsigned index, Core::SmartPtr<Renderer::Light> light) override { m_lights[index % 8] = light; }
    Core::SmartPtr<Renderer::Light> GetLight(unsigned index) override { return m_lights[index % 8]; }
    void SetTexGenPlane(const Math::Color&) override {}
    void SetCurrentColor(const Math::Color& colour) override
    {
        calls.push_back("SetCurrentColor");
        m_colour = colour;
    }
    Math::Color GetCurrentColor() override
    {
        calls.push_back("GetCurrentColor");
        return m_colour;
    }

    // Keeps the address alone, so the array has to outlive any reading through it or through a
    // DrawCall made from it.
    void SetVertexArray(const Math::Vector3* vertices) override
    {
        calls.push_back("SetVertexArray");
        m_vertices = vertices;
    }
    // Normals and secondary colours can be checked only through their members; a DrawCall does not
    // carry them.
    void SetNormalArray(const Math::Vector3* normals) override { m_normals = normals; }
    void SetColorArray(const Math::Color* colours) override { m_colours = colours; }
    void SetSecondaryColorArray(const Math::Color* colours) override { m_secondaryColours = colours; }
    // One slot serves all units: the last call, for whichever unit, is what the next draw records.
    void SetTexCoordArray(unsigned, const Math::Vector2D* coordinates) override { m_texCoords = coordinates; }
    // Setting one index width drops the other, so a draw never shows a stale array of the other
    // width. Passing null to either setter leaves no index array at all.
    void SetIndexArray32(const uint32_t* indices) override
    {
        m_indices32 = indices;
        m_indices16 = nullptr;
    }
    void SetIndexArray16(const uint16_t* indices) override
    {
        m_indices16 = indices;
        m_indices32 = nullptr;
    }
    void SetPrimitiveType(Renderer::PrimitiveType type) override { m_primitive = type; }
    Renderer::PrimitiveType GetPrimitiveType() override { return m_primitive; }

    void DrawRange(int first, int last) override;
    void Draw(int count) override;
    // Leaves only its name in `calls`; no DrawCall is added to `draws`.
    void DrawPrimitives(Renderer::PrimitiveType, int, int) override { calls.push_back("DrawPrimitives"); }
    void DrawIndexedPrimitives(Renderer::PrimitiveType type, int firstIndex, int primitiveCount) override;
    // The stream number is ignored, so there is a single vertex buffer slot. Buffers do not appear
    // in a DrawCall.
    void SetVertexBuffer(unsigned, Core::SmartPtr<Renderer::IBuffer> buffer) override { m_vertexBuffer = buffer; }
    void SetIndexBuffer(Core::SmartPtr<Renderer::IBuffer> buffer) override { m_indexBuffer = buffer; }
    void DrawSurface(Core::SmartPtr<Renderer::Surface>, int, int, int, int, int, int, bool, bool) override {}
    void DrawRect(float, float, float, float) override {}
    void SetLineStippleEnabled(bool) override {}
    bool IsLineStippleEnabled() override { return false; }
    void SetLineStipplePattern(uint16_t) override {}
    // A fixed answer, as with the stipple factor and the enabled flag: the setters store nothing.
    uint16_t GetLineStipplePattern() override { return 0xAAAA; }
    void SetLineStippleFactor(int) override {}
    int GetLineStippleFactor() override { return 1; }
    void Present() override {}

    void SetViewport(const Renderer::ViewportRect& viewport) override
    {
        calls.push_back("SetViewport");
        m_viewport = viewport;
    }
    Renderer::ViewportRect GetViewport() override { return m_viewport; }
    // Not logged, unlike the view and projection matrices; its effect shows in the `world` of the
    // next draw.
    void SetWorldMatrix(const Math::Matrix4x4& matrix) override { m_world = matrix; }
    Math::Matrix4x4 GetWorldMatrix() override { return m_world; }
    void SetViewMatrix(const Math::Matrix4x4& matrix) override
    {
        calls.push_back("SetViewMatrix");
        m_view = matrix;
    }
    Math::Matrix4x4 GetViewMatrix() override { return m_view; }
    void SetProjectionMatrix(const Math::Matrix4x4& matrix) override
    {
        calls.push_back("SetProjectionMatrix");
        m_projection = matrix;
    }
    Math::Matrix4x4 GetProjectionMatrix() override { return m_projection; }
    // Units wrap at 8, so unit 8 overwrites the matrix of unit 0, the one a DrawCall records.
    void SetTextureMatrix(unsigned unit, const Math::Matrix4x4& matrix) override { m_textureMatrices[unit % 8] = matrix; }
    Math::Matrix4x4 GetTextureMatrix(unsigned unit) override { return m_textureMatrices[unit % 8]; }
    // Both projections report failure and leave the output vector untouched.
    bool Project(Math::Vector3&, const Math::Vector3&) override { return false; }
    bool UnProject(Math::Vector3&, const Math::Vector3&) override { return false; }

    void ClearColorBuffer(const Math::Color& colour) override;
    // Depth and stencil clears leave a name only; `clears` holds entries just for the calls that
    // clear colour.
    void ClearDepthBuffer(float) override { calls.push_back("ClearDepthBuffer"); }
    void ClearStencilBuffer(int) override { calls.push_back("ClearStencilBuffer"); }
    // Records the colour and the scissor box; the depth and stencil values are dropped.
    void ClearBuffers(const Math::Color& colour, float depth, int stencil) override;
    // There are no pixels to give, so the caller's vector comes back empty.
    void ReadFrameBuffer(std::vector<uint8_t>& pixels) override { pixels.clear(); }

    void SetDisplayDescription(const Renderer::DisplayDescription& description) override { display = description; }
    Renderer::DisplayDescription GetDisplayDescription() override { return display; }
    Renderer::RendererInfo GetInfo() override { return {}; }
    void ToggleFullScreen() override {}
    void SetVSync(bool) override {}
    bool GetVSync() override { return false; }

    // The colour of each clear, in order.
    std::vector<Math::Color> clears;
    // The scissor box in force at each clear.
    std::vector<Renderer::ScissorState> clearScissors;

    // Null until set, so a draw made before any array was given records null pointers.
    const Math::Vector3* m_vertices = nullptr;
    const Math::Vector3* m_normals = nullptr;
    const Math::Color* m_colours = nullptr;
    const Math::Color* m_secondaryColours = nullptr;
    const Math::Vector2D* m_texCoords = nullptr;
    const uint16_t* m_indices16 = nullptr;
    const uint32_t* m_indices32 = nullptr;
    Renderer::PrimitiveType m_primitive = Renderer::PrimitiveTriangles;
    // Opaque black until the first SetCurrentColor.
    Math::Color m_colour{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Matrix4x4 m_world;
    Math::Matrix4x4 m_view;
    Math::Matrix4x4 m_projection;
    // The sizes of this array and the two below must match the modulo in their accessors: 8
    // matrices, 32 textures, 8 lights.
    Math::Matrix4x4 m_textureMatrices[8];
    Renderer::ViewportRect m_viewport;
    Core::SmartPtr<Renderer::ITexture> m_textures[32];
    Core::SmartPtr<Renderer::Light> m_lights[8];
    Core::SmartPtr<Renderer::IBuffer> m_vertexBuffer;
    Core::SmartPtr<Renderer::IBuffer> m_indexBuffer;

private:
    // The single place where `draws` grows, so a new field of DrawCall has to be filled there.
    void Record(const std::string& kind, int first, int last, int count);
};

// A texture without a GL name, for tests that only compare texture identities.
class StubTexture : public Renderer::ITexture {
public:
    // The default size is not square, so swapping width and height gives a different result.
    explicit StubTexture(int width = 32, int height = 16) : m_width(width), m_height(height) {}
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetType() const override { return 1; }
    // 0 is never the name of a texture object in OpenGL.
    uint32_t GetHandle() const override { return 0; }
    void Reload() override {}
    void DeleteHandle() override {}
    bool HasMipmaps() const override { return false; }
    const Core::String& GetFileName() const override { return m_name; }

private:
    int m_width;
    int m_height;
    // The same for every instance, so two stubs can be told apart by address but not by file name.
    Core::String m_name{"stub"};
};

} // namespace SceneTest
