// N sprites per frame: updated, submitted and flushed through the scene graph and render queue,
// against a raw loop on the same GL context that draws the same quads from client arrays with
// plain GL calls: one draw for the whole frame when every sprite has the same sheet; when the
// sprites alternate between two sheets, the quads in the order the render queue drew them (it
// draws sprites that share no pixel grouped by sheet) with one draw per run of one sheet. Both run in every iteration, timed in thread CPU time; with
// LP_NUM_THREADS=0 llvmpipe rasterises in this thread, so the time includes the drawing. The
// counters give each one's median frame time and their ratio (engine / raw).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/BenchTiming.h"
#include "core/Core_Initialize.h"
#include "core/PAL_Window.h"
#include "core/math/Math_Utilities.h"
#include "render/Internal_TextureOGL.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_Sprite.h"
#include "scene/Engine_TransformationGroup.h"
#include "scene/Internal_RenderQueue.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 240;

struct World {
    World(int sprites, int sheets)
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

        // Substitute-pattern sheets (no file needed) cut into 16 x 16 cells, 8 x 8 on screen.
        std::vector<Engine::SpriteFrame> frames;
        for (int i = 0; i < 16; ++i)
            frames.push_back({i % 16, i / 16, 0.05f});
        for (int s = 0; s < sheets; ++s) {
            textures.push_back(Renderer::TextureOGL::Load(s == 0 ? "" : "second sheet", true));
            animations.push_back(CORE_NEW Engine::SpriteAnimation(textures.back(), 16, 16, frames));
        }
        Math::SeedRandom(7);
        for (int i = 0; i < sprites; ++i) {
            Core::SmartPtr<Engine::TransformationGroup> group(CORE_NEW Engine::TransformationGroup());
            const float x = static_cast<float>(Math::RandomInt(-Width / 2 + 8, Width / 2 - 8));
            const float y = static_cast<float>(Math::RandomInt(-Height / 2 + 8, Height / 2 - 8));
            group->SetTransformation(Math::Matrix4x4::Translation(x, y, 0) * Math::Matrix4x4::Scale(0.5f, 0.5f, 1));
            Core::SmartPtr<Engine::Sprite> sprite(CORE_NEW Engine::Sprite({animations[static_cast<std::size_t>(i % sheets)]}));
            sprite->Play(true);
            group->AddChild(sprite);
            scene->AddChild(group);
            groups.push_back(group);
        }
        positions.resize(6 * static_cast<std::size_t>(sprites));
        texCoords.resize(positions.size());
        for (int i = 0; i < sprites; ++i)
            order.push_back(static_cast<std::size_t>(i));
    }

    // Takes the order the queue drew the sprites in from one engine frame: each drawn quad is
    // matched to the first unmatched sprite of its sheet at its position.
    void TakeDrawOrder()
    {
        Engine::RenderQueue* queue = Engine::GetRenderQueue();
        std::vector<std::size_t> drawn;
        std::vector<bool> taken(groups.size(), false);
        queue->SetItemsObserver([&](const std::vector<Engine::RenderItem>& items, const Math::Matrix4x4&,
                                    const Math::Matrix4x4&) {
            for (const Engine::RenderItem& item : items) {
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    const Math::Matrix4x4& world = groups[g]->GetWorldMatrix();
                    if (!taken[g] && item.texture.Get() == textures[g % textures.size()].Get() &&
                        item.worldMatrix.m[12] == world.m[12] && item.worldMatrix.m[13] == world.m[13]) {
                        taken[g] = true;
                        drawn.push_back(g);
                        break;
                    }
                }
            }
        });
        EngineFrame();
        queue->SetItemsObserver(nullptr);
        if (drawn.size() == groups.size())
            order = drawn;
        else
            std::fprintf(stderr, "bench_sprites: %zu of %zu quads matched; the raw loop keeps the sprites' order\n",
                         drawn.size(), groups.size());
    }

    ~World()
    {
        groups.clear();
        animations.clear();
        textures.clear();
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

    // The same quads, cells and view with plain GL: arrays filled here, then one draw per run of
    // one sheet, with the states the sprite effect draws with.
    void RawFrame()
    {
        static constexpr float corner[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                              {0.5f, 0.5f},   {-0.5f, 0.5f}, {-0.5f, -0.5f}};
        const float su = 16.0f / static_cast<float>(textures[0]->GetWidth());
        const float sv = 16.0f / static_cast<float>(textures[0]->GetHeight());
        std::size_t v = 0;
        for (std::size_t index : order) {
            const auto& group = groups[index];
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
        const Math::Matrix4x4 view = r.GetViewMatrix();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.m);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LESS);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_NOTEQUAL, 0.0f);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions.data());
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
        const int quads = static_cast<int>(groups.size());
        const int sheets = static_cast<int>(textures.size());
        runs = 0;
        if (sheets == 1) {
            runs = 1;
            glBindTexture(GL_TEXTURE_2D, textures[0]->GetHandle());
            glDrawArrays(GL_TRIANGLES, 0, 6 * quads);
        } else {
            for (int q = 0; q < quads;) {
                const std::size_t sheet = order[static_cast<std::size_t>(q)] % static_cast<std::size_t>(sheets);
                int end = q + 1;
                while (end < quads && order[static_cast<std::size_t>(end)] % static_cast<std::size_t>(sheets) == sheet)
                    ++end;
                glBindTexture(GL_TEXTURE_2D, textures[sheet]->GetHandle());
                glDrawArrays(GL_TRIANGLES, 6 * q, 6 * (end - q));
                ++runs;
                q = end;
            }
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        // GL was changed behind the renderer's back.
        Renderer::InvalidateStateCache();
        camera->Restore(r);
        viewport->End(r);
    }

    Renderer::AdapterHandle adapter;
    std::unique_ptr<Engine::RenderingWindow> window;
    Core::SmartPtr<Renderer::IRenderer> renderer;
    Core::SmartPtr<Engine::SceneGraph> scene;
    Core::SmartPtr<Engine::Camera> camera;
    Core::SmartPtr<Engine::Viewport> viewport;
    std::vector<Core::SmartPtr<Renderer::ITexture>> textures;
    std::vector<Core::SmartPtr<Engine::SpriteAnimation>> animations;
    std::vector<Core::SmartPtr<Engine::TransformationGroup>> groups;
    std::vector<Math::Vector3> positions;
    std::vector<Math::Vector2D> texCoords;
    std::vector<std::size_t> order; // the sprites in the order the raw loop draws them
    int runs = 0;
};

// range(0) sprites, range(1) sheets (1: all the same, 2: alternating).
void BM_SpritesPerFrame(benchmark::State& state)
{
    World world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The first frames size the queue's lists and give every texture its parameters.
    world.TakeDrawOrder();
    world.RawFrame();
    std::vector<double> engine, raw;
    for (auto _ : state) {
        const double t0 = bench::ThreadSeconds();
        world.EngineFrame();
        const double t1 = bench::ThreadSeconds();
        world.RawFrame();
        const double t2 = bench::ThreadSeconds();
        engine.push_back(t1 - t0);
        raw.push_back(t2 - t1);
        state.SetIterationTime(t1 - t0);
    }
    const double e = bench::Median(engine);
    const double b = bench::Median(raw);
    state.counters["engine_us"] = 1e6 * e;
    state.counters["raw_us"] = 1e6 * b;
    state.counters["ratio"] = b > 0 ? e / b : 0;
    state.counters["raw_draws"] = world.runs;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpritesPerFrame)
    ->Args({1000, 1})
    ->Args({5000, 1})
    ->Args({1000, 2})
    ->Args({5000, 2})
    ->ArgNames({"sprites", "sheets"})
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

} // namespace
