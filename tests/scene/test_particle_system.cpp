/*
 * Drives the particle system node through a recording renderer and checks the geometry it builds
 * and the render items it submits. A test fills the particle records, calls Render or lets the
 * scene draw a viewport, then reads the mesh positions and the queued items. Render is what turns
 * records into quads, so positions are compared only after it has run. The fixture's one texture
 * gives the quads their size and also marks the draws that belong to these systems.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DrawableSupport.h"
#include "SceneTestSupport.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_ParticleSystem.h"

using Core::SmartPtr;
using DrawableTest::SizedTexture;
using Engine::Particle;
using Engine::ParticleSystem;

namespace {

class ParticleTest : public DrawableTest::SceneFixture {
protected:
    // Hangs the system under a node carrying the given matrix, so that matrix becomes the system's
    // world placement. The system itself stays at its parent's origin.
    SmartPtr<ParticleSystem> MakeSystem(unsigned count, const Math::Matrix4x4& place = Math::Matrix4x4())
    {
        SmartPtr<ParticleSystem> system(CORE_NEW ParticleSystem(texture, count));
        Place(place)->AddChild(system);
        return system;
    }

    // The six corners of particle k's quad, in the node's coordinates.
    static std::vector<Math::Vector3> Quad(const ParticleSystem& system, std::size_t k)
    {
        const auto& p = system.GetMesh()->GetPositions();
        return std::vector<Math::Vector3>(p.begin() + static_cast<long>(6 * k), p.begin() + static_cast<long>(6 * k + 6));
    }

    // The size matters: at scale 1 a quad reaches 16 units left and right of its particle and 8 up
    // and down.
    SmartPtr<Renderer::ITexture> texture{CORE_NEW SizedTexture(32, 16)};
};

// A size mismatch ends only this helper, before the loop could read past the shorter list; the
// calling test carries on.
void ExpectQuad(const std::vector<Math::Vector3>& quad, const std::vector<Math::Vector3>& expected)
{
    ASSERT_EQ(quad.size(), expected.size());
    for (std::size_t i = 0; i < quad.size(); ++i) {
        SCOPED_TRACE(i);
        SceneTest::ExpectNear(quad[i], expected[i]);
    }
}

} // namespace

TEST_F(ParticleTest, TheMeshHoldsSixVerticesPerParticle)
{
    SmartPtr<ParticleSystem> system = MakeSystem(3);
    const Engine::Mesh& mesh = *system->GetMesh();
    EXPECT_EQ(mesh.GetPositions().size(), 18u);
    EXPECT_EQ(mesh.GetColours().size(), 18u);
    // Asserted rather than expected, because index 17 is read next.
    ASSERT_EQ(mesh.GetIndices().size(), 18u);
    EXPECT_EQ(mesh.GetIndices()[17], 17u);
    EXPECT_EQ(mesh.GetPart(0).lastIndex, 17u);
    EXPECT_EQ(mesh.GetPart(0).blended, 1);
    EXPECT_EQ(mesh.GetTextureCoordinates()[2].x, 1.0f);
    EXPECT_EQ(mesh.GetTextureCoordinates()[4].y, 1.0f);

    // Records start at zero: every quad collapses onto its particle and nothing shows.
    system->Render();
    std::vector<Engine::RenderItem> items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    for (const Math::Vector3& p : mesh.GetPositions())
        SceneTest::ExpectNear(p, {0, 0, 0});
    EXPECT_EQ(mesh.GetColours()[5].a, 0.0f);
}

TEST_F(ParticleTest, QuadsAreSizedRotatedAndPlacedFromTheRecords)
{
    SmartPtr<ParticleSystem> system = MakeSystem(2);
    Particle* p = system->GetParticles();
    // Scale 1 and no rotation: x runs from 10 - 16 = -6 to 10 + 16 = 26, y from 20 - 8 = 12 to 20
    // + 8 = 28. The last four values are the colour.
    p[0] = Particle{10, 20, 0, 1, 1, 0, 1, 0.5f, 0.25f, 0.75f};
    // Scale 2 applies to x only, so the half extents are 32 and 8 before the quarter turn.
    p[1] = Particle{0, 0, 0, 2, 1, 90, 1, 1, 1, 1};
    system->Render();
    ExpectQuad(Quad(*system, 0), {{-6, 12, 0}, {26, 12, 0}, {26, 28, 0}, {26, 28, 0}, {-6, 28, 0}, {-6, 12, 0}});
    EXPECT_EQ(system->GetMesh()->GetColours()[3].b, 0.25f);
    EXPECT_EQ(system->GetMesh()->GetColours()[3].a, 0.75f);
    // Counter-clockwise by 90 degrees: (hw, -hh) = (32, -8) goes to (8, 32).
    SceneTest::ExpectNear(Quad(*system, 1)[1], {8, 32, 0});

    // A camera turned about its view axis turns the quads with it.
    Math::Matrix4x4 view;
    Math::MakeRotationZ(view, 90);
    renderer->SetViewMatrix(view);
    // The records are unchanged; rendering again rebuilds the positions for the new view.
    system->Render();
    // The inverse view turns by -90 degrees: (16, -8) goes to (-8, -16), then the offset.
    SceneTest::ExpectNear(Quad(*system, 0)[1], {10 - 8, 20 - 16, 0});
}

TEST_F(ParticleTest, TheItemCarriesTheBlendFactorsAndTheRightMatrix)
{
    SmartPtr<ParticleSystem> system = MakeSystem(1, Math::Matrix4x4::Translation(100, 50, -3));
    system->SetSrcBlendFactor(1);
    system->SetDstBlendFactor(1);
    system->Render();
    std::vector<Engine::RenderItem> items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].particle);
    EXPECT_EQ(items[0].blendSource, 1u);
    EXPECT_EQ(items[0].blendDestination, 1u);
    EXPECT_EQ(items[0].texture.Get(), texture.Get());
    EXPECT_EQ(items[0].mesh.Get(), system->GetMesh().Get());
    EXPECT_EQ(items[0].effect.Get(), queue->GetParticleEffect().Get());
    SceneTest::ExpectMatrixNear(items[0].worldMatrix, Math::Matrix4x4::Translation(100, 50, -3));

    // World-space particles keep only the layer's depth.
    system->SetUseLocalCoordinates(false);
    // Without this the item of the first Render would still be listed and the count below would be
    // two.
    queue->Clear();
    system->Render();
    items = Submitted();
    ASSERT_EQ(items.size(), 1u);
    SceneTest::ExpectMatrixNear(items[0].worldMatrix, Math::Matrix4x4::Translation(0, 0, -3));
}

TEST_F(ParticleTest, CulledByItsBoundsUnlessOnTheHudHiddenDrawsNothing)
{
    SmartPtr<Engine::Camera> camera(CORE_NEW Engine::Camera(45, 1, 10000));
    Place(Math::Matrix4x4::Translation(0, 0, 500))->AddChild(camera);
    SmartPtr<ParticleSystem> outside = MakeSystem(1, Math::Matrix4x4::Translation(5000, 0, 0));
    outside->SetBoundingSize(100);
    SmartPtr<ParticleSystem> hud = MakeSystem(1, Math::Matrix4x4::Translation(5000, 0, 0));
    hud->SetBoundingSize(100);
    hud->SetHUDObject(true);
    SmartPtr<ParticleSystem> inside = MakeSystem(1);
    inside->SetBoundingSize(100);
    SmartPtr<ParticleSystem> hidden = MakeSystem(1);
    hidden->SetVisible(false, false);
    hidden->GetParticles()[0] = Particle{5, 5, 0, 1, 1, 0, 1, 1, 1, 1};

    Math::BoundingBox box;
    outside->GetWorldBoundingBox(box);
    // The bounding size is the full edge length: 5000 + 100 / 2 = 5050.
    EXPECT_NEAR(box.corners[0].x, 5050, 1e-3f);
    EXPECT_NEAR(box.corners[6].z, -1, 1e-6f);

    SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, 400, 300));
    scene->UpdateScene(0);
    // Logging starts afresh after the update, so only draws made for the viewport are counted.
    renderer->ClearLog();
    scene->RenderViewport(camera, viewport);
    int drawn = 0;
    // All four systems share the fixture's texture, so one count covers them: the culled and the
    // hidden one must add nothing.
    for (const SceneTest::DrawCall& d : renderer->draws)
        drawn += d.texture == texture.Get();
    EXPECT_EQ(drawn, 2); // inside and the HUD node
    // Had the hidden system rebuilt its mesh, this corner would be (5 - 16, 5 - 8) = (-11, -3).
    SceneTest::ExpectNear(hidden->GetMesh()->GetPositions()[0], {0, 0, 0}); // untouched
}

TEST_F(ParticleTest, CopiesOwnTheirParticlesAndMesh)
{
    SmartPtr<ParticleSystem> system = MakeSystem(2);
    system->GetParticles()[1].x = 7;
    system->SetSrcBlendFactor(2);
    SmartPtr<ParticleSystem> copy(static_cast<ParticleSystem*>(system->Clone()));
    EXPECT_EQ(copy->GetParticleCount(), 2u);
    EXPECT_EQ(copy->GetParticles()[1].x, 7.0f);
    // Records and mesh are separate per copy, so animating one system leaves the other alone; the
    // texture is shared.
    EXPECT_NE(copy->GetParticles(), system->GetParticles());
    EXPECT_NE(copy->GetMesh().Get(), system->GetMesh().Get());
    EXPECT_EQ(copy->GetTexture().Get(), texture.Get());
    EXPECT_EQ(copy->GetSrcBlendFactor(), 2u);
    EXPECT_STREQ(copy->GetClassName(), "Engine::Node");

    // No texture, or no particles: nothing to draw.
    SmartPtr<ParticleSystem> bare(CORE_NEW ParticleSystem(nullptr, 4));
    SmartPtr<ParticleSystem> none(CORE_NEW ParticleSystem(texture, 0));
    Place(Math::Matrix4x4())->AddChild(bare);
    Place(Math::Matrix4x4())->AddChild(none);
    bare->Render();
    none->Render();
    EXPECT_TRUE(Submitted().empty());
}
