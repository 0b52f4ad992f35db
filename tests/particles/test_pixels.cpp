// A particle system drawn through the real renderer under SDL's offscreen driver and read back.
// The camera makes one world unit one pixel in the plane z = 0, the origin at the window's centre.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

using Core::SmartPtr;
using Math::Vector2D;

namespace {

constexpr int Width = 160;
constexpr int Height = 120;

struct Rgb {
    int r, g, b;
};

class ParticlePixels : public ParticleTest::Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        renderer = ParticleTest::SharedRenderer();
        scene = CORE_NEW Engine::SceneGraph(renderer);
        const float distance = static_cast<float>(Height) / (2.0f * std::tan(22.5f * 0.017453292f));
        SmartPtr<Engine::TransformationGroup> eye(CORE_NEW Engine::TransformationGroup());
        eye->SetTransformation(Math::Matrix4x4::Translation(0, 0, distance));
        camera = CORE_NEW Engine::Camera(45, 1, 10000);
        eye->AddChild(camera);
        scene->AddChild(eye);
    }

    void Draw()
    {
        SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, Width, Height));
        scene->UpdateScene(0);
        scene->SetViewportCount(1);
        scene->SetViewportIndex(0);
        scene->RenderViewport(camera, viewport);
        glFinish();
        renderer->ReadFrameBuffer(pixels);
    }

    // Window pixel of world point (x, y).
    Rgb At(int x, int y) const
    {
        const int rowBytes = (Width * 3 + 3) / 4 * 4;
        const uint8_t* p = pixels.data() + static_cast<std::size_t>(Height / 2 + y) * rowBytes +
                           static_cast<std::size_t>(Width / 2 + x) * 3;
        return {p[0], p[1], p[2]};
    }

    Renderer::IRenderer* renderer = nullptr;
    SmartPtr<Engine::SceneGraph> scene;
    SmartPtr<Engine::Camera> camera;
    std::vector<uint8_t> pixels;
};

} // namespace

TEST_F(ParticlePixels, LiveParticlesShowInTheirColourAndDeadOnesNotAtAll)
{
    // Particles that stay where they are born, at the object's place: one soft red dot of twice
    // the texture's size (64 units across) around (30, 20).
    SmartPtr<Plaxen::ParticleSystem> system(CORE_NEW Plaxen::ParticleSystem(
        ParticleTest::ProgramFolder::TexturePath(), 4, 128, CORE_NEW Plaxen::PointEmitter(Vector2D(0, 0), 0, 360),
        Vector2D(0, 0)));
    system->SetParticleStartingColor(Math::Color(1, 0, 0, 1), Math::Color(1, 0, 0, 1));
    system->SetParticleEndingColor(Math::Color(1, 0, 0, 1), Math::Color(1, 0, 0, 1));
    system->SetParticleStartingScale(Vector2D(2, 2), Vector2D(2, 2));
    system->SetParticleEndingScale(Vector2D(2, 2), Vector2D(2, 2));
    system->SetParticleLifeTime(10, 10);
    system->SetPosition(30, 20);
    scene->AddChild(SmartPtr<Engine::Node>(system->GetNode()));

    // Before the first update every slot is dead: nothing shows.
    Draw();
    EXPECT_LT(At(30, 20).r, 10);

    system->UpdateFrame(0.5f);
    Draw();
    const Rgb centre = At(30, 20);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 20);
    EXPECT_LT(centre.b, 20);
    // The dot fades towards its rim and leaves the rest of the frame black.
    EXPECT_LT(At(30 + 24, 20).r, centre.r);
    EXPECT_GT(At(30 + 24, 20).r, 0);
    EXPECT_LT(At(30 + 40, 20).r, 5);
    EXPECT_LT(At(-50, -40).r, 5);

    // Hidden, it draws nothing.
    system->SetVisible(false);
    Draw();
    EXPECT_LT(At(30, 20).r, 10);
}
