#include <gtest/gtest.h>

#include <AL/al.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "audio/Sound_Engine.h"
#include "tests/audio/OpenAlQueueHook.h"
#include "tests/audio/SoundEngineFixture.h"
#include "support/LargestAllocation.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTest;

using SoundBufferTest = SoundFiles;

TEST_F(SoundBufferTest, ExtensionsDecideTheFileKind)
{
    Sound::SoundBuffer sound;
    EXPECT_EQ(sound.CheckExtension("a.wav"), 0);
    EXPECT_EQ(sound.CheckExtension("A.WAV"), 0);
    EXPECT_EQ(sound.GetFileKind(), Sound::SoundBuffer::Wav);
    EXPECT_EQ(sound.CheckExtension("b.Ogg"), 0);
    EXPECT_EQ(sound.GetFileKind(), Sound::SoundBuffer::OggVorbis);
    EXPECT_EQ(sound.CheckExtension("c.wave"), -2);
    EXPECT_EQ(sound.CheckExtension("w"), -1);
    EXPECT_EQ(sound.Open(Core::String((m_folder / "missing.wav").string())), -1);
}

TEST_F(SoundBufferTest, WavFilesAreParsedAndBadOnesRefused)
{
    struct Case {
        const char* name;
        WavLayout layout;
        int status;
    };
    WavLayout noData;
    noData.dataChunk = false;
    WavLayout bigFormat;
    bigFormat.formatSize = 46;
    WavLayout floating;
    floating.tag = 3;
    WavLayout padded;
    padded.oddChunkBeforeData = 3;
    WavLayout wide;
    wide.bits = 24;
    const Case cases[] = {
        {"plain.wav", WavLayout(), 0}, {"nodata.wav", noData, -2},  {"bigformat.wav", bigFormat, -2},
        {"float.wav", floating, -2}, {"padded.wav", padded, 0},   {"wide.wav", wide, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sound::SoundBuffer sound;
        Core::String path = Wav(c.name, c.layout);
        EXPECT_EQ(sound.Open(path), c.status);
        if (c.status != 0) {
            EXPECT_TRUE(sound.GetFileName().empty());
            continue;
        }
        EXPECT_EQ(sound.GetFileName(), path);
        EXPECT_EQ(sound.GetDataSize(), 4410u);
        EXPECT_DOUBLE_EQ(sound.GetLength(), 0.1);
        ASSERT_EQ(sound.ReadAll(), 0);
        // The samples read are the data chunk's, whatever came before it.
        std::vector<unsigned char> bytes = MakeWav(c.layout);
        EXPECT_EQ(0, std::memcmp(sound.GetData(), bytes.data() + bytes.size() - 4410, 4410));
    }
}

TEST_F(SoundBufferTest, HeadersThatContradictThemselvesOrTheFileAreRefusedAtOpen)
{
    // Offsets in a plain 16-byte format chunk file: channels 22, rate 24, average bytes 28,
    // block alignment 32, data size 40.
    struct Patch {
        const char* what;
        std::size_t offset;
        uint32_t value;
        int width;
    };
    const Patch patches[] = {
        {"block alignment 0", 32, 0, 2},
        {"block alignment of two frames", 32, 4, 2},
        {"no channels", 22, 0, 2},
        {"average bytes 0", 28, 0, 4},
        {"average bytes of another rate", 28, 88200, 4},
        {"rate 0", 24, 0, 4},
        {"data one byte beyond the file", 40, 4411, 4},
        {"2 GiB of data", 40, 0x80000000u, 4},
        {"the largest data size", 40, 0xFFFFFFF0u, 4},
    };
    for (const Patch& p : patches) {
        SCOPED_TRACE(p.what);
        std::vector<unsigned char> bytes = MakeWav(WavLayout());
        std::memcpy(bytes.data() + p.offset, &p.value, static_cast<std::size_t>(p.width));
        Sound::SoundBuffer sound;
        EXPECT_EQ(sound.Open(Core::String(WriteFile(m_folder / "lying.wav", bytes))), -2);
        EXPECT_TRUE(sound.GetFileName().empty());
        EXPECT_EQ(sound.GetDataSize(), 0u);
        EXPECT_EQ(sound.GetLength(), 0.0);
        EXPECT_EQ(sound.ReadAll(), -13); // nothing was left open
    }

    // Correct files of every width the engine reads open with their length; the encoder reads
    // the widths OpenAL cannot play.
    struct Good {
        uint16_t channels, bits;
        uint32_t mask;
        bool playable;
    };
    const Good good[] = {{1, 8, 0, true},  {2, 8, 0, true},   {1, 16, 0, true}, {2, 16, 0, true},
                         {4, 16, 0, true}, {6, 16, 63, true}, {2, 16, 3, true}, {1, 24, 0, false},
                         {2, 32, 0, false}};
    for (const Good& g : good) {
        SCOPED_TRACE(testing::Message() << g.channels << " x " << g.bits << " bits, mask " << g.mask);
        const std::vector<int32_t> samples(22050u * g.channels, 0); // one second at 22,050 Hz
        Sound::SoundBuffer sound;
        EXPECT_EQ(sound.Open(Core::String(WriteFile(m_folder / "good.wav", MakePcmWav(22050, g.channels, g.bits,
                                                                                      samples, g.mask))),
                             g.playable),
                  0);
        EXPECT_DOUBLE_EQ(sound.GetLength(), 1.0);
    }
}

TEST_F(SoundBufferTest, OggFilesDecodeWholeOrInChunks)
{
    Sound::BindVorbisFunctions();
    ASSERT_TRUE(MakeOgg(m_folder / "tone.ogg", 1, 44100, 66150)); // 1.5 s mono
    Sound::SoundBuffer sound;
    ASSERT_EQ(sound.Open(Core::String((m_folder / "tone.ogg").string())), 0);
    EXPECT_EQ(sound.GetChannels(), 1);
    EXPECT_EQ(sound.GetBlockAlign(), 2);
    EXPECT_EQ(sound.GetDataSize(), 132300u);
    EXPECT_NEAR(sound.GetLength(), 1.5, 1e-6);
    ASSERT_EQ(sound.ReadAll(), 0);
    EXPECT_EQ(sound.GetDataSize(), 132300u); // two pieces: 88,200 and 44,100 bytes

    // Chunk by chunk, rewound, the same bytes again.
    ASSERT_EQ(sound.Open(Core::String((m_folder / "tone.ogg").string())), 0);
    sound.AllocateChunk(44100);
    uint32_t total = 0, bytes = 0;
    do {
        ASSERT_EQ(sound.ReadChunk(bytes), 0);
        total += bytes;
    } while (bytes > 0);
    EXPECT_EQ(total, 132300u);
    sound.RewindData();
    sound.ReadChunk(bytes);
    EXPECT_EQ(bytes, 44100u);

    Sound::UnbindVorbisFunctions();
    EXPECT_EQ(sound.Open(Core::String((m_folder / "tone.ogg").string())), -16);
}

TEST_F(SoundBufferTest, AChainedOggFileEndsWhereItsFormatChanges)
{
    Sound::BindVorbisFunctions();
    // 0.3 s of stereo at 44,100 Hz (52,920 bytes), then 0.3 s more in each case's format.
    const std::vector<unsigned char> first = OggTone(2, 44100, 13230, 1);
    Sound::SoundBuffer alone;
    ASSERT_EQ(alone.Open(Core::String(WriteFile(m_folder / "first.ogg", first))), 0);
    ASSERT_EQ(alone.ReadAll(), 0);
    ASSERT_EQ(alone.GetDataSize(), 52920u);
    struct Case {
        const char* what;
        int channels;
        long rate;
        uint32_t bytes;
    };
    const Case cases[] = {
        {"then mono at 22,050 Hz", 1, 22050, 52920},
        {"then stereo at 22,050 Hz", 2, 22050, 52920},
        {"then the same format again", 2, 44100, 105840},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> chained = first;
        const std::vector<unsigned char> second = OggTone(c.channels, c.rate, c.rate * 3 / 10, 2);
        chained.insert(chained.end(), second.begin(), second.end());
        const Core::String path(WriteFile(m_folder / "chained.ogg", chained));
        Sound::SoundBuffer sound;
        ASSERT_EQ(sound.Open(path), 0);
        EXPECT_EQ(sound.GetChannels(), 2);
        EXPECT_EQ(sound.GetSampleRate(), 44100u);
        EXPECT_EQ(sound.GetDataSize(), c.bytes);
        EXPECT_NEAR(sound.GetLength(), c.bytes / 176400.0, 1e-6);
        ASSERT_EQ(sound.ReadAll(), 0);
        ASSERT_EQ(sound.GetDataSize(), c.bytes);
        EXPECT_EQ(0, std::memcmp(sound.GetData(), alone.GetData(), 52920));

        // Streamed, chunk by chunk to the same end in whole frames, and again once rewound (looping).
        ASSERT_EQ(sound.Open(path), 0);
        sound.AllocateChunk(17640);
        for (int round = 0; round < 2; ++round) {
            uint32_t total = 0, bytes = 0;
            do {
                ASSERT_EQ(sound.ReadChunk(bytes), 0);
                EXPECT_EQ(bytes % 4, 0u);
                total += bytes;
            } while (bytes > 0);
            EXPECT_EQ(total, c.bytes);
            sound.RewindData();
        }
    }
}

// A stream closes its file between reads (parked) and, held again, reads on exactly where it
// stood, through a rewind as well: the same bytes as a whole load, to the end of a chained file's
// first format.
TEST_F(SoundBufferTest, AParkedStreamHoldsNoFileAndReadsOnWhereItStood)
{
    Sound::BindVorbisFunctions();
    std::vector<unsigned char> chained = OggTone(2, 44100, 13230, 1);
    const std::vector<unsigned char> mono = OggTone(1, 22050, 6615, 2);
    chained.insert(chained.end(), mono.begin(), mono.end());
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"tone.wav", MakeToneWav(22050, 1.0, 440.0)},
        {"tone.ogg", OggTone(1, 44100, 66150)},
        {"chained.ogg", chained},
    };
    const std::size_t idle = OpenDescriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        Sound::SoundBuffer whole;
        ASSERT_EQ(whole.Open(path), 0);
        ASSERT_EQ(whole.ReadAll(), 0);
        const std::vector<unsigned char> expected(whole.GetData(), whole.GetData() + whole.GetDataSize());

        Sound::SoundBuffer stream;
        ASSERT_EQ(stream.Open(path), 0);
        stream.AllocateChunk(8820);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<unsigned char> read;
            uint32_t bytes = 0;
            do {
                ASSERT_EQ(stream.HoldFile(), 0);
                stream.ReadChunk(bytes);
                read.insert(read.end(), stream.GetChunk(), stream.GetChunk() + bytes);
                stream.ReleaseFile();
                EXPECT_EQ(OpenDescriptors(), idle);
            } while (bytes > 0);
            EXPECT_TRUE(read == expected) << read.size() << " bytes of " << expected.size();
            ASSERT_EQ(stream.RewindData(), 0);
        }
    }
    Sound::UnbindVorbisFunctions();
}

