#pragma once
// Helpers for the sprite, text and particle tests: a texture of any size without GL, and a
// scene graph over the recording renderer whose queue the nodes submit to.
#include <gtest/gtest.h>

#include "RecordingRenderer.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

namespace DrawableTest {

// A texture that exists only by its size and name.
class SizedTexture : public Renderer::ITexture {
public:
    SizedTexture(int width, int height, const char* name = "sheet.png") : m_width(width), m_height(height), m_name(name)
    {
    }
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetFormat() const override { return 0; }
    int32_t GetType() const override { return 1; }
    uint32_t GetHandle() const override { return 0; }
    void Reload() override {}
    void DeleteHandle() override {}
    bool HasMipmaps() const override { return true; }
    const Core::String& GetFileName() const override { return m_name; }

private:
    int32_t m_width;
    int32_t m_height;
    Core::String m_name;
};

// A scene graph on the recording renderer, in the last (only) viewport, with one placed group.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = Core::SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(renderer.Get()));
        scene->SetViewportCount(1);
        scene->SetViewportIndex(0);
        queue = Engine::GetRenderQueue();
    }

    // A transformation group under the scene graph, updated so that its world matrix is set.
    Core::SmartPtr<Engine::TransformationGroup> Place(const Math::Matrix4x4& transform)
    {
        Core::SmartPtr<Engine::TransformationGroup> group(CORE_NEW Engine::TransformationGroup());
        group->SetTransformation(transform);
        scene->AddChild(group);
        scene->UpdateScene(0);
        return group;
    }

    // Every item the queue holds for this viewport.
    std::vector<Engine::RenderItem> Submitted() const
    {
        std::vector<Engine::RenderItem> all = queue->GetOpaqueItems();
        all.insert(all.end(), queue->GetBlendedItems().begin(), queue->GetBlendedItems().end());
        all.insert(all.end(), queue->GetOverlayItems().begin(), queue->GetOverlayItems().end());
        return all;
    }

    Core::SmartPtr<SceneTest::RecordingRenderer> renderer{CORE_NEW SceneTest::RecordingRenderer()};
    Core::SmartPtr<Engine::SceneGraph> scene;
    Engine::RenderQueue* queue = nullptr;
};

} // namespace DrawableTest
