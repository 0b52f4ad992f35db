// Level switches and saved-game loads of the real game, in its own window: from the key that asks
// for the switch to the end of the first frame of the next level (menu to match, next round, menu
// to settings, match to menu), and the load of a full board's save against the save itself.
// Needs a display (Xvfb); run with LP_NUM_THREADS=0 so the thread CPU time counts llvmpipe's
// rasterising, and ALSOFT_DRIVERS=null.
//
// References in the same run: one plain frame of each level (a switch costs that many frames),
// each distinct image file of a level decoded once from memory (what the switch would cost in
// decoding alone if it decoded every file once), by the engine's decoder and by stb_image, the
// decoder it had before, and the save of the full board.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "core/Internal_ImageDecode.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_MenuClass.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_MyLevelFactory.h"
#include "render/Internal_TextureOGL.h"
#include "render/Renderer_Texture.h"
#include "tests/game/PlayBoard.h"

#include <stb/stb_image.h>

namespace {

enum LevelIndex : uint32_t { PlayLevel = 0, MenuLevel = 1, SettingsLevel = 2 };

MyGame* g_game = nullptr;

void PushKey(SDL_Scancode scancode, SDL_Keycode keycode, bool down)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    SDL_PushEvent(&event);
}

void Frame(int count = 1)
{
    for (int i = 0; i < count; ++i) {
        PAL::PumpMessages();
        g_game->BeginFrame();
        g_game->Update();
        g_game->EndFrame();
    }
}

MyGame& Game()
{
    if (!g_game) {
        PAL::KeepVideoLoaded();
        PAL::SetApplicationDirectory(ENGINE_SOURCE_DIR);
        Engine::DisplaySettings settings(1024, 768);
        settings.verticalSync = false;
        g_game = CORE_NEW MyGame(CORE_NEW MyLevelFactory(), settings, MenuLevel);
        g_game->AddRef();
        g_game->SetFrameRateLimited(false);
        Frame(2);
    }
    return *g_game;
}

// Settles the game on a level, outside the measurement: switched to, a few frames run, no key held.
void Settle(uint32_t level)
{
    MyGame& game = Game();
    if (game.GetCurrentLevelIndex() != level) {
        game.GoToLevel(level);
        Frame();
    }
    Frame(3);
}

// Key down, frames until the level is the target (the frame that switches also draws the new
// level's first frame); the key goes up outside the measurement.
void SwitchOnKey(benchmark::State& state, SDL_Scancode scancode, SDL_Keycode keycode, uint32_t target)
{
    MyGame& game = Game();
    PushKey(scancode, keycode, true);
    int frames = 0;
    // Held, so that the new level cannot take the old one's address.
    Core::SmartPtr<Plaxen::Level> before = game.GetCurrentLevel();
    do {
        Frame();
        ++frames;
    } while ((game.GetCurrentLevel() == before || game.GetCurrentLevelIndex() != target) && frames < 10);
    state.PauseTiming();
    before = nullptr;
    state.counters["frames"] = frames;
    if (game.GetCurrentLevelIndex() != target)
        state.SkipWithError("the key did not switch the level");
    PushKey(scancode, keycode, false);
    Frame();
}

// Sets the game up for the switch outside the measurement. With a first visit (argument 1) the
// textures that only the cache still holds go first, so the next level decodes what the one on
// screen does not show, as on the first switch of the program's life.
void Prepare(benchmark::State& state, uint32_t level)
{
    Settle(level);
    if (state.range(0) == 1)
        Renderer::GetTextureCache()->ReleaseUnused();
}

void BM_MenuToMatch(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(state, MenuLevel);
        MenuSelection = MenuPlayerVsPlayer;
        state.ResumeTiming();
        SwitchOnKey(state, SDL_SCANCODE_SPACE, SDLK_SPACE, PlayLevel);
        state.ResumeTiming();
    }
}

void BM_NextRound(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(state, PlayLevel);
        // The round is over: both heads frozen, Space starts the next one.
        Player1Direction = 6;
        Frame();
        state.ResumeTiming();
        SwitchOnKey(state, SDL_SCANCODE_SPACE, SDLK_SPACE, PlayLevel);
        state.ResumeTiming();
    }
}

void BM_MenuToSettings(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(state, MenuLevel);
        MenuSelection = MenuSettings;
        state.ResumeTiming();
        SwitchOnKey(state, SDL_SCANCODE_SPACE, SDLK_SPACE, SettingsLevel);
        state.ResumeTiming();
    }
}

void BM_MatchToMenu(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(state, PlayLevel);
        Player1Direction = 6;
        Frame();
        state.ResumeTiming();
        SwitchOnKey(state, SDL_SCANCODE_M, SDLK_m, MenuLevel);
        state.ResumeTiming();
    }
}