// Stereo 16-bit files at 8 kHz whose data ends two bytes into a frame, read in half-second chunks
// (16,000 bytes): each chunk holds whole frames, and the part frame is dropped as a whole load
// drops it.
struct HalfFrameCase {
    uint32_t frames;
    std::vector<uint32_t> chunks; // one pass through the file
};
const HalfFrameCase HalfFrameCases[] = {{6000, {16000, 8000}}, {10000, {16000, 16000, 8000}}};

WavLayout EndsInHalfAFrame(uint32_t frames)
{
    WavLayout layout;
    layout.channels = 2;
    layout.rate = 8000;
    layout.dataBytes = frames * 4 + 2;
    return layout;
}

TEST_F(SoundBufferTest, ChunksHoldWholeFramesWhenTheDataEndsInPartOfOne)
{
    for (const HalfFrameCase& c : HalfFrameCases) {
        SCOPED_TRACE(c.frames);
        Sound::SoundBuffer sound;
        ASSERT_EQ(sound.Open(Wav("odd.wav", EndsInHalfAFrame(c.frames))), 0);
        sound.AllocateChunk(16000);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint32_t> chunks;
            uint32_t bytes = 0;
            while (sound.ReadChunk(bytes) == 0 && bytes > 0)
                chunks.push_back(bytes);
            EXPECT_EQ(chunks, c.chunks);
            sound.RewindData();
        }
    }
}

