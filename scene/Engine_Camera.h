#pragma once
// Cameras and viewports. A camera is a leaf whose world matrix places the eye; it turns that
// matrix and its field of view into the renderer's projection and view matrices and into a view
// frustum for culling. A viewport is a window rectangle with a clear colour and an optional
// background image; while it is drawn the renderer's viewport and scissor box are its own.
#include <cstdint>

#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Frustum.h"
#include "core/math/Math_Matrix4x4.h"
#include "render/Renderer_Effect.h"
#include "render/Renderer_IRenderer.h"
#include "render/Renderer_ScissorState.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Mesh.h"
#include "scene/Engine_Node.h"

namespace Engine {

// Looks along its local negative z axis with y up. Stored in object streams as a plain node.
class Camera : public Node {
public:
    Camera(float fieldOfView, float nearPlane, float farPlane);
    // Shares the effect; copies everything else.
    Camera(const Camera& other);

    Core::Object* Clone() const override;
    int GetNodeType() const override { return TypeCamera; }
    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    void SetFOV(float degrees) { m_fieldOfView = degrees; }
    float GetFOV() const { return m_fieldOfView; }
    const Math::Frustum& GetFrustum() const { return m_frustum; }
    // The eye in world units.
    Math::Vector3 GetPosition() const;
    // Sets projection and view for a viewport of that size, keeping the renderer's for Restore.
    void Apply(Renderer::IRenderer& renderer, int width, int height);
    void Restore(Renderer::IRenderer& renderer);
    // The frustum for a viewport of that size, without touching the camera or a renderer.
    void ComputeFrustum(Math::Frustum& out, int width, int height) const;
    void UpdateFrustumMesh();
    void SetShowFrustum(bool show) { m_showFrustum = show ? 1 : 0; }
    Core::SmartPtr<Mesh> GetFrustumMesh() const { return m_frustumMesh; }

private:
    Math::Matrix4x4 Projection(int width, int height) const;

    Core::SmartPtr<Renderer::Effect> m_effect;
    float m_fieldOfView;
    Math::Matrix4x4 m_savedProjection;
    Math::Matrix4x4 m_savedView;
    Math::Frustum m_frustum;
    Core::SmartPtr<Mesh> m_frustumMesh; // shared with the items that draw it
    uint8_t m_showFrustum = 0;
    float m_nearPlane;
    float m_farPlane;
};

class Viewport : public Core::Object {
public:
    // Lower-left corner and size in window pixels.
    Viewport(int x, int y, int width, int height);

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetX(int x) { m_x = x; }
    void SetY(int y) { m_y = y; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    void SetClearColor(const Math::Color& colour) { m_clearColor = colour; }
    const Math::Color& GetClearColor() const { return m_clearColor; }
    // The image of that file, from the texture cache without mipmaps.
    void SetBackground(const Core::String& fileName);
    void SetBackgroundTexture(Core::SmartPtr<Renderer::ITexture> texture) { m_background = texture; }
    Core::SmartPtr<Renderer::ITexture> GetBackground() const { return m_background; }

    // Renderer viewport and scissor box become this rectangle; End puts the saved ones back.
    void Begin(Renderer::IRenderer& renderer);
    void End(Renderer::IRenderer& renderer);
    // Colour, depth and stencil; within Begin only this rectangle.
    void Clear(Renderer::IRenderer& renderer);
    void ClearColour(Renderer::IRenderer& renderer);
    // Queues the background image, when there is one, behind the viewport's content.
    void DrawBackground();

private:
    int32_t m_x;
    int32_t m_y;
    int32_t m_width;
    int32_t m_height;
    Math::Color m_clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    Renderer::ViewportRect m_savedViewport;
    Renderer::ScissorState m_savedScissor;
    Core::SmartPtr<Renderer::ITexture> m_background;
};

} // namespace Engine
