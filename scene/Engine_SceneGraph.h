#pragma once
// The root of a scene: a group that owns the render queue, updates the whole tree once per
// frame and draws it once per viewport. The most recently created (or updated) scene graph is
// the current one, through which the queue learns which viewport is being drawn and particle
// nodes find the view frustum.
#include <cstdint>

#include "core/math/Math_Color.h"
#include "core/math/Math_Frustum.h"
#include "render/Renderer_Effect.h"
#include "render/Renderer_IRenderer.h"
#include "scene/Engine_Group.h"
#include "scene/Internal_RenderQueue.h"

namespace Engine {

class Camera;
class Viewport;

class SceneGraph : public Group {
public:
    // Its queue becomes the global render queue; the scene graph becomes the current one.
    // The renderer is not owned and must outlive the scene graph.
    explicit SceneGraph(Renderer::IRenderer* renderer);
    // Children cloned; a new queue of its own, which becomes the global one.
    SceneGraph(const SceneGraph& other);
    ~SceneGraph() override;

    Core::Object* Clone() const override;
    // A scene graph is not stored.
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;

    int GetNodeType() const override { return TypeSceneGraph; }
    void Update(float dt) override;
    void Render() override;

    virtual void SceneHook();
    // Flush, then Clear, on the global queue.
    virtual void FlushRenderQueue();
    // Makes this the current scene graph, then updates the tree.
    virtual void UpdateScene(float dt);

    // Draws the tree into one viewport through the camera.
    void RenderViewport(Core::SmartPtr<Camera> camera, Core::SmartPtr<Viewport> viewport);
    // Clears the colour buffer of the whole display.
    void ClearScreen(const Math::Color& colour);

    void SetViewportCount(int count) { m_viewportCount = count; }
    void SetViewportIndex(int index) { m_viewportIndex = index; }
    int GetViewportCount() const { return m_viewportCount; }
    int GetViewportIndex() const { return m_viewportIndex; }
    // The frustum of the camera being drawn.
    const Math::Frustum& GetFrustum() const { return m_frustum; }
    Renderer::IRenderer* GetRenderer() const { return m_renderer; }
    RenderQueue& GetQueue() { return m_queue; }

    // Null when no scene graph exists.
    static SceneGraph* GetCurrent();

private:
    Math::Frustum m_frustum;
    Renderer::IRenderer* m_renderer;
    int32_t m_viewportCount = 0;
    int32_t m_viewportIndex = 0;
    // The default effect, built the first time the bounds are shown.
    Core::SmartPtr<Renderer::Effect> m_effect;
    RenderQueue m_queue;
};

} // namespace Engine
