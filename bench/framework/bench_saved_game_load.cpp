// The load of a saved game whose level script keeps managed clones in a layer: reading the save,
// the script makes every clone again and hands it its record, and the load takes each back as the
// object the layer holds. Time per iteration is one LoadSavedGame (thread CPU time); each
// iteration also sorts a fixed million numbers, the reference measured in the same run, and the
// counters give the medians and their ratio.
//   BM_LoadRemadeClones/N/0   N clones of a plain sprite, each the level script's managed object
//   BM_LoadRemadeClones/N/1   the same with a collision object (2 segments, a circle) and a body
//                             each
//   BM_LoadRemadeClones/N/0/1 N plain clones, each riding on the sprite it was cloned from, so
//                             that the load puts every one in its place in that one's mount list
//   BM_SaveLoadChain/D        a chain of D managed clones of the rock, each made, run and kept by
//                             the script of the link before; times one Save and one LoadSavedGame
//                             of it, with the save's size in bytes
// A load's cost grows with the objects it reads: the ratio at 1,200 clones is about four times
// the one at 300. Draws without a display (SDL's offscreen driver).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "collision/Collision_DynamicObject.h"
#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Viewport.h"
#include "physics/Physics_RigidBody.h"

namespace {

// One level: a layer holding a camera and the sprite the script clones.
class Factory : public Plaxen::LevelFactory {
public:
    Factory(bool engines, const char* sprite) : m_engines(engines), m_sprite(sprite) {}
    uint32_t GetLevelsCount() override { return 1; }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }
    Plaxen::Level* CreateLevel(uint32_t) override
    {
        auto* level = CORE_NEW Plaxen::Level();
        auto* ground = CORE_NEW Plaxen::Layer(0.0f);
        ground->SetName("ground");
        level->AddLayer(ground);
        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        ground->AddGameObject(camera);
        auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 32, 24);
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        auto* proto = CORE_NEW Plaxen::Sprite();
        proto->SetName(m_sprite);
        if (m_engines) {
            Plaxen::Game* game = Plaxen::Game::GetGame();
            game->AddCollisionAssets(Actor());
            auto* object = CORE_NEW Collision2D::DynamicObject();
            object->AddCollisionData(game->GetCollisionAssets().front(), 0, 0);
            proto->SetCollisionActorIndex(0);
            proto->AddCollision(object, ground->GetCollisionId());
            proto->AddPhysicalProperties(Physics2D::MassProperties(2.0f, 1.0f, Math::Vector2D(0, 0)),
                                         Physics2D::IntegrationEuler);
        }
        ground->AddGameObject(proto);
        return level;
    }

private:
    // One frame of two line segments and a circle.
    static Collision2D::CollisionActor* Actor()
    {
        auto* actor = CORE_NEW Collision2D::CollisionActor();
        auto* animation = CORE_NEW Collision2D::CollisionAnimation();
        auto* frame = CORE_NEW Collision2D::CollisionFrame();
        frame->SetBoundingRectangle(Collision2D::VekRect(10, -10, 10, -10), true);
        frame->AddCollisionData(Math::Point2D(-5, -5), Math::Point2D(5, 5), 1, true);
        frame->AddCollisionData(Math::Point2D(-4, -5), Math::Point2D(5, 4), 2, true);
        frame->AddCollisionData(Math::Point2D(0, 0), 3.0f, 3, true);
        animation->AddCollisionFrame(frame);
        actor->AddCollisionAnimation(animation);
        return actor;
    }

    bool m_engines;
    const char* m_sprite;
};

class Game : public Plaxen::Game {
public:
    using Plaxen::Game::Game;
    void Frame()
    {
        BeginFrame();
        Update();
        EndFrame();
    }
};