TEST(SoundEngineDevice, RunsSilentWithoutADevice)
{
    if (!UseNoDriver())
        GTEST_SKIP() << "another OpenAL driver is in effect in this process";
    Sound::SoundEngine engine;
    EXPECT_EQ(Sound::SoundEngine::GetCurrent(), &engine);
    EXPECT_FALSE(engine.Init(-1, 30));
    EXPECT_FALSE(engine.IsInitialised());
    EXPECT_TRUE(engine.SetDistanceModel(2) || !engine.IsInitialised());
    EXPECT_FALSE(engine.SetListenerGain(0.5f));
    EXPECT_FLOAT_EQ(engine.GetListenerGain(), 1.0f);
    EXPECT_FALSE(engine.SetListenerPosition(Math::Vector3(1, 2, 3)));
    EXPECT_EQ(engine.LoadSound("nothing.wav", Sound::SoundEngine::DefaultStreamThreshold), nullptr);
    EXPECT_EQ(engine.CreateSource(nullptr, true, false), nullptr);
    engine.ReleaseAll();
    // A second Init is allowed after a failed one, and fails the same way.
    EXPECT_FALSE(engine.Init(-1, 30));
}

TEST_F(SoundEngineTest, OpensTheNullDeviceAndKeepsListenerValues)
{
    Sound::SoundEngine& e = *m_engine;
    EXPECT_TRUE(e.IsInitialised());
    EXPECT_FALSE(e.Init(-1, 30));
    EXPECT_FALSE(e.GetDevices().empty());
    EXPECT_FALSE(e.GetVendor().empty());
    EXPECT_GT(e.GetSpeedOfSound(), 0.0f);
    EXPECT_EQ(e.GetStreamPeriod(), 30);
    EXPECT_EQ(e.GetOwnedSourceCount(), 1u); // the default source

    EXPECT_TRUE(e.SetListenerGain(0.25f));
    EXPECT_FLOAT_EQ(e.GetListenerGain(), 0.25f);
    EXPECT_FALSE(e.SetListenerGain(-1.0f)); // OpenAL refuses: the stored value stays
    EXPECT_FLOAT_EQ(e.GetListenerGain(), 0.25f);
    EXPECT_TRUE(e.SetListenerPosition(Math::Vector3(10, 20, -3)));
    EXPECT_FLOAT_EQ(e.GetListenerPosition().y, 20.0f);

    EXPECT_TRUE(e.SetDistanceModel(4));
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);
    EXPECT_TRUE(e.SetDistanceModel(9)); // stored only
    EXPECT_EQ(e.GetDistanceModel(), 9u);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE_CLAMPED);

    e.Shutdown();
    EXPECT_FALSE(e.IsInitialised());
    EXPECT_FLOAT_EQ(e.GetSpeedOfSound(), 0.0f);
    EXPECT_TRUE(e.Init(5, 30)); // an index beyond the list opens the default device
}

