// Streams that close their file while no source plays them ("parked") and open it again to play,
// rewind or seek: what reaches OpenAL is what the same stream would have given had its file
// stayed open, and what takes the file's place cannot hold the engine up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include "tests/audio/OpenAlQueueHook.h"
#include "tests/audio/SoundEngineFixture.h"
#include "tests/audio/VorbisDecoderHook.h"

namespace {

using namespace AudioTest;

using ParkedStreamTest = SoundFiles;

// Every chunk queued on each source, in order, with its bytes.
class QueueRecorder {
public:
    QueueRecorder()
        : m_hook([this](unsigned source, unsigned buffer) {
              std::vector<unsigned char> bytes = UploadedBytes(buffer);
              std::lock_guard<std::mutex> lock(m_mutex);
              m_chunks[source].push_back(std::move(bytes));
              return true;
          })
    {
    }
    std::vector<std::vector<unsigned char>> Chunks(unsigned source)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks[source];
    }

private:
    std::mutex m_mutex;
    std::map<unsigned, std::vector<std::vector<unsigned char>>> m_chunks;
    ScopedQueueHook m_hook;
};

std::size_t Bytes(const std::vector<std::vector<unsigned char>>& chunks)
{
    return std::accumulate(chunks.begin(), chunks.end(), std::size_t{0},
                           [](std::size_t sum, const auto& chunk) { return sum + chunk.size(); });
}

// An Ogg stream with its `page`th page damaged (one byte of its body changed, so that its checksum
// fails): decoding meets a hole there and goes on after it.
std::vector<unsigned char> DamagedOgg(std::vector<unsigned char> ogg, std::size_t page)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= ogg.size(); ++at)
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0)
            starts.push_back(at);
    if (page + 1 < starts.size())
        ogg[(starts[page] + starts[page + 1]) / 2] ^= 0x5A;
    return ogg;
}

// A chained file of three streams: stereo at 44,100 Hz, the same again, then mono at 22,050 Hz,
// where the sound ends; with the offsets where the second and the third begin.
struct ChainedOgg {
    ChainedOgg()
    {
        const std::vector<unsigned char> second = OggTone(2, 44100, 13230, 2);
        const std::vector<unsigned char> mono = OggTone(1, 22050, 6615, 3);
        bytes = OggTone(2, 44100, 13230, 1);
        secondAt = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), second.begin(), second.end());
        monoAt = static_cast<uint32_t>(bytes.size());
        bytes.insert(bytes.end(), mono.begin(), mono.end());
    }
    std::vector<unsigned char> bytes;
    uint32_t secondAt = 0;
    uint32_t monoAt = 0;
};

// Reads chunks until the stream has nothing more, holding its file for each read.
void ReadToTheEnd(Sound::SoundBuffer& stream)
{
    uint32_t bytes = 0;
    do {
        ASSERT_EQ(stream.HoldFile(), 0);
        stream.ReadChunk(bytes);
        stream.ReleaseFile();
    } while (bytes > 0);
}

