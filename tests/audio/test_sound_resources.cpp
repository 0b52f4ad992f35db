// The game's sound files: every name the game plays is there, and every file in the folder
// decodes with the engine's own decoder and loads into the engine: the music streamed, every
// other sound whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "audio/Plaxen_Sound.h"
#include "audio/Sound_Engine.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;
using AudioTest::Rms;
using AudioTest::Samples16;

const fs::path Folder = fs::path(ENGINE_SOURCE_DIR) / "Resources" / "Sounds";

// The play level's three music tracks.
const char* const Music[] = {"02 - Got It Made.wav", "38 - Across This Land.wav", "06 - Backroads.wav"};

bool IsMusic(const std::string& name)
{
    return std::find(std::begin(Music), std::end(Music), name) != std::end(Music);
}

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
        const bool music = IsMusic(entry.path().filename().string());
        if (music) {
            // A minute or more of 16-bit sound at 22050 Hz or more.
            EXPECT_GE(sound.GetLength(), 60.0);
            EXPECT_EQ(sound.GetBitsPerSample(), 16);
            EXPECT_GE(sound.GetSampleRate(), 22050u);
        } else {
            EXPECT_LT(sound.GetLength(), 12.0);
        }
        ASSERT_EQ(sound.ReadAll(), 0);
        EXPECT_GT(sound.GetDataSize(), 0u);
        // As the level content loads them: only the music is long enough to stream.
        const Sound::SoundBuffer* loaded = engine.LoadSound(path, Plaxen::Sound::StreamThreshold);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->IsStreamed(), music);
    }
    EXPECT_GE(files, 24);
}

// Played round and round, a track never falls silent, not even where its end meets its start:
// no 10 ms stretch of the loop, the joint included, is quieter than the quietest note's tail.
TEST(SoundResources, EveryMusicTrackRunsIntoItsOwnStart)
{
    for (const char* name : Music) {
        SCOPED_TRACE(name);
        Sound::SoundBuffer sound;
        ASSERT_EQ(sound.Open(Core::String((Folder / name).string())), 0);
        ASSERT_EQ(sound.GetBitsPerSample(), 16);
        ASSERT_EQ(sound.ReadAll(), 0);
        const std::size_t count = sound.GetDataSize() / 2;
        ASSERT_GT(count, 0u);
        const std::size_t window = sound.GetSampleRate() / 100;
        // The first window again after the last sample: windows at the end run round to the start.
        std::vector<float> ring = Samples16(sound);
        ring.insert(ring.end(), ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(window));
        double quietest = 1.0;
        std::size_t quietestAt = 0;
        // Windows every 5 ms.
        for (std::size_t at = 0; at < count; at += window / 2) {
            const double rms = Rms(ring, at, window);
            if (rms < quietest) {
                quietest = rms;
                quietestAt = at;
            }
        }
        EXPECT_GT(quietest, 0.003) << "near silence at " << static_cast<double>(quietestAt) / sound.GetSampleRate()
                                   << " s";
    }
}

} // namespace