TEST_F(SoundEngineTest, LoadsStaticBelowTheThresholdAndStreamsFromIt)
{
    WavLayout below;
    below.dataBytes = 262142; // whole 16-bit frames just below 262,144 bytes
    WavLayout at;
    at.dataBytes = 262144;
    Core::String small = Wav("small.wav", below);
    Core::String large = Wav("large.wav", at);
    Sound::SoundBuffer* a = m_engine->LoadSound(small, 262144);
    Sound::SoundBuffer* b = m_engine->LoadSound(large, 262144);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetBufferCount(), 1u);
    EXPECT_EQ(b->GetBufferCount(), 2u);
    EXPECT_EQ(b->GetChunkSize(), 22050u); // half a second
    EXPECT_EQ(m_engine->FindSound(small, 0.0f), a);
    EXPECT_EQ(m_engine->FindSound(large, 0.0f), nullptr); // streams are never shared
    EXPECT_EQ(m_engine->FindSoundByName(large), b);
    EXPECT_EQ(m_engine->GetSoundByIndex(1), b);
    EXPECT_EQ(m_engine->GetSoundByIndex(2), nullptr);

    Sound::SoundBuffer* split = m_engine->LoadStaticSound(small, 1.5f);
    ASSERT_NE(split, nullptr);
    EXPECT_NE(split, a);
    EXPECT_FLOAT_EQ(split->GetSplitPoint(), 1.0f);
    ALint secondSize = -1;
    alGetBufferi(split->GetBuffers()[1], AL_SIZE, &secondSize);
    EXPECT_EQ(secondSize, 0);
    // Found again under the split point asked for.
    EXPECT_EQ(m_engine->FindSound(small, 1.5f), split);
    EXPECT_EQ(m_engine->FindSound(small, 1.0f), nullptr);

    // A negative split point is stored as 0: an empty first part, then all of it, still in two
    // parts, and never mistaken for the plain sound.
    Sound::SoundBuffer* negative = m_engine->LoadStaticSound(small, -0.5f);
    ASSERT_NE(negative, nullptr);
    EXPECT_FLOAT_EQ(negative->GetSplitPoint(), 0.0f);
    ALint firstSize = -1;
    alGetBufferi(negative->GetBuffers()[0], AL_SIZE, &firstSize);
    EXPECT_EQ(firstSize, 0);
    EXPECT_EQ(m_engine->FindSound(small, 0.0f), a);
    EXPECT_EQ(m_engine->FindSound(small, -0.5f), negative);
    Sound::SoundSource* source = m_engine->CreateSource(negative, true, true);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), Sound::SoundSource::TwoPart);

    m_engine->ReleaseAll();
    EXPECT_EQ(m_engine->GetSoundCount(), 0u);
    EXPECT_EQ(m_engine->FindSound(small, 0.0f), nullptr);
}