// Two streams of one file, one that keeps its file open throughout and one parked, are moved to
// the same offset and each played twice on a source of its own: OpenAL is given the same chunks,
// from where the seek landed to the end, then from the start again after each stop. The chained
// file has three links: stereo at 44,100 Hz, the same again, then mono at 22,050 Hz, where the
// sound ends; offsets are counted in the compressed file and lie around where links begin. A
// damaged file has a hole in its first half second, which each stop's refill passes. Each case
// seeks from the stream's state after its load, or once it has read to its end.
TEST_F(SoundEngineTest, AParkedStreamSeeksWhereAnOpenOneDoes)
{
    const ChainedOgg chained;
    const uint32_t secondAt = chained.secondAt;
    const uint32_t monoAt = chained.monoAt;
    const auto end = static_cast<uint32_t>(chained.bytes.size());
    const Core::String chainedOgg(WriteFile(m_folder / "chained.ogg", chained.bytes));
    const Core::String plainOgg(WriteFile(m_folder / "plain.ogg", OggTone(2, 44100, 26460, 4)));
    const Core::String wav(WriteFile(m_folder / "tone.wav", MakeToneWav(22050, 1.2, 440.0)));
    // A second of small pages, the eleventh damaged: a hole 0.15 s in.
    const Core::String damaged(
        WriteFile(m_folder / "damaged.ogg", DamagedOgg(OggTone(2, 44100, 44100, 5, true), 10)));

    struct Case {
        std::string what;
        Core::String path;
        uint32_t offset;
        bool fromTheEnd;
    };
    std::vector<Case> cases;
    for (bool fromTheEnd : {false, true}) {
        const std::string state = fromTheEnd ? ", from its end" : "";
        for (uint32_t offset : {0u, secondAt / 2, secondAt - 1, secondAt, secondAt + 100, (secondAt + monoAt) / 2,
                                monoAt - 1, monoAt, monoAt + 100, end - 100, end + 100})
            cases.push_back({"chained Ogg at " + std::to_string(offset) + state, chainedOgg, offset, fromTheEnd});
        cases.push_back({"plain Ogg at 3000" + state, plainOgg, 3000, fromTheEnd});
        cases.push_back({"damaged Ogg at 0" + state, damaged, 0, fromTheEnd});
        cases.push_back({"WAV at 30000" + state, wav, 30000, fromTheEnd});
    }

    QueueRecorder recorder; // before the loads: their uploads are the first chunks queued
    struct Pair {
        Sound::SoundSource* open;
        Sound::SoundSource* parked;
    };
    std::vector<Pair> pairs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound::SoundBuffer* open = m_engine->LoadStreamedSound(c.path, 0.5f, 2);
        Sound::SoundBuffer* parked = m_engine->LoadStreamedSound(c.path, 0.5f, 2);
        ASSERT_TRUE(open && parked);
        ASSERT_EQ(open->HoldFile(), 0); // never parked from here on
        if (c.fromTheEnd) {
            ReadToTheEnd(*open);
            ReadToTheEnd(*parked);
        }
        ASSERT_EQ(open->SeekData(c.offset), 0);
        ASSERT_EQ(parked->SeekData(c.offset), 0);
        pairs.push_back({m_engine->CreateSource(open, true, false), m_engine->CreateSource(parked, true, false)});
        ASSERT_TRUE(pairs.back().open && pairs.back().parked);
    }
    for (int play = 1; play <= 2; ++play) {
        for (const Pair& pair : pairs) {
            ASSERT_TRUE(m_engine->PlaySource(pair.open));
            ASSERT_TRUE(m_engine->PlaySource(pair.parked));
        }
        for (const Pair& pair : pairs)
            ASSERT_TRUE(Eventually(
                [&] { return !m_engine->IsSourceActive(pair.open) && !m_engine->IsSourceActive(pair.parked); }));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto open = recorder.Chunks(pairs[i].open->GetName());
        const auto parked = recorder.Chunks(pairs[i].parked->GetName());
        EXPECT_GE(open.size(), 4u); // both loads' chunks, then the start again at the second play
        EXPECT_TRUE(parked == open) << Bytes(parked) << " bytes in " << parked.size() << " chunks, open "
                                    << Bytes(open) << " in " << open.size();
    }
    for (const Pair& pair : pairs)
        pair.open->GetSound()->ReleaseFile();
}

// A stream parked and taken up again after every 1 to 40 chunks, and moved now and then (to the
// start, around where the streams of a chained file meet, deep in, past the end), reads chunk for
// chunk what the same stream reads with its file open throughout. Taken up, it goes back by the
// positions pages state; next to a damaged page those mislead, and it reads again from before the
// damage. The files: a chained file whose third stream is of another format, a plain one of 8 s
// with large pages, and with a damaged page: the file of small pages and one of large pages.
TEST_F(ParkedStreamTest, AStreamParkedAgainAndAgainReadsWhatAnOpenOneReads)
{
    Sound::BindVorbisFunctions();
    const ChainedOgg chained;
    const uint32_t secondAt = chained.secondAt;
    const uint32_t monoAt = chained.monoAt;
    const std::vector<unsigned char> plain = OggTone(2, 44100, 8 * 44100, 4);
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"chained.ogg", chained.bytes, {secondAt / 2, secondAt - 1, secondAt, secondAt + 100, monoAt - 1, monoAt}},
        {"plain.ogg", plain, {}},
        {"damaged small pages.ogg", DamagedOgg(OggTone(2, 44100, 44100, 5, true), 10), {}},
        {"damaged large pages.ogg", DamagedOgg(plain, 3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        std::vector<uint32_t> offsets = c.offsets;
        const auto size = static_cast<uint32_t>(c.bytes.size());
        for (uint32_t offset : {0u, size / 3, size / 2, size / 10 * 9, size - 100, size + 100})
            offsets.push_back(offset);
        for (const uint32_t chunk : {1764u, 8820u, 44100u}) { // 10, 50 and 250 ms
            SCOPED_TRACE(chunk);
            Sound::SoundBuffer open;
            Sound::SoundBuffer parked;
            ASSERT_EQ(open.Open(path), 0);
            ASSERT_EQ(parked.Open(path), 0);
            open.AllocateChunk(chunk);
            parked.AllocateChunk(chunk);
            parked.ParkFile();
            uint32_t random = chunk;
            auto next = [&](uint32_t below) {
                random = random * 1664525u + 1013904223u;
                return (random >> 8) % below;
            };
            std::size_t chunks = 0;
            for (int step = 0; step < 100; ++step) {
                if (next(6) == 0) {
                    const uint32_t offset = offsets[next(static_cast<uint32_t>(offsets.size()))];
                    ASSERT_EQ(open.SeekData(offset), 0);
                    ASSERT_EQ(parked.SeekData(offset), 0);
                    continue;
                }
                ASSERT_EQ(parked.HoldFile(), 0);
                for (uint32_t read = 1 + next(40); read > 0; --read, ++chunks) {
                    uint32_t fromOpen = 0;
                    uint32_t fromParked = 0;
                    open.ReadChunk(fromOpen);
                    parked.ReadChunk(fromParked);
                    ASSERT_EQ(fromParked, fromOpen) << "chunk " << chunks << ", step " << step;
                    ASSERT_EQ(std::memcmp(parked.GetChunk(), open.GetChunk(), fromOpen), 0)
                        << "chunk " << chunks << ", step " << step;
                }
                parked.ReleaseFile();
            }
            EXPECT_GT(chunks, 1000u);
        }
    }
    Sound::UnbindVorbisFunctions();
}

