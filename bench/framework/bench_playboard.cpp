// The game's full play board (2 heads, 1,100 trail pieces, items, portals, particles): one frame
// of the real game without its presentation (Plaxen::Game::Update: the frame body, the level's
// viewports drawn, then glFinish), against a raw replay of the same frame's draw list on the
// same context: the items the render queue drew, their vertices, texture coordinates and
// colours worked out beforehand, then per run of one texture, blend and alpha test one plain GL
// draw. Thread CPU time; with LP_NUM_THREADS=0 llvmpipe rasterises in this thread. The counters
// give the median frame times and their ratio (engine / raw). Needs a display (Xvfb).
#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "core/Core_Initialize.h"
#include "core/Core_Time.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "core/math/Math_Utilities.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_MyLevelFactory.h"
#include "render/Renderer_AlphaBlendingState.h"
#include "render/Renderer_AlphaTestingState.h"
#include "render/Renderer_Pass.h"
#include "render/Renderer_Technique.h"
#include "render/Renderer_TexturingState.h"
#include "scene/Internal_RenderQueue.h"
#include "tests/game/PlayBoard.h"

namespace {

// Maps the engine's comparison number to GL's by table, since the two orders differ: 5 gives
// GL_GEQUAL, where GL_NEVER + 5 would be GL_NOTEQUAL. A number past the table gives GL_NEVER.
GLenum GLCompare(uint32_t f)
{
    static const GLenum table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_NOTEQUAL, GL_ALWAYS};
    return f < 8 ? table[f] : GL_NEVER;
}