#if defined(ENGINE_HAS_ASAN_HOOKS)
TEST_F(SoundEngineTest, AStreamsChunkFollowsWhatTheFileHoldsNotTheRateItsHeaderClaims)
{
    // Consistent headers claiming 200 MHz (8-bit mono) and 100 MHz (16-bit stereo), just over the
    // stream threshold of data: half a second of such a rate is 100 MB and 200 MB.
    WavLayout fast;
    fast.rate = 200000000;
    fast.bits = 8;
    fast.dataBytes = 262144;
    WavLayout faster;
    faster.rate = 100000000;
    faster.channels = 2;
    faster.dataBytes = 262144;
    for (const WavLayout& claimed : {fast, faster}) {
        SCOPED_TRACE(claimed.rate);
        const Core::String path = Wav("fast.wav", claimed);
        const test::Allocations allocated =
            test::MeasureAllocations([&] { m_engine->LoadSound(path, Sound::SoundEngine::DefaultStreamThreshold); });
        EXPECT_LT(allocated.largest, 2u * claimed.dataBytes);
        m_engine->ReleaseAll();
    }
}
#endif

TEST_F(SoundEngineTest, SourcesPlayPauseAndRelease)
{
    WavLayout longer;
    longer.dataBytes = 44100; // one second
    Sound::SoundBuffer* sound = m_engine->LoadSound(Wav("one.wav", longer), 262144);
    Sound::SoundSource* source = m_engine->CreateSource(sound, true, false);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetKind(), Sound::SoundSource::Static);
    ASSERT_TRUE(source->SetPitch(0.0f)); // held at its first sample however late the pause comes
    EXPECT_TRUE(m_engine->PlaySource(source));
    EXPECT_TRUE(m_engine->IsSourcePlaying(source));
    EXPECT_TRUE(m_engine->PauseSource(source));
    EXPECT_FALSE(m_engine->IsSourcePlaying(source));
    EXPECT_TRUE(m_engine->IsSourceActive(source));
    EXPECT_TRUE(m_engine->IsSourceActiveById(source->GetId()));

    EXPECT_TRUE(source->SetGain(0.5f));
    EXPECT_FALSE(source->SetGain(-2.0f));
    EXPECT_FLOAT_EQ(source->GetGain(), 0.5f);

    Sound::SoundSource stranger;
    EXPECT_FALSE(m_engine->ReleaseSource(&stranger));
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 2u);
    EXPECT_TRUE(m_engine->ReleaseSource(source));
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 1u);
    EXPECT_FALSE(m_engine->PlaySource(nullptr));
}

