// N sprites per frame: updated, submitted and flushed through the scene graph and render queue,
// against a plain loop that puts the same quads into one client array and draws them with one
// call through the same renderer and the same sprite effect. Both run in every iteration; the
// counters give each one's frame time and their ratio (engine / batched).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Core_Initialize.h"
#include "core/PAL_Window.h"
#include "core/math/Math_Utilities.h"
#include "render/Internal_TextureOGL.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"
#include "render/Renderer_Technique.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_Sprite.h"
#include "scene/Engine_TransformationGroup.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
using Clock = std::chrono::steady_clock;

struct World {
    explicit World(int sprites)
    {
        window = std::make_unique<Engine::RenderingWindow>(Width, Height);
        Renderer::DisplayDescription description(Width, Height);
        description.window = window.get();
        renderer = Renderer::CreateRenderer(description);
        scene = Core::SmartPtr<Engine::SceneGraph>(CORE_NEW Engine::SceneGraph(renderer.Get()));
        scene->SetViewportCount(1);
        scene->SetViewportIndex(0);

        // One unit is one pixel in the plane z = 0.
        const float distance = Height / (2.0f * std::tan(22.5f * 0.017453292f));
        Core::SmartPtr<Engine::TransformationGroup> eye(CORE_NEW Engine::TransformationGroup());
        eye->SetTransformation(Math::Matrix4x4::Translation(0, 0, distance));
        camera = Core::SmartPtr<Engine::Camera>(CORE_NEW Engine::Camera(45, 1, 10000));
        eye->AddChild(camera);
        scene->AddChild(eye);
        viewport = Core::SmartPtr<Engine::Viewport>(CORE_NEW Engine::Viewport(0, 0, Width, Height));

        // A substitute-pattern sheet (no file needed) cut into 16 x 16 cells, 8 x 8 on screen.
        texture = Renderer::TextureOGL::Load("", true);
        std::vector<Engine::SpriteFrame> frames;
        for (int i = 0; i < 16; ++i)
            frames.push_back({i % 16, i / 16, 0.05f});
        animation = CORE_NEW Engine::SpriteAnimation(texture, 16, 16, frames);
        for (int i = 0; i < sprites; ++i) {
            Core::SmartPtr<Engine::TransformationGroup> group(CORE_NEW Engine::TransformationGroup());
            const float x = static_cast<float>(Math::RandomInt(-Width / 2 + 8, Width / 2 - 8));
            const float y = static_cast<float>(Math::RandomInt(-Height / 2 + 8, Height / 2 - 8));
            group->SetTransformation(Math::Matrix4x4::Translation(x, y, 0) * Math::Matrix4x4::Scale(0.5f, 0.5f, 1));
            Core::SmartPtr<Engine::Sprite> sprite(CORE_NEW Engine::Sprite({animation}));
            sprite->Play(true);
            group->AddChild(sprite);
            scene->AddChild(group);
            groups.push_back(group);
        }
        positions.resize(6 * static_cast<std::size_t>(sprites));
        texCoords.resize(positions.size());
        effect = Renderer::CreateSpriteEffect();
    }

    ~World()
    {
        groups.clear();
        animation = nullptr;
        texture = nullptr;
        effect = nullptr;
        camera = nullptr;
        viewport = nullptr;
        scene = nullptr;
        renderer = nullptr;
    }

    void EngineFrame()
    {
        scene->UpdateScene(1.0f / 60.0f);
        scene->RenderViewport(camera, viewport);
        glFinish();
    }

    // The same quads, cells and view: one array, one pass, one draw.
    void BatchedFrame()
    {
        static constexpr float corner[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                              {0.5f, 0.5f},   {-0.5f, 0.5f}, {-0.5f, -0.5f}};
        const float su = 16.0f / static_cast<float>(texture->GetWidth());
        const float sv = 16.0f / static_cast<float>(texture->GetHeight());
        std::size_t v = 0;
        for (const auto& group : groups) {
            const Math::Matrix4x4& world = group->GetWorldMatrix();
            const auto* sprite = static_cast<const Engine::Sprite*>(group->GetChild(0).Get());
            const Engine::SpriteFrame& frame = sprite->GetCurrentFrame();
            for (const auto& c : corner) {
                positions[v] = world * Math::Vector3(c[0] * 16.0f, c[1] * 16.0f, 0.0f);
                texCoords[v] = Math::Vector2D(su * (c[0] + 0.5f + static_cast<float>(frame.column)),
                                              sv * (c[1] + 0.5f + static_cast<float>(frame.row)));
                ++v;
            }
        }
        Renderer::IRenderer& r = *renderer;
        viewport->Begin(r);
        camera->Apply(r, Width, Height);
        viewport->Clear(r);
        Core::SmartPtr<Renderer::Technique> technique = effect->GetTechnique(0);
        technique->SaveStates();
        technique->GetPass(0)->Apply();
        r.SetTexture(0, texture);
        r.SetWorldMatrix(Math::Matrix4x4());
        r.SetTextureMatrix(0, Math::Matrix4x4());
        r.SetCurrentColor(Math::Color(1, 1, 1, 1));
        r.SetVertexArray(positions.data());
        r.SetTexCoordArray(0, texCoords.data());
        r.SetPrimitiveType(Renderer::PrimitiveTriangles);
        if (!positions.empty())
            r.DrawRange(0, static_cast<int>(positions.size()) - 1);
        r.SetVertexArray(nullptr);
        r.SetTexCoordArray(0, nullptr);
        technique->RestoreStates();
        r.SetTexture(0, nullptr);
        camera->Restore(r);
        viewport->End(r);
        glFinish();
    }

    Renderer::AdapterHandle adapter;
    std::unique_ptr<Engine::RenderingWindow> window;
    Core::SmartPtr<Renderer::IRenderer> renderer;
    Core::SmartPtr<Engine::SceneGraph> scene;
    Core::SmartPtr<Engine::Camera> camera;
    Core::SmartPtr<Engine::Viewport> viewport;
    Core::SmartPtr<Renderer::ITexture> texture;
    Core::SmartPtr<Engine::SpriteAnimation> animation;
    Core::SmartPtr<Renderer::Effect> effect;
    std::vector<Core::SmartPtr<Engine::TransformationGroup>> groups;
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2D> texCoords;
};

void BM_SpritesPerFrame(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)));
    world.EngineFrame(); // the first frame sizes the queue's lists
    double engine = 0, batched = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        world.EngineFrame();
        const auto t1 = Clock::now();
        world.BatchedFrame();
        const auto t2 = Clock::now();
        const double e = std::chrono::duration<double>(t1 - t0).count();
        engine += e;
        batched += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(e);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["engine_us"] = 1e6 * engine / n;
    state.counters["batched_us"] = 1e6 * batched / n;
    state.counters["ratio"] = batched > 0 ? engine / batched : 0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpritesPerFrame)->Arg(100)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Core::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::Shutdown();
    return 0;
}
