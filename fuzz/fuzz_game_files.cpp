// Reads the files a running game takes besides its saves, from arbitrary bytes: replay data,
// played on top of a starting save, and a layer's static collision file, shown and run for a
// few frames. Both are files anyone can replace. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "FuzzGame.h"
#include "framework/Plaxen_Sprite.h"
#include "physics/Physics_RigidBody.h"

namespace {

// Frames a replay may play before it is stopped.
constexpr int MaxReplayFrames = 6;

FuzzGame::Game* g_game = nullptr;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Something that moves and animates, so that replayed frame times have work to do.
void Populate(Plaxen::Level& level, uint32_t)
{
    auto* sprite = CORE_NEW Plaxen::Sprite(Core::SmartPtr<Plaxen::SpriteAnimation>(CORE_NEW Plaxen::SpriteAnimation(
        (Plaxen::Game::GetDirectory() + "\\Resources\\Cursors\\Arrow.png").ToStd(), 1, 1, 1, 0.1f)));
    sprite->SetName("walker");
    sprite->AddPhysicalProperties(Physics2D::MassProperties(2.0f, 1.0f, Math::Vector2D(0, 0)),
                                  Physics2D::IntegrationEuler);
    sprite->SetVelocity(Math::Vector2D(3.0f, -2.0f));
    sprite->Play();
    level.GetLayer(0u)->AddGameObject(sprite);
}

void PlayReplay(const uint8_t* data, size_t size)
{
    const std::string path = FuzzGame::Folder() + "/Saves/fuzz_replayData";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    g_game->ReplayStart(Core::String("fuzz"));
    g_game->Frame();
    for (int i = 0; i < MaxReplayFrames && g_game->IsPlayingReplay(); ++i)
        g_game->Frame();
    g_game->ReplayStop();
    // The game from before the replay comes back.
    g_game->Frame();
    Check(!g_game->IsPlayingReplay() && g_game->GetCurrentLevel());
    Check(g_game->GetReplayFrames().size() * 14 <= size);
}

void ReadCollisionFile(bool withOffset, const uint8_t* data, size_t size)
{
    // A fresh level each time: static geometry stays until its level ends.
    g_game->RestartLevel();
    g_game->Frame();
    Plaxen::Layer* layer = g_game->GetCurrentLevel()->GetLayer(0u);
    const std::string path = FuzzFiles::Write("collision.txt", data, size);
    if (withOffset) {
        std::vector<Math::LineSegment2D> segments;
        std::vector<Math::Circle2D> circles;
        layer->ReadInformation_StaticCollision(segments, circles, Math::Vector2D(5.0f, -7.0f), Core::String(path));
    } else {
        layer->ReadInformation_StaticCollision(Core::String(path));
    }
    layer->SetVisibleCollisionData(true);
    layer->SetVisibleLayerPartition(true);
    g_game->Frame();
    layer->SetVisibleCollisionData(false);
    g_game->Frame();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_game = &FuzzGame::Start(&Populate);
    // The replays' starting save.
    g_game->Save(Core::String("fuzz_gameSaved"));
    g_game->Frame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: PlayReplay(data + 1, size - 1); break;
    case 1: ReadCollisionFile(false, data + 1, size - 1); break;
    default: ReadCollisionFile(true, data + 1, size - 1); break;
    }
    return 0;
}
