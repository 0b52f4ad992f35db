/*
 * Checks cameras, viewports and the drawing of a frame against a renderer that records calls and
 * state, so no window is needed. The fixture hangs a camera under a group at z = 500; tests update
 * the scene so that world positions are current, then run RenderViewport or its single steps and
 * read the recorded draws, clears and matrices. Drawables reach the renderer through the global
 * render queue, which belongs to the scene graph made last, so a scene must exist before anything
 * is submitted or looked up there.
 */
#include <gtest/gtest.h>

#include "RecordingRenderer.h"
#include "SceneTestSupport.h"
#include "core/Core_File.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

using Core::SmartPtr;
using Engine::Camera;
using Engine::Viewport;
using SceneTest::ExpectMatrixNear;
using SceneTest::ExpectNear;
using SceneTest::RecordingRenderer;

namespace {

// A leaf that submits one line item only when its box lies at least partly in the frustum
// of the viewport being drawn, as drawables that cull do.
class CullingLeaf : public Engine::Node {
public:
    // A leaf has no children to visit, so walking the tree comes down to drawing itself.
    void RenderTree() override { Render(); }
    void Render() override
    {
        // The frustum is in world units, so the box has to be moved there first. Left at the
        // origin, it would count as visible wherever the leaf is placed.
        m_bounds.Transform(m_parent->GetWorldMatrix());
        Math::Frustum frustum = Engine::SceneGraph::GetCurrent()->GetFrustum();
        if (frustum.Classify(m_bounds.GetWorldBox()) == Math::ClassifyResult::Outside)
            return;
        Engine::RenderItem item;
        item.primitiveType = Renderer::PrimitiveLines;
        // The item holds only the address of the points, so the leaf must stay alive until the
        // queue is drawn. Tests also use this address to tell which leaf was drawn.
        item.vertexArray = m_points;
        item.vertexCount = 2;
        item.worldMatrix = m_parent->GetWorldMatrix();
        Engine::GetRenderQueue()->Submit(item);
    }
    Math::Vector3 m_points[2];
};

class SceneViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(renderer.Get()));
        // The eye group is the scene's first child, so groups placed by a test start at child
        // index 1.
        eye = Place(0, 0, 500);
        camera = SmartPtr<Camera>(CORE_NEW Camera(45, 0.1f, 10000));
        eye->AddChild(camera);
    }

    SmartPtr<Engine::TransformationGroup> Place(float x, float y, float z)
    {
        SmartPtr<Engine::TransformationGroup> group(CORE_NEW Engine::TransformationGroup());
        group->SetTransformation(Math::Matrix4x4::Translation(x, y, z));
        scene->AddChild(group);
        return group;
    }

    // Declared first and so destroyed last: the scene is built on the raw renderer pointer and
    // must not outlive it.
    SmartPtr<RecordingRenderer> renderer{CORE_NEW RecordingRenderer()};
    SmartPtr<Engine::SceneGraph> scene;
    SmartPtr<Engine::TransformationGroup> eye;
    SmartPtr<Camera> camera;
};

} // namespace

TEST_F(SceneViewTest, ApplySetsProjectionAndViewAndRestorePutsThemBack)
{
    // Neither matrix is the identity, so a Restore that merely reset the renderer would fail.
    Math::Matrix4x4 oldProjection = Math::Matrix4x4::Scale(2, 2, 2);
    Math::Matrix4x4 oldView = Math::Matrix4x4::Translation(1, 1, 1);
    renderer->SetProjectionMatrix(oldProjection);
    renderer->SetViewMatrix(oldView);
    // Brings the eye group's position into the camera's world matrix, which Apply inverts: an eye
    // at z = 500 gives a view that shifts by -500.
    scene->UpdateScene(0);

    camera->Apply(*renderer, 1024, 768);
    ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4::Perspective(45, 1024.0f / 768.0f, 0.1f, 10000));
    ExpectMatrixNear(renderer->m_view, Math::Matrix4x4::Translation(0, 0, -500));
    ExpectNear(camera->GetPosition(), {0, 0, 500});
    camera->Restore(*renderer);
    ExpectMatrixNear(renderer->m_projection, oldProjection);
    ExpectMatrixNear(renderer->m_view, oldView);

    // A new field of view shows at the next Apply, while the near and far planes keep their
    // values.
    camera->SetFOV(90);
    camera->Apply(*renderer, 100, 100);
    ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4::Perspective(90, 1, 0.1f, 10000));
}

