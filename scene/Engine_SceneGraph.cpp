/*
 * Drives a frame for a whole tree and keeps track of which scene is current, so nodes such as
 * particle systems can find its frustum. UpdateScene moves the tree forward once; RenderViewport
 * then runs for each view, letting nodes fill the render queue before it is flushed. The queue is
 * emptied after each flush, so one view's items do not reappear in the next.
 */
#include "scene/Engine_SceneGraph.h"

#include "scene/Engine_Camera.h"
#include "scene/Engine_TransformationGroup.h"

namespace Engine {

namespace {

SceneGraph* g_current = nullptr;

} // namespace

SceneGraph::SceneGraph(Renderer::IRenderer* renderer) : m_renderer(renderer)
{
    m_queue.SetRenderer(renderer);
    g_current = this;
}

SceneGraph::SceneGraph(const SceneGraph& other)
    : Group(other), m_renderer(other.m_renderer), m_viewportCount(other.m_viewportCount),
      m_viewportIndex(other.m_viewportIndex)
{
    // The copy has its own queue, which starts without the source's items and needs the renderer
    // set again. The copied tree is then pointed at this scene, which also becomes the current
    // one.
    m_queue.SetRenderer(m_renderer);
    SetSceneGraph(this);
    g_current = this;
}

SceneGraph::~SceneGraph()
{
    // Another scene may have become current since, and destroying this one must not unset it.
    if (g_current == this)
        g_current = nullptr;
}

Core::Object* SceneGraph::Clone() const { return CORE_NEW SceneGraph(*this); }

void SceneGraph::Save(Core::File&) {}

void SceneGraph::Load(Core::File&) {}

SceneGraph* SceneGraph::GetCurrent() { return g_current; }

void SceneGraph::Update(float dt)
{
    CallUpdateCallback(dt);
    UpdateAttachments(dt);
    // The root reads no parent and propagates its box nowhere.
    TransformBounds();
    UpdateChildren(dt);
}

void SceneGraph::Render()
{
    if (!m_showBounds)
        return;
    if (!m_effect)
        m_effect = Renderer::CreateDefaultEffect();
    // The effect is created on first use, so scenes that do not show bounds never make one.
    SubmitBounds(m_bounds, m_effect);
}

void SceneGraph::SceneHook() {}

void SceneGraph::FlushRenderQueue()
{
    if (RenderQueue* queue = GetRenderQueue()) {
        queue->Flush();
        queue->Clear();
    }
}

void SceneGraph::UpdateScene(float dt)
{
    g_current = this;
    Update(dt);
}

void SceneGraph::RenderViewport(Core::SmartPtr<Camera> camera, Core::SmartPtr<Viewport> viewport)
{
    if (!camera || !viewport || !m_renderer)
        return;
    Renderer::IRenderer& r = *m_renderer;
    if (RenderQueue* queue = GetRenderQueue())
        queue->SetCamera(camera);
    viewport->Begin(r);
    camera->Apply(r, viewport->GetWidth(), viewport->GetHeight());
    // Stored before Draw because ParticleSystem::Render culls against the frustum it gets from the
    // current scene, not the argument passed down.
    m_frustum = camera->GetFrustum();
    Draw(&m_frustum);
    // Submitting only filled the queue, so the clear still comes before anything is drawn.
    viewport->Clear(r);
    viewport->DrawBackground();
    FlushRenderQueue();
    camera->Restore(r);
    viewport->End(r);
}

void SceneGraph::ClearScreen(const Math::Color& colour)
{
    if (!m_renderer)
        return;
    Renderer::DisplayDescription display = m_renderer->GetDisplayDescription();
    // A temporary viewport covering the full display, so the clear is not limited to the area of
    // an earlier view.
    Core::SmartPtr<Viewport> whole(CORE_NEW Viewport(0, 0, display.width, display.height));
    whole->Begin(*m_renderer);
    whole->SetClearColor(colour);
    whole->ClearColour(*m_renderer);
    whole->End(*m_renderer);
}

} // namespace Engine
