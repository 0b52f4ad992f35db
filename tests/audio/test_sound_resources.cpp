// The game's sound files: every name the game plays is there, and every file in the folder
// decodes with the engine's own decoder and loads into the engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/Sound_Engine.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path Folder = fs::path(ENGINE_SOURCE_DIR) / "Resources" / "Sounds";

TEST(SoundResources, EveryFileTheGamePlaysIsThere)
{
    const char* names[] = {
        "triple_kill.wav", "Dominating.wav", "UltraKill.wav", "MegaKill.wav", "Rampage.wav",
        "WhickedSick.wav", "Unstoppable.wav", "monster_kill.wav", "HolyShit.wav", "on0_0.wav",
        "off0.wav", "on0_02.wav", "aura_160.wav", "GN DRIVE SOUND.wav", "firstblood.wav",
        "Double_Kill.wav", "blast1.wav", "Portal_0.wav", "Killing_Spree.wav", "02 - Got It Made.wav",
        "38 - Across This Land.wav", "06 - Backroads.wav", "Portal_1.wav", "Portal_1_0.wav",
    };
    for (const char* name : names)
        EXPECT_TRUE(fs::is_regular_file(Folder / name)) << name;
}

TEST(SoundResources, EveryFileDecodesAndLoads)
{
    if (!AudioTest::UseNullDriver())
        GTEST_SKIP() << "another OpenAL driver is in effect in this process";
    Sound::SoundEngine engine;
    ASSERT_TRUE(engine.Init(-1, 30));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Folder)) {
        const Core::String path(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        Sound::SoundBuffer sound;
        ASSERT_EQ(sound.Open(path), 0);
        EXPECT_EQ(sound.GetChannels(), 1); // kept small
        EXPECT_GT(sound.GetLength(), 0.05);
        EXPECT_LT(sound.GetLength(), 12.0);
        ASSERT_EQ(sound.ReadAll(), 0);
        EXPECT_GT(sound.GetDataSize(), 0u);
        EXPECT_NE(engine.LoadSound(path, Sound::SoundEngine::DefaultStreamThreshold), nullptr);
    }
    EXPECT_GE(files, 24);
}

} // namespace
