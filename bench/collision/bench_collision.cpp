// One collision pass over a layer like the game's play layer: two heads moving among about
// 1,500 resting trail pieces inside four walls. Time per iteration is the time per frame.
#include <benchmark/benchmark.h>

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

struct PlayLayer {
    CollisionEngine engine;
    CollisionActor* actor = MakeBoxActor();
    ObjectId heads[2] = {};
    float x[2] = {40, 980};

    explicit PlayLayer(unsigned char headType)
    {
        engine.Clear();
        engine.AddLayer();
        engine.SetLayerGrid(0, Math::Point2D(0, 0), 1024, 768, 64);
        const Math::Point2D corners[4] = {{0, 0}, {1024, 0}, {1024, 768}, {0, 768}};
        for (int k = 0; k < 4; ++k) {
            auto* wall = CORE_NEW StaticCollisionLineSegment();
            // Counter-clockwise corners: each wall faces into the play field.
            wall->SetLineSegment(CORE_NEW Math::LineSegment2D(corners[k], corners[(k + 1) % 4]));
            wall->SetUserId(static_cast<unsigned>(k + 1));
            wall->SetZCollision(3);
            engine.AddObject(wall, 0, Math::Vector2D());
        }
        // Trail pieces on a 20-unit lattice, leaving the two heads' rows free.
        int pieces = 0;
        for (int row = 0; row < 36 && pieces < 1500; ++row) {
            if (row == 18)
                continue;
            for (int column = 0; column < 50 && pieces < 1500; ++column, ++pieces)
                Add(Math::Vector2D(22.0f + 20.0f * static_cast<float>(column), 24.0f + 20.0f * static_cast<float>(row)),
                    0, 2);
        }
        heads[0] = Add(Math::Vector2D(x[0], 384), headType, 1);
        heads[1] = Add(Math::Vector2D(x[1], 384), headType, 1);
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
            if (x[h] > 1010)
                x[h] = 14;
            if (x[h] < 14)
                x[h] = 1010;
            engine.SetObjectPosition(heads[h], Math::Vector2D(x[h], 384));
        }
        engine.Update(1.0f / 60.0f);
    }
};

void BM_PlayLayerPass(benchmark::State& state)
{
    PlayLayer layer(static_cast<unsigned char>(state.range(0)));
    for (auto _ : state)
        layer.Frame();
    state.SetLabel(state.range(0) ? "heads swept (type 1)" : "heads by rectangles (type 0)");
}
BENCHMARK(BM_PlayLayerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Core::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::Shutdown();
    return 0;
}