TEST_F(SoundEngineTest, TheStreamingThreadEndsStaticAndStreamedSources)
{
    WavLayout shortSound;
    shortSound.dataBytes = 2205; // 50 ms
    Sound::SoundBuffer* blip = m_engine->LoadSound(Wav("blip.wav", shortSound), 262144);
    Sound::SoundSource* owned = m_engine->CreateSource(blip, true, false);
    ASSERT_TRUE(m_engine->PlaySource(owned));
    EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(owned); }));

    int id = 0;
    ASSERT_TRUE(m_engine->PlaySoundOnce(blip, &id, false, 1.0f, 1.0f));
    EXPECT_GT(id, owned->GetId());
    EXPECT_TRUE(Eventually([&] { return m_engine->GetOneShotSourceCount() == 0; }));
    EXPECT_FALSE(m_engine->IsSourceActiveById(id));

    // A stream of 0.6 s in two half-second buffers: refilled, ended and let go of, its start ready
    // in both buffers to play again.
    WavLayout stream;
    stream.dataBytes = 26460;
    Sound::SoundBuffer* music = m_engine->LoadStreamedSound(Wav("stream.wav", stream), 0.5f, 2);
    Sound::SoundSource* streamed = m_engine->CreateSource(music, true, false);
    ASSERT_EQ(streamed->GetKind(), Sound::SoundSource::Streamed);
    ASSERT_TRUE(m_engine->PlaySource(streamed));
    EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(streamed); }));
    ALint queued = -1;
    alGetSourcei(streamed->GetName(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(music->GetHolder(), nullptr);
    EXPECT_EQ(music->GetReadyBuffers(), 2u);
    ASSERT_TRUE(streamed->SetPitch(0.0f)); // held at its start: no pass finds a buffer played
    EXPECT_TRUE(m_engine->PlaySource(streamed));
    EXPECT_TRUE(m_engine->IsSourceActive(streamed));
    alGetSourcei(streamed->GetName(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
}

// What other threads read unlocked says finished only once the source can play again: every
// buffer the streaming thread queues on a source is checked against the flag as it goes in.
TEST_F(SoundEngineTest, TheStreamingThreadMarksASourceFinishedOnlyOnceItIsReadyAgain)
{
    WavLayout shortSound;
    shortSound.dataBytes = 26460; // 0.6 s
    const Core::String path = Wav("short.wav", shortSound);
    struct Case {
        const char* what;
        Sound::SoundBuffer* sound;
        ALint queuedOnceDone;
    };
    const Case cases[] = {
        {"a stream, let go of", m_engine->LoadStreamedSound(path, 0.5f, 2), 0},
        {"a two-part sound, both parts queued again", m_engine->LoadStaticSound(path, 0.5f), 2},
    };
    const std::thread::id tester = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound::SoundSource* source = m_engine->CreateSource(c.sound, true, false);
        ASSERT_NE(source, nullptr);
        std::atomic<bool> early{false};
        ScopedQueueHook hook([&](unsigned name, unsigned) {
            if (name == source->GetName() && std::this_thread::get_id() != tester && !source->IsActive())
                early = true;
            return true;
        });
        ASSERT_TRUE(m_engine->PlaySource(source));
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
        EXPECT_FALSE(early);
        ALint queued = -1;
        alGetSourcei(source->GetName(), AL_BUFFERS_QUEUED, &queued);
        EXPECT_EQ(queued, c.queuedOnceDone);
        ASSERT_TRUE(source->SetPitch(0.0f)); // held at its start: no pass finds a buffer played
        EXPECT_TRUE(m_engine->PlaySource(source));
        alGetSourcei(source->GetName(), AL_BUFFERS_QUEUED, &queued);
        EXPECT_EQ(queued, 2);
        EXPECT_TRUE(m_engine->StopSource(source));
    }
}

// A chunk OpenAL refuses costs that chunk, not one of the stream's two buffers; a looping stream
// whose every chunk is refused ends instead of playing silence for good, and plays once OpenAL
// takes its chunks again.
TEST_F(SoundEngineTest, AStreamGoesOnAfterOpenALRefusesAChunk)
{
    WavLayout music;
    music.dataBytes = 132300; // 3 s in half-second chunks
    Sound::SoundBuffer* sound = m_engine->LoadStreamedSound(Wav("music.wav", music), 0.5f, 2);
    Sound::SoundSource* source = m_engine->CreateSource(sound, true, true);
    ASSERT_TRUE(m_engine->PlaySource(source));
    {
        std::atomic<unsigned> refused{0};
        std::atomic<bool> queuedAgain{false};
        ScopedQueueHook hook([&](unsigned, unsigned buffer) {
            if (refused == 0) {
                refused = buffer;
                return false;
            }
            queuedAgain = queuedAgain || buffer == refused;
            return true;
        });
        EXPECT_TRUE(Eventually([&] { return queuedAgain.load(); }));
    }
    EXPECT_TRUE(m_engine->IsSourceActive(source));
    {
        ScopedQueueHook hook([](unsigned, unsigned) { return false; });
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
    }
    ASSERT_TRUE(m_engine->PlaySource(source));
    EXPECT_TRUE(Eventually([&] { return m_engine->IsSourcePlaying(source); }));
}

// The looping flag is set by the game while the streaming thread reads it to refill and loop the
// source; under ThreadSanitizer an unpublished flag shows as a race.
TEST_F(SoundEngineTest, LoopingIsSetWhileTheStreamingThreadLoopsTheSource)
{
    WavLayout music;
    music.dataBytes = 26460; // 0.6 s
    const Core::String path = Wav("loop.wav", music);
    for (Sound::SoundBuffer* sound : {m_engine->LoadStreamedSound(path, 0.5f, 2), m_engine->LoadStaticSound(path, 0.5f)}) {
        Sound::SoundSource* source = m_engine->CreateSource(sound, true, true);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(m_engine->PlaySource(source));
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(source->SetLooping(true));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(m_engine->IsSourceActive(source)); // 0.8 s in: still going round
        EXPECT_TRUE(m_engine->ReleaseSource(source));
    }
}

// A source takes its looping from the sound it plays now. After a looping sound of one buffer,
// which OpenAL loops, a stream or a sound in two parts must not be looped by OpenAL: it would
// repeat the queue and never report a buffer processed, so the stream would neither go on nor
// end. Whether the default source or an owned one is given the new sound, it ends with its data.
TEST_F(SoundEngineTest, ASourceThatLoopedASoundDoesNotLoopTheStreamItPlaysNext)
{
    WavLayout shortSound;
    shortSound.dataBytes = 4410; // 0.1 s
    Sound::SoundBuffer* blip = m_engine->LoadStaticSound(Wav("blip.wav", shortSound), 0.0f);
    WavLayout music;
    music.dataBytes = 26460; // 0.6 s
    const Core::String path = Wav("music.wav", music);
    const struct {
        const char* what;
        Sound::SoundBuffer* sound;
    } cases[] = {
        {"a stream", m_engine->LoadStreamedSound(path, 0.5f, 2)},
        {"a sound in two parts", m_engine->LoadStaticSound(path, 0.5f)},
    };
    ASSERT_NE(blip, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.sound, nullptr);
        ASSERT_TRUE(m_engine->PlayDefault(blip, true, 1.0f, 1.0f));
        ASSERT_TRUE(m_engine->PlayDefault(c.sound, false, 1.0f, 1.0f));
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsDefaultPlaying(); }));
        // Played to its end, the sound is free for another source at once.
        Sound::SoundSource* other = m_engine->CreateSource(c.sound, true, false);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(m_engine->ReleaseSource(other));

        Sound::SoundSource* source = m_engine->CreateSource(blip, true, true);
        ASSERT_TRUE(m_engine->PlaySource(source));
        ASSERT_TRUE(m_engine->StopSource(source)); // the streaming thread leaves it alone now
        ASSERT_TRUE(source->Attach(c.sound));
        ALint looping = -1;
        alGetSourcei(source->GetName(), AL_LOOPING, &looping);
        EXPECT_EQ(looping, AL_FALSE);
        EXPECT_TRUE(source->GetLooping()); // the engine loops it by reading again
        ASSERT_TRUE(source->SetLooping(false));
        ASSERT_TRUE(m_engine->PlaySource(source));
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
        EXPECT_TRUE(m_engine->ReleaseSource(source));
    }
}