// The same for blend factors: 6 and 7 give GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, the usual
// transparency pair, and a number of 11 or more gives GL_ZERO.
GLenum GLBlend(uint32_t f)
{
    static const GLenum table[] = {GL_ZERO,      GL_ONE,           GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                   GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA,
                                   GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    return f < 11 ? table[f] : GL_ZERO;
}

// One plain GL draw of the replay.
struct Run {
    GLenum mode = GL_TRIANGLES;
    GLuint texture = 0;
    GLint environment = GL_MODULATE;
    bool blend = false;
    GLenum source = GL_ONE, destination = GL_ZERO;
    bool alphaTest = false;
    GLenum alphaFunction = GL_ALWAYS;
    float alphaReference = 0.0f;
    // Runs of different lists never merge, because each list has its own matrices and viewport.
    int list = 0; // index into the lists' matrices and viewports
    int first = 0;
    int count = 0;

    // Tells whether two runs can become one glDrawArrays call. Only triangle runs qualify, so each
    // line or point item keeps a draw of its own. The vertex range isn't compared: AddItem appends
    // vertices in draw order, so neighbouring runs are already contiguous.
    bool SameDraw(const Run& o) const
    {
        return mode == GL_TRIANGLES && o.mode == GL_TRIANGLES && texture == o.texture &&
               environment == o.environment && blend == o.blend && source == o.source &&
               destination == o.destination && alphaTest == o.alphaTest && alphaFunction == o.alphaFunction &&
               alphaReference == o.alphaReference && list == o.list;
    }
};

struct ListFrame {
    Math::Matrix4x4 view, projection;
    Renderer::ViewportRect viewport;
};

// The frame's draw list, taken from the render queue as it flushes.
struct Replay {
    // One entry per observed flush; a run refers to its entry by index.
    std::vector<ListFrame> lists;
    std::vector<Run> runs;
    // The three vertex arrays grow in step, one element each per vertex, so that a single index
    // addresses all of them in glDrawArrays.
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2D> texCoords;
    std::vector<Math::Color> colours;
    Engine::RenderQueue* queue = nullptr;
    // Counts each item handed over, even one that yields no vertices, so it can exceed what the
    // runs contain.
    std::size_t items = 0;

    void Add(const std::vector<Engine::RenderItem>& items, const Math::Matrix4x4& view,
             const Math::Matrix4x4& projection, const Renderer::ViewportRect& viewport)
    {
        // The list goes in before its items, because AddItem takes the last entry as the one its
        // run belongs to.
        lists.push_back({view, projection, viewport});
        for (const Engine::RenderItem& item : items)
            AddItem(item);
    }

    void AddItem(const Engine::RenderItem& item)
    {
        ++items;
        // Line and point items are drawn with the queue's own effects, whatever effect the item
        // itself carries.
        Renderer::Effect* effect = item.primitiveType == Renderer::PrimitiveLines    ? queue->GetLineEffect().Get()
                                   : item.primitiveType == Renderer::PrimitivePoints ? queue->GetPointEffect().Get()
                                                                                     : item.effect.Get();
        if (!effect || effect->GetTechniqueCount() == 0)
            return;
        // Only the first pass of the first technique is replayed.
        Core::SmartPtr<Renderer::Pass> pass = effect->GetTechnique(0)->GetPass(0);
        Run run;
        run.list = static_cast<int>(lists.size()) - 1;
        // Stays false unless the pass has an enabled texturing state; without one the run is drawn
        // untextured even if a texture is set.
        bool textured = false;
        for (int i = 0; i < pass->GetStateCount(); ++i) {
            Renderer::State* state = pass->GetState(i).Get();
            if (auto* b = dynamic_cast<Renderer::AlphaBlendingState*>(state)) {
                run.blend = b->enabled;
                // Particles carry their own blend factors, which take the place of the pass's;
                // whether blending is on still comes from the pass.
                run.source = GLBlend(item.particle ? item.blendSource : b->source);
                run.destination = GLBlend(item.particle ? item.blendDestination : b->destination);
            } else if (auto* a = dynamic_cast<Renderer::AlphaTestingState*>(state)) {
                run.alphaTest = a->enabled;
                run.alphaFunction = GLCompare(a->function);
                run.alphaReference = a->reference;
            } else if (auto* t = dynamic_cast<Renderer::TexturingState*>(state)) {
                textured = t->enabled;
                run.environment = t->mode == 0 ? GL_REPLACE : t->mode == 1 ? GL_DECAL : t->mode == 2 ? GL_MODULATE : GL_BLEND;
            }
        }
        // Quads and particles bring their texture with the item; everything else takes it from the
        // effect's texture parameter.
        Core::Object* parameter = (item.quad || item.particle)
                                      ? static_cast<Core::Object*>(item.texture.Get())
                                      : effect->PeekParameter(Renderer::Effect::TextureParameter);
        auto* texture = dynamic_cast<Renderer::ITexture*>(parameter);
        // Handle 0 marks an untextured run, for which Draw switches texturing off.
        run.texture = textured && texture ? texture->GetHandle() : 0;
        const Math::Matrix4x4& w = item.worldMatrix;
        const Math::Matrix4x4& t = item.textureMatrix;
        run.first = static_cast<int>(positions.size());
        // Applies the item's world and texture matrices now, so that items with different
        // transforms can share one draw. The matrices are column-major with the translation in
        // m[12] and m[13]: with m[0] = 0.5, m[4] = 0 and m[12] = 0.25, a coordinate x of 1 becomes
        // 0.75.
        auto vertex = [&](const Math::Vector3& p, const Math::Vector2D& c, const Math::Color& colour) {
            positions.push_back(w * p);
            texCoords.emplace_back(t.m[0] * c.x + t.m[4] * c.y + t.m[12], t.m[1] * c.x + t.m[5] * c.y + t.m[13]);
            colours.push_back(colour);
        };
        if (item.mesh) {
            Engine::Mesh& mesh = *item.mesh;
            const Engine::MeshPart& part = mesh.GetPart(item.meshPart);
            // Alternate positions, where the mesh has them, replace the ordinary ones; texture
            // coordinates and colours are still looked up by the same vertex number.
            const auto& positionsOf = mesh.GetAlternatePositions().empty() ? mesh.GetPositions() : mesh.GetAlternatePositions();
            const auto& coordinates = mesh.GetTextureCoordinates();
            const auto& meshColours = mesh.GetColours();
            const auto& indices = mesh.GetIndices();
            // lastIndex is inclusive: a part from 0 to 5 covers six entries.
            for (std::size_t k = part.firstIndex; k <= part.lastIndex; ++k) {
                // A mesh without indices uses its vertices in order. A k past the end of the
                // indices becomes positionsOf.size(), which the next test skips.
                const std::size_t v = indices.empty() ? k : (k < indices.size() ? indices[k] : positionsOf.size());
                if (v >= positionsOf.size())
                    continue;
                // Meshes may have fewer coordinates or colours than positions; the gaps are filled
                // with (0, 0) and the item's colour.
                vertex(positionsOf[v], v < coordinates.size() ? coordinates[v] : Math::Vector2D(0, 0),
                       v < meshColours.size() ? meshColours[v] : item.colour);
            }
            run.mode = mesh.GetPrimitiveKind() == Renderer::PrimitiveTriangles ? GL_TRIANGLES
                       : mesh.GetPrimitiveKind() == Renderer::PrimitiveLines   ? GL_LINES
                                                                               : GL_TRIANGLES;
        } else if (item.vertexArray) {
            for (uint32_t k = 0; k < item.vertexCount; ++k)
                vertex(item.vertexArray[k], Math::Vector2D(0, 0),
                       item.colourArray ? item.colourArray[k] : item.colour);
            run.mode = item.primitiveType == Renderer::PrimitivePoints ? GL_POINTS : GL_LINES;
        }
        run.count = static_cast<int>(positions.size()) - run.first;
        // Nothing was appended, so no run is needed and the next item starts at the same vertex.
        if (run.count == 0)
            return;
        // Extending the last run keeps the draw order. Two matching items of 6 vertices each, the
        // first starting at 0, become one run with first 0 and count 12.
        if (!runs.empty() && runs.back().SameDraw(run))
            runs.back().count += run.count;
        else
            runs.push_back(run);
    }

    void Draw(Renderer::IRenderer& r) const
    {
        const Renderer::DisplayDescription display = r.GetDisplayDescription();
        glViewport(0, 0, display.width, display.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        // The texture coordinates were transformed when recorded, so a leftover texture matrix
        // would be applied on top of that.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        // Stride 0 means tightly packed, which relies on the vector and colour types being exactly
        // 3, 2 and 4 floats. GL reads straight from these vectors, so they must stay unchanged
        // while drawing.
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        glColorPointer(4, GL_FLOAT, 0, colours.data());
        // No run has list -1, so the first run always loads its viewport and matrices.
        int list = -1;
        for (const Run& run : runs) {
            if (run.list != list) {
                list = run.list;
                const ListFrame& f = lists[static_cast<std::size_t>(list)];
                glViewport(f.viewport.x, f.viewport.y, f.viewport.width, f.viewport.height);
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixf(f.projection.m);
                glMatrixMode(GL_MODELVIEW);
                // The view alone is the modelview matrix, as the positions are already in world
                // space.
                glLoadMatrixf(f.view.m);
            }
            if (run.texture) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, run.texture);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, run.environment);
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            if (run.blend) {
                glEnable(GL_BLEND);
                glBlendFunc(run.source, run.destination);
            } else {
                glDisable(GL_BLEND);
            }
            if (run.alphaTest) {
                glEnable(GL_ALPHA_TEST);
                glAlphaFunc(run.alphaFunction, run.alphaReference);
            } else {
                glDisable(GL_ALPHA_TEST);
            }
            glDrawArrays(run.mode, run.first, run.count);
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Waits for the rasterising, so that its cost falls inside the caller's timing, as it does
        // in EngineFrame.
        glFinish();
        // GL was changed behind the renderer's back.
        Renderer::InvalidateStateCache();
    }
};

// The filled board that both the benchmark and the histogram run on. Each frame is UpdateFrame,
// which begins it, followed by Present, which ends it.
struct Board : PlayBoard::PlayLevel {
    Board() : PlayLevel(ENGINE_SOURCE_DIR)
    {
        laid = PlayBoard::Fill();
        // Runs the game for 30 frames on the filled board before anything is recorded or timed.
        Frames(30);
    }
    // The frame without its presentation: everything drawn, nothing swapped.
    void EngineFrame()
    {
        UpdateFrame();
        glFinish();
    }
    void UpdateFrame()
    {
        PAL::PumpMessages();
        game->BeginFrame();
        game->Update();
    }
    void Present() { game->EndFrame(); }

    int laid = 0;
};

// Records one engine frame through the queue's observer, then alternates engine frames with
// replays of that recording. The recording is fixed while the game runs on, so the raw side draws
// the same picture in every iteration.
void BM_PlayBoardFrame(benchmark::State& state)
{
    Board board;
    Renderer::IRenderer& r = *board.game->GetRenderer();
    // The draw list of one frame, taken from the queue as it flushes.
    Replay replay;
    replay.queue = Engine::GetRenderQueue();
    replay.queue->SetItemsObserver([&](const std::vector<Engine::RenderItem>& items, const Math::Matrix4x4& view,
                                       const Math::Matrix4x4& projection) {
        // The observer isn't given the viewport, so it is read from the renderer during the flush,
        // while that list's viewport is set.
        replay.Add(items, view, projection, r.GetViewport());
    });
    board.EngineFrame();
    board.Present();
    // Left in place, the observer would add every timed frame to the replay and charge the copying
    // to the engine.
    replay.queue->SetItemsObserver(nullptr);
    // One untimed replay before the loop, so the first measured one isn't the first ever drawn.
    replay.Draw(r);

    std::vector<double> engine, raw;
    for (auto _ : state) {
        const double t0 = bench::ThreadSeconds();
        board.EngineFrame();
        const double t1 = bench::ThreadSeconds();
        // Presented between t1 and t2, so that neither measurement includes it.
        board.Present();
        const double t2 = bench::ThreadSeconds();
        replay.Draw(r);
        const double t3 = bench::ThreadSeconds();
        board.Present();
        engine.push_back(t1 - t0);
        raw.push_back(t3 - t2);
        // Only the engine's time is reported as the iteration time; the raw time appears in the
        // counters alone.
        state.SetIterationTime(t1 - t0);
    }
    const double e = bench::Median(engine);
    const double b = bench::Median(raw);
    state.counters["engine_ms"] = 1e3 * e;
    state.counters["raw_ms"] = 1e3 * b;
    // With medians of 6 ms and 4 ms the ratio is 1.5; a raw median of 0 gives 0 instead of a
    // division by zero.
    state.counters["ratio"] = b > 0 ? e / b : 0;
    state.counters["pieces"] = board.laid;
    state.counters["items"] = static_cast<double>(replay.items);
    state.counters["raw_draws"] = static_cast<double>(replay.runs.size());
}
// The minimum time counts the manual time, that is engine frames only, so the real run takes
// longer than two seconds.
BENCHMARK(BM_PlayBoardFrame)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

} // namespace