TEST_F(SceneViewTest, ComputeFrustumTouchesNeitherTheCameraNorTheRenderer)
{
    scene->UpdateScene(0);
    camera->Apply(*renderer, 200, 100);
    Math::Frustum before = camera->GetFrustum();
    // Apply above has already logged calls; the log is emptied so that whatever it holds later
    // would come from ComputeFrustum.
    renderer->ClearLog();
    Math::Frustum other;
    camera->ComputeFrustum(other, 100, 200);
    EXPECT_TRUE(renderer->calls.empty());
    for (int i = 0; i < 8; ++i)
        ExpectNear(camera->GetFrustum().corners[i], before.corners[i]);
    // The frustum is in world units: its near corners lie just in front of the eye.
    EXPECT_NEAR(other.corners[0].z, 500 - 0.1f, 1e-3);
    // 100 by 200 is an aspect of 0.5, so the near corner lies about 0.021 to the side and 0.041
    // up. The 200 by 100 used for Apply would give x larger than y.
    EXPECT_LT(other.corners[0].x, other.corners[0].y);
}

TEST_F(SceneViewTest, CameraUpdateMovesItsBoxAndItsDebugDrawingsIgnoreVisibility)
{
    scene->UpdateScene(0);
    // The camera's box reaches one unit from the eye in each direction, so its maximum corner is
    // at z = 500 + 1.
    ExpectNear(camera->GetBoundingVolume().GetWorldBox().corners[0], {1, 1, 501});
    EXPECT_EQ(camera->GetNodeType(), 1);

    camera->SetVisible(false, false);
    camera->SetShowBounds(true, false);
    camera->SetShowFrustum(true);
    camera->Apply(*renderer, 100, 100);
    camera->Draw(nullptr); // a camera's Draw submits nothing
    EXPECT_TRUE(Engine::GetRenderQueue()->GetBlendedItems().empty());
    camera->RenderTree();
    // One item for the bounds and one for the frustum, although the camera is hidden. Both are
    // translucent and therefore land in the blended list.
    ASSERT_EQ(Engine::GetRenderQueue()->GetBlendedItems().size(), 2u);
    ExpectNear(camera->GetFrustumMesh()->GetPositions()[0], camera->GetFrustum().corners[0]);
    EXPECT_FLOAT_EQ(camera->GetFrustumMesh()->GetColours()[0].a, 0.5f);
}

TEST_F(SceneViewTest, CamerasAreStoredAsPlainNodes)
{
    // A free camera: a saved node writes its parent too.
    SmartPtr<Camera> free(CORE_NEW Camera(60, 1, 100));
    Core::MemoryFile file;
    file.WriteObject(free.Get());
    Core::MemoryFile reader(file.GetData(), file.GetSize());
    SmartPtr<Core::Object> loaded(reader.ReadObject());
    ASSERT_TRUE(loaded);
    // The class name written is that of the base, so loading builds a plain node and the field of
    // view and planes do not come back.
    EXPECT_STREQ(loaded->GetClassName(), "Engine::Node");
    EXPECT_EQ(dynamic_cast<Camera*>(loaded.Get()), nullptr);
    EXPECT_FALSE(reader.HasError());
}

TEST_F(SceneViewTest, ViewportBeginAndEndRestoreViewportAndDisabledScissor)
{
    // Gives End a known rectangle to return to; the scissor is left disabled, so End has to switch
    // it off again as well.
    Renderer::ViewportRect whole{0, 0, 800, 600, 0.0f, 1.0f};
    renderer->SetViewport(whole);
    SmartPtr<Viewport> viewport(CORE_NEW Viewport(100, 100, 200, 100));
    viewport->SetClearColor(Math::Color(0, 1, 0, 1));
    viewport->Begin(*renderer);
    EXPECT_EQ(renderer->m_viewport.x, 100);
    EXPECT_EQ(renderer->m_viewport.height, 100);
    EXPECT_TRUE(renderer->m_ScissorState.enabled);
    EXPECT_EQ(renderer->m_ScissorState.width, 200);
    // In OpenGL a clear ignores the viewport and obeys the scissor, so the scissor must be on at
    // this point or the whole window would take the colour.
    viewport->Clear(*renderer);
    ASSERT_EQ(renderer->clears.size(), 1u);
    EXPECT_EQ(renderer->clears[0], Math::Color(0, 1, 0, 1));
    EXPECT_TRUE(renderer->clearScissors[0].enabled);
    viewport->End(*renderer);
    EXPECT_EQ(renderer->m_viewport.x, 0);
    EXPECT_EQ(renderer->m_viewport.width, 800);
    EXPECT_FALSE(renderer->m_ScissorState.enabled);
}