// A stream read far into a long file and parked is taken up by playing it, which happens under
// the engine lock that the streaming thread needs to feed every stream: another stream, with a
// second of sound queued, does not run dry for it, as the take-up decodes no more than a few
// seconds of sound (reading on from where the stream last moved would decode nineteen minutes).
// The stream taken up goes on with what the same stream with its file open reads there. The long
// file is twenty minutes of one format, ten-second streams chained, read to 95 %.
TEST_F(SoundEngineTest, AnotherStreamDoesNotRunDryWhileOneIsTakenUpDeepIntoItsFile)
{
    const Core::String longOgg(WriteFile(m_folder / "long.ogg", ChainedCopies(OggTone(2, 44100, 441000), 120)));
    const Core::String shortOgg(WriteFile(m_folder / "short.ogg", OggTone(2, 44100, 44100)));
    Sound::SoundBuffer* deep = m_engine->LoadStreamedSound(longOgg, 0.5f, 2);
    ASSERT_NE(deep, nullptr);
    ASSERT_NEAR(deep->GetLength(), 1200.0, 1.0);
    Sound::SoundBuffer open; // reads alongside, its file open throughout
    ASSERT_EQ(open.Open(longOgg), 0);
    open.AllocateChunk(deep->GetChunkSize());
    ASSERT_EQ(deep->HoldFile(), 0);
    uint32_t bytes = 0;
    for (int chunk = 0; chunk < 2; ++chunk)
        open.ReadChunk(bytes); // as the load did
    const uint64_t wanted = uint64_t{deep->GetDataSize()} * 95 / 100;
    for (uint64_t read = 0; read < wanted; read += bytes) {
        deep->ReadChunk(bytes);
        open.ReadChunk(bytes);
        ASSERT_GT(bytes, 0u);
    }
    deep->ReleaseFile();
    Sound::SoundSource* taken = m_engine->CreateSource(deep, true, false);
    ASSERT_NE(taken, nullptr);

    Sound::SoundSource* playing = m_engine->CreateSource(m_engine->LoadStreamedSound(shortOgg, 0.5f, 2), true, true);
    ASSERT_NE(playing, nullptr);
    std::atomic<int> refills{0};
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> goneOn; // what the stream taken up was refilled with
    ScopedQueueHook hook([&](unsigned source, unsigned buffer) {
        if (source == playing->GetName())
            ++refills;
        if (source == taken->GetName()) {
            std::lock_guard<std::mutex> lock(mutex);
            goneOn.push_back(UploadedBytes(buffer));
        }
        return true;
    });
    ASSERT_TRUE(m_engine->PlaySource(playing));
    ASSERT_TRUE(Eventually([&] { return refills >= 2; })); // fed steadily

    // What the take-up costs is judged by the decoding and reading it does on this thread, under
    // the lock, not by whether the streaming thread came in time: on a busy machine it may not.
    // The chunks queued for the play are decoded here as well; an open reads through a chained
    // file's links wherever it is taken up, as much as opening it alone reads.
    DecoderWork before = DecoderWorkOnThisThread();
    ASSERT_EQ(Sound::SoundBuffer().Open(longOgg), 0);
    const uint64_t openReads = (DecoderWorkOnThisThread() - before).fileBytesRead;
    before = DecoderWorkOnThisThread();
    ASSERT_TRUE(m_engine->PlaySource(taken));
    const DecoderWork work = DecoderWorkOnThisThread() - before;
    const uint64_t fewSeconds = 2 * Sound::SoundBuffer::MaxReplaySeconds * uint64_t{deep->GetAverageBytesPerSecond()} +
                                deep->GetBufferCount() * uint64_t{deep->GetChunkSize()};
    EXPECT_LE(work.decodedBytes, fewSeconds);
    EXPECT_LE(work.fileBytesRead, openReads + fewSeconds); // compressed, a few seconds take less
    EXPECT_TRUE(m_engine->IsSourceActive(taken));
    EXPECT_TRUE(m_engine->IsSourceActive(playing));

    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return goneOn.size() >= 2;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    for (int chunk = 0; chunk < 2; ++chunk) {
        open.ReadChunk(bytes);
        EXPECT_TRUE(goneOn[static_cast<std::size_t>(chunk)] ==
                    std::vector<unsigned char>(open.GetChunk(), open.GetChunk() + bytes))
            << "chunk " << chunk;
    }
}

