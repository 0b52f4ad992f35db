/*
 * Turns a camera's world matrix and field of view into projection, view and culling frustum, and
 * switches the renderer to a viewport's rectangle. Apply and Restore bracket the drawing done with
 * a camera, as Begin and End do for a viewport. Each object has a single set of saved state, so a
 * pair must be closed before the same object opens another. Apply uses the world matrix as it
 * stands, so Update has to run first for the view to follow a moved parent.
 */
#include "scene/Engine_Camera.h"

#include "render/Internal_TextureOGL.h"
#include "scene/Engine_TransformationGroup.h"
#include "scene/Internal_RenderQueue.h"

namespace Engine {

Camera::Camera(float fieldOfView, float nearPlane, float farPlane)
    : m_effect(Renderer::CreateDefaultEffect()), m_fieldOfView(fieldOfView), m_frustumMesh(CreateBoxMesh(Math::Color(0.0f, 0.0f, 0.0f, 1.0f))),
      m_nearPlane(nearPlane), m_farPlane(farPlane)
{
    // The unit cube scaled by 10; the first update replaces the world box.
    m_bounds.SetBox(BoxFromExtremes(Math::Vector3(-1.0f, -1.0f, -1.0f), Math::Vector3(1.0f, 1.0f, 1.0f)));
    // Transform changes only the world corners, to 10 units either side of the origin; the local
    // corners stay at 1.
    m_bounds.Transform(Math::Matrix4x4::Scale(10.0f, 10.0f, 10.0f));

    // Replaces the opaque black vertices given at creation with translucent white ones.
    UpdateFrustumMesh();
}

// The frustum mesh is cloned because UpdateFrustumMesh rewrites it in place; sharing it would make
// two cameras draw the same frustum.
Camera::Camera(const Camera& other)
    : Node(other), m_effect(other.m_effect), m_fieldOfView(other.m_fieldOfView),
      m_savedProjection(other.m_savedProjection), m_savedView(other.m_savedView), m_frustum(other.m_frustum),
      m_frustumMesh(static_cast<Mesh*>(other.m_frustumMesh->Clone())), m_showFrustum(other.m_showFrustum),
      m_nearPlane(other.m_nearPlane), m_farPlane(other.m_farPlane)
{
}

Core::Object* Camera::Clone() const { return CORE_NEW Camera(*this); }

void Camera::Update(float dt)
{
    CallUpdateCallback(dt);
    UpdateAttachments(dt);
    TakeParentWorld();
    // The bounds are carried by m_world, so this follows TakeParentWorld, and they go to the
    // parent only once they are current.
    m_bounds.Transform(m_world);
    PropagateBoundsToParent();
}

void Camera::Draw(const Math::Frustum*) {}

void Camera::Render()
{
    // The visible flag is not consulted: a camera shows only its debug drawings.
    if (m_showBounds)
        SubmitBounds(m_bounds, m_effect);
    if (m_showFrustum) {
        // Apply changes the frustum without touching the mesh, so the vertices are brought up to
        // date just before drawing.
        UpdateFrustumMesh();
        RenderItem item;
        item.effect = m_effect;
        item.mesh = m_frustumMesh;
        item.meshPart = 0;
        if (RenderQueue* queue = GetRenderQueue())
            queue->Submit(item);
    }
}

void Camera::RenderTree() { Render(); }

// Multiplying the zero vector leaves just the matrix's translation. With a parent the eye is read
// from the parent's matrix, so it does not wait for this camera's own Update.
Math::Vector3 Camera::GetPosition() const
{
    const Math::Matrix4x4& eye = m_parent ? m_parent->GetWorldMatrix() : m_world;
    return eye * Math::Vector3();
}

// Converting before the division keeps the fraction: 1280 by 720 gives about 1.78, where integer
// division would give 1.
Math::Matrix4x4 Camera::Projection(int width, int height) const
{
    // A zero-height viewport would divide by zero; it gets a square aspect instead.
    float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    return Math::Matrix4x4::Perspective(m_fieldOfView, aspect, m_nearPlane, m_farPlane);
}

void Camera::Apply(Renderer::IRenderer& renderer, int width, int height)
{
    Math::Matrix4x4 projection = Projection(width, height);
    m_frustum.SetProjection(projection);
    // The same two steps as in ComputeFrustum, so both give the same frustum for equal sizes.
    m_frustum.Transform(m_world);
    // The renderer's matrices must be read before they are replaced below, or Restore would put
    // back this camera's own.
    m_savedProjection = renderer.GetProjectionMatrix();
    m_savedView = renderer.GetViewMatrix();
    renderer.SetProjectionMatrix(projection);
    // The view matrix undoes the camera's placement: with the eye at (0, 0, 5) the world origin
    // lands at (0, 0, -5), in front of a camera looking along negative z. A world matrix with a
    // zero scale has no inverse.
    renderer.SetViewMatrix(Math::Inverse(m_world));
}

void Camera::Restore(Renderer::IRenderer& renderer)
{
    renderer.SetProjectionMatrix(m_savedProjection);
    renderer.SetViewMatrix(m_savedView);
}

void Camera::ComputeFrustum(Math::Frustum& out, int width, int height) const
{
    out.SetProjection(Projection(width, height));
    out.Transform(m_world);
}

// The mesh reuses the triangles of a box, so the frustum's corners must follow the box corner
// order for its faces to come out right.
void Camera::UpdateFrustumMesh()
{
    for (std::size_t i = 0; i < 8; ++i) {
        m_frustumMesh->SetPosition(i, m_frustum.corners[i]);
        m_frustumMesh->SetColour(i, Math::Color(1.0f, 1.0f, 1.0f, 0.5f));
    }
}

Viewport::Viewport(int x, int y, int width, int height) : m_x(x), m_y(y), m_width(width), m_height(height)
{
    // Gives End a defined rectangle to set even if Begin has not run.
    m_savedViewport.x = x;
    m_savedViewport.y = y;
    m_savedViewport.width = width;
    m_savedViewport.height = height;
    m_savedViewport.nearZ = 0.0f;
    m_savedViewport.farZ = 1.0f;
}

void Viewport::SetBackground(const Core::String& fileName)
{
    m_background = Renderer::TextureOGL::Load(fileName, false);
}

void Viewport::Begin(Renderer::IRenderer& renderer)
{
    m_savedViewport = renderer.GetViewport();
    renderer.GetScissorState(m_savedScissor);
    Renderer::ViewportRect rect;
    rect.x = m_x;
    rect.y = m_y;
    rect.width = m_width;
    rect.height = m_height;
    rect.nearZ = 0.0f;
    rect.farZ = 1.0f;
    renderer.SetViewport(rect);
    Renderer::ScissorState scissor;
    scissor.x = m_x;
    scissor.y = m_y;
    scissor.width = m_width;
    scissor.height = m_height;
    // OpenGL clears ignore the viewport but obey the scissor box, so this is what confines Clear
    // to the rectangle.
    scissor.enabled = true;
    renderer.SetScissorState(scissor);
}

void Viewport::End(Renderer::IRenderer& renderer)
{
    renderer.SetViewport(m_savedViewport);
    renderer.SetScissorState(m_savedScissor);
}

// Depth 1 is the far end of the 0 to 1 range that Begin sets.
void Viewport::Clear(Renderer::IRenderer& renderer) { renderer.ClearBuffers(m_clearColor, 1.0f, 0); }

void Viewport::ClearColour(Renderer::IRenderer& renderer) { renderer.ClearColorBuffer(m_clearColor); }

void Viewport::DrawBackground()
{
    if (!m_background)
        return;
    RenderQueue* queue = GetRenderQueue();
    if (!queue)
        return;
    TextRenderContext context;
    float x0 = static_cast<float>(m_x);
    float y0 = static_cast<float>(m_y);
    float x1 = static_cast<float>(m_x + m_width);
    float y1 = static_cast<float>(m_y + m_height);
    // Corners run counter-clockwise from the lower left: a viewport at (100, 50) sized 200 by 100
    // spans (100, 50) to (300, 150). The whole image is stretched over it, whatever its
    // proportions.
    context.vertices[0] = Math::Vector3(x0, y0, 0.0f);
    context.vertices[1] = Math::Vector3(x1, y0, 0.0f);
    context.vertices[2] = Math::Vector3(x1, y1, 0.0f);
    context.vertices[3] = Math::Vector3(x0, y1, 0.0f);
    context.texCoords[0] = Math::Vector2D(0.0f, 0.0f);
    context.texCoords[1] = Math::Vector2D(1.0f, 0.0f);
    context.texCoords[2] = Math::Vector2D(1.0f, 1.0f);
    context.texCoords[3] = Math::Vector2D(0.0f, 1.0f);
    context.colour = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
    context.texture = m_background;
    queue->SubmitBackground(context);
}

} // namespace Engine