// Each playing stream holds its file, and streams hold a quarter of the descriptors at most: past
// that a play is refused until another stream stops, and the process still opens what it needs.
TEST_F(SoundEngineTest, PlayingStreamsHoldAQuarterOfTheDescriptorsAtMost)
{
    const Core::String path(WriteFile(m_folder / "long.wav", MakeSmallStreamWav()));
    ScopedDescriptorLimit limit(256);
    ASSERT_TRUE(limit.IsSet());
    const std::size_t idle = OpenDescriptors();
    std::vector<Sound::SoundSource*> sources;
    int played = 0;
    for (int i = 0; i < 100; ++i) {
        sources.push_back(m_engine->CreateSource(m_engine->LoadStreamedSound(path, 0.5f, 2), true, true));
        ASSERT_NE(sources.back(), nullptr);
        played += m_engine->PlaySource(sources.back()) ? 1 : 0;
    }
    EXPECT_EQ(played, 64);
    EXPECT_EQ(OpenDescriptors(), idle + 64);
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(socket, 0);
    if (socket >= 0)
        ::close(socket);

    ASSERT_TRUE(m_engine->StopSource(sources[0]));
    EXPECT_TRUE(m_engine->PlaySource(sources[99]));
    EXPECT_FALSE(m_engine->PlaySource(sources[98]));
    EXPECT_FALSE(m_engine->IsSourceActive(sources[98]));
    m_engine->ReleaseAll();
    EXPECT_EQ(OpenDescriptors(), idle);
}

// A stereo stream at 44,100 Hz followed by a mono one at 22,050 Hz: loaded whole or streamed,
// OpenAL gets the first stream's samples only, in its format.
TEST_F(SoundEngineTest, AChainedOggFileReachesOpenALInItsFirstFormatOnly)
{
    std::vector<unsigned char> chained = OggTone(2, 44100, 13230, 1); // 0.3 s, 52,920 bytes
    const std::vector<unsigned char> second = OggTone(1, 22050, 6615, 2);
    chained.insert(chained.end(), second.begin(), second.end());
    const Core::String path(WriteFile(m_folder / "chained.ogg", chained));
    Sound::SoundBuffer* whole = m_engine->LoadStaticSound(path, 0.0f);
    Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.5f, 2);
    ASSERT_TRUE(whole && stream);
    auto get = [](unsigned buffer, ALenum what) {
        ALint value = -1;
        alGetBufferi(buffer, what, &value);
        return value;
    };
    for (unsigned buffer : {whole->GetBuffers()[0], stream->GetBuffers()[0]}) {
        EXPECT_EQ(get(buffer, AL_SIZE), 52920);
        EXPECT_EQ(get(buffer, AL_CHANNELS), 2);
        EXPECT_EQ(get(buffer, AL_FREQUENCY), 44100);
    }
    EXPECT_EQ(get(stream->GetBuffers()[1], AL_SIZE), 0);
}