TEST_F(SceneViewTest, BackgroundIsQueuedOncePerDraw)
{
    SmartPtr<Viewport> viewport(CORE_NEW Viewport(10, 20, 30, 40));
    // Without a texture there is nothing to queue, so the list stays empty until one is set.
    viewport->DrawBackground();
    EXPECT_TRUE(Engine::GetRenderQueue()->GetBackgroundContexts().empty());
    viewport->SetBackgroundTexture(SmartPtr<Renderer::ITexture>(CORE_NEW SceneTest::StubTexture()));
    viewport->DrawBackground();
    const auto& contexts = Engine::GetRenderQueue()->GetBackgroundContexts();
    ASSERT_EQ(contexts.size(), 1u);
    ExpectNear(contexts[0].vertices[0], {10, 20, 0});
    // Vertex 2 is the corner opposite vertex 0: 10 + 30 = 40 and 20 + 40 = 60, in window pixels.
    ExpectNear(contexts[0].vertices[2], {40, 60, 0});
    EXPECT_FLOAT_EQ(contexts[0].texCoords[2].x, 1.0f);
    EXPECT_EQ(contexts[0].colour, Math::Color(1, 1, 1, 1));
}

TEST_F(SceneViewTest, TwoViewportsClearInTheirColoursAndTheOverlayComesOnceAtTheEnd)
{
    SmartPtr<Engine::TransformationGroup> thing = Place(0, 0, 0);
    SmartPtr<Engine::Circle> circle(CORE_NEW Engine::Circle(10, 90));
    thing->AddChild(circle);
    SmartPtr<Engine::Circle> hud(CORE_NEW Engine::Circle(10, 90));
    // Marks the circle for the overlay, which is held back until the last viewport has been drawn.
    hud->SetHUDObject(true);
    thing->AddChild(hud);
    scene->UpdateScene(0);

    SmartPtr<Viewport> left(CORE_NEW Viewport(0, 0, 400, 600));
    left->SetClearColor(Math::Color(1, 0, 0, 1));
    SmartPtr<Viewport> right(CORE_NEW Viewport(400, 0, 400, 600));
    right->SetClearColor(Math::Color(0, 0, 1, 1));
    renderer->SetViewport({0, 0, 800, 600, 0, 1});

    // Count and index together tell the scene which viewport is the last: with two of them the
    // overlay follows index 1 and not index 0. Both must be set before RenderViewport.
    scene->SetViewportCount(2);
    scene->SetViewportIndex(0);
    scene->RenderViewport(camera, left);
    ASSERT_EQ(renderer->draws.size(), 1u); // the circle; the HUD circle waits
    EXPECT_EQ(renderer->draws[0].viewport.x, 0);
    EXPECT_EQ(renderer->draws[0].viewport.width, 400);
    scene->SetViewportIndex(1);
    scene->RenderViewport(camera, right);

    ASSERT_EQ(renderer->clears.size(), 2u);
    EXPECT_EQ(renderer->clears[0], Math::Color(1, 0, 0, 1));
    EXPECT_EQ(renderer->clears[1], Math::Color(0, 0, 1, 1));
    // The second clear is confined to the right half; without this scissor it would wipe out what
    // the left viewport has just drawn.
    EXPECT_EQ(renderer->clearScissors[1].x, 400);
    ASSERT_EQ(renderer->draws.size(), 3u);
    EXPECT_EQ(renderer->draws[1].viewport.x, 400);
    // The same circle is submitted afresh for each viewport, so it turns up as draws 0 and 1.
    EXPECT_EQ(renderer->draws[1].vertices, circle->GetPoints().data());
    EXPECT_EQ(renderer->draws[2].vertices, hud->GetPoints().data());
    // The overlay is drawn after the right viewport has ended, and so across the full 800 pixels
    // and not in either half.
    EXPECT_EQ(renderer->draws[2].viewport.width, 800);
    // The clear comes before anything of its viewport is drawn.
    auto clear = std::find(renderer->calls.begin(), renderer->calls.end(), "ClearBuffers");
    auto draw = std::find(renderer->calls.begin(), renderer->calls.end(), "Draw");
    // Both searches stop at the first match, so this compares the left viewport's clear with the
    // left viewport's draw.
    EXPECT_LT(clear, draw);
    // Everything is back as it was before the viewports.
    EXPECT_EQ(renderer->m_viewport.width, 800);
    EXPECT_FALSE(renderer->m_ScissorState.enabled);
    ExpectMatrixNear(renderer->m_view, Math::Matrix4x4());
    ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4());
    EXPECT_TRUE(Engine::GetRenderQueue()->GetOverlayItems().empty());
}

