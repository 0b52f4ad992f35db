// Loads a saved game from arbitrary bytes into a running game, shows each layer's collision
// geometry and grid from what the save stored, and plays a frame of whatever it became. Saved
// games are files anyone can replace: a damaged one must leave the game running on a level, and
// one that loads a game whose own saves load back as they were written.
// The seeds are real saves, written by the framework test SavedGameTest.WriteFuzzSeeds (and
// those whose managed lists name their objects by SavedGameScriptTest.WriteFuzzSeedsWithListsByReference)
// when ENGINE_SAVED_GAME_SEEDS names the corpus folder, some with stored numbers changed to name
// what is another's or to ask for a grid of billions of cells.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "FuzzGame.h"
#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Layer.h"
#include "core/Core_File.h"
#include "physics/Physics_Engine.h"
#include "physics/Physics_RigidBody.h"

namespace {

FuzzGame::Game* g_game = nullptr;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// What a load leaves: no two layers of the level on one collision layer, and the collision
// object and body a live object names are its own.
void CheckOwnership(Plaxen::Level& level)
{
    std::map<const Collision2D::CollisionLayer*, const Plaxen::Layer*> collisionLayers;
    for (unsigned l = 0; l < level.GetLayersCount(); ++l) {
        Plaxen::Layer* layer = level.GetLayer(l);
        if (const Collision2D::CollisionLayer* own = layer->GetCollisionLayer())
            Check(collisionLayers.emplace(own, layer).first->second == layer); // a layer listed twice is one
        std::vector<Plaxen::GameObject*> objects;
        layer->GetHeldObjects(objects);
        for (Plaxen::GameObject* object : objects) {
            if (object->IsTornDown())
                continue;
            if (Collision2D::DynamicObject* dynamic = object->GetCollisionObject())
                Check(dynamic->GetGameObject() == object);
            if (const auto body = g_game->GetPhysicsEngine()->GetRigidBody(object->GetPhysicsId()))
                Check(body->GetOwner() == object);
        }
    }
}

// The debug display of every layer, from the stored geometry and grid: a grid shows no more
// rows or columns than a square collision grid holds.
void ShowDisplays(Plaxen::Level& level, bool visible)
{
    const auto side = std::llround(std::sqrt(static_cast<double>(Collision2D::CollisionGrid::MaxCells)));
    for (unsigned l = 0; l < level.GetLayersCount(); ++l) {
        Plaxen::Layer* layer = level.GetLayer(l);
        layer->SetVisibleCollisionData(visible);
        layer->SetVisibleLayerPartition(visible);
        Check(static_cast<long long>(layer->GetPartitionLines().size()) <= 2 * (side + 1));
    }
}

std::vector<unsigned char> SaveToMemory()
{
    Core::MemoryFile file;
    g_game->Save(file);
    return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
}

// A save that loaded gives a game whose own save loads back as the same bytes.
void CheckOwnSaveLoadsBack()
{
    const std::vector<unsigned char> saved = SaveToMemory();
    Core::MemoryFile file(saved.data(), static_cast<uint32_t>(saved.size()));
    Check(g_game->LoadSavedGame(file));
    Check(SaveToMemory() == saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_game = &FuzzGame::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Core::MemoryFile file(data, static_cast<uint32_t>(size));
    const bool loaded = g_game->LoadSavedGame(file);
    Check(g_game->GetCurrentLevel() != nullptr);
    if (loaded) {
        CheckOwnership(*g_game->GetCurrentLevel());
        ShowDisplays(*g_game->GetCurrentLevel(), true);
    }
    g_game->Frame();
    Check(g_game->GetCurrentLevel() != nullptr);
    if (loaded) {
        ShowDisplays(*g_game->GetCurrentLevel(), false);
        g_game->Frame();
        CheckOwnSaveLoadsBack();
    }
    return 0;
}
