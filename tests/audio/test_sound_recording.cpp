// What really comes out: OpenAL Soft's wave driver records the mix into a WAV file in real time,
// which these tests read back after the device has closed. Sounds are kept short: the game's music
// plays a couple of seconds a track, round the turn from its end to its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "audio/Plaxen_Sound.h"
#include "audio/Sound_Engine.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Layer.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/StreamingPassWatch.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTest;

constexpr uint32_t Rate = 22050; // the recording's rate
constexpr std::size_t Window = Rate / 100; // 10 ms

class RecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("recording_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        if (!UseWaveDriver(m_folder / "alsoft.conf", m_folder / "out.wav"))
            GTEST_SKIP() << "another OpenAL driver is in effect in this process";
        m_engine = std::make_unique<Sound::SoundEngine>();
        ASSERT_TRUE(m_engine->Init(-1, 30));
    }
    void TearDown() override
    {
        m_engine.reset();
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }
    std::string Write(const char* name, const std::vector<unsigned char>& bytes)
    {
        return WriteFile(m_folder / name, bytes);
    }
    // Closes the device and reads what it recorded.
    std::vector<float> Recording()
    {
        m_engine->Shutdown();
        Sound::SoundBuffer recorded;
        if (recorded.Open(Core::String((m_folder / "out.wav").string())) != 0 || recorded.ReadAll() != 0 ||
            recorded.GetChannels() != 1 || recorded.GetBitsPerSample() != 16 || recorded.GetSampleRate() != Rate)
            return {};
        return Samples16(recorded);
    }
    // Where the mix stands, in samples of the recording: the device's clock counts what it mixed,
    // and the wave driver writes each update as it mixes it.
    static std::size_t MixedSoFar()
    {
        return static_cast<std::size_t>(MixerClock() * static_cast<int64_t>(Rate) / 1000000000);
    }
    // A try's stretch of the recording, in samples: from just before it played to the silence
    // after it. `played` is where the mix stood once the sound was asked to play: a sound played
    // starts with the next update the device mixes.
    struct Slice {
        std::size_t from = 0;
        std::size_t played = 0;
        std::size_t to = 0;
    };
    // Runs `play` (one try: it plays, sets `played` to MixedSoFar() once it asked, stops, and mixes
    // a silence after; true when the sound never stood dry meanwhile) until `wanted` tries came
    // through clean, `tries` at most. A try in which the streaming thread came too late to feed the
    // sound shows the machine's gap, not the sound's, and is not judged. The slices of the clean tries.
    template <class Play>
    static std::vector<Slice> CleanTries(std::size_t wanted, int tries, Play play)
    {
        std::vector<Slice> clean;
        for (int i = 0; i < tries && clean.size() < wanted && !HasFatalFailure(); ++i) {
            Slice slice;
            slice.from = MixedSoFar();
            if (play(slice.played))
                clean.push_back({slice.from, slice.played, MixedSoFar()});
        }
        return clean;
    }
    // A try in which the sound stood dry is the machine's only when the streaming thread stayed
    // away from the source at least as long as what a pass leaves queued lasts (`lasts` seconds):
    // while passes keep coming the gap is the engine's, and fails the test instead of being tried
    // again. Judged before the sound is stopped, which passes then leave alone.
    static bool HeldAwayFrom(const ScopedPassWatch& watch, unsigned source, double lasts)
    {
        const double away = watch.LongestAbsence(source);
        if (away >= lasts)
            return true;
        ADD_FAILURE() << "it stood dry although the streaming thread looked at it twice within every " << away
                      << " s of sound, and " << lasts << " s were queued";
        return false;
    }
    // The one burst louder than `threshold` in each slice of `samples`, placed in the whole
    // recording; empty on a failure. Its first sample louder than that comes after `from` and
    // within a window of `played`: where it does not, the device's clock and the recording part
    // ways, and the slices would judge other stretches than the tries.
    static std::vector<std::pair<std::size_t, std::size_t>> BurstPerSlice(const std::vector<float>& samples,
                                                                         const std::vector<Slice>& slices,
                                                                         double threshold)
    {
        std::vector<std::pair<std::size_t, std::size_t>> bursts;
        const auto at = [&](std::size_t i) {
            return samples.begin() + static_cast<std::ptrdiff_t>(std::min(i, samples.size()));
        };
        const auto ms = [](std::size_t a, std::size_t b) {
            return 1000.0 * (static_cast<double>(a) - static_cast<double>(b)) / Rate;
        };
        for (const Slice& slice : slices) {
            const auto loud = std::find_if(at(slice.from > Window ? slice.from - Window : 0), at(slice.to),
                                           [&](float x) { return std::fabs(x) > threshold; });
            const auto onset = static_cast<std::size_t>(loud - samples.begin());
            const auto found = Bursts(std::vector<float>(at(slice.from), at(slice.to)), threshold);
            if (found.size() != 1 || onset < slice.from || onset > slice.played + Window) {
                ADD_FAILURE() << found.size() << " bursts in the try at " << static_cast<double>(slice.from) / Rate
                              << " s, heard from " << ms(onset, slice.from) << " ms, played by "
                              << ms(slice.played, slice.from) << " ms";
                return {};
            }
            bursts.push_back({slice.from + found[0].first, found[0].second});
        }
        return bursts;
    }

    // Start and length (in samples) of each stretch louder than `threshold`, in 10 ms windows.
    static std::vector<std::pair<std::size_t, std::size_t>> Bursts(const std::vector<float>& samples, double threshold)
    {
        std::vector<std::pair<std::size_t, std::size_t>> bursts;
        bool inside = false;
        for (std::size_t at = 0; at + Window <= samples.size(); at += Window) {
            const bool loud = Rms(samples, at, Window) > threshold;
            if (loud && !inside)
                bursts.push_back({at, 0});
            if (loud)
                bursts.back().second = at + Window - bursts.back().first;
            inside = loud;
        }
        return bursts;
    }

    fs::path m_folder;
    std::unique_ptr<Sound::SoundEngine> m_engine;
};

