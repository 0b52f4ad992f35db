// Loads a saved game from arbitrary bytes into a running game and plays a frame of whatever it
// became. Saved games are files anyone can replace: a damaged one must leave the game running
// on a level. The seeds are real saves, written by the framework test
// SavedGameTest.WriteFuzzSeeds when ENGINE_SAVED_GAME_SEEDS names the corpus folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzGame.h"
#include "core/Core_File.h"

namespace {

FuzzGame::Game* g_game = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_game = &FuzzGame::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    g_game->LoadSavedGame(file);
    if (!g_game->GetCurrentLevel())
        std::abort();
    g_game->Frame();
    if (!g_game->GetCurrentLevel())
        std::abort();
    return 0;
}
