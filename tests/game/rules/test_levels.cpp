// Every level of the game builds from the factory and runs.
#include "framework/Plaxen_Sprite.h"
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

INSTANTIATE_TEST_SUITE_P(Game, LevelsRun,
                         ::testing::Values(std::make_pair(GameTest::PlayLevel, "head1"),
                                           std::make_pair(GameTest::MenuLevel, "MenuArrow"),
                                           std::make_pair(GameTest::SettingsLevel, "SMText"),
                                           std::make_pair(GameTest::CreditsLevel, "Cursor")));

} // namespace
