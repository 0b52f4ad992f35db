// Whole games saved and loaded between frames: the round trip of a level with every kind of
// framework object, requests and their files, listings.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "SavedGameFixture.h"
#include "collision/Collision_Engine.h"
#include "physics/Physics_Engine.h"

CORE_REGISTER_CLASS(ObjectsTest::Walker)
CORE_REGISTER_CLASS(ObjectsTest::Mover)

using namespace ObjectsTest;

namespace {

TEST_F(SavedGameTest, SaveLoadAndSaveAgainGiveTheSameBytesAndTheSameObjects)
{
    Start();
    auto* hero = FindSprite("hero");
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->GetCollisionLinesCount(), 2) << "the collision display is up before saving";
    ASSERT_GT(dynamic_cast<Walker*>(Find("walker"))->steps, 0) << "the state machine has run";

    const std::vector<std::string> before = DescribeLevel(Level());
    const uint32_t nextId = Plaxen::GameObject::GetNextObjectID();
    const std::vector<unsigned char> first = SaveToMemory();
    ASSERT_TRUE(LoadFromMemory(first));
    const std::vector<unsigned char> second = SaveToMemory();
    EXPECT_EQ(second, first);

    const std::vector<std::string> after = DescribeLevel(Level());
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    EXPECT_EQ(Plaxen::GameObject::GetNextObjectID(), nextId);
    EXPECT_EQ(Level()->GetName(), "Full");
    EXPECT_EQ(factory->created, (std::vector<uint32_t>{0})) << "a load builds no level";

    // The loaded objects are wired back: listener, viewport camera, collision owners, body owner.
    auto* loadedHero = FindSprite("hero");
    ASSERT_NE(loadedHero, nullptr);
    auto* camera = dynamic_cast<Plaxen::Camera*>(Find("camera"));
    EXPECT_EQ(Plaxen::Camera::GetActiveListener(), camera);
    EXPECT_EQ(Level()->GetViewport(0u)->GetCamera(), camera);
    ASSERT_NE(loadedHero->GetCollisionObject(), nullptr);
    EXPECT_EQ(loadedHero->GetCollisionObject()->GetGameObject(), loadedHero);
    const auto& bodies = game->GetPhysicsEngine()->GetRigidBodyList();
    ASSERT_GE(bodies.size(), loadedHero->GetPhysicsId());
    EXPECT_EQ(bodies[loadedHero->GetPhysicsId() - 1]->GetOwner(), loadedHero);
    EXPECT_EQ(game->GetPhysicsEngine()->GetContactListUpdate(), &Plaxen::Game::OnContact);
    EXPECT_EQ(Find("marker")->GetMountSupport(), loadedHero);

    // And the loaded game runs on: the walker keeps walking, the mounted marker follows.
    auto* walker = dynamic_cast<Walker*>(Find("walker"));
    const int steps = walker->steps;
    for (int i = 0; walker->steps == steps && i < 2000; ++i)
        game->Frame();
    EXPECT_GT(walker->steps, steps);
    loadedHero->SetPosition(loadedHero->GetPositionX() + 10.0f, loadedHero->GetPositionY());
    EXPECT_FLOAT_EQ(Find("marker")->GetPositionX(), 22.0f);
}