TEST_F(RecordingTest, ASoundObjectIsHeardAndItsPlaceSetsItsLoudness)
{
    // On its own layer's plane, at the listener and then ten reference distances away.
    Core::SmartPtr<Plaxen::Layer> layer(CORE_NEW Plaxen::Layer(0.0f));
    Core::SmartPtr<Plaxen::Sound> sound(
        CORE_NEW Plaxen::Sound(Write("tone.wav", MakeToneWav(22050, 0.3, 440.0, 0.5)), Plaxen::Sound::OwnLayerPlane,
                               10.0f, false, 0.0f, false));
    layer->AddGameObject(sound.Get());
    layer->Update(0.01f);
    for (float x : {0.0f, 100.0f}) {
        sound->SetPosition(x, 0.0f);
        ASSERT_TRUE(sound->Play(false));
        ASSERT_TRUE(Eventually([&] {
            layer->Update(0.01f);
            return sound->GetSource() == nullptr;
        }));
        ASSERT_TRUE(MixFor(*m_engine, m_folder, 0.15)); // a gap between the two
    }
    const std::vector<float> samples = Recording();
    ASSERT_FALSE(samples.empty());
    const auto bursts = Bursts(samples, 0.005);
    ASSERT_EQ(bursts.size(), 2u);
    // Each is the 0.3 s tone at 440 Hz; the far one at a tenth of the gain (inverse distance).
    // The edges are left out: the silence around a burst crosses zero with every bit of noise.
    for (const auto& burst : bursts) {
        EXPECT_NEAR(static_cast<double>(burst.second) / Rate, 0.3, 0.05);
        EXPECT_NEAR(Frequency(samples, burst.first + Window, burst.second - 2 * Window, Rate), 440.0, 10.0);
    }
    const double nearRms = Rms(samples, bursts[0].first + Window, bursts[0].second - 2 * Window);
    const double farRms = Rms(samples, bursts[1].first + Window, bursts[1].second - 2 * Window);
    EXPECT_NEAR(nearRms, 0.354, 0.05);
    EXPECT_NEAR(farRms / nearRms, 0.1, 0.03);
}