// A stream's file replaced, while the stream is parked, by another of the same format and length:
// taken up or played again, the stream refuses it instead of playing the other file on from where
// it stood. Once the file is back as it was, the stream goes on from there.
TEST_F(SoundEngineTest, AParkedStreamTellsItsFileFromAnotherOfTheSameFormatAndLength)
{
    const std::vector<unsigned char> music = MakeToneWav(22050, 8.0, 440.0);
    const std::vector<unsigned char> other = MakeToneWav(22050, 8.0, 660.0);
    ASSERT_EQ(music.size(), other.size());
    const Core::String path(WriteFile(m_folder / "music.wav", music));
    Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.5f, 2); // parked after two chunks
    Sound::SoundSource* source = m_engine->CreateSource(stream, true, false);
    ASSERT_NE(source, nullptr);

    WriteFile(m_folder / "music.wav", other);
    EXPECT_EQ(stream->HoldFile(), Sound::SoundBadData);
    EXPECT_FALSE(m_engine->PlaySource(source));
    EXPECT_FALSE(m_engine->IsSourceActive(source));

    WriteFile(m_folder / "music.wav", music);
    ASSERT_EQ(stream->HoldFile(), 0);
    Sound::SoundBuffer open;
    ASSERT_EQ(open.Open(path), 0);
    open.AllocateChunk(stream->GetChunkSize());
    uint32_t fromOpen = 0;
    uint32_t fromStream = 0;
    for (int chunk = 0; chunk < 3; ++chunk)
        open.ReadChunk(fromOpen);
    stream->ReadChunk(fromStream);
    stream->ReleaseFile();
    ASSERT_EQ(fromStream, fromOpen);
    EXPECT_EQ(std::memcmp(stream->GetChunk(), open.GetChunk(), fromOpen), 0);
    EXPECT_TRUE(m_engine->PlaySource(source));
}

// A byte changed at the very end of a parked stream's file, where the last frames or the last
// page of an Ogg file are, is a changed file too: taking the stream up is refused until the file
// is back. The files' lengths are not a whole number of words past the first pieces.
TEST_F(ParkedStreamTest, AParkedStreamTellsAnEditInTheLastBytesOfItsFile)
{
    Sound::BindVorbisFunctions();
    std::vector<unsigned char> ogg = OggTone(2, 44100, 44100);
    while ((ogg.size() - 4096) % 8 != 7)
        ogg.push_back(0); // bytes after the last page, which a decoder passes over
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {{"tone.wav", MakeToneWav(22050, 2.9, 440.0)}, {"tone.ogg", ogg}};
    for (const Case& c : cases) {
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        Sound::SoundBuffer stream;
        ASSERT_EQ(stream.Open(path), 0);
        stream.AllocateChunk(4096);
        stream.ParkFile();
        for (std::size_t back = 1; back <= 8; ++back) {
            SCOPED_TRACE(std::string(c.name) + ", byte " + std::to_string(back) + " from the end");
            std::vector<unsigned char> edited = c.bytes;
            edited[edited.size() - back] ^= 0x10;
            WriteFile(m_folder / c.name, edited);
            EXPECT_EQ(stream.HoldFile(), Sound::SoundBadData);
            WriteFile(m_folder / c.name, c.bytes);
            ASSERT_EQ(stream.HoldFile(), 0);
            stream.ReleaseFile();
        }
    }
    Sound::UnbindVorbisFunctions();
}