// A game in a folder of its own whose level runs `level.lua` (beside it `chain.lua` where given),
// saved once.
struct SavedGame {
    SavedGame(const std::string& level, const std::string& chain, bool engines, const char* sprite)
        : folder(std::filesystem::temp_directory_path() / ("bench_load_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(folder / "Resources/Scripts");
        std::filesystem::create_directories(folder / "Saves");
        std::ofstream(folder / "Resources/Scripts/level.lua") << level;
        if (!chain.empty())
            std::ofstream(folder / "Resources/Scripts/chain.lua") << chain;
        PAL::KeepVideoLoaded();
        PAL::SetApplicationDirectory(folder.c_str());
        Engine::DisplaySettings settings(32, 24);
        game = CORE_NEW Game(CORE_NEW Factory(engines, sprite), settings, 0);
        game->SetFrameRateLimited(false);
        game->Frame();
        game->Frame();
        game->GetCurrentLevel()->SetScriptName("level.lua");
        game->GetCurrentLevel()->RunScript();
        game->Frame();
        game->Save(save);
    }
    ~SavedGame()
    {
        game->Shutdown();
        game = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    Core::SmartPtr<Game> game;
    Core::MemoryFile save;
};

// The level script keeps `clones` managed clones of the proto, riding on it where `mounted`.
SavedGame SavedClones(int clones, bool engines, bool mounted)
{
    std::ostringstream level;
    level << "function Constructor()\n"
             "  local proto = self:GetGameObjectsByName('proto')[1]\n"
             "  for i = 1, " << clones << " do\n"
             "    local kid = proto:Clone()\n"
             "    kid:SetName('kid')\n"
          << (mounted ? "    proto:Mount(kid)\n" : "")
          << "    self:GetLayer('ground'):AddGameObject(kid)\n"
             "    self:AddManagedObject(kid, 'kid' .. i)\n"
             "  end\n"
             "end\n";
    return SavedGame(level.str(), "", engines, "proto");
}

// The level keeps link c1; each link c<n> clones the rock as c<n+1>, adds it to its layer, runs
// chain.lua on it and keeps it, down to `depth`.
SavedGame SavedChain(int depth)
{
    const std::string chain =
        "function Constructor()\n"
        "  local n = tonumber(string.sub(self:GetName(), 2))\n"
        "  if n >= " + std::to_string(depth) + " then return end\n"
        "  local rock = nil\n"
        "  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end\n"
        "  if not rock then return end\n"
        "  local link = rock:Clone(); link:SetName('c' .. (n + 1)); self:GetLayer():AddGameObject(link)\n"
        "  link:SetScript('chain.lua'); link:RunScript()\n"
        "  self:AddManagedObject(link, 'c' .. (n + 1))\n"
        "end\n";
    const std::string level =
        "function Constructor()\n"
        "  local link = self:GetGameObjectsByName('rock')[1]:Clone(); link:SetName('c1')\n"
        "  self:GetLayer('ground'):AddGameObject(link); link:SetScript('chain.lua'); link:RunScript()\n"
        "  self:AddManagedObject(link, 'c1')\n"
        "end\n";
    return SavedGame(level, chain, false, "rock");
}

// The reference: a million numbers sorted, the same ones every time.
double ReferenceSortSeconds()
{
    static const std::vector<uint32_t> numbers = [] {
        std::vector<uint32_t> v(1'000'000);
        std::mt19937 random(55);
        for (uint32_t& n : v)
            n = static_cast<uint32_t>(random());
        return v;
    }();
    std::vector<uint32_t> copy = numbers;
    const double t0 = bench::ThreadSeconds();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
    return bench::ThreadSeconds() - t0;
}

void BM_LoadRemadeClones(benchmark::State& state)
{
    SavedGame saved = SavedClones(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
    std::vector<double> loads, references;
    for (auto _ : state) {
        saved.save.SetReadPosition(0);
        const double t0 = bench::ThreadSeconds();
        const bool loaded = saved.game->LoadSavedGame(saved.save);
        const double t = bench::ThreadSeconds() - t0;
        state.SetIterationTime(t);
        if (!loaded) {
            state.SkipWithError("the save did not load");
            break;
        }
        loads.push_back(t);
        references.push_back(ReferenceSortSeconds());
    }
    std::list<Plaxen::GameObject*> kids;
    saved.game->GetCurrentLevel()->GetGameObjectsByName("kid", kids);
    state.counters["kids"] = static_cast<double>(kids.size());
    state.counters["load_ms"] = 1000.0 * bench::Median(loads);
    state.counters["reference_ms"] = 1000.0 * bench::Median(references);
    state.counters["ratio"] = bench::Median(loads) / bench::Median(references);
}
BENCHMARK(BM_LoadRemadeClones)
    ->Args({300, 0, 0})
    ->Args({1200, 0, 0})
    ->Args({300, 1, 0})
    ->Args({1200, 1, 0})
    ->Args({300, 0, 1})
    ->Args({1200, 0, 1})
    ->UseManualTime()->Iterations(7)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Per iteration one save and one load of the chain, each timed; the iteration's time is both.
void BM_SaveLoadChain(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    SavedGame saved = SavedChain(depth);
    std::vector<double> saves, loads, references;
    uint32_t bytes = 0;
    for (auto _ : state) {
        Core::MemoryFile file;
        const double t0 = bench::ThreadSeconds();
        saved.game->Save(file);
        const double t1 = bench::ThreadSeconds();
        file.SetReadPosition(0);
        const bool loaded = saved.game->LoadSavedGame(file);
        const double t2 = bench::ThreadSeconds();
        state.SetIterationTime(t2 - t0);
        if (!loaded) {
            state.SkipWithError("the save did not load");
            break;
        }
        bytes = file.GetSize();
        saves.push_back(t1 - t0);
        loads.push_back(t2 - t1);
        references.push_back(ReferenceSortSeconds());
    }
    std::list<Plaxen::GameObject*> last;
    const std::string name = "c" + std::to_string(depth);
    saved.game->GetCurrentLevel()->GetGameObjectsByName(name, last);
    state.counters["last_links"] = static_cast<double>(last.size());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["save_ms"] = 1000.0 * bench::Median(saves);
    state.counters["load_ms"] = 1000.0 * bench::Median(loads);
    state.counters["reference_ms"] = 1000.0 * bench::Median(references);
    state.counters["save_ratio"] = bench::Median(saves) / bench::Median(references);
    state.counters["load_ratio"] = bench::Median(loads) / bench::Median(references);
}
BENCHMARK(BM_SaveLoadChain)->Arg(50)->Arg(200)->UseManualTime()->Iterations(7)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace
