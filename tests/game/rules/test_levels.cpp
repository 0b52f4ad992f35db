// Every level of the game builds from the factory, runs, and saves and loads back to the same
// bytes; a level's images are read once.
#include <vector>

#include "core/Core_File.h"
#include "framework/Plaxen_Sprite.h"
#include "render/Renderer_Surface.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/game/GameTestSupport.h"

namespace {

using GameTest::GameFixture;

class LevelsRun : public GameFixture, public ::testing::WithParamInterface<std::pair<uint32_t, const char*>> {};

TEST_P(LevelsRun, BuildsItsObjectsAndRunsFrames)
{
    const auto [level, object] = GetParam();
    StartGame(level);
    ASSERT_NE(Level(), nullptr);
    EXPECT_EQ(LevelIndex(), level);
    EXPECT_NE(Find<Plaxen::GameObject>(object), nullptr) << object;
    Frame(30);
    EXPECT_FALSE(quit);
    EXPECT_EQ(LevelIndex(), level);
}

// Every level saves, loads and saves again to the same bytes, and runs on after the load.
TEST_P(LevelsRun, SavesLoadsAndSavesAgainTheSameBytes)
{
    StartGame(GetParam().first);
    Frame(10);
    auto save = [this] {
        Core::MemoryFile file;
        game->Save(file);
        return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
    };
    const std::vector<unsigned char> saved = save();
    Core::MemoryFile file(saved.data(), static_cast<uint32_t>(saved.size()));
    ASSERT_TRUE(game->LoadSavedGame(file));
    EXPECT_EQ(save(), saved);
    EXPECT_EQ(LevelIndex(), GetParam().first);
    Frame(10);
    EXPECT_FALSE(quit);
}

INSTANTIATE_TEST_SUITE_P(Game, LevelsRun,
                         ::testing::Values(std::make_pair(GameTest::PlayLevel, "head1"),
                                           std::make_pair(GameTest::MenuLevel, "MenuArrow"),
                                           std::make_pair(GameTest::SettingsLevel, "SMText"),
                                           std::make_pair(GameTest::CreditsLevel, "Cursor")));

// A second rendering application (a script can make a game of its own) that came and went
// costs the running game nothing: switching to a level it has shown before reads no image again.
TEST_F(GameFixture, ALevelSwitchAfterASecondRenderingApplicationReadsNoImageAgain)
{
    StartGame(GameTest::MenuLevel);
    const uint64_t menuOnly = Renderer::GetDecodedImageFileCount();
    game->GoToLevel(GameTest::PlayLevel);
    Frame(3);
    ASSERT_EQ(LevelIndex(), GameTest::PlayLevel);
    game->GoToLevel(GameTest::MenuLevel);
    Frame(3);
    const uint64_t bothLevels = Renderer::GetDecodedImageFileCount();
    EXPECT_GT(bothLevels, menuOnly);

    Core::SmartPtr<Plaxen::Game> second(CORE_NEW Plaxen::Game(GetGlobalLuaState()));
    Frame(2);
    second = nullptr;
    Frame(2);

    game->GoToLevel(GameTest::PlayLevel);
    Frame(3);
    ASSERT_EQ(LevelIndex(), GameTest::PlayLevel);
    game->GoToLevel(GameTest::MenuLevel);
    Frame(3);
    EXPECT_EQ(Renderer::GetDecodedImageFileCount(), bothLevels);
    EXPECT_FALSE(quit);
}

} // namespace
