// Collision passes over hand-built layers like the game's play layer: two heads moving among
// resting trail pieces inside four walls. Time per iteration is the time per frame (thread CPU
// time). A second reference, not the game's board: the pieces here are boxes of our own that do
// not stay awake (the game's templates have update on idle on), and the layer has none of the
// play level's scenery (the underlay, background, spikes and special areas every piece overlaps).
// The game's own board is measured by bench/game/bench_board_collision.cpp.
//   BM_PlayLayerPass  the 1,500-piece layer, heads tested by rectangles (0) or swept (1)
//   BM_PlayBoard      the play board of a match: 2 heads and 1,100 pieces, as the game sets it
//   BM_Growth         boards of 250 / 1,000 / 4,000 / 16,000 pieces at the play board's density
//   BM_ResidentMemory resident bytes per object of a layer of 16,000 pieces
//   BM_FarJumps       the play board with heads jumping 100,000 units a frame, by sub-step cap
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <vector>

#include "collision/Collision_Engine.h"
#include "core/Core_Initialize.h"

namespace {

using namespace Collision2D;

// A 16 by 16 box with its four sides as segments facing out, as the heads and pieces use.
CollisionActor* MakeBoxActor()
{
    auto* actor = CORE_NEW CollisionActor();
    auto* animation = CORE_NEW CollisionAnimation();
    auto* frame = CORE_NEW CollisionFrame();
    frame->SetBoundingRectangle(VekRect(8, -8, 8, -8), true);
    frame->AddCollisionData(Math::Point2D(8, 8), Math::Point2D(8, -8), 1, true);
    frame->AddCollisionData(Math::Point2D(-8, -8), Math::Point2D(-8, 8), 2, true);
    frame->AddCollisionData(Math::Point2D(-8, 8), Math::Point2D(8, 8), 3, true);
    frame->AddCollisionData(Math::Point2D(8, -8), Math::Point2D(-8, -8), 4, true);
    animation->AddCollisionFrame(frame);
    actor->AddCollisionAnimation(animation);
    return actor;
}

// Pieces on a 20-unit lattice of `columns` columns, leaving the heads' row free; the walls and
// the grid fit the lattice.
struct PlayLayer {
    CollisionEngine engine;
    CollisionActor* actor = MakeBoxActor();
    ObjectId heads[2] = {};
    float x[2];
    float headY;
    float right;

    PlayLayer(unsigned char headType, int pieces, int columns, int cellSize)
    {
        int rows = (pieces + columns - 1) / columns + 1;
        float width = 44.0f + 20.0f * static_cast<float>(columns);
        float height = 48.0f + 20.0f * static_cast<float>(rows);
        right = width;
        x[0] = 40;
        x[1] = width - 44;
        engine.Clear();
        engine.AddLayer();
        engine.SetLayerGrid(0, Math::Point2D(0, 0), static_cast<int>(width), static_cast<int>(height), cellSize);
        const Math::Point2D corners[4] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
        for (int k = 0; k < 4; ++k) {
            auto* wall = CORE_NEW StaticCollisionLineSegment();
            // Counter-clockwise corners: each wall faces into the play field.
            wall->SetLineSegment(CORE_NEW Math::LineSegment2D(corners[k], corners[(k + 1) % 4]));
            wall->SetUserId(static_cast<unsigned>(k + 1));
            wall->SetZCollision(3);
            engine.AddObject(wall, 0, Math::Vector2D());
        }
        int freeRow = rows / 2;
        headY = 24.0f + 20.0f * static_cast<float>(freeRow);
        int placed = 0;
        for (int row = 0; placed < pieces; ++row) {
            if (row == freeRow)
                continue;
            for (int column = 0; column < columns && placed < pieces; ++column, ++placed)
                Add(Math::Vector2D(22.0f + 20.0f * static_cast<float>(column), 24.0f + 20.0f * static_cast<float>(row)),
                    0, 2);
        }
        heads[0] = Add(Math::Vector2D(x[0], headY), headType, 1);
        heads[1] = Add(Math::Vector2D(x[1], headY), headType, 1);
    }
    ~PlayLayer()
    {
        engine.Clear();
        DeleteCollisionActor(actor);
    }