// A stream has one decoder and one set of buffers: it plays on one source at a time. Played on a
// second source as well, once or as the default sound, the two would share its chunks, and
// stopping either would take the stream back to its start under the other. The second source is
// refused, and the first plays the file through, chunk after chunk; once it is released, the
// stream plays anywhere.
TEST_F(SoundEngineTest, AStreamPlaysOnOneSourceAtATime)
{
    const Core::String path(WriteFile(m_folder / "music.wav", MakeToneWav(22050, 3.0, 440.0)));
    QueueRecorder recorder;
    Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.5f, 2);
    Sound::SoundSource* source = m_engine->CreateSource(stream, true, false);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(m_engine->PlaySource(source));
    int once = 0;
    EXPECT_FALSE(m_engine->PlaySoundOnce(stream, &once, false, 1.0f, 1.0f));
    m_engine->StopSourceById(once);
    EXPECT_FALSE(m_engine->PlayDefault(stream, false, 1.0f, 1.0f));
    m_engine->StopDefault();
    EXPECT_EQ(m_engine->CreateSource(stream, true, false), nullptr);
    ASSERT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));

    // The source was given the file's chunks in order (then those of the refill at its end).
    Sound::SoundBuffer file;
    ASSERT_EQ(file.Open(path), 0);
    file.AllocateChunk(stream->GetChunkSize());
    std::vector<std::vector<unsigned char>> given = recorder.Chunks(source->GetName());
    std::size_t chunk = 0;
    for (uint32_t bytes = 1; bytes > 0; ++chunk) {
        file.ReadChunk(bytes);
        if (bytes == 0)
            break;
        ASSERT_LT(chunk, given.size());
        EXPECT_TRUE(given[chunk] == std::vector<unsigned char>(file.GetChunk(), file.GetChunk() + bytes))
            << "chunk " << chunk;
    }
    EXPECT_EQ(chunk, 6u);

    ASSERT_TRUE(m_engine->ReleaseSource(source));
    EXPECT_TRUE(m_engine->PlaySoundOnce(stream, &once, false, 1.0f, 1.0f));
}

// A sound file replaced by a named pipe: opening that for reading waits until something opens it
// for writing, which may be never. Loading it, or playing or moving a stream that must open its
// file again (with the engine lock held, which the game and the streaming thread need), is
// refused at once, as for a file that is gone.
TEST_F(SoundEngineTest, APipeInASoundFilesPlaceIsRefusedWithoutWaitingForAWriter)
{
    const Core::String wav(WriteFile(m_folder / "music.wav", MakeSmallStreamWav()));
    const Core::String ogg(WriteFile(m_folder / "music.ogg", OggTone(2, 44100, 44100)));
    const struct Case {
        const char* what;
        const Core::String& path;
        std::function<bool(Sound::SoundSource*)> open; // true when it opened the file
    } cases[] = {
        {"load a WAV", wav, [&](Sound::SoundSource*) { return m_engine->LoadSound(wav, 262144) != nullptr; }},
        {"load an Ogg", ogg, [&](Sound::SoundSource*) { return m_engine->LoadSound(ogg, 0) != nullptr; }},
        {"play a parked WAV", wav, [&](Sound::SoundSource* source) { return m_engine->PlaySource(source); }},
        {"play a parked Ogg", ogg, [&](Sound::SoundSource* source) { return m_engine->PlaySource(source); }},
        {"seek a parked Ogg", ogg, [&](Sound::SoundSource* source) { return source->GetSound()->SeekData(100) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound::SoundSource* source = m_engine->CreateSource(m_engine->LoadStreamedSound(c.path, 0.5f, 2), true, false);
        ASSERT_NE(source, nullptr);
        const std::string native = c.path.ToStd();
        const std::string kept = native + ".kept";
        ASSERT_EQ(::rename(native.c_str(), kept.c_str()), 0);
        ASSERT_EQ(::mkfifo(native.c_str(), 0600), 0);

        std::atomic<int> opened{-1};
        std::thread caller([&] { opened = c.open(source) ? 1 : 0; });
        const bool returned = Eventually([&] { return opened >= 0; });
        if (!returned) {
            // It waits for a writer: one comes and goes, so that the test ends.
            const int writer = ::open(native.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        caller.join();
        EXPECT_TRUE(returned);
        EXPECT_EQ(opened, 0);
        EXPECT_FALSE(m_engine->IsSourceActive(source));
        EXPECT_EQ(m_engine->GetOneShotSourceCount(), 0u); // under the engine lock, which is free

        ASSERT_EQ(::rename(kept.c_str(), native.c_str()), 0); // the file back: it plays
        EXPECT_TRUE(m_engine->PlaySource(source));
        m_engine->ReleaseAll();
    }
}

} // namespace
