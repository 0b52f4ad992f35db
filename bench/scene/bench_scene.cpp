// Frames of N circle or line-list nodes through the scene graph: the tree update, the nodes'
// submissions and the render queue's flush into the real OpenGL renderer (SDL's offscreen
// driver unless SDL_VIDEODRIVER says otherwise), and submission alone.
#include <benchmark/benchmark.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/Core_Initialize.h"
#include "core/PAL_Window.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_Lines.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

// One window and renderer for the whole run.
struct Display {
    Display()
    {
        window = std::make_unique<Engine::RenderingWindow>(Width, Height);
        Renderer::DisplayDescription description(Width, Height);
        description.window = window.get();
        renderer = Renderer::CreateRenderer(description);
    }
    Renderer::AdapterHandle adapter;
    std::unique_ptr<Engine::RenderingWindow> window;
    Core::SmartPtr<Renderer::IRenderer> renderer;
};

Display& GetDisplay()
{
    static Display display;
    return display;
}

enum class Shape { Circle, Lines };

// N objects on a grid across the view, each a transformation group holding one circle (73 segments) or one
// line list (10 segments), seen through one camera in one viewport.
struct Scene {
    Scene(int count, Shape shape)
        : graph(CORE_NEW Engine::SceneGraph(GetDisplay().renderer.Get())),
          viewport(CORE_NEW Engine::Viewport(0, 0, Width, Height))
    {
        Core::SmartPtr<Engine::TransformationGroup> eye(CORE_NEW Engine::TransformationGroup());
        eye->SetTransformation(Math::Matrix4x4::Translation(0, 0, 600));
        camera = Core::SmartPtr<Engine::Camera>(CORE_NEW Engine::Camera(45, 1, 10000));
        eye->AddChild(camera);
        graph->AddChild(eye);
        // Spread over the whole view, whatever the count.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
        const float step = 400.0f / static_cast<float>(side);
        for (int i = 0; i < count; ++i) {
            Core::SmartPtr<Engine::TransformationGroup> holder(CORE_NEW Engine::TransformationGroup());
            float x = static_cast<float>(i % side) * step - 200.0f;
            float y = static_cast<float>(i / side) * step - 200.0f;
            holder->SetTransformation(Math::Matrix4x4::Translation(x, y, static_cast<float>(i % 7)));
            if (shape == Shape::Circle) {
                holder->AddChild(Core::SmartPtr<Engine::Node>(CORE_NEW Engine::Circle(5, 5)));
            } else {
                Core::SmartPtr<Engine::Lines> lines(CORE_NEW Engine::Lines());
                for (int s = 0; s < 10; ++s)
                    lines->AddLine({0, static_cast<float>(s), 0}, {5, static_cast<float>(s), 0});
                holder->AddChild(lines);
            }
            graph->AddChild(holder);
        }
        graph->SetViewportCount(1);
        graph->SetViewportIndex(0);
    }

    Core::SmartPtr<Engine::SceneGraph> graph;
    Core::SmartPtr<Engine::Viewport> viewport;
    Core::SmartPtr<Engine::Camera> camera;
};

void Frame(benchmark::State& state, Shape shape)
{
    Scene scene(static_cast<int>(state.range(0)), shape);
    // The first frame builds the driver's pipelines for these states; it is not measured.
    scene.graph->UpdateScene(0);
    scene.graph->RenderViewport(scene.camera, scene.viewport);
    glFinish();
    for (auto _ : state) {
        scene.graph->UpdateScene(1.0f / 60.0f);
        scene.graph->RenderViewport(scene.camera, scene.viewport);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FrameOfCircles(benchmark::State& state) { Frame(state, Shape::Circle); }
void BM_FrameOfLineLists(benchmark::State& state) { Frame(state, Shape::Lines); }

// The nodes' submissions and the queue's filing, without drawing.
void BM_SubmitOnly(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), Shape::Circle);
    scene.graph->UpdateScene(0);
    Engine::RenderQueue* queue = Engine::GetRenderQueue();
    for (auto _ : state) {
        scene.graph->Draw(nullptr);
        benchmark::DoNotOptimize(queue->GetBlendedItems().data());
        queue->Clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Flushing a filled queue: sorting by depth and one draw per item, with its states saved,
// applied and restored.
void BM_FlushOnly(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)), Shape::Circle);
    scene.graph->UpdateScene(0);
    Engine::RenderQueue* queue = Engine::GetRenderQueue();
    for (auto _ : state) {
        state.PauseTiming();
        scene.graph->Draw(nullptr);
        state.ResumeTiming();
        queue->Flush();
        queue->Clear();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_FrameOfCircles)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOfLineLists)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitOnly)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlushOnly)->Arg(1000)->Unit(benchmark::kMicrosecond);