    ObjectId Add(Math::Vector2D at, unsigned char type, unsigned char z)
    {
        auto* object = CORE_NEW DynamicObject();
        object->AddCollisionData(actor, 0, 0);
        object->SetCollisionType(type != 0);
        object->SetCollisionThickness(4.0f);
        object->SetZCollision(z);
        for (unsigned char other : {1, 2, 3})
            object->SetCanCollid(other, true);
        ObjectId id = engine.AddObject(object, 0, at);
        static_cast<DynamicObject*>(engine.GetCollisionObject(id))->ResetMotion();
        return id;
    }

    // The heads run towards each other along the free row and turn back at the walls.
    void Frame()
    {
        static const float speed[2] = {4, -4};
        for (int h = 0; h < 2; ++h) {
            x[h] += speed[h];
            if (x[h] > right - 14)
                x[h] = 14;
            if (x[h] < 14)
                x[h] = right - 14;
            engine.SetObjectPosition(heads[h], Math::Vector2D(x[h], headY));
        }
        engine.Update(1.0f / 60.0f);
    }

    // The heads jump along their row, far off the field and back, every frame: as far a move
    // as a damaged save can start.
    void Jump()
    {
        for (int h = 0; h < 2; ++h) {
            x[h] = x[h] > right ? x[h] - 100000.0f : x[h] + 100000.0f;
            engine.SetObjectPosition(heads[h], Math::Vector2D(x[h], headY));
        }
        engine.Update(1.0f / 60.0f);
    }
};

// Columns of a board of n pieces with the play board's shape (50 columns for 1,100 pieces).
int ColumnsFor(int pieces) { return std::max(10, static_cast<int>(std::lround(50.0 * std::sqrt(pieces / 1100.0)))); }

void BM_PlayLayerPass(benchmark::State& state)
{
    PlayLayer layer(static_cast<unsigned char>(state.range(0)), 1500, 50, 64);
    for (auto _ : state)
        layer.Frame();
    state.SetLabel(state.range(0) ? "heads swept (type 1)" : "heads by rectangles (type 0)");
}
BENCHMARK(BM_PlayLayerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PlayBoard(benchmark::State& state)
{
    // The game's play layer: cells of 100, heads of collision type 0.
    PlayLayer layer(0, 1100, 50, 100);
    for (auto _ : state)
        layer.Frame();
}
BENCHMARK(BM_PlayBoard)->Unit(benchmark::kMicrosecond);

void BM_Growth(benchmark::State& state)
{
    int pieces = static_cast<int>(state.range(0));
    PlayLayer layer(0, pieces, ColumnsFor(pieces), 100);
    for (auto _ : state)
        layer.Frame();
    state.counters["objects"] = pieces + 2;
}
BENCHMARK(BM_Growth)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// A frame of far moves costs what the sub-steps it is cut into cost: a cap above MaxSubSteps
// (a damaged save's, say) costs what MaxSubSteps costs.
void BM_FarJumps(benchmark::State& state)
{
    const int kept = GetMaximumInterpolationValue();
    SetMaximumInterpolationValue(static_cast<int>(state.range(1)));
    {
        PlayLayer layer(static_cast<unsigned char>(state.range(0)), 1100, 50, 100);
        for (auto _ : state)
            layer.Jump();
    }
    RestoreMaximumInterpolationValue(kept);
    state.SetLabel(state.range(0) ? "heads swept (type 1)" : "heads by rectangles (type 0)");
}
BENCHMARK(BM_FarJumps)
    ->ArgsProduct({{0, 1}, {20, MaxSubSteps, 5000, std::numeric_limits<int32_t>::max()}})
    ->Unit(benchmark::kMicrosecond);

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_ResidentMemory(benchmark::State& state)
{
    const int pieces = 16000;
    for (auto _ : state) {
        long before = ResidentBytes();
        auto* layer = new PlayLayer(0, pieces, ColumnsFor(pieces), 100);
        for (int frame = 0; frame < 4; ++frame)
            layer->Frame();
        long after = ResidentBytes();
        state.counters["bytes_per_object"] = static_cast<double>(after - before) / (pieces + 2);
        state.PauseTiming();
        delete layer;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
