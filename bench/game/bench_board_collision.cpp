// The collision pass on the game's own play board: the real play level, its trail pieces laid
// with the game's Heads::LayTrailPiece from the level's templates (tests/game/PlayBoard.h), the
// heads apart. Time per iteration is one CollisionEngine::Update (thread CPU time), the second
// argument 1 with the pass's savings, 0 without them (the full pass: the reference).
//   BM_BoardPass/1100     1,100 pieces on the field, the pass repeated on the board as the
//                         last frame left it: nothing moves
//   BM_BoardInPlay/1100   the same board while the heads step to and fro in their free cells and
//                         the turning portal turns, as in a match
//   BM_BoardAsleep/1100   the resting board with the pieces' update on idle switched off by hand
//                         (not what the game does): what the rest of the board costs
//   BM_BoardGrowth/N      N pieces at the field's density on a square of cells centred on the
//                         field and reaching beyond it (the layer's grid grown to fit), resting
// Draws without a display (SDL's offscreen driver).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/BenchMain.h"
#include "bench/BenchTiming.h"
#include "collision/Collision_Engine.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Level.h"
#include "tests/game/PlayBoard.h"

namespace {

// The play level with its pieces laid and a few frames run, so that every piece has been
// through the pass.
struct Board : PlayBoard::PlayLevel {
    Board(int pieces, bool field) : PlayLevel(ENGINE_SOURCE_DIR), pieces(pieces), field(field)
    {
        laid = field ? PlayBoard::Fill() : PlayBoard::FillSquare(pieces);
        Frames(3);
    }
    Collision2D::CollisionEngine& Collision() { return *game->GetCollisionEngine(); }

    int pieces;
    bool field;
    int laid = 0;
};

// One board at a time, kept while the benchmarks that follow ask for the same one, and let go of
// before the core shuts down.
Board& BoardOf(int pieces, bool field)
{
    static std::unique_ptr<Board> board;
    static const bool released = (bench::AtEnd([] { board.reset(); }), true);
    (void)released;
    if (!board || board->pieces != pieces || board->field != field) {
        board.reset();
        PAL::KeepVideoLoaded(); // the driver stays from one board's window to the next
        board = std::make_unique<Board>(pieces, field);
    }
    return *board;
}

// Times the pass alone; `between` runs before each pass, outside the timing.
template <class Between>
void TimePasses(benchmark::State& state, Board& board, Between between)
{
    Collision2D::SetIncrementalPass(state.range(1) != 0);
    Collision2D::CollisionEngine& engine = board.Collision();
    between();
    engine.Update(1.0f / 60.0f); // the first pass after switching the savings
    for (auto _ : state) {
        between();
        const double t0 = bench::ThreadSeconds();
        engine.Update(1.0f / 60.0f);
        state.SetIterationTime(bench::ThreadSeconds() - t0);
    }
    Collision2D::SetIncrementalPass(true);
    state.counters["pieces"] = board.laid;
    state.SetLabel(state.range(1) ? "savings on" : "savings off");
}

void BM_BoardPass(benchmark::State& state)
{
    Board& board = BoardOf(static_cast<int>(state.range(0)), true);
    TimePasses(state, board, [] {});
}
BENCHMARK(BM_BoardPass)->Args({1100, 1})->Args({1100, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BoardInPlay(benchmark::State& state)
{
    Board& board = BoardOf(static_cast<int>(state.range(0)), true);
    Plaxen::GameObject* heads[2] = {Plaxen::Level::FindObject<Plaxen::GameObject>("head1"),
                                    Plaxen::Level::FindObject<Plaxen::GameObject>("head2")};
    Plaxen::GameObject* portal = Plaxen::Level::FindObject<Plaxen::GameObject>("Portalsprite2");
    if (!heads[0] || !heads[1] || !portal) {
        state.SkipWithError("the play level has no heads or turning portal");
        return;
    }
    int frame = 0;
    TimePasses(state, board, [&] {
        // A head's step within its own free cells; the portal turns 66 degrees a second.
        const float step = (frame++ % 2 == 0) ? 5.0f : -5.0f;
        for (Plaxen::GameObject* head : heads)
            head->SetPosition(head->GetPositionX() + step, head->GetPositionY());
        portal->SetRotationAngle(portal->GetRotationAngle() + 66.0f / 60.0f);
    });
}
BENCHMARK(BM_BoardInPlay)->Args({1100, 1})->Args({1100, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);

// Update on idle of every trail piece (the objects of the templates' actors).
void SetPiecesAwake(Board& board, bool awake)
{
    Collision2D::CollisionEngine& engine = board.Collision();
    std::vector<const Collision2D::CollisionActor*> actors;
    for (const char* name : {"body1", "body2"})
        if (const Plaxen::GameObject* piece = Plaxen::Level::FindObject<Plaxen::GameObject>(name))
            if (auto* object = dynamic_cast<const Collision2D::DynamicObject*>(engine.GetCollisionObject(piece->GetCollisionId())))
                actors.push_back(object->GetCollisionActor());
    for (int l = 0; l < engine.GetLayerCount(); ++l) {
        Collision2D::CollisionLayer* layer = engine.GetLayer(static_cast<unsigned>(l));
        for (int slot = 1; slot < layer->GetDynamicObjectsNumber(); ++slot)
            if (Collision2D::DynamicObject* object = layer->GetDynamicObject(slot))
                if (std::find(actors.begin(), actors.end(), object->GetCollisionActor()) != actors.end())
                    object->SetUpdateOnIdle(awake);
    }
}

void BM_BoardAsleep(benchmark::State& state)
{
    Board& board = BoardOf(static_cast<int>(state.range(0)), true);
    SetPiecesAwake(board, false);
    TimePasses(state, board, [] {});
    SetPiecesAwake(board, true);
}
BENCHMARK(BM_BoardAsleep)->Args({1100, 1})->Args({1100, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BoardGrowth(benchmark::State& state)
{
    Board& board = BoardOf(static_cast<int>(state.range(0)), false);
    TimePasses(state, board, [] {});
}
// With and without the savings on one board before the next is built.
BENCHMARK(BM_BoardGrowth)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int pieces : {250, 1000, 4000, 16000})
            b->Args({pieces, 1})->Args({pieces, 0});
    })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