TEST_F(RecordingTest, ALoopingStreamGoesOnWithoutAGapAcrossItsEnd)
{
    // 1.2 s in half-second chunks: the third read is short, the fourth empty and rewinds. Three
    // buffers rather than the usual two give a loaded machine more time between refills.
    Sound::SoundBuffer* music = m_engine->LoadStreamedSound(Write("loop.wav", MakeToneWav(22050, 1.2, 300.0, 0.5)), 0.5f, 3);
    ASSERT_NE(music, nullptr);
    Sound::SoundSource* source = m_engine->CreateSource(music, true, true);
    const std::vector<Slice> clean = CleanTries(1, 5, [&](std::size_t& played) {
        const uint32_t dry = source->GetTimesRunDry();
        const ScopedPassWatch watch;
        EXPECT_TRUE(m_engine->PlaySource(source));
        played = MixedSoFar();
        EXPECT_TRUE(MixFor(*m_engine, m_folder, 2.8)); // round the turn twice
        EXPECT_TRUE(AwaitStreamingPass(*m_engine, m_folder)); // a stand still under way is counted by then
        EXPECT_TRUE(m_engine->IsSourceActive(source));
        const bool ranDry = source->GetTimesRunDry() != dry;
        if (ranDry)
            HeldAwayFrom(watch, source->GetName(), 0.5); // a pass leaves at least a chunk queued
        m_engine->StopSource(source);
        EXPECT_TRUE(MixFor(*m_engine, m_folder, 0.3));
        return !ranDry;
    });
    ASSERT_EQ(clean.size(), 1u) << "the stream ran dry in every try";
    const auto bursts = BurstPerSlice(Recording(), clean, 0.1);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_GT(static_cast<double>(bursts[0].second) / Rate, 2.5);
}

TEST_F(RecordingTest, ALoopingTwoPartSoundPlaysItsFirstPartOnceAndAgainAfterAStop)
{
    // An opening 0.2 s at 300 Hz, then the looping 0.5 s at 600 Hz.
    std::vector<unsigned char> intro = MakeToneWav(22050, 0.2, 300.0, 0.5);
    std::vector<unsigned char> loop = MakeToneWav(22050, 0.5, 600.0, 0.5);
    intro.insert(intro.end(), loop.begin() + 44, loop.end());
    const uint32_t dataBytes = static_cast<uint32_t>(intro.size() - 44);
    std::memcpy(intro.data() + 40, &dataBytes, 4);
    const std::string path = Write("parts.wav", intro);

    Core::SmartPtr<Plaxen::Sound> sound(CORE_NEW Plaxen::Sound(path, 0, 10.0f, true, 0.2f / 0.7f, false));
    ASSERT_EQ(sound->GetSource(), nullptr);
    // Played twice, each time from its start; a round in which it stood dry (the streaming thread
    // came only after both parts went by) is played again.
    const std::vector<Slice> clean = CleanTries(2, 8, [&](std::size_t& played) {
        // Counted before the play: the first round's source is made by it, and counts from 0.
        Sound::SoundSource* const had = sound->GetSource();
        const uint32_t hadDry = had ? had->GetTimesRunDry() : 0;
        const ScopedPassWatch watch;
        EXPECT_TRUE(sound->Play(true));
        played = MixedSoFar();
        Sound::SoundSource* source = sound->GetSource();
        const uint32_t dry = source == had ? hadDry : 0;
        EXPECT_TRUE(MixFor(*m_engine, m_folder, 1.2)); // past the 0.8 s checked below
        EXPECT_TRUE(AwaitStreamingPass(*m_engine, m_folder)); // a stand still under way is counted by then
        const bool stoodDry = !source || source->GetTimesRunDry() != dry;
        if (source && stoodDry)
            HeldAwayFrom(watch, source->GetName(), 0.5); // the looping part, queued behind the first
        sound->Stop();
        EXPECT_TRUE(MixFor(*m_engine, m_folder, 0.2));
        return !stoodDry;
    });
    ASSERT_EQ(clean.size(), 2u) << "the sound stood dry in round after round";
    const std::vector<float> samples = Recording();
    const auto bursts = BurstPerSlice(samples, clean, 0.1);
    ASSERT_EQ(bursts.size(), 2u);
    for (const auto& burst : bursts) {
        SCOPED_TRACE(burst.first);
        ASSERT_GT(burst.second, Rate * 8 / 10);
        const std::size_t tenth = Rate / 10;
        EXPECT_NEAR(Frequency(samples, burst.first + Window, tenth, Rate), 300.0, 25.0);
        EXPECT_NEAR(Frequency(samples, burst.first + 3 * tenth, 5 * tenth, Rate), 600.0, 25.0);
    }
}