// Loading a save or building the level again reads no image file: the level gets back the
// texture it had (the sheet changed on disk meanwhile, and still shows as it was), though
// nothing held that texture while the old level went.
TEST_F(SavedGameTest, LoadsAndRebuildsReadNoImageAgain)
{
    const std::string sheet = folder / "Resources/Animations/solo.png";
    TestImages::WritePng(sheet, 8, 8, TestImages::Solid(8, 8, {0, 0, 255, 255}));
    StartGame([](uint32_t) {
        auto* level = CORE_NEW Plaxen::Level();
        auto* layer = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(layer);
        auto* sprite = CORE_NEW Plaxen::Sprite(
            (Plaxen::Game::GetDirectory() + "\\Resources\\Animations\\solo.png").ToStd());
        sprite->SetName("solo");
        layer->AddGameObject(sprite);
        return level;
    });
    game->Frame();
    const auto texture = [this]() -> Renderer::ITexture* {
        auto* solo = FindSprite("solo");
        return solo ? solo->GetEngineSprite()->GetCurrentAnimation()->GetTexture().Get() : nullptr;
    };
    const auto firstPixel = [&texture] {
        std::vector<uint8_t> pixels(8 * 8 * 4);
        glBindTexture(GL_TEXTURE_2D, texture()->GetHandle());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4);
    };
    ASSERT_NE(texture(), nullptr);
    const uint32_t handle = texture()->GetHandle();
    const std::vector<uint8_t> blue = {0, 0, 255, 255};
    ASSERT_EQ(firstPixel(), blue);
    const std::vector<unsigned char> save = SaveToMemory();
    TestImages::WritePng(sheet, 8, 8, TestImages::Solid(8, 8, {255, 0, 0, 255}));

    ASSERT_TRUE(LoadFromMemory(save));
    ASSERT_NE(texture(), nullptr);
    EXPECT_EQ(texture()->GetHandle(), handle);
    EXPECT_EQ(firstPixel(), blue);

    game->RestartLevel();
    game->Frame();
    ASSERT_EQ(factory->created.size(), 2u);
    EXPECT_EQ(texture()->GetHandle(), handle);
    EXPECT_EQ(firstPixel(), blue);
}

TEST_F(SavedGameTest, RequestsWriteAndReadTheSavesFolderAtTheNextFrame)
{
    Start();
    Plaxen::GameObject* hero = Find("hero");
    const float x = hero->GetPositionX();
    game->Save(Core::String("slot1"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot1")) << "not before the next frame";
    game->Frame();
    ASSERT_TRUE(std::filesystem::exists(folder / "Saves/slot1"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot1.writing"));

    Find("hero")->SetPosition(x + 50.0f, 0.0f);
    game->Load(Core::String("slot1"));
    game->Frame();
    EXPECT_FLOAT_EQ(Find("hero")->GetPositionX(), x);

    // A save and a load asked for in one frame: only the load is carried out.
    game->Save(Core::String("slot2"));
    game->Load(Core::String("slot1"));
    game->Frame();
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot2"));

    // Names that are not bare file names are refused, and so are the temporaries' names.
    for (const char* name : {"..\\escape", "a\\b", "a/b", "", "slot1.writing"}) {
        game->Save(Core::String(name));
        game->Frame();
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "escape"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/a"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Saves/slot1.writing"));
}

TEST_F(SavedGameTest, AFailedWriteKeepsThePreviousSave)
{
    Start();
    game->Save(Core::String("slot"));
    game->Frame();
    const std::vector<unsigned char> kept = ReadAll(folder / "Saves/slot");
    ASSERT_FALSE(kept.empty());
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(folder / "Saves/slot.writing");
    Find("hero")->SetPosition(-300.0f, 0.0f);
    EXPECT_FALSE(game->WriteSavedGame(Plaxen::Game::GetSavesDirectory() + "\\slot"));
    EXPECT_EQ(ReadAll(folder / "Saves/slot"), kept);
}

TEST_F(SavedGameTest, AMissingSaveChangesNothing)
{
    Start();
    Plaxen::Level* level = Level();
    game->Load(Core::String("absent"));
    game->Frame();
    EXPECT_EQ(Level(), level);
}

TEST_F(SavedGameTest, ListsReplaysAndSavedGamesByTheirSuffixes)
{
    Start();
    // The .writing files are what interrupted saves leave behind: never listed.
    for (const char* name : {"slotA", "slotA_gameSaved", "match1_replayData", "match2_REPLAYDATA", "gameSaved_OnReplayStart",
                             "slotB.writing", "slotA_gameSaved.writing", "match3_replayData.writing"})
        std::ofstream(folder / ("Saves/" + std::string(name))) << "x";
    std::filesystem::create_directory(folder / "Saves/folder_replayData");

    std::vector<Core::String> replays{"stale"};
    game->GetReplayFiles(replays);
    std::sort(replays.begin(), replays.end());
    EXPECT_EQ(replays, (std::vector<Core::String>{"match1", "match2"}));
    std::vector<Core::String> saves{"stale"};
    game->GetSavedGames(saves);
    std::sort(saves.begin(), saves.end());
    EXPECT_EQ(saves, (std::vector<Core::String>{"gameSaved_OnReplayStart", "slotA"}));
}

} // namespace
