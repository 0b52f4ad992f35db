// One whole frame of the framework (input, the four layer phases, engines, scene update and
// the drawing of one viewport) for a level of 2,000 scene objects, against the 60 Hz budget.
// Needs a display (Xvfb, or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "core/Core_Initialize.h"
#include "core/Core_Time.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Viewport.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_TransformationGroup.h"

#include <vector>

namespace {

constexpr double BudgetMilliseconds = 1000.0 / 60.0;

// Objects spread over the window, each turning a little every frame so its transform changes.
class Spinner : public Plaxen::GameObject {
public:
    void Update(float dt) override { SetRotationAngle(GetRotationAngle() + 90.0f * dt); }
};

class BenchFactory : public Plaxen::LevelFactory {
public:
    BenchFactory(int objects, bool withCircles) : m_objects(objects), m_withCircles(withCircles) {}
    uint32_t GetLevelsCount() override { return 1; }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
    Plaxen::Level* CreateLevel(uint32_t) override
    {
        auto* level = CORE_NEW Plaxen::Level();
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(layer);
        for (int i = 0; i < m_objects; ++i) {
            Plaxen::GameObject* object = m_withCircles ? CORE_NEW Spinner() : CORE_NEW Plaxen::GameObject();
            object->SetPosition(static_cast<float>(i % 50) * 20.0f + 20.0f, static_cast<float>(i / 50) * 18.0f + 20.0f);
            if (m_withCircles)
                object->GetNode()->AddChild(Core::SmartPtr<Engine::Node>(CORE_NEW Engine::Circle(8.0f, 30)));
            layer->AddGameObject(object);
        }
        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        camera->SetPosition(512.0f, 384.0f);
        camera->SetZOrder(927.05f); // one unit per pixel at depth 0
        layer->AddGameObject(camera);
        auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 1024, 768);
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        return level;
    }

private:
    int m_objects;
    bool m_withCircles;
};

void RunFrames(benchmark::State& state, bool withCircles)
{
    Engine::DisplaySettings settings(1024, 768);
    settings.verticalSync = false;
    Core::SmartPtr<Plaxen::Game> game(
        CORE_NEW Plaxen::Game(CORE_NEW BenchFactory(static_cast<int>(state.range(0)), withCircles), settings, 0));
    // Build the level and take every object in before measuring.
    for (int i = 0; i < 3; ++i) {
        game->BeginFrame();
        game->Update();
        game->EndFrame();
    }
    const double start = Core::GetTime();
    for (auto _ : state) {
        game->BeginFrame();
        game->Update();
        game->EndFrame();
    }
    const double elapsed = Core::GetTime() - start;
    state.counters["ms_per_frame"] = elapsed / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["budget_ms"] = BudgetMilliseconds;
    game->Shutdown();
}

void BM_FramePlainObjects(benchmark::State& state) { RunFrames(state, false); }
void BM_FrameTurningCircles(benchmark::State& state) { RunFrames(state, true); }

// Making and destroying game objects, 10,000 alive at once, against making and destroying the
// scene node each of them makes (the reference, measured in the same run): what taking and giving
// back an identifier costs shows in the ratio.
template <typename T>
void MakeAndDestroy(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Core::SmartPtr<T>> alive;
    alive.reserve(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            alive.emplace_back(CORE_NEW T());
        alive.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}

void BM_MakeSceneNodes(benchmark::State& state) { MakeAndDestroy<Engine::TransformationGroup>(state); }
void BM_MakeGameObjects(benchmark::State& state) { MakeAndDestroy<Plaxen::GameObject>(state); }

BENCHMARK(BM_MakeSceneNodes)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MakeGameObjects)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK(BM_FramePlainObjects)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameTurningCircles)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