// The game's music made as the level content makes it and looped as the play level plays it:
// heard, and going on across the end of its file without a break. Once the first second is
// queued the stream is moved to half a second before the file's end, so the turn comes soon.
TEST_F(RecordingTest, EveryMusicTrackIsHeardAndLoopsWithoutAGap)
{
    const fs::path folder = fs::path(ENGINE_SOURCE_DIR) / "Resources" / "Sounds";
    const char* const music[] = {"02 - Got It Made.wav", "38 - Across This Land.wav", "06 - Backroads.wav"};
    std::vector<Slice> clean;
    for (const char* name : music) {
        SCOPED_TRACE(name);
        const std::vector<Slice> track = CleanTries(1, 5, [&](std::size_t& played) {
            Core::SmartPtr<Plaxen::Sound> sound(
                CORE_NEW Plaxen::Sound((folder / name).string(), 0, 10.0f, false, 0.0f, false));
            Sound::SoundBuffer* stream = sound->GetSoundBuffer();
            EXPECT_NE(stream, nullptr);
            if (!stream)
                return false;
            EXPECT_TRUE(stream->IsStreamed());
            const uint32_t halfSecond = stream->GetAverageBytesPerSecond() / 2;
            EXPECT_EQ(stream->SeekData(stream->GetDataSize() - halfSecond), 0);
            sound->SetLooping(true);
            const ScopedPassWatch watch;
            EXPECT_TRUE(sound->Play(false));
            played = MixedSoFar();
            // One second of the start, the last half second, then the start again.
            EXPECT_TRUE(MixFor(*m_engine, m_folder, 2.2));
            EXPECT_TRUE(AwaitStreamingPass(*m_engine, m_folder)); // a stand still under way is counted by then
            const bool ranDry = !sound->GetSource() || sound->GetSource()->GetTimesRunDry() > 0;
            if (sound->GetSource() && ranDry) // a pass leaves at least a chunk queued
                HeldAwayFrom(watch, sound->GetSource()->GetName(),
                             static_cast<double>(stream->GetChunkSize()) / stream->GetAverageBytesPerSecond());
            EXPECT_TRUE(ranDry || sound->IsPlaying());
            sound->Stop();
            EXPECT_TRUE(MixFor(*m_engine, m_folder, 0.3));
            return !ranDry;
        });
        ASSERT_EQ(track.size(), 1u) << "the stream ran dry in every try";
        clean.push_back(track[0]);
    }
    const std::vector<float> samples = Recording();
    // The music's quietest 10 ms are louder than this (the resource test checks the files).
    const auto bursts = BurstPerSlice(samples, clean, 0.0015);
    ASSERT_EQ(bursts.size(), std::size(music));
    for (const auto& burst : bursts) {
        SCOPED_TRACE(static_cast<double>(burst.first) / Rate);
        EXPECT_GT(static_cast<double>(burst.second) / Rate, 2.0);
        // Not even 2 ms of silence inside (the edges left out): the tracks have none of their
        // own, their quietest stretches are well under a millisecond.
        std::size_t run = 0, longest = 0;
        for (std::size_t i = burst.first + Window; i + Window < burst.first + burst.second; ++i) {
            run = std::fabs(samples[i]) < 0.001f ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LT(longest, Rate / 500) << "a gap of " << 1000.0 * static_cast<double>(longest) / Rate << " ms";
    }
}

} // namespace