// The same files loaded whole and streamed: a looping stream has every chunk taken by OpenAL and
// plays every whole frame on each pass.
TEST_F(SoundEngineTest, AStreamEndingInPartOfAFrameLoadsAndLoopsInWholeFrames)
{
    for (const HalfFrameCase& c : HalfFrameCases) {
        SCOPED_TRACE(c.frames);
        const Core::String path = Wav("odd.wav", EndsInHalfAFrame(c.frames));
        Sound::SoundBuffer* whole = m_engine->LoadStaticSound(path, 0.0f);
        ASSERT_NE(whole, nullptr);
        ALint size = -1;
        alGetBufferi(whole->GetBuffers()[0], AL_SIZE, &size);
        EXPECT_EQ(size, static_cast<ALint>(c.frames * 4));

        Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.5f, 2);
        ASSERT_NE(stream, nullptr);
        // What goes into the queue, from the two chunks the load filled on through two passes.
        std::vector<uint32_t> expected = c.chunks;
        expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
        std::mutex mutex;
        std::vector<uint32_t> queued;
        ScopedQueueHook hook([&](unsigned, unsigned buffer) {
            ALint bytes = -1;
            alGetBufferi(buffer, AL_SIZE, &bytes);
            std::lock_guard<std::mutex> lock(mutex);
            queued.push_back(static_cast<uint32_t>(bytes));
            return true;
        });
        Sound::SoundSource* source = m_engine->CreateSource(stream, true, true);
        ASSERT_TRUE(m_engine->PlaySource(source));
        EXPECT_TRUE(Eventually([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return queued.size() >= expected.size();
        }));
        m_engine->ReleaseSource(source);
        std::lock_guard<std::mutex> lock(mutex);
        queued.resize(std::min(queued.size(), expected.size()));
        EXPECT_EQ(queued, expected);
    }
}

TEST_F(SoundEngineTest, ALoopingTwoPartSoundGoesOnWithItsSecondPartEvenAfterAShortFirstPart)
{
    WavLayout half;
    half.dataBytes = 22050; // 0.5 s; the first part is 10 ms, shorter than a pass
    Sound::SoundBuffer* sound = m_engine->LoadStaticSound(Wav("parts.wav", half), 0.02f);
    Sound::SoundSource* source = m_engine->CreateSource(sound, true, true);
    ASSERT_EQ(source->GetKind(), Sound::SoundSource::TwoPart);
    ASSERT_TRUE(m_engine->PlaySource(source));
    ASSERT_TRUE(MixFor(*m_engine, m_folder, 0.7)); // past the end of the second part
    // Going round it, only the looping part queued; a pass that came late may have found both
    // parts played and plays on from the second.
    ALint queued = 0;
    EXPECT_TRUE(Eventually([&] {
        alGetSourcei(source->GetName(), AL_BUFFERS_QUEUED, &queued);
        return queued == 1 && m_engine->IsSourcePlaying(source);
    }));
    EXPECT_EQ(queued, 1);

    // Stopped, it has both parts again, the first in front.
    ASSERT_TRUE(m_engine->StopSource(source));
    alGetSourcei(source->GetName(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
    ALint looping = AL_TRUE;
    alGetSourcei(source->GetName(), AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_FALSE);
}

TEST_F(SoundEngineTest, APausedSourceIsLeftAloneAndReleaseAllEmptiesEverything)
{
    WavLayout shortSound;
    shortSound.dataBytes = 2205;
    Sound::SoundBuffer* blip = m_engine->LoadSound(Wav("blip.wav", shortSound), 262144);
    Sound::SoundSource* owned = m_engine->CreateSource(blip, true, false);
    // Held at its first sample until paused, so that it cannot end first however late the pause
    // comes; then at its own speed, at which it would have ended within a pass.
    ASSERT_TRUE(owned->SetPitch(0.0f));
    ASSERT_TRUE(m_engine->PlaySource(owned));
    ASSERT_TRUE(m_engine->PauseSource(owned));
    ASSERT_TRUE(owned->SetPitch(1.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // several passes
    EXPECT_TRUE(m_engine->IsSourceActive(owned));

    int id = 0;
    ASSERT_TRUE(m_engine->PlaySoundOnce(blip, &id, true, 1.0f, 1.0f));
    EXPECT_TRUE(m_engine->PlayDefault(blip, false, 1, 1));
    m_engine->ReleaseAll();
    EXPECT_EQ(m_engine->GetOneShotSourceCount(), 0u);
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 0u);
    EXPECT_EQ(m_engine->GetSoundCount(), 0u);
    EXPECT_FALSE(m_engine->IsSourceActiveById(id));
    EXPECT_FALSE(m_engine->PlayDefault(blip, false, 1, 1)); // the default source went too
}

} // namespace
