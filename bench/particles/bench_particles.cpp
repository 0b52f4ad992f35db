// The per-frame cost of the particle effects of the play level (sixteen systems, 2,700
// particles) and of the followers' curve query, and the one-off cost of building a curve's
// arc-length table. Needs a GL context for the textures: SDL's offscreen driver is used unless
// SDL_VIDEODRIVER names another.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Core_Initialize.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "particles/Plaxen_CompositeBezierCurve.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"

namespace {

// The particle counts of the play level's systems.
const unsigned LevelCounts[] = {128, 128, 128, 128, 128, 128, 128, 128, 55, 111, 55, 333, 333, 222, 333, 333};

Core::String Texture()
{
    return Core::String(ENGINE_SOURCE_DIR) + "\\Resources\\ParticleSystems\\Particle_Texture.png";
}

void BM_LevelParticleUpdate(benchmark::State& state)
{
    std::vector<Core::SmartPtr<Plaxen::ParticleSystem>> systems;
    for (unsigned count : LevelCounts) {
        Core::SmartPtr<Plaxen::ParticleSystem> system(
            CORE_NEW Plaxen::ParticleSystem(Texture().ToStd(), count, 256, Math::Vector2D(0, -10)));
        system->SetParticleLifeTime(1, 2);
        system->SetParticleSpeed(20, 60);
        system->SetEmissionRate(166, 166);
        system->WarmUp(2);
        systems.push_back(system);
    }
    for (auto _ : state)
        for (auto& system : systems)
            system->UpdateFrame(1.0f / 60.0f);
}
BENCHMARK(BM_LevelParticleUpdate)->Unit(benchmark::kMicrosecond);

Plaxen::CompositeBezierCurve Face()
{
    // A closed outline of four quarter arcs, as the win faces travel.
    const float k = 0.5523f * 40;
    using P = Math::Point2D;
    return Plaxen::CompositeBezierCurve({{P(40, 0), P(40, k), P(k, 40), P(0, 40)},
                                         {P(0, 40), P(-k, 40), P(-40, k), P(-40, 0)},
                                         {P(-40, 0), P(-40, -k), P(-k, -40), P(0, -40)},
                                         {P(0, -40), P(k, -40), P(40, -k), P(40, 0)}});
}

void BM_CurveTableBuild(benchmark::State& state)
{
    for (auto _ : state) {
        Plaxen::CompositeBezierCurve curve = Face();
        benchmark::DoNotOptimize(curve.GetLength());
    }
}
BENCHMARK(BM_CurveTableBuild)->Unit(benchmark::kMillisecond);

// What a 136-byte curve file of four segments with huge coordinates asks for: at 10^6 and more,
// rounding alone misses the tolerance in many intervals, so the table grows as far as its bound
// allows. The argument is the power of ten of the coordinates.
void BM_CurveTableBuildHugeCoordinates(benchmark::State& state)
{
    using P = Math::Point2D;
    const auto k = static_cast<float>(std::pow(10.0, static_cast<double>(state.range(0))));
    const Plaxen::CompositeBezierCurve::Segment segment(P(0, 0), P(k, 3 * k), P(-2 * k, k), P(5 * k, 5 * k));
    for (auto _ : state) {
        Plaxen::CompositeBezierCurve curve({segment, segment, segment, segment});
        benchmark::DoNotOptimize(curve.GetLength());
        state.counters["entries"] = static_cast<double>(curve.GetLengths().size());
    }
}
BENCHMARK(BM_CurveTableBuildHugeCoordinates)->DenseRange(6, 18, 4)->Unit(benchmark::kMillisecond);

void BM_CurveFollowerQuery(benchmark::State& state)
{
    const Plaxen::CompositeBezierCurve curve = Face();
    float s = 0.0f;
    Math::Point2D position;
    Math::Vector2D direction;
    for (auto _ : state) {
        s += 0.0137f;
        if (s > 1.0f)
            s -= 1.0f;
        curve.GetPositionAndDirection(s, position, direction);
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_CurveFollowerQuery);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Core::Initialize();
    {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        Renderer::AdapterHandle adapter;
        Engine::RenderingWindow window(64, 64);
        Renderer::DisplayDescription description(64, 64);
        description.window = &window;
        Core::SmartPtr<Renderer::IRenderer> renderer = Renderer::CreateRenderer(description);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    Core::Shutdown();
    return 0;
}
