// The per-frame math: collision sweeps classify segments against rays, culling classifies
// boxes against the view frustum, the scene graph multiplies matrices.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/math/Math_Frustum.h"
#include "core/math/Math_Ray2D.h"

namespace {

// One iteration classifies all 1024 segments against the same ray, so the time shown is for a
// whole pass. The segments are built before the loop and stay out of the measurement.
void BM_SegmentAgainstRay(benchmark::State& state)
{
    // A fixed seed keeps the input the same from run to run, so that times can be compared.
    Math::SeedRandom(1);
    std::vector<Math::LineSegment2D> segments(1024);
    for (auto& s : segments)
        s = Math::LineSegment2D(Math::Point2D(Math::RandomFloat(-100, 100), Math::RandomFloat(-100, 100)),
                                Math::Point2D(Math::RandomFloat(-100, 100), Math::RandomFloat(-100, 100)));
    Math::Ray2D ray(Math::Point2D(0, 0), Math::Vector2D(1, 0.5f));
    Math::Point2D point;
    Math::LineSegment2D overlap;
    for (auto _ : state)
        for (const auto& s : segments)
            benchmark::DoNotOptimize(s.ClassifyToRay(ray, point, overlap));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_SegmentAgainstRay);

void BM_FrustumClassify(benchmark::State& state)
{
    Math::Frustum frustum;
    frustum.SetProjection(Math::Matrix4x4::Perspective(45, 4.0f / 3.0f, 1, 10000));
    frustum.Transform(Math::Matrix4x4::Translation(0, 0, 500));
    Math::SeedRandom(2);
    std::vector<Math::BoundingBox> boxes(1024);
    for (auto& box : boxes) {
        Math::Vector3 c(Math::RandomFloat(-800, 800), Math::RandomFloat(-800, 800), Math::RandomFloat(-100, 100));
        // Bits 0, 1 and 2 of i pick the sign on x, y and z, which gives the eight corners of a
        // cube with sides of 10: i = 5 gives c + (5, -5, 5).
        for (int i = 0; i < 8; ++i)
            box.corners[i] = c + Math::Vector3(i & 1 ? 5.0f : -5.0f, i & 2 ? 5.0f : -5.0f, i & 4 ? 5.0f : -5.0f);
    }
    for (auto _ : state)
        for (const auto& box : boxes)
            benchmark::DoNotOptimize(frustum.Classify(box));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_FrustumClassify);

void BM_Matrix4x4Product(benchmark::State& state)
{
    Math::Matrix4x4 a = Math::Matrix4x4::Translation(1, 2, 3) * Math::Matrix4x4::RotationZ(30);
    Math::Matrix4x4 b = Math::Matrix4x4::Scale(2, 2, 1);
    for (auto _ : state) {
        // Makes the compiler assume that a may have changed; otherwise it could work out the
        // product once, outside the loop.
        benchmark::DoNotOptimize(a);
        Math::Matrix4x4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Matrix4x4Product);

} // namespace

BENCHMARK_MAIN();