// The whole program's view: frames of the game on the full board as a player gets them, each
// with its presentation, timed on the wall clock from the start of the frame to the end of its
// presentation (the frame-rate limit off, llvmpipe with its own threads unless told otherwise).
// Prints a histogram and the share of frames under a 60th of a second.
int Histogram(int frames)
{
    Board board;
    // Where a frame's time goes: the frame body on this thread (game, scene, GL calls binned),
    // the wait for the rasteriser threads (glFinish), the presentation.
    std::vector<double> times, body, bodyCpu, finish, present;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // The heads stay where they are; the rest of the match (clock, items, portals,
        // particles, collisions of 1,100 pieces) runs on.
        const double t0 = Core::GetTime();
        const double c0 = bench::ThreadSeconds();
        board.UpdateFrame();
        const double c1 = bench::ThreadSeconds();
        const double t1 = Core::GetTime();
        glFinish();
        const double t2 = Core::GetTime();
        board.Present();
        const double t3 = Core::GetTime();
        times.push_back(t3 - t0);
        body.push_back(t1 - t0);
        // ThreadSeconds counts in seconds, while the wall-clock differences are used as
        // milliseconds, hence the factor.
        bodyCpu.push_back(1e3 * (c1 - c0));
        finish.push_back(t2 - t1);
        present.push_back(t3 - t2);
    }
    const double edges[] = {2, 4, 6, 8, 10, 12, 14, 16.7, 20, 25, 33.3, 50, 100};
    // One bucket more than there are edges, for frames of 100 ms and over.
    std::vector<int> counts(std::size(edges) + 1, 0);
    int under = 0;
    for (double t : times) {
        std::size_t b = 0;
        // A bucket includes its lower edge and excludes its upper one: 15 ms stops at b = 7,
        // printed as 14.0 - 16.7, and exactly 16.7 goes into the next.
        while (b < std::size(edges) && t >= edges[b])
            ++b;
        ++counts[b];
        // Compares with the exact 16.667 ms rather than the rounded edge, so a frame of 16.68 ms
        // falls in the bucket below 16.7 but isn't counted here.
        under += t < 1000.0 / 60.0;
    }
    std::printf("%d frames on the full board (%d pieces), ms from frame start to presented:\n", frames, board.laid);
    double low = 0;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        if (b < std::size(edges))
            std::printf("  %6.1f - %6.1f  %6d  %5.1f %%\n", low, edges[b], counts[b], 100.0 * counts[b] / frames);
        else
            std::printf("  %6.1f -         %6d  %5.1f %%\n", low, counts[b], 100.0 * counts[b] / frames);
        if (b < std::size(edges))
            low = edges[b];
    }
    std::printf("medians: frame body %.2f ms (thread CPU %.2f ms), rasterising wait %.2f ms, presentation %.2f ms\n",
                bench::Median(body), bench::Median(bodyCpu), bench::Median(finish), bench::Median(present));
    std::sort(times.begin(), times.end());
    // Indexes into the sorted times: with 600 frames the median is element 300 and the 95th
    // percentile element 570. At least one frame is needed, which main ensures.
    std::printf("median %.2f ms, 95th percentile %.2f ms, worst %.2f ms; under 16.7 ms: %.1f %%\n",
                times[times.size() / 2], times[times.size() * 95 / 100], times.back(), 100.0 * under / frames);
    return 0;
}

int main(int argc, char** argv)
{
    Core::Initialize();
    if (!PAL::KeepVideoLoaded()) {
        std::fprintf(stderr, "bench_playboard needs a display: run it under tools/with-xvfb.sh\n");
        return 1;
    }
    if (argc >= 2 && std::string(argv[1]) == "--histogram") {
        // atoi gives 0 for text that isn't a number, and max raises that to 1, since Histogram
        // divides by the frame count and reads the last time. Without an argument it runs 600
        // frames.
        const int status = Histogram(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 600);
        // The board is local to Histogram, so it is already destroyed when the core shuts down.
        Core::Shutdown();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::Shutdown();
    return 0;
}