// One frame of a level as it plays: the yardstick for the switches.
void BM_Frame(benchmark::State& state)
{
    const auto level = static_cast<uint32_t>(state.range(0));
    Settle(level);
    for (auto _ : state)
        Frame();
}

// Every distinct image the level's textures came from, its bytes read beforehand and decoded once:
// second argument 0 by stb_image (the decoder the engine had before), 1 by the engine's own.
void BM_DecodeLevelImagesOnce(benchmark::State& state)
{
    const auto level = static_cast<uint32_t>(state.range(0));
    const bool engine = state.range(1) != 0;
    Settle(level);
    // The level's textures are the cache's entries while it runs.
    std::set<std::string> names;
    // The cache keeps the images of earlier levels too.
    Renderer::GetTextureCache()->ReleaseUnused();
    for (const Core::String& name : Renderer::GetTextureCache()->GetFileNames())
        if (Renderer::HasDecodableExtension(name))
            names.insert(PAL::ToNativePath(name));
    std::vector<std::vector<uint8_t>> files;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto _ : state) {
        for (const std::vector<uint8_t>& bytes : files) {
            int w = 0, h = 0, n = 0;
            if (engine) {
                PAL::ImagePixels pixels = PAL::DecodeImageBytes(bytes.data(), bytes.size(), Renderer::MaxDecodedSide, w, h);
                benchmark::DoNotOptimize(pixels.get());
            } else {
                stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
                benchmark::DoNotOptimize(pixels);
                stbi_image_free(pixels);
            }
            if (w == 0)
                state.SkipWithError("an image did not decode");
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
}

// ---- Full board --------------------------------------------------------------------------------

// The play level with both heads frozen and the board the frame benchmarks draw: 1,100 aged
// trail pieces.
void BuildFullBoard()
{
    Settle(PlayLevel);
    PlayBoard::Fill();
    Frame(2);
}

Core::MemoryFile& FullBoardSave()
{
    static Core::MemoryFile* save = nullptr;
    if (!save) {
        BuildFullBoard();
        save = new Core::MemoryFile();
        Game().Save(*save);
    }
    return *save;
}

void BM_SaveFullBoard(benchmark::State& state)
{
    Core::MemoryFile& source = FullBoardSave();
    source.SetReadPosition(0);
    Game().LoadSavedGame(source);
    Frame();
    std::list<Plaxen::GameObject*> pieces;
    Game().GetCurrentLevel()->GetGameObjectsByName("newbody", pieces);
    for (auto _ : state) {
        Core::MemoryFile file;
        Game().Save(file);
        benchmark::DoNotOptimize(file.GetSize());
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
    state.counters["bytes"] = static_cast<double>(source.GetSize());
}

void BM_LoadFullBoard(benchmark::State& state)
{
    Core::MemoryFile& source = FullBoardSave();
    for (auto _ : state) {
        source.SetReadPosition(0);
        if (!Game().LoadSavedGame(source))
            state.SkipWithError("the save did not load");
    }
}

// The load and the first frame of the loaded board.
void BM_LoadFullBoardToFirstFrame(benchmark::State& state)
{
    Core::MemoryFile& source = FullBoardSave();
    for (auto _ : state) {
        source.SetReadPosition(0);
        Game().LoadSavedGame(source);
        Frame();
    }
}

constexpr auto Unit = benchmark::kMillisecond;

// Argument 0: the switch as it comes again and again; 1: the first visit of the next level.
BENCHMARK(BM_MenuToMatch)->Unit(Unit)->Arg(0)->Arg(1)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_NextRound)->Unit(Unit)->Arg(0)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_MenuToSettings)->Unit(Unit)->Arg(0)->Arg(1)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_MatchToMenu)->Unit(Unit)->Arg(0)->Arg(1)->Iterations(10)->Repetitions(3);
BENCHMARK(BM_Frame)->Unit(Unit)->Arg(PlayLevel)->Arg(MenuLevel)->Arg(SettingsLevel)->Iterations(30)->Repetitions(3);
// Each level's two decoders one after the other, so that both meet the same state of the heap.
BENCHMARK(BM_DecodeLevelImagesOnce)
    ->Unit(Unit)
    ->Args({PlayLevel, 0})->Args({PlayLevel, 1})
    ->Args({MenuLevel, 0})->Args({MenuLevel, 1})
    ->Args({SettingsLevel, 0})->Args({SettingsLevel, 1})
    ->Iterations(5)->Repetitions(9);
BENCHMARK(BM_SaveFullBoard)->Unit(Unit)->Iterations(20)->Repetitions(3);
BENCHMARK(BM_LoadFullBoard)->Unit(Unit)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_LoadFullBoardToFirstFrame)->Unit(Unit)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    Core::Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_game) {
        g_game->Shutdown();
        g_game->Release();
    }
    return 0;
}
