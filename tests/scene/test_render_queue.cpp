/*
 * Exercises the render queue against a renderer that records each draw together with the state in
 * force at that moment. Items go in through Submit, which completes them and files them as opaque,
 * blended or overlay; Flush sorts and draws the lists, and the tests compare the log with what was
 * submitted. Backgrounds and GUI screen objects have entry points of their own. The scene graph's
 * viewport index and count are shared state: overlay items are accepted and drawn only in the last
 * viewport. Many tests also check that the renderer gets back the states it had before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RecordingRenderer.h"
#include "SceneTestSupport.h"
#include "render/Renderer_AlphaBlendingState.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Internal_RenderQueue.h"

using Core::SmartPtr;
using Engine::RenderItem;
using Engine::RenderQueue;
using SceneTest::DrawCall;
using SceneTest::RecordingRenderer;

namespace {

// Sets up one scene graph over a recording renderer and starts each test in the only viewport,
// where overlay items are accepted. The helpers build the smallest items the queue will take.
class QueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(renderer.Get()));
        // Fetched only after the graph exists, since constructing a graph is what makes its queue
        // the global one.
        queue = Engine::GetRenderQueue();
        LastOf(1);
    }

    // The index counts from 0, so index 1 of 2 is the last viewport and index 0 of 2 is an earlier
    // one in which overlay items are dropped.
    void InViewport(int index, int count)
    {
        scene->SetViewportCount(count);
        scene->SetViewportIndex(index);
    }
    void LastOf(int count) { InViewport(count - 1, count); }

    // A mesh with one part of the given blended flag.
    static SmartPtr<Engine::Mesh> MakeMesh(bool blended)
    {
        // Carries positions and indices only. Colours and texture coordinates stay empty, which
        // some tests rely on when they expect null arrays.
        SmartPtr<Engine::Mesh> mesh(CORE_NEW Engine::Mesh());
        Engine::MeshPart part;
        // The last index is inclusive: 2 covers the three indices added below.
        part.lastIndex = 2;
        part.blended = blended ? 1 : 0;
        mesh->AddPart(part);
        for (uint32_t i = 0; i < 3; ++i) {
            mesh->AddPosition(Math::Vector3(static_cast<float>(i), 0, 0));
            mesh->AddIndex(i);
        }
        return mesh;
    }

    // Each call yields a separate effect object, so two calls give two effects that the queue must
    // batch apart.
    static SmartPtr<Renderer::Effect> PlainEffect()
    {
        // The textured effect is one of the builders without the blended flag.
        return Renderer::CreateTexturedEffect();
    }

    // The depth goes into the translation of the world matrix, which the tests read back as
    // element 14 of a recorded draw.
    static RenderItem MeshItem(SmartPtr<Engine::Mesh> mesh, SmartPtr<Renderer::Effect> effect, float z = 0)
    {
        RenderItem item;
        item.mesh = mesh;
        item.meshPart = 0;
        item.effect = effect;
        item.worldMatrix = Math::Matrix4x4::Translation(0, 0, z);
        return item;
    }

    // Needs no mesh, as lines are drawn straight from a vertex array. The item only points at the
    // fixture's two points, so those must outlive the flush, and a test can recognise the draw by
    // that address.
    RenderItem LineItem(float z)
    {
        RenderItem item;
        item.primitiveType = Renderer::PrimitiveLines;
        item.vertexArray = m_points;
        item.vertexCount = 2;
        item.worldMatrix = Math::Matrix4x4::Translation(0, 0, z);
        return item;
    }

    // The draws made inside the overlay pass: those with the whole window as viewport.
    std::vector<DrawCall> OverlayDraws() const
    {
        std::vector<DrawCall> overlay;
        for (const DrawCall& d : renderer->draws) {
            if (d.viewport.width == renderer->display.width && d.projection.m[11] == -1.0f &&
                d.view.m[14] < -1.0f)
                overlay.push_back(d);
        }
        return overlay;
    }

    // Declared before the scene graph, which receives it as a bare pointer: members are destroyed
    // in reverse order, so the graph goes first.
    SmartPtr<RecordingRenderer> renderer{CORE_NEW RecordingRenderer()};
    SmartPtr<Engine::SceneGraph> scene;
    // Borrowed from the scene graph, so it is valid only while that graph lives.
    RenderQueue* queue = nullptr;
    Math::Vector3 m_points[2] = {{0, 0, 0}, {1, 0, 0}};
};

} // namespace

TEST_F(QueueTest, SceneGraphQueueIsTheGlobalOne)
{
    EXPECT_EQ(queue, &scene->GetQueue());
    EXPECT_EQ(Engine::SceneGraph::GetCurrent(), scene.Get());
    EXPECT_EQ(queue->GetRenderer(), renderer.Get());

    // The newest graph takes over the global queue. Updating the first graph afterwards makes that
    // one current again but does not hand its queue back, so the two globals can name different
    // graphs.
    SmartPtr<Engine::SceneGraph> second(CORE_NEW Engine::SceneGraph(renderer.Get()));
    EXPECT_EQ(Engine::GetRenderQueue(), &second->GetQueue());
    scene->UpdateScene(0);
    EXPECT_EQ(Engine::SceneGraph::GetCurrent(), scene.Get());
    EXPECT_EQ(Engine::GetRenderQueue(), &second->GetQueue());
    // Destroying the graph whose queue is global leaves the global null; it does not fall back to
    // the first graph, although that one is still alive.
    second = nullptr;
    EXPECT_EQ(Engine::GetRenderQueue(), nullptr);
}

TEST_F(QueueTest, QuadItemsGetTheSpriteEffectAndQuadMeshAndOverlayOnlyInTheLastViewport)
{
    RenderItem quad;
    quad.quad = true;
    // Submit writes the effect and mesh it chose into the caller's item, which is why the item
    // itself can be inspected afterwards.
    queue->Submit(quad);
    EXPECT_EQ(quad.effect, queue->GetSpriteEffect());
    EXPECT_EQ(quad.mesh, queue->GetQuadMesh());
    EXPECT_EQ(queue->GetBlendedItems().size(), 1u);

    RenderItem hud;
    hud.quad = true;
    hud.overlay = true;
    // The same item is tried in both viewports of a pair: refused in the first, kept in the
    // second.
    InViewport(0, 2);
    queue->Submit(hud);
    EXPECT_TRUE(queue->GetOverlayItems().empty());
    InViewport(1, 2);
    queue->Submit(hud);
    EXPECT_EQ(queue->GetOverlayItems().size(), 1u);
    // Still only the first quad: an overlay item goes to its own list and is not filed as blended
    // as well.
    EXPECT_EQ(queue->GetBlendedItems().size(), 1u);
}

// An item counts as blended if either its mesh part or its effect says so, and as opaque only if
// neither does. The table changes one input at a time; the item without an effect shows that a
// missing effect counts as not blended.
TEST_F(QueueTest, MeshItemsAreFiledByPartAndEffectFlags)
{
    SmartPtr<Engine::Mesh> opaqueMesh = MakeMesh(false);
    struct Case {
        const char* name;
        SmartPtr<Engine::Mesh> mesh;
        SmartPtr<Renderer::Effect> effect;
        bool particle;
        bool opaque;
    };
    const Case cases[] = {
        {"plain part, plain effect", opaqueMesh, PlainEffect(), false, true},
        {"plain part, sprite effect", opaqueMesh, queue->GetSpriteEffect(), false, false},
        {"blended part, plain effect", MakeMesh(true), PlainEffect(), false, false},
        // The particle effect replaces the effect only after the flag was read.
        {"particle with plain effect", opaqueMesh, PlainEffect(), true, true},
        {"no effect", opaqueMesh, nullptr, false, true},
    };
    for (const Case& c : cases) {
        queue->Clear();
        // A fresh item per case, because Submit may replace its effect; the table entry keeps its
        // own.
        RenderItem item = MeshItem(c.mesh, c.effect);
        item.particle = c.particle;
        queue->Submit(item);
        EXPECT_EQ(queue->GetOpaqueItems().size(), c.opaque ? 1u : 0u) << c.name;
        EXPECT_EQ(queue->GetBlendedItems().size(), c.opaque ? 0u : 1u) << c.name;
        if (c.particle) {
            EXPECT_EQ(item.effect, queue->GetParticleEffect()) << c.name;
        }
    }
}

// Covers the ways an item is refused: triangles without a mesh, a part index the mesh does not
// have, and an overlay item outside the last viewport. None of them may reach a list.
TEST_F(QueueTest, ItemsThatCannotBeDrawnAreDropped)
{
    RenderItem triangles; // no mesh, triangles
    queue->Submit(triangles);
    SmartPtr<Engine::Mesh> empty(CORE_NEW Engine::Mesh());
    // The mesh has no parts at all, so even part 0 is out of range.
    RenderItem noPart = MeshItem(empty, PlainEffect());
    queue->Submit(noPart);
    RenderItem badPart = MeshItem(MakeMesh(false), PlainEffect());
    // The mesh has a single part, number 0, so 1 is the first index past the end.
    badPart.meshPart = 1;
    queue->Submit(badPart);
    RenderItem hudLine = LineItem(0);
    hudLine.overlay = true;
    InViewport(0, 3);
    queue->Submit(hudLine);
    EXPECT_TRUE(queue->GetOpaqueItems().empty());
    EXPECT_TRUE(queue->GetBlendedItems().empty());
    EXPECT_TRUE(queue->GetOverlayItems().empty());

    // Lines and points are accepted without a mesh. The viewport is still 0 of 3, which holds back
    // overlay items only, so both are filed as blended.
    RenderItem lines = LineItem(0);
    RenderItem points = LineItem(0);
    points.primitiveType = Renderer::PrimitivePoints;
    queue->Submit(lines);
    queue->Submit(points);
    EXPECT_EQ(queue->GetBlendedItems().size(), 2u);
}

TEST_F(QueueTest, OverlayParticlesUseTheParticleEffect)
{
    // Neither the part nor the effect is blended, yet the item must land in the overlay list, and
    // the replacement of its effect must happen on that route too.
    RenderItem item = MeshItem(MakeMesh(false), PlainEffect());
    item.overlay = true;
    item.particle = true;
    queue->Submit(item);
    ASSERT_EQ(queue->GetOverlayItems().size(), 1u);
    EXPECT_EQ(queue->GetOverlayItems()[0].effect, queue->GetParticleEffect());
}

TEST_F(QueueTest, BackgroundsAndScreenObjectsNeedSomethingToDraw)
{
    Engine::TextRenderContext bare;
    // A background without a texture is ignored. Once accepted, the caller's context has been
    // given the text effect, just as Submit completes an item.
    queue->SubmitBackground(bare);
    EXPECT_TRUE(queue->GetBackgroundContexts().empty());
    bare.texture = SmartPtr<Renderer::ITexture>(CORE_NEW SceneTest::StubTexture());
    queue->SubmitBackground(bare);
    ASSERT_EQ(queue->GetBackgroundContexts().size(), 1u);
    EXPECT_EQ(bare.effect, queue->GetTextEffect());

    SmartPtr<Engine::TextRenderContext> object(CORE_NEW Engine::TextRenderContext());
    queue->AddScreenObject(object);
    EXPECT_TRUE(queue->GetGuiScreenObjects().empty());
    // An effect alone is enough to make a screen object drawable; it has no texture at this point.
    object->effect = PlainEffect();
    queue->AddScreenObject(object);
    EXPECT_EQ(queue->GetGuiScreenObjects().size(), 1u);
    // Reset takes the object back to the state in which the queue would refuse it.
    object->Reset();
    EXPECT_FALSE(object->IsDrawable());
    EXPECT_FALSE(object->texture);
}

// Opaque items may be reordered freely to save state changes, while blended ones must go from the
// smallest z to the largest. The submissions are mixed so that leaving either list as it came
// would fail.
TEST_F(QueueTest, FlushDrawsOpaqueGroupedThenBlendedBackToFront)
{
    SmartPtr<Engine::Mesh> meshA = MakeMesh(false);
    SmartPtr<Engine::Mesh> meshB = MakeMesh(false);
    SmartPtr<Renderer::Effect> effectA = PlainEffect();
    SmartPtr<Renderer::Effect> effectB = PlainEffect();
    // Interleaved submissions of two effects and two meshes.
    const std::pair<SmartPtr<Engine::Mesh>, SmartPtr<Renderer::Effect>> opaque[] = {
        {meshA, effectA}, {meshB, effectB}, {meshB, effectA}, {meshA, effectB}, {meshA, effectA}};
    for (const auto& [mesh, effect] : opaque) {
        RenderItem item = MeshItem(mesh, effect);
        queue->Submit(item);
    }
    for (float z : {5.0f, -10.0f, 0.0f}) {
        RenderItem item = LineItem(z);
        queue->Submit(item);
    }

    queue->Flush();

    // Five opaque items followed by three lines.
    ASSERT_EQ(renderer->draws.size(), 8u);
    // Opaque items were drawn in batch order: one run per effect, one run per mesh inside it,
    // in the order the draws came.
    const std::vector<RenderItem>& sorted = queue->GetOpaqueItems();
    // Flush sorts the list in place and leaves it filled, so after the flush it shows the order
    // that was drawn.
    ASSERT_EQ(sorted.size(), 5u);
    int effectRuns = 1;
    int meshRuns = 1;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The index array's address identifies the mesh that was drawn.
        EXPECT_EQ(renderer->draws[i].indices32, sorted[i].mesh->GetIndices().data());
        if (i == 0)
            continue;
        bool sameEffect = sorted[i].effect == sorted[i - 1].effect;
        effectRuns += !sameEffect;
        // A change of effect also starts a new mesh run, even if the mesh stays the same. Two
        // effects with two meshes each therefore give 2 x 2 = 4 runs. Which effect or mesh comes
        // first is not fixed, so only the runs are counted.
        meshRuns += !sameEffect || sorted[i].mesh != sorted[i - 1].mesh;
    }
    EXPECT_EQ(effectRuns, 2);
    EXPECT_EQ(meshRuns, 4);
    // Lines last, smallest z first, each a separate draw of two vertices in the line effect.
    const float expectedZ[] = {-10, 0, 5};
    for (int i = 0; i < 3; ++i) {
        // The lines follow the five opaque draws, hence the offset of 5.
        const DrawCall& d = renderer->draws[static_cast<std::size_t>(5 + i)];
        EXPECT_EQ(d.kind, "Draw");
        EXPECT_EQ(d.count, 2);
        EXPECT_EQ(d.primitive, Renderer::PrimitiveLines);
        EXPECT_FLOAT_EQ(d.world.m[14], expectedZ[i]);
        EXPECT_EQ(d.vertices, m_points);
        EXPECT_FALSE(d.texturing.enabled);
    }
    queue->Clear();
    EXPECT_TRUE(queue->GetOpaqueItems().empty());
    EXPECT_TRUE(queue->GetBlendedItems().empty());
}

// The order compares the effect first, then the mesh, then the part, with null before anything
// set. Each step below adds one difference, so each comparison is decided by a single key.
TEST(RenderItemOrder, BatchOrderPutsItemsWithoutEffectOrMeshFirst)
{
    SmartPtr<Renderer::Effect> effect = Renderer::CreateTexturedEffect();
    SmartPtr<Engine::Mesh> mesh(CORE_NEW Engine::Mesh());
    RenderItem none;
    RenderItem effectOnly;
    effectOnly.effect = effect;
    RenderItem both = effectOnly;
    both.mesh = mesh;
    both.meshPart = 0;
    RenderItem laterPart = both;
    laterPart.meshPart = 3;
    RenderItem negativePart = both;
    // As a 32-bit unsigned value -1 becomes 4294967295, which is greater than 3.
    negativePart.meshPart = -1; // compared as unsigned: last
    EXPECT_TRUE(Engine::RenderItemBatchLess(none, effectOnly));
    EXPECT_FALSE(Engine::RenderItemBatchLess(effectOnly, none));
    EXPECT_TRUE(Engine::RenderItemBatchLess(effectOnly, both));
    EXPECT_TRUE(Engine::RenderItemBatchLess(both, laterPart));
    EXPECT_TRUE(Engine::RenderItemBatchLess(laterPart, negativePart));
    // An item must not be less than itself, or the comparison could not be used for sorting.
    EXPECT_FALSE(Engine::RenderItemBatchLess(both, both));
}

TEST_F(QueueTest, EveryDrawAppliesItsPassAndRestoresTheRenderersStates)
{
    // The values are chosen to differ from what the sprite pass sets: other blend factors,
    // blending off, depth writing on. A state that was not applied, or not put back, then shows up
    // below.
    Renderer::AlphaBlendingState custom;
    custom.source = 2;
    custom.destination = 3;
    custom.enabled = false;
    renderer->SetAlphaBlendingState(custom);
    Renderer::DepthBufferState depth;
    depth.writeEnabled = true;
    renderer->SetDepthBufferState(depth);
    renderer->SetCurrentColor(Math::Color(0.1f, 0.2f, 0.3f, 0.4f));

    RenderItem quad;
    quad.quad = true;
    quad.colour = Math::Color(1, 0, 0, 0.5f);
    SmartPtr<Renderer::ITexture> texture(CORE_NEW SceneTest::StubTexture());
    quad.texture = texture;
    queue->Submit(quad);
    // At z 1 the line sorts after the quad at z 0, so draw 0 is the sprite and draw 1 the line.
    RenderItem line = LineItem(1);
    line.colour = Math::Color(0, 1, 0, 1);
    queue->Submit(line);
    queue->Flush();

    ASSERT_EQ(renderer->draws.size(), 2u);
    const DrawCall& sprite = renderer->draws[0];
    EXPECT_TRUE(sprite.blending.enabled);
    EXPECT_EQ(sprite.blending.source, 6u);
    EXPECT_FALSE(sprite.depth.writeEnabled);
    EXPECT_TRUE(sprite.texturing.enabled);
    EXPECT_EQ(sprite.texture, texture.Get());
    EXPECT_EQ(sprite.kind, "DrawRange");
    EXPECT_EQ(sprite.first, 0);
    // The quad mesh has six indices, 0 to 5, making two triangles.
    EXPECT_EQ(sprite.last, 5);
    EXPECT_FLOAT_EQ(sprite.colour.r, 1.0f);
    EXPECT_FLOAT_EQ(sprite.colour.a, 0.5f);
    EXPECT_EQ(queue->GetSpriteEffect()->GetParameter(1).Get(), texture.Get());
    const DrawCall& lines = renderer->draws[1];
    // The line comes straight after a textured draw, so a binding or texture unit state left over
    // from the sprite would appear here.
    EXPECT_EQ(lines.texture, nullptr);
    EXPECT_FALSE(lines.texturing.enabled);
    EXPECT_FLOAT_EQ(lines.colour.g, 1.0f);

    EXPECT_EQ(renderer->m_AlphaBlendingState.source, 2u);
    EXPECT_EQ(renderer->m_AlphaBlendingState.destination, 3u);
    EXPECT_FALSE(renderer->m_AlphaBlendingState.enabled);
    EXPECT_TRUE(renderer->m_DepthBufferState.writeEnabled);
    EXPECT_FALSE(renderer->m_TextureUnit0State.enabled);
    EXPECT_FLOAT_EQ(renderer->m_colour.r, 0.1f);
    EXPECT_FALSE(renderer->m_textures[0]);
    // The array pointers must be cleared as well: they point into memory of meshes and items that
    // the renderer does not own.
    EXPECT_EQ(renderer->m_vertices, nullptr);
    EXPECT_EQ(renderer->m_colours, nullptr);
}

TEST_F(QueueTest, ParticleItemsDrawWithTheirOwnBlendFactors)
{
    SmartPtr<Engine::Mesh> mesh = MakeMesh(true);
    // No effect is given, as the queue supplies the particle effect. The depths 0 and 1 fix the
    // order of the two draws.
    RenderItem additive = MeshItem(mesh, nullptr, 0);
    additive.particle = true;
    additive.blendSource = 1;
    additive.blendDestination = 1;
    // Keeps the item's default factors, which are expected as 6 and 7 below. It is drawn right
    // after the additive item, so factors carried over from that one would be noticed.
    RenderItem normal = MeshItem(mesh, nullptr, 1);
    normal.particle = true;
    queue->Submit(additive);
    queue->Submit(normal);
    Renderer::AlphaBlendingState before = renderer->m_AlphaBlendingState;
    queue->Flush();
    ASSERT_EQ(renderer->draws.size(), 2u);
    EXPECT_EQ(renderer->draws[0].blending.source, 1u);
    EXPECT_EQ(renderer->draws[0].blending.destination, 1u);
    EXPECT_EQ(renderer->draws[1].blending.source, 6u);
    EXPECT_EQ(renderer->draws[1].blending.destination, 7u);
    EXPECT_EQ(renderer->m_AlphaBlendingState.enabled, before.enabled);
    EXPECT_EQ(renderer->m_AlphaBlendingState.source, before.source);
}

// The flagged item is drawn first on purpose: the second must see the camera again, not the
// identity matrix left by its predecessor.
TEST_F(QueueTest, IdentityViewHoldsForOneItemOnly)
{
    Math::Matrix4x4 camera = Math::Matrix4x4::Translation(0, 0, -50);
    renderer->SetViewMatrix(camera);
    RenderItem first = LineItem(0);
    first.identityView = true;
    RenderItem second = LineItem(1);
    queue->Submit(first);
    queue->Submit(second);
    queue->Flush();
    ASSERT_EQ(renderer->draws.size(), 2u);
    SceneTest::ExpectMatrixNear(renderer->draws[0].view, Math::Matrix4x4());
    SceneTest::ExpectMatrixNear(renderer->draws[1].view, camera);
    SceneTest::ExpectMatrixNear(renderer->m_view, camera);
}

// Follows one overlay quad from submission to window pixels. The viewport and scissor are set to a
// small rectangle beforehand, so the overlay pass has to replace both and then bring them back.
TEST_F(QueueTest, OverlayIsDrawnLastOverTheWholeWindowWithOnePixelPerUnit)
{
    InViewport(0, 2);
    // Submitted in the first of two viewports and therefore dropped; otherwise there would be
    // three draws below instead of two.
    RenderItem early;
    early.quad = true;
    early.overlay = true;
    queue->Submit(early);

    InViewport(1, 2);
    Renderer::ViewportRect small;
    small.x = 10;
    small.y = 20;
    small.width = 300;
    small.height = 200;
    renderer->SetViewport(small);
    Renderer::ScissorState scissor;
    scissor.x = 10;
    scissor.y = 20;
    scissor.width = 300;
    scissor.height = 200;
    scissor.enabled = true;
    renderer->SetScissorState(scissor);

    RenderItem hud;
    hud.quad = true;
    hud.overlay = true;
    // The quad mesh is one unit wide and high, so the scale is its size in pixels.
    hud.worldMatrix = Math::Matrix4x4::Scale(64, 32, 1);
    queue->Submit(hud);
    // Submitted after the overlay item and yet drawn before it, which makes the overlay draw
    // number 1.
    RenderItem scene = LineItem(0);
    queue->Submit(scene);
    queue->Flush();

    ASSERT_EQ(renderer->draws.size(), 2u);
    const DrawCall& overlay = renderer->draws[1];
    EXPECT_EQ(overlay.viewport.x, 0);
    EXPECT_EQ(overlay.viewport.width, 800);
    EXPECT_EQ(overlay.viewport.height, 600);
    EXPECT_FALSE(overlay.scissor.enabled);
    EXPECT_EQ(overlay.scissor.width, 800);
    // The quad's corners land 64 x 32 window pixels apart, centred in the window.
    Math::Matrix4x4 clip = overlay.projection * overlay.view * overlay.world;
    auto toWindow = [&](float x, float y) {
        // The matrix is stored by columns, so elements 0, 4 and 12 form the row for x. The fourth
        // matrix row gives w, by which x and y must be divided as the overlay projection need not
        // leave it at 1.
        const float* m = clip.m;
        float cx = m[0] * x + m[4] * y + m[12];
        float cy = m[1] * x + m[5] * y + m[13];
        float cw = m[3] * x + m[7] * y + m[15];
        // Maps the range -1 to 1 onto the 800 x 600 window: -1 becomes 0, 0 becomes 400 or 300,
        // and 1 becomes 800 or 600.
        return std::pair<float, float>{(cx / cw + 1) * 400, (cy / cw + 1) * 300};
    };
    auto [left, bottom] = toWindow(-0.5f, -0.5f);
    auto [right, top] = toWindow(0.5f, 0.5f);
    // A width of 64 round the centre at 400 runs from 368 to 432, and a height of 32 round 300
    // from 284 to 316.
    EXPECT_NEAR(left, 400 - 32, 0.01);
    EXPECT_NEAR(right, 400 + 32, 0.01);
    EXPECT_NEAR(bottom, 300 - 16, 0.01);
    EXPECT_NEAR(top, 300 + 16, 0.01);

    // Afterwards the viewport, scissor and matrices are the ones of the viewport being drawn.
    EXPECT_EQ(renderer->m_viewport.x, 10);
    EXPECT_EQ(renderer->m_viewport.width, 300);
    EXPECT_TRUE(renderer->m_ScissorState.enabled);
    EXPECT_EQ(renderer->m_ScissorState.width, 300);
    // This test never set a view or projection, so the matrices to return to are identities.
    SceneTest::ExpectMatrixNear(renderer->m_view, Math::Matrix4x4());
    SceneTest::ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4());

    queue->Clear();
    EXPECT_TRUE(queue->GetOverlayItems().empty());
}

// Clear empties the overlay list only in the last viewport. In an earlier one it keeps the items,
// and Flush there does not draw them either, so they wait for the last viewport's turn.
TEST_F(QueueTest, OverlayItemsSurviveTheClearOfEarlierViewports)
{
    InViewport(1, 2);
    RenderItem hud = LineItem(0);
    hud.overlay = true;
    queue->Submit(hud);
    InViewport(0, 2);
    queue->Clear();
    EXPECT_EQ(queue->GetOverlayItems().size(), 1u);
    queue->Flush();
    EXPECT_TRUE(renderer->draws.empty());
}

TEST_F(QueueTest, NeighbouringBackgroundsShareBindingAndStates)
{
    SmartPtr<Renderer::ITexture> texture(CORE_NEW SceneTest::StubTexture());
    SmartPtr<Renderer::ITexture> other(CORE_NEW SceneTest::StubTexture());
    Engine::TextRenderContext context;
    context.texture = texture;
    queue->SubmitBackground(context);
    // The one context is submitted three times with its texture changed before the third. The
    // first two draws must still show the old texture, so the queue has to keep a copy for each
    // submission.
    queue->SubmitBackground(context);
    context.texture = other;
    queue->SubmitBackground(context);
    Renderer::TextureUnit0State before = renderer->m_TextureUnit0State;
    renderer->SetViewport({5, 6, 100, 50, 0, 1});
    // Clears the log after the set-up, so the call counts below belong to the flush alone.
    renderer->ClearLog();

    queue->Flush();

    ASSERT_EQ(renderer->draws.size(), 3u);
    // One binding per texture run; the text effect's states saved once and restored once, its
    // pass applied on each texture (which takes its filter and wrap from it).
    EXPECT_EQ(renderer->CountCalls("SetTexture"), 2);
    EXPECT_EQ(renderer->CountCalls("UnsetTexture"), 2);
    EXPECT_EQ(renderer->CountCalls("GetTextureUnit0State"), 1);
    EXPECT_EQ(renderer->CountCalls("GetDepthBufferState"), 1);
    EXPECT_EQ(renderer->CountCalls("SetDepthBufferState"), 3); // applied twice, restored once
    EXPECT_EQ(renderer->draws[0].texture, texture.Get());
    EXPECT_EQ(renderer->draws[1].texture, texture.Get());
    EXPECT_EQ(renderer->draws[2].texture, other.Get());
    for (const DrawCall& d : renderer->draws) {
        EXPECT_EQ(d.kind, "DrawRange");
        EXPECT_EQ(d.last, 5);
        // Backgrounds use 16-bit indices, unlike the mesh items, whose indices are 32 bits wide.
        EXPECT_NE(d.indices16, nullptr);
        EXPECT_EQ(d.texturing.mode, 0u); // replace
        // Window pixels of the viewport: x 5 maps to the left edge.
        EXPECT_NEAR(d.projection.m[0] * 5 + d.projection.m[12], -1.0f, 1e-5);
        // The viewport starts at y 6 and is 50 high, so 6 + 50 = 56 maps to the edge at +1.
        EXPECT_NEAR(d.projection.m[5] * 56 + d.projection.m[13], 1.0f, 1e-5);
    }
    EXPECT_EQ(renderer->m_TextureUnit0State.enabled, before.enabled);
    EXPECT_EQ(renderer->m_TextureUnit0State.mode, before.mode);
    SceneTest::ExpectMatrixNear(renderer->m_projection, Math::Matrix4x4());
}

// Screen objects are drawn by a call of their own rather than by Flush. The pass covers the whole
// window without a scissor and must restore viewport, scissor and view even when there was nothing
// to draw.
TEST_F(QueueTest, GuiScreenObjectsDrawByDepthOverTheWindowAndPutEverythingBack)
{
    renderer->SetViewport({10, 10, 100, 100, 0, 1});
    Renderer::ScissorState scissor;
    scissor.enabled = true;
    scissor.width = 100;
    renderer->SetScissorState(scissor);
    Math::Matrix4x4 view = Math::Matrix4x4::Translation(1, 2, 3);
    renderer->SetViewMatrix(view);

    // Empty: still saved and restored.
    queue->DrawScreenObjects();
    EXPECT_TRUE(renderer->draws.empty());
    EXPECT_EQ(renderer->m_viewport.x, 10);
    EXPECT_TRUE(renderer->m_ScissorState.enabled);
    SceneTest::ExpectMatrixNear(renderer->m_view, view);

    SmartPtr<Renderer::Effect> effect = Renderer::CreateTexturedEffect();
    // Added out of order, with each depth repeated in the red channel, so the recorded colours
    // must read 1, 2, 3 if the objects were sorted by rising depth.
    float depths[] = {3, 1, 2};
    for (float depth : depths) {
        SmartPtr<Engine::TextRenderContext> object(CORE_NEW Engine::TextRenderContext());
        object->effect = effect;
        object->depth = depth;
        object->colour = Math::Color(depth, 0, 0, 1);
        queue->AddScreenObject(object);
    }
    queue->DrawScreenObjects();
    ASSERT_EQ(renderer->draws.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const DrawCall& d = renderer->draws[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(d.colour.r, static_cast<float>(i + 1));
        EXPECT_EQ(d.viewport.width, 800);
        EXPECT_FALSE(d.scissor.enabled);
        EXPECT_TRUE(d.texturing.enabled);
    }
    EXPECT_EQ(renderer->m_viewport.x, 10);
    EXPECT_TRUE(renderer->m_ScissorState.enabled);
    SceneTest::ExpectMatrixNear(renderer->m_view, view);
    // Drawing does not empty the list: the objects stay until ClearScreenObjects is called, and
    // would be drawn again by another call.
    EXPECT_EQ(queue->GetGuiScreenObjects().size(), 3u);
    queue->ClearScreenObjects();
    EXPECT_TRUE(queue->GetGuiScreenObjects().empty());
}

TEST_F(QueueTest, MeshItemsDrawTheirPartWithTheirMatrices)
{
    SmartPtr<Engine::Mesh> mesh = MakeMesh(false);
    mesh->AddColour(Math::Color(1, 0, 0, 1));
    RenderItem item = MeshItem(mesh, PlainEffect(), 7);
    item.textureMatrix = Math::Matrix4x4::Scale(0.5f, 0.5f, 1);
    queue->Submit(item);
    queue->Flush();
    ASSERT_EQ(renderer->draws.size(), 1u);
    const DrawCall& d = renderer->draws[0];
    // The draw uses the mesh's own arrays, compared here by address; nothing is copied for a
    // single mesh item.
    EXPECT_EQ(d.vertices, mesh->GetPositions().data());
    EXPECT_EQ(d.indices32, mesh->GetIndices().data());
    EXPECT_EQ(d.colours, mesh->GetColours().data());
    // The mesh has no texture coordinates, so the renderer must get null rather than the address
    // of an empty array.
    EXPECT_EQ(d.texCoords, nullptr);
    EXPECT_FLOAT_EQ(d.world.m[14], 7);
    EXPECT_FLOAT_EQ(d.textureMatrix.m[0], 0.5f);
    EXPECT_EQ(d.last, 2);
    // After the flush the renderer must not keep pointers into a mesh that may be changed or freed
    // before the next draw.
    EXPECT_EQ(renderer->m_vertices, nullptr);
    EXPECT_EQ(renderer->m_indices32, nullptr);
}

TEST_F(QueueTest, AlternatePositionsAreDrawnInsteadOfThePositions)
{
    SmartPtr<Engine::Mesh> mesh = MakeMesh(false);
    // One alternate position per original one, so the mesh's indices remain valid for either
    // array.
    mesh->GetAlternatePositions().assign(3, Math::Vector3(9, 9, 9));
    RenderItem item = MeshItem(mesh, PlainEffect());
    queue->Submit(item);
    queue->Flush();
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(renderer->draws[0].vertices, mesh->GetAlternatePositions().data());
}

// Many items at one depth (more than a small sort keeps in order by chance) are drawn in the
// order they came, so of two pictures at one depth the later is drawn over the earlier.
TEST_F(QueueTest, ItemsAtOneDepthKeepTheirOrder)
{
    constexpr int Count = 40;
    for (int i = 0; i < Count; ++i) {
        // Even items get depth 1 and odd ones -1, so the sort has real work to do while each depth
        // still holds twenty equal items.
        RenderItem item = LineItem(i % 2 == 0 ? 1.0f : -1.0f);
        // The red channel carries the submission number, by which an item is recognised after
        // sorting.
        item.colour = Math::Color(static_cast<float>(i), 0, 0, 1);
        queue->Submit(item);
        // The same item goes to the overlay list too, so both lists can be held to one expected
        // order.
        RenderItem overlay = item;
        overlay.overlay = true;
        queue->Submit(overlay);
    }
    queue->Flush();

    for (const std::vector<RenderItem>* items : {&queue->GetBlendedItems(), &queue->GetOverlayItems()}) {
        ASSERT_EQ(items->size(), static_cast<std::size_t>(Count));
        for (int i = 0; i < Count; ++i) {
            // The odd ones (depth -1) first, then the even ones, each run in submission order.
            const int expected = i < Count / 2 ? 2 * i + 1 : 2 * (i - Count / 2);
            // For i = 0 and 19 the formula gives 1 and 39, the ends of the odd run; for i = 20 and
            // 39 it gives 0 and 38, the ends of the even run.
            EXPECT_EQ((*items)[static_cast<std::size_t>(i)].colour.r, static_cast<float>(expected)) << i;
        }
    }
    queue->Clear();
}

// Opaque items of one effect and mesh, and GUI screen objects at one depth, are drawn in the
// order they came, frame after frame: a sort that may swap equals makes overlapping pictures
// flicker.
TEST_F(QueueTest, EqualOpaqueItemsAndScreenObjectsKeepTheirOrder)
{
    constexpr int Count = 40;
    const SmartPtr<Engine::Mesh> meshes[2] = {MakeMesh(false), MakeMesh(false)};
    const SmartPtr<Renderer::Effect> effect = PlainEffect();
    for (int i = 0; i < Count; ++i) {
        // The two meshes alternate under one effect, so batching must part the even from the odd
        // items and leave twenty equal ones in each group.
        RenderItem item = MeshItem(meshes[i % 2], effect);
        item.colour = Math::Color(static_cast<float>(i), 0, 0, 1);
        queue->Submit(item);
        SmartPtr<Engine::TextRenderContext> object(CORE_NEW Engine::TextRenderContext());
        object->effect = effect;
        object->depth = i % 2 == 0 ? 1.0f : -1.0f;
        object->colour = item.colour;
        queue->AddScreenObject(object);
    }
    queue->Flush();
    // Taken before the screen objects are drawn, to show that the first forty draws are the opaque
    // items and the next forty the screen objects.
    const std::size_t opaqueDraws = renderer->draws.size();
    queue->DrawScreenObjects();

    ASSERT_EQ(opaqueDraws, static_cast<std::size_t>(Count));
    ASSERT_EQ(renderer->draws.size(), static_cast<std::size_t>(2 * Count));
    // Each list in two runs (one mesh, one depth); within a run the colours rise.
    for (std::size_t list = 0; list < 2; ++list) {
        int runs = 0;
        float previous = -1.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t>(Count); ++i) {
            const DrawCall& d = renderer->draws[list * Count + i];
            const int parity = static_cast<int>(d.colour.r) % 2;
            // The parity of the submission number tells which mesh or depth a draw belongs to, so
            // a change of parity starts a new run. Either run may come first; the check does not
            // depend on which mesh sorts lower.
            if (i == 0 || parity != static_cast<int>(previous) % 2) {
                ++runs;
            } else {
                EXPECT_GT(d.colour.r, previous) << (list == 0 ? "opaque item " : "screen object ") << i;
            }
            previous = d.colour.r;
        }
        EXPECT_EQ(runs, 2);
    }
    queue->Clear();
    queue->ClearScreenObjects();
}

namespace {

// A sprite item: a quad of the given texture, size 20 x 10 at (x, 0, z), with its own colour and
// a texture matrix picking the right half of the sheet.
RenderItem Sprite(SmartPtr<Renderer::ITexture> texture, float x, float z, float red)
{
    RenderItem item;
    item.quad = true;
    item.texture = texture;
    item.colour = Math::Color(red, 0.5f, 0.25f, 1.0f);
    // The scale acts first and the translation second, so the corners lie at x - 10 and x + 10,
    // and at -5 and 5 in y.
    item.worldMatrix = Math::Matrix4x4::Translation(x, 0, z) * Math::Matrix4x4::Scale(20, 10, 1);
    // Maps u to 0.5 + 0.5 * u, so 0 becomes 0.5 and 1 stays 1; v is unchanged.
    item.textureMatrix = Math::Matrix4x4::Translation(0.5f, 0, 0) * Math::Matrix4x4::Scale(0.5f, 1, 1);
    return item;
}

} // namespace

// Consecutive sprites of one effect are written into one vertex array, already transformed and
// coloured, and each stretch of one texture becomes one draw of a range in it. Items that cannot
// be merged this way, here a rotated one and one with an identity view, are drawn singly after
// them.
TEST_F(QueueTest, NeighboursOfOneEffectShareOneArrayAndEachRunOfOneTextureOneCall)
{
    SmartPtr<Renderer::ITexture> a(CORE_NEW SceneTest::StubTexture());
    SmartPtr<Renderer::ITexture> b(CORE_NEW SceneTest::StubTexture());
    // Back to front: the far one (z -5) first, then the four at z 0 in submission order.
    const struct {
        SmartPtr<Renderer::ITexture> texture;
        float x, z, red;
    // The b sprite overlaps the last a sprite: that one stays after it.
    } sprites[] = {{a, 100, 0, 0.1f}, {a, 200, 0, 0.2f}, {b, 490, 0, 0.3f}, {a, 400, -5, 0.4f}, {a, 500, 0, 0.5f}};
    for (const auto& s : sprites) {
        RenderItem item = Sprite(s.texture, s.x, s.z, s.red);
        queue->Submit(item);
    }
    RenderItem turned = Sprite(a, 600, 0, 0.6f);
    turned.worldMatrix = turned.worldMatrix * Math::Matrix4x4::RotationZ(30); // drawn alone, by GL
    queue->Submit(turned);
    RenderItem lone = Sprite(a, 700, 0, 0.7f);
    lone.identityView = true; // drawn alone, as it always was
    queue->Submit(lone);
    queue->Flush();

    // 400, 100, 200 (a), 490 (b), 500 (a): one array, three draws; 600 and 700 alone.
    ASSERT_EQ(renderer->draws.size(), 5u);
    const DrawCall* runs = renderer->draws.data();
    const Renderer::ITexture* textures[] = {a.Get(), b.Get(), a.Get()};
    // Each sprite takes six vertices: three a sprites fill 0 to 17, the b sprite 18 to 23 and the
    // last a sprite 24 to 29.
    const int firsts[] = {0, 18, 24};
    const int lasts[] = {17, 23, 29};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].texture, textures[i]) << i;
        EXPECT_EQ(runs[i].kind, "DrawRange");
        EXPECT_EQ(runs[i].first, firsts[i]);
        EXPECT_EQ(runs[i].last, lasts[i]);
        EXPECT_EQ(runs[i].indices32, nullptr);
        // The same array for all three draws; only the range and the texture change.
        EXPECT_EQ(runs[i].vertices, runs[0].vertices);
        EXPECT_TRUE(runs[i].blending.enabled);
        EXPECT_TRUE(runs[i].texturing.enabled);
        for (int m = 0; m < 16; ++m) {
            // World and texture matrices are already worked into the vertices, so applying them
            // again in the draw would move the sprites twice.
            EXPECT_EQ(runs[i].world.m[m], Math::Matrix4x4::Identity().m[m]) << m;
            EXPECT_EQ(runs[i].textureMatrix.m[m], Math::Matrix4x4::Identity().m[m]) << m;
        }
    }
    const DrawCall& run = runs[0];
    ASSERT_NE(run.vertices, nullptr);
    ASSERT_NE(run.colours, nullptr);
    ASSERT_NE(run.texCoords, nullptr);
    const float xs[] = {400, 100, 200, 490, 500};
    const float zs[] = {-5, 0, 0, 0, 0};
    const float reds[] = {0.4f, 0.1f, 0.2f, 0.3f, 0.5f};
    for (int item = 0; item < 5; ++item) {
        // The quad mesh's first vertex is its (-0.5, -0.5) corner with texture coordinate (0, 0);
        // its third the (0.5, 0.5) corner with (1, 1).
        const int v = item * 6;
        // For item 3, the b sprite, v is 18 and x runs from 490 - 10 = 480 to 490 + 10 = 500.
        EXPECT_FLOAT_EQ(run.vertices[v].x, xs[item] - 10) << item;
        EXPECT_FLOAT_EQ(run.vertices[v].y, -5) << item;
        EXPECT_FLOAT_EQ(run.vertices[v].z, zs[item]) << item;
        EXPECT_FLOAT_EQ(run.vertices[v + 2].x, xs[item] + 10) << item;
        EXPECT_FLOAT_EQ(run.vertices[v + 2].y, 5) << item;
        EXPECT_FLOAT_EQ(run.texCoords[v].x, 0.5f) << item;
        EXPECT_FLOAT_EQ(run.texCoords[v + 2].x, 1.0f) << item;
        EXPECT_FLOAT_EQ(run.texCoords[v + 2].y, 1.0f) << item;
        // The item's colour is repeated on all six of its vertices, since one draw now covers
        // sprites of different colours.
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(run.colours[v + k].r, reds[item]) << item << " " << k;
    }
    // The turned and the identity-view one as single items with their own matrices and colour.
    for (int i = 3; i < 5; ++i) {
        const DrawCall& d = renderer->draws[static_cast<std::size_t>(i)];
        EXPECT_EQ(d.texture, a.Get());
        EXPECT_EQ(d.first, 0);
        EXPECT_EQ(d.last, 5);
        EXPECT_FLOAT_EQ(d.world.m[12], i == 3 ? 600.0f : 700.0f);
        // A single item takes its colour from the renderer's current colour, not from an array.
        EXPECT_EQ(d.colours, nullptr);
        EXPECT_FLOAT_EQ(d.colour.r, i == 3 ? 0.6f : 0.7f);
    }
    // Afterwards the renderer holds what it held before the flush, no array set, no texture bound.
    EXPECT_FALSE(renderer->m_AlphaBlendingState.enabled);
    EXPECT_FALSE(renderer->m_TextureUnit0State.enabled);
    EXPECT_FALSE(renderer->m_textures[0]);
    EXPECT_EQ(renderer->m_vertices, nullptr);
    EXPECT_EQ(renderer->m_colours, nullptr);
    EXPECT_EQ(renderer->m_texCoords, nullptr);
    queue->Clear();
}

// Tests the regrouping step by itself. A sprite may move forward to join an earlier group of its
// texture only if it shares no area with the sprites it would pass, because otherwise the blended
// picture would change.
TEST_F(QueueTest, ItemsThatShareNoPixelGroupByTextureAndTheOthersKeepTheirOrder)
{
    SmartPtr<Renderer::ITexture> a(CORE_NEW SceneTest::StubTexture());
    SmartPtr<Renderer::ITexture> b(CORE_NEW SceneTest::StubTexture());
    SmartPtr<Renderer::ITexture> c(CORE_NEW SceneTest::StubTexture());
    // The bare texture pointers stay valid because a, b and c hold the textures for the whole
    // test.
    struct Placed {
        Renderer::ITexture* texture;
        float x; // sprites 20 x 10 round (x, 0)
    };
    struct Case {
        const char* what;
        std::vector<Placed> sprites;
        std::vector<int> order; // submission indices in the order drawn
    };
    // Each sprite reaches 10 units to either side of its x. In the touching case the first ends at
    // 10 where the second begins, and that counts as an overlap, so nothing moves. The sprite at
    // 195 covers 185 to 205 and meets the one at 200, which covers 190 to 210, so it stays last;
    // at 300 it would miss both others and join the first.
    const Case cases[] = {
        {"apart", {{a.Get(), 0}, {b.Get(), 100}, {a.Get(), 200}, {b.Get(), 300}, {a.Get(), 400}}, {0, 2, 4, 1, 3}},
        {"overlapping", {{a.Get(), 0}, {b.Get(), 10}, {a.Get(), 20}}, {0, 1, 2}},
        {"touching edges", {{a.Get(), 0}, {b.Get(), 20}, {a.Get(), 40}}, {0, 1, 2}},
        {"past all that it misses", {{a.Get(), 0}, {b.Get(), 100}, {c.Get(), 200}, {a.Get(), 300}}, {0, 3, 1, 2}},
        {"not past one it covers", {{a.Get(), 0}, {b.Get(), 100}, {c.Get(), 200}, {a.Get(), 195}}, {0, 1, 2, 3}},
        // The a at 105 covers the b at 100 and starts a group of its own; the b at 300 moves
        // past it, the a at 400 joins it.
        {"groups after an overlap", {{a.Get(), 0}, {b.Get(), 100}, {a.Get(), 105}, {b.Get(), 300}, {a.Get(), 400}},
         {0, 1, 3, 2, 4}},
    };
    for (const Case& k : cases) {
        std::vector<RenderItem> items;
        for (std::size_t i = 0; i < k.sprites.size(); ++i) {
            RenderItem item = Sprite(SmartPtr<Renderer::ITexture>(k.sprites[i].texture), k.sprites[i].x, 0,
                                     static_cast<float>(i));
            queue->Submit(item); // gives it the quad mesh and the sprite effect
            // Copied after Submit, so the local list holds completed items; the queue's own list
            // is then cleared and plays no further part.
            items.push_back(item);
        }
        queue->Clear();
        // World units to the window: 1,000 units across.
        const Math::Matrix4x4 clipFromWorld = Math::Matrix4x4::Orthographic(-500, 500, -500, 500);
        Engine::GroupDisjointByTexture(items, 0, items.size(), clipFromWorld);
        std::vector<int> order;
        for (const RenderItem& item : items)
            order.push_back(static_cast<int>(item.colour.r));
        EXPECT_EQ(order, k.order) << k.what;

        // Behind the eye nothing is known of where an item lands: nothing moves.
        Math::Matrix4x4 behind = clipFromWorld;
        // An orthographic matrix leaves w at 1 for any point, and this element alone sets it, so
        // every corner now gets w = -1.
        behind.m[15] = -1.0f;
        // Puts the items back into submission order first, as the call above may have moved them.
        // The red values are all different, so a sort that is not stable is enough.
        std::sort(items.begin(), items.end(),
                  [](const RenderItem& x, const RenderItem& y) { return x.colour.r < y.colour.r; });
        Engine::GroupDisjointByTexture(items, 0, items.size(), behind);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].colour.r, static_cast<float>(i)) << k.what << " behind the eye";
    }
}