TEST_F(SceneViewTest, ItemsOutsideTheCamerasFrustumAreAbsent)
{
    SmartPtr<Engine::TransformationGroup> inside = Place(0, 0, 0);
    // At a distance of 500 the view reaches about 207 units up and, at 4:3, 276 to the side, so a
    // ten-unit box at x = 5000 is well outside.
    SmartPtr<Engine::TransformationGroup> outside = Place(5000, 0, 0);
    // The camera looks down -z from z = 500, so z = 900 is at its back. This catches a test that
    // checks only the side planes.
    SmartPtr<Engine::TransformationGroup> behind = Place(0, 0, 900);
    SmartPtr<CullingLeaf> seen(CORE_NEW CullingLeaf());
    SmartPtr<CullingLeaf> aside(CORE_NEW CullingLeaf());
    SmartPtr<CullingLeaf> back(CORE_NEW CullingLeaf());
    inside->AddChild(seen);
    outside->AddChild(aside);
    behind->AddChild(back);
    scene->UpdateScene(0);
    scene->SetViewportCount(1);
    SmartPtr<Viewport> viewport(CORE_NEW Viewport(0, 0, 800, 600));
    scene->RenderViewport(camera, viewport);
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(renderer->draws[0].vertices, seen->m_points);
}

TEST_F(SceneViewTest, AnEmptyFrameStillClearsAndRestores)
{
    renderer->SetViewport({0, 0, 800, 600, 0, 1});
    scene->SetViewportCount(1);
    scene->UpdateScene(0);
    SmartPtr<Viewport> viewport(CORE_NEW Viewport(50, 50, 100, 100));
    scene->RenderViewport(camera, viewport);
    EXPECT_TRUE(renderer->draws.empty());
    // The clear must not depend on there being items to draw, or an empty viewport would keep the
    // previous frame's picture.
    EXPECT_EQ(renderer->clears.size(), 1u);
    EXPECT_EQ(renderer->m_viewport.x, 0);
    ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4());
    // The scene's own box holds its cube whatever its children.
    const Math::BoundingBox& box = scene->GetBoundingVolume().GetWorldBox();
    EXPECT_GE(box.corners[0].x, 5.0f);
    EXPECT_LE(box.corners[6].x, -5.0f);
}

TEST_F(SceneViewTest, ClearScreenClearsOnlyTheColourOfTheWholeDisplay)
{
    renderer->SetViewport({10, 10, 50, 50, 0, 1});
    scene->ClearScreen(Math::Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(renderer->CountCalls("ClearColorBuffer"), 1);
    EXPECT_EQ(renderer->CountCalls("ClearBuffers"), 0);
    // The clear spans the display's 800 pixels and not the 50 of the current viewport, which is
    // still set afterwards.
    EXPECT_EQ(renderer->clearScissors[0].width, 800);
    EXPECT_EQ(renderer->m_viewport.x, 10);
}

TEST_F(SceneViewTest, ACopiedSceneGraphOwnsANewGlobalQueue)
{
    SmartPtr<Engine::TransformationGroup> thing = Place(1, 2, 3);
    scene->SetViewportCount(3);
    SmartPtr<Engine::SceneGraph> copy(static_cast<Engine::SceneGraph*>(scene->Clone()));
    // Making the copy moves the global queue and the current scene over to it, so anything
    // submitted from here on goes to the copy and not to the original.
    EXPECT_EQ(Engine::GetRenderQueue(), &copy->GetQueue());
    EXPECT_EQ(Engine::SceneGraph::GetCurrent(), copy.Get());
    EXPECT_EQ(copy->GetViewportCount(), 3);
    EXPECT_EQ(copy->GetRenderer(), renderer.Get());
    EXPECT_EQ(copy->GetChildCount(), scene->GetChildCount());
    // Child 0 is the eye's copy and child 1 that of the placed group. A parent pointer still aimed
    // at the original would tie the copied nodes to the wrong tree.
    EXPECT_EQ(copy->GetChild(1)->GetParent(), copy.Get());
}
