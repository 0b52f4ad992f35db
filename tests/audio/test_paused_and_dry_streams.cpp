// Pause and rewind of a stream on each kind of source: while it plays, while it is paused, and
// while it stands dry (the engine plays it, OpenAL stopped it for want of chunks, and the
// streaming thread has not come round to refill it yet); and of a looping two-part sound that
// stands dry the same way.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/audio/OpenAlQueueHook.h"
#include "tests/audio/QueuedChunks.h"
#include "tests/audio/SoundEngineFixture.h"
#include "tests/audio/VorbisDecoderHook.h"

namespace {

using namespace AudioTest;

// What was queued from the first chunk of the file on: a streaming pass that came just before a
// request may have queued the stream's next chunks first.
std::vector<Chunk> FromTheStart(const std::vector<Chunk>& heard, const std::vector<Chunk>& file)
{
    const auto first = std::find(heard.begin(), heard.end(), file.front());
    return std::vector<Chunk>(first, heard.end());
}

// One way to play a stream, and to ask the source it plays on what the engine and OpenAL say.
struct Route {
    const char* what;
    std::function<bool(Sound::SoundBuffer*)> play;
    std::function<bool()> pause;
    std::function<bool()> rewind;
    std::function<bool()> active; // the engine plays it, paused or not; null where none tells
    std::function<bool()> playing; // OpenAL plays it
    // Over: no longer active, or where none tells, no longer playing.
    bool Ended() const { return active ? !active() : !playing(); }
};

class PausedStreamTest : public SoundEngineTest {
protected:
    // The owned source, the default source, and a one-shot (paused as OpenAL pauses it: the
    // engine pauses none by id) with its id.
    std::vector<Route> Routes()
    {
        return {
            {"an owned source",
             [this](Sound::SoundBuffer* s) {
                 m_owned = m_engine->CreateSource(s, true, false);
                 return m_owned && m_engine->PlaySource(m_owned);
             },
             [this] { return m_engine->PauseSource(m_owned); }, [this] { return m_engine->RewindSource(m_owned); },
             [this] { return m_engine->IsSourceActive(m_owned); },
             [this] { return m_engine->IsSourcePlaying(m_owned); }},
            {"the default source", [this](Sound::SoundBuffer* s) { return m_engine->PlayDefault(s, false, 1.0f, 1.0f); },
             [this] { return m_engine->PauseDefault(); }, [this] { return m_engine->RewindDefault(); }, nullptr,
             [this] { return m_engine->IsDefaultPlaying(); }},
            {"a one-shot, by id",
             [this](Sound::SoundBuffer* s) {
                 const std::size_t mark = m_queued->Count();
                 const bool played = m_engine->PlaySoundOnce(s, &m_id, false, 1.0f, 1.0f);
                 m_oneShot = m_queued->SourceOf(mark);
                 return played && m_oneShot != 0;
             },
             [this] {
                 alGetError();
                 alSourcePause(m_oneShot);
                 return alGetError() == AL_NO_ERROR;
             },
             [this] { return m_engine->RewindSourceById(m_id); }, [this] { return m_engine->IsSourceActiveById(m_id); },
             [this] { return m_engine->IsSourcePlayingById(m_id); }},
        };
    }
    // Whatever a route left behind goes, and the next starts afresh.
    void Clear()
    {
        if (m_owned)
            m_engine->ReleaseSource(m_owned);
        m_owned = nullptr;
        m_engine->StopDefault();
        m_engine->StopSourceById(m_id);
        m_id = 0;
        m_oneShot = 0;
        m_unreadable.reset();
    }
    // Every pass of the streaming thread that had begun is over once the engine lock is free.
    void PassesSoFarAreOver() { m_engine->GetOneShotSourceCount(); }
    // Rewound, the stream plays again from its start, whole and once, on the source it was on.
    void RewindPlaysWhole(const Route& route, const std::vector<Chunk>& file)
    {
        const std::size_t mark = m_queued->Count();
        ASSERT_TRUE(route.rewind());
        if (route.active) {
            EXPECT_TRUE(route.active());
        }
        EXPECT_TRUE(Eventually([&] { return FromTheStart(m_queued->Since(mark), file).size() >= file.size(); }));
        EXPECT_TRUE(Eventually([&] { return route.Ended(); }));
        EXPECT_TRUE(FromTheStart(m_queued->Since(mark), file) == file);
    }

    // Looping streams of their own take files streams may hold, and files paused streams lend,
    // until `most` play or one is refused. The file is written once: rewritten in place, it would
    // stand empty for a moment under the fillers already streaming it, and one that ran dry then
    // would end and free its file.
    void TakeFiles(std::size_t most = 1000)
    {
        const std::filesystem::path file = m_folder / "filler.wav";
        const Core::String filler(std::filesystem::exists(file) ? file.string() : WriteRamp(file, 10.0));
        for (std::size_t i = 0; i < most; ++i) {
            Sound::SoundSource* source =
                m_engine->CreateSource(m_engine->LoadStreamedSound(filler, 0.1f, 4), true, true);
            if (!source)
                return;
            if (!m_engine->PlaySource(source)) {
                m_engine->ReleaseSource(source);
                return;
            }
            m_fillers.push_back(source);
        }
    }
    void ReleaseFillers()
    {
        for (Sound::SoundSource* source : m_fillers)
            m_engine->ReleaseSource(source);
        m_fillers.clear();
    }

    // What may become of a paused stream's file on disk, WAV or Ogg Vorbis: deleted, replaced by
    // another, or no longer readable; and whether the stream is then rewound, or played.
    struct FileFate {
        std::string what;
        std::string name;
        bool deleted;
        bool rewound;
        bool unreadable = false;
    };
    static std::vector<FileFate> FileFates()
    {
        std::vector<FileFate> fates;
        for (const char* name : {"music.wav", "music.ogg"})
            for (bool deleted : {false, true})
                for (bool rewound : {false, true})
                    fates.push_back({std::string(name) + (deleted ? ", deleted" : ", replaced") +
                                         (rewound ? ", rewound" : ", played"),
                                     name, deleted, rewound});
        for (const char* name : {"music.wav", "music.ogg"})
            for (bool rewound : {false, true})
                fates.push_back({std::string(name) + ", unreadable" + (rewound ? ", rewound" : ", played"), name,
                                 false, rewound, true});
        return fates;
    }
    // The stream of `fate` plays on an owned source until it read on past what its load read, is
    // paused, and a streaming pass goes by; with `lend` it then lends its file to streams that
    // take every file, which let go of them again; then the file meets its fate. `file` gets the
    // file's chunks, `mark` the queue's count before the stream played.
    void PauseThenChangeFile(const FileFate& fate, bool lend, std::vector<Chunk>& file, std::size_t& mark)
    {
        const bool isWav = fate.name.find(".wav") != std::string::npos;
        const Core::String path(isWav ? WriteRamp(m_folder / fate.name, 10.0)
                                      : WriteFile(m_folder / fate.name, OggTone(1, 22050, 220500)));
        PlayThenPause(path, lend, file, mark);
        if (HasFatalFailure())
            return;
        if (fate.unreadable) {
            m_unreadable = std::make_unique<ScopedUnreadableFile>(m_folder / fate.name);
            ASSERT_TRUE(m_unreadable->IsSet());
        } else if (fate.deleted) {
            std::filesystem::remove(m_folder / fate.name);
        } else {
            WriteFile(m_folder / "other", isWav ? MakeToneWav(22050, 10.0, 440.0) : OggTone(1, 22050, 220500, 7));
            std::filesystem::rename(m_folder / "other", m_folder / fate.name);
        }
    }
    // The stream of the file at `path`, in chunks of 0.1 s and 4 buffers, plays on an owned source
    // until it read on past what its load read, is paused, and a streaming pass goes by; with
    // `lend` it then lends its file to streams that take every file, which let go of them again.
    void PlayThenPause(const Core::String& path, bool lend, std::vector<Chunk>& file, std::size_t& mark)
    {
        Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.1f, 4);
        ASSERT_NE(stream, nullptr);
        file = FileChunks(path, stream->GetChunkSize());
        mark = m_queued->Count();
        m_owned = m_engine->CreateSource(stream, true, false);
        ASSERT_NE(m_owned, nullptr);
        ASSERT_TRUE(m_engine->PlaySource(m_owned));
        ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), mark).size() >= 6; }));
        ASSERT_TRUE(m_engine->PauseSource(m_owned));
        ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
        if (lend) {
            ScopedDescriptorLimit limit(64);
            ASSERT_TRUE(limit.IsSet());
            TakeFiles();
            ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles()); // the paused stream's file too
            ReleaseFillers();
        }
    }

    void TearDown() override
    {
        m_unreadable.reset(); // the folder goes as the identity that made it
        SoundEngineTest::TearDown();
    }

    std::unique_ptr<ScopedUnreadableFile> m_unreadable;
    std::unique_ptr<Queued> m_queued = std::make_unique<Queued>();
    std::vector<Sound::SoundSource*> m_fillers;
    Sound::SoundSource* m_owned = nullptr;
    int m_id = 0;
    unsigned m_oneShot = 0;
};

// A paused stream that is rewound plays again from its start at the streaming thread's next pass,
// whole and once, on whichever source it was paused: the one-shot is still there to play it. It
// does so as well once the paused stream has lent its file to a stream that plays, and the file
// is free again.
TEST_F(PausedStreamTest, ARewoundPausedStreamPlaysFromItsStart)
{
    const Core::String path(WriteRamp(m_folder / "music.wav", 2.0)); // far from its end when paused
    for (bool closed : {false, true}) {
        for (const Route& route : Routes()) {
            if (closed && route.what == std::string("a one-shot, by id"))
                continue; // paused by OpenAL alone, not by the engine
            SCOPED_TRACE(std::string(route.what) + (closed ? ", its file closed" : ""));
            Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.1f, 4);
            ASSERT_NE(stream, nullptr);
            const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
            ASSERT_EQ(file.size(), 20u);
            const std::size_t started = m_queued->Count();
            ASSERT_TRUE(route.play(stream));
            ASSERT_TRUE(Eventually([&] { return m_queued->Since(started).size() >= 6; })); // refilled twice
            ASSERT_TRUE(route.pause());
            PassesSoFarAreOver();
            if (closed) {
                ScopedDescriptorLimit limit(64);
                ASSERT_TRUE(limit.IsSet());
                TakeFiles();
                ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles()); // the paused stream's file too
                ReleaseFillers();
            }
            RewindPlaysWhole(route, file);
            Clear();
        }
    }
}

// Paused streams keep their files only while no stream that plays needs one: streams that fill
// every file streams may hold (16 where a process may open 64), once paused, keep them, until a new
// stream takes the file of the one paused longest, and plays. Played again, each takes up a file
// another paused stream lends, where it stood, but the last finds the files held by streams that
// play: neither played nor rewound, it stays paused as it stood, until the new stream stops; every
// one then plays on its file, WAV or Ogg Vorbis, from where it stood, no chunk lost or heard twice.
TEST_F(PausedStreamTest, PausedStreamsLeaveTheirFilesToStreamsThatPlay)
{
    const Core::String wav(WriteRamp(m_folder / "ramp.wav", 10.0));
    const Core::String ogg(WriteFile(m_folder / "tone.ogg", OggTone(1, 22050, 220500)));
    ScopedDescriptorLimit limit(64);
    ASSERT_TRUE(limit.IsSet());
    ASSERT_EQ(Sound::SoundBuffer::MaxHeldFiles(), 16u);
    const std::size_t idle = OpenDescriptors();
    struct Played {
        Sound::SoundSource* source;
        std::vector<Chunk> file;
    };
    std::vector<Played> paused;
    const std::size_t mark = m_queued->Count();
    for (int i = 0; i < 16; ++i) {
        const Core::String& path = i % 2 ? ogg : wav;
        Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.1f, 4);
        ASSERT_NE(stream, nullptr);
        paused.push_back({m_engine->CreateSource(stream, true, false), FileChunks(path, stream->GetChunkSize())});
        ASSERT_NE(paused.back().source, nullptr);
        ASSERT_TRUE(m_engine->PlaySource(paused.back().source));
    }
    // Each read on past what its load read, then paused.
    for (const Played& p : paused) {
        ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(p.source->GetName(), mark).size() >= 6; }));
        ASSERT_TRUE(m_engine->PauseSource(p.source));
    }
    ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
    EXPECT_EQ(OpenDescriptors(), idle + 16);

    Sound::SoundSource* other = m_engine->CreateSource(m_engine->LoadStreamedSound(wav, 0.1f, 4), true, false);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(m_engine->PlaySource(other));
    ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
    EXPECT_EQ(OpenDescriptors(), idle + 16);
    for (std::size_t i = 0; i + 1 < paused.size(); ++i)
        EXPECT_TRUE(m_engine->PlaySource(paused[i].source)) << i;
    Sound::SoundSource* last = paused.back().source;
    EXPECT_FALSE(m_engine->PlaySource(last));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundCannotOpen);
    EXPECT_FALSE(m_engine->RewindSource(last));
    EXPECT_TRUE(last->IsPaused());
    EXPECT_TRUE(m_engine->IsSourceActive(last));
    EXPECT_EQ(last->GetSound()->GetHolder(), last);
    ASSERT_TRUE(m_engine->StopSource(other));
    EXPECT_TRUE(m_engine->PlaySource(last));

    for (const Played& p : paused) {
        const unsigned name = p.source->GetName();
        ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(name, mark).size() >= 12; }));
        const std::vector<Chunk> heard = m_queued->OnSource(name, mark);
        ASSERT_LE(heard.size(), p.file.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), p.file.begin())) << "source " << name;
    }
    m_engine->ReleaseAll();
    EXPECT_EQ(OpenDescriptors(), idle);
}

// Only a stream that is to play takes a file a paused stream lends: a paused stream that lent its
// file, stopped or released while every file is held (its stream back at its start for the next
// source), takes none from another paused stream, which keeps its file.
TEST_F(PausedStreamTest, AStreamThatIsNotToPlayTakesNoFileAPausedStreamWouldLend)
{
    const Core::String path(WriteRamp(m_folder / "ramp.wav", 10.0));
    ScopedDescriptorLimit limit(64);
    ASSERT_TRUE(limit.IsSet());
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "released");
        Sound::SoundSource* paused[2] = {};
        for (Sound::SoundSource*& source : paused) {
            source = m_engine->CreateSource(m_engine->LoadStreamedSound(path, 0.1f, 4), true, false);
            ASSERT_NE(source, nullptr);
            ASSERT_TRUE(m_engine->PlaySource(source));
        }
        const std::size_t mark = m_queued->Count();
        for (Sound::SoundSource* source : paused) {
            ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(source->GetName(), mark).size() >= 2; }));
            ASSERT_TRUE(m_engine->PauseSource(source));
        }
        TakeFiles(Sound::SoundBuffer::MaxHeldFiles() - 2);
        ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles() - 2);
        TakeFiles(1); // the file of the stream paused longest
        ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles() - 1);
        ASSERT_FALSE(paused[0]->MayLendFile());
        ASSERT_TRUE(paused[1]->MayLendFile());
        if (stop) {
            EXPECT_TRUE(m_engine->StopSource(paused[0]));
            EXPECT_FALSE(m_engine->IsSourceActive(paused[0]));
        } else {
            EXPECT_TRUE(m_engine->ReleaseSource(paused[0]));
        }
        EXPECT_TRUE(paused[1]->MayLendFile());
        ReleaseFillers();
        m_engine->ReleaseAll();
    }
}

// A paused stream keeps its file: however many passes of the streaming thread come while it stands
// paused, and whatever becomes of the file on disk meanwhile (replaced by another, or deleted), it
// plays on from where it stood when it is played again, WAV or Ogg Vorbis, and rewound it plays
// from its start.
TEST_F(PausedStreamTest, APausedStreamPlaysOnWhateverBecomesOfItsFileMeanwhile)
{
    for (const FileFate& fate : FileFates()) {
        SCOPED_TRACE(fate.what);
        std::vector<Chunk> file;
        std::size_t mark = 0;
        PauseThenChangeFile(fate, false, file, mark);
        if (HasFatalFailure())
            return;
        const std::size_t resumed = m_queued->Count();
        if (fate.rewound) {
            ASSERT_TRUE(m_engine->RewindSource(m_owned));
            ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), resumed).size() >= 6; }));
            const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), resumed);
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
        } else {
            ASSERT_TRUE(m_engine->PlaySource(m_owned));
            ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), mark).size() >= 12; }));
            const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), mark);
            ASSERT_LE(heard.size(), file.size());
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
        }
        Clear();
    }
}

// A paused stream that lent its file, whose file is then replaced by another, deleted or made
// unreadable, can never take it up again: played, it plays what it had queued and ends there,
// reading nothing more; rewound, it cannot start again and ends. Either way its source is left
// free, never paused for good (a jukebox on that track would stay silent).
TEST_F(PausedStreamTest, APausedStreamWhoseLentFileIsGoneEndsWithWhatItHad)
{
    for (const FileFate& fate : FileFates()) {
        SCOPED_TRACE(fate.what);
        std::vector<Chunk> file;
        std::size_t mark = 0;
        PauseThenChangeFile(fate, true, file, mark);
        if (HasFatalFailure())
            return;
        const std::size_t resumed = m_queued->Count();
        if (fate.rewound) {
            EXPECT_FALSE(m_engine->RewindSource(m_owned));
        } else {
            ALint queued = 0;
            alGetSourcei(m_owned->GetName(), AL_BUFFERS_QUEUED, &queued);
            EXPECT_GT(queued, 0);
            EXPECT_TRUE(m_engine->PlaySource(m_owned));
        }
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(m_owned); }));
        EXPECT_FALSE(m_owned->IsPaused());
        EXPECT_TRUE(m_queued->OnSource(m_owned->GetName(), resumed).empty());
        Clear();
    }
}

// The default source paused on a stream while every other file streams may hold is held: played
// with another stream, it gives up the paused one's file for it, and plays it from its start.
TEST_F(PausedStreamTest, TheDefaultSourcePausedOnAStreamPlaysAnotherWhileEveryOtherFileIsHeld)
{
    const Core::String first(WriteRamp(m_folder / "first.wav", 10.0));
    const Core::String second(WriteRamp(m_folder / "second.wav", 4.0));
    Sound::SoundBuffer* x = m_engine->LoadStreamedSound(first, 0.1f, 4);
    Sound::SoundBuffer* y = m_engine->LoadStreamedSound(second, 0.1f, 4);
    ASSERT_TRUE(x && y);
    const std::vector<Chunk> file = FileChunks(second, y->GetChunkSize());
    ScopedDescriptorLimit limit(64);
    ASSERT_TRUE(limit.IsSet());
    TakeFiles(Sound::SoundBuffer::MaxHeldFiles() - 1);
    ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles() - 1);
    const std::size_t before = m_queued->Count();
    ASSERT_TRUE(m_engine->PlayDefault(x, false, 1.0f, 1.0f));
    const unsigned source = m_queued->SourceOf(before);
    ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(source, before).size() >= 6; }));
    ASSERT_TRUE(m_engine->PauseDefault());
    ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
    ASSERT_TRUE(Sound::SoundBuffer::AllFilesHeld());

    const std::size_t mark = m_queued->Count();
    EXPECT_TRUE(m_engine->PlayDefault(y, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundOk);
    ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(source, mark).size() >= 6; }));
    const std::vector<Chunk> heard = m_queued->OnSource(source, mark);
    ASSERT_LE(heard.size(), file.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
    m_engine->StopDefault();
    ReleaseFillers();
}

// A paused stream that lent its file, made unreadable meanwhile and readable again before it is
// played, plays on where it stood, WAV or Ogg Vorbis.
TEST_F(PausedStreamTest, APausedStreamWhoseLentFileIsReadableAgainPlaysOn)
{
    for (const char* name : {"music.wav", "music.ogg"}) {
        SCOPED_TRACE(name);
        const bool isWav = std::string(name).find(".wav") != std::string::npos;
        const Core::String path(isWav ? WriteRamp(m_folder / name, 10.0)
                                      : WriteFile(m_folder / name, OggTone(1, 22050, 220500)));
        std::vector<Chunk> file;
        std::size_t mark = 0;
        PlayThenPause(path, true, file, mark);
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(m_owned->MayLendFile()); // lent
        {
            ScopedUnreadableFile unreadable(m_folder / name);
            ASSERT_TRUE(unreadable.IsSet());
            ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
        }
        ASSERT_TRUE(m_engine->PlaySource(m_owned));
        ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), mark).size() >= 12; }));
        const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), mark);
        ASSERT_LE(heard.size(), file.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
        Clear();
    }
}

// A paused stream that lent its file, played or rewound while the process has no descriptor left,
// stays paused as it stood, WAV or Ogg Vorbis; once a descriptor is free, played, it plays on where
// it stood.
TEST_F(PausedStreamTest, APausedStreamThatLentItsFileWaitsWhileTheProcessHasNoDescriptorLeft)
{
    for (const char* name : {"music.wav", "music.ogg"})
        for (bool rewound : {false, true}) {
            SCOPED_TRACE(std::string(name) + (rewound ? ", rewound" : ", played"));
            const bool isWav = std::string(name).find(".wav") != std::string::npos;
            const Core::String path(isWav ? WriteRamp(m_folder / name, 10.0)
                                          : WriteFile(m_folder / name, OggTone(1, 22050, 220500)));
            std::vector<Chunk> file;
            std::size_t mark = 0;
            PlayThenPause(path, true, file, mark);
            if (HasFatalFailure())
                return;
            ASSERT_FALSE(m_owned->MayLendFile()); // lent
            {
                ScopedDescriptorLimit limit(64);
                ASSERT_TRUE(limit.IsSet());
                std::vector<int> taken;
                for (int fd; taken.size() < 64 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                    taken.push_back(fd);
                const bool answered = rewound ? m_engine->RewindSource(m_owned) : m_engine->PlaySource(m_owned);
                for (int fd : taken)
                    ::close(fd);
                EXPECT_FALSE(answered);
                EXPECT_TRUE(m_owned->IsPaused());
                EXPECT_TRUE(m_engine->IsSourceActive(m_owned));
            }
            ASSERT_TRUE(m_engine->PlaySource(m_owned));
            ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), mark).size() >= 12; }));
            const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), mark);
            ASSERT_LE(heard.size(), file.size());
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
            Clear();
        }
}

// A paused Ogg stream that lent its file, rewound or stopped, takes the file up at its start: the
// decoder goes nowhere else, neither back to where the stream stood nor on from there, and
// decodes only the chunks that the rewind queues (or the stop leaves ready for the next source).
TEST_F(PausedStreamTest, APausedStreamThatLentItsFileTakesItUpAtItsStartWhenRewoundOrStopped)
{
    const Core::String path(WriteFile(m_folder / "music.ogg", OggTone(1, 22050, 220500)));
    for (bool rewound : {true, false}) {
        SCOPED_TRACE(rewound ? "rewound" : "stopped");
        std::vector<Chunk> file;
        std::size_t mark = 0;
        PlayThenPause(path, true, file, mark);
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(m_owned->MayLendFile()); // lent
        const uint32_t chunk = m_owned->GetSound()->GetChunkSize();
        const std::size_t resumed = m_queued->Count();
        const DecoderWork before = DecoderWorkOnThisThread();
        ASSERT_TRUE(rewound ? m_engine->RewindSource(m_owned) : m_engine->StopSource(m_owned));
        const DecoderWork work = DecoderWorkOnThisThread() - before;
        EXPECT_EQ(work.movesAwayFromStart, 0u);
        EXPECT_EQ(work.decodedBytes, 4u * chunk);
        EXPECT_EQ(m_engine->IsSourceActive(m_owned), rewound);
        if (rewound) {
            ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), resumed).size() >= 6; }));
            const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), resumed);
            EXPECT_TRUE(std::equal(heard.begin(), heard.end(), file.begin()));
        }
        Clear();
    }
}

// An engine whose streaming thread comes round every 400 ms to streams of two 0.05 s chunks: a
// playing stream stands dry for most of each period, and plays on at the next pass.
class DryStreamTest : public PausedStreamTest {
protected:
    void SetUp() override
    {
        PausedStreamTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_engine.reset();
        m_engine = std::make_unique<Sound::SoundEngine>();
        ASSERT_TRUE(m_engine->Init(-1, 400));
        m_path = Core::String(WriteRamp(m_folder / "music.wav", 0.4));
    }
    Sound::SoundBuffer* Stream()
    {
        Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(m_path, 0.05f, 2);
        EXPECT_NE(stream, nullptr);
        if (stream)
            m_file = FileChunks(m_path, stream->GetChunkSize());
        EXPECT_GE(m_file.size(), 8u);
        return stream;
    }
    // Played and then found stopped before its end, with most of its chunks still to come.
    void PlayUntilDry(const Route& route, Sound::SoundBuffer* stream)
    {
        ASSERT_TRUE(route.play(stream));
        ASSERT_TRUE(Eventually([&] { return (!route.active || route.active()) && !route.playing(); }));
    }

    Core::String m_path;
    std::vector<Chunk> m_file;
};

// Rewound while it stands dry, a stream plays on from its start: the whole file, once, in order,
// on the source it played on.
TEST_F(DryStreamTest, ARewindWhileAStreamStandsDryPlaysItOnFromItsStart)
{
    for (const Route& route : Routes()) {
        SCOPED_TRACE(route.what);
        Sound::SoundBuffer* stream = Stream();
        ASSERT_NE(stream, nullptr);
        PlayUntilDry(route, stream);
        RewindPlaysWhole(route, m_file);
        Clear();
    }
}

// Paused while it stands dry, a stream stays quiet, however many passes go by: no chunk is
// queued on it and OpenAL does not play it, while the engine still counts it playing. Played
// again, it plays on where it stood (an owned source), or from its start once rewound (the
// default source, which has no play of its own but PlayDefault's fresh start): the file is heard
// whole, once, in order.
TEST_F(DryStreamTest, APauseWhileAStreamStandsDryHoldsItQuietUntilPlayed)
{
    for (const Route& route : Routes()) {
        if (route.what == std::string("a one-shot, by id"))
            continue; // the engine pauses no one-shot
        SCOPED_TRACE(route.what);
        const bool owned = route.what == std::string("an owned source");
        Sound::SoundBuffer* stream = Stream();
        ASSERT_NE(stream, nullptr);
        const std::size_t started = m_queued->Count();
        PlayUntilDry(route, stream);
        ASSERT_TRUE(route.pause());
        PassesSoFarAreOver();
        const std::size_t mark = m_queued->Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(1300)); // three passes, on an idle machine
        EXPECT_EQ(m_queued->Since(mark).size(), 0u);
        EXPECT_FALSE(route.playing());
        if (route.active) {
            EXPECT_TRUE(route.active());
        }

        const std::size_t resumed = m_queued->Count();
        ASSERT_TRUE(owned ? m_engine->PlaySource(m_owned) : route.rewind());
        EXPECT_TRUE(Eventually([&] { return m_queued->Since(owned ? started : resumed).size() >= m_file.size(); }));
        EXPECT_TRUE(Eventually([&] { return route.Ended(); }));
        EXPECT_TRUE(m_queued->Since(owned ? started : resumed) == m_file);
        Clear();
    }
}

// A stream paused after it had played to its end, before a pass saw it end, has ended all the
// same: the pass marks it finished, as the jukebox counts on to move on, and lets the stream go.
TEST_F(DryStreamTest, AStreamPausedAfterItEndedEnds)
{
    const Core::String path(WriteRamp(m_folder / "blip.wav", 0.1));
    Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.05f, 4); // queued whole as it starts
    ASSERT_NE(stream, nullptr);
    Sound::SoundSource* source = m_engine->CreateSource(stream, true, false);
    ASSERT_NE(source, nullptr);
    bool ended = false; // played out, while the engine still counts it playing
    for (int attempt = 0; attempt < 50 && !ended; ++attempt) {
        ASSERT_TRUE(m_engine->PlaySource(source));
        ASSERT_TRUE(Eventually([&] { return !m_engine->IsSourcePlaying(source); }));
        ended = m_engine->IsSourceActive(source);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(m_engine->PauseSource(source));
    EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
    EXPECT_EQ(stream->GetHolder(), nullptr);
    EXPECT_TRUE(m_engine->ReleaseSource(source));
}

// A pause that comes while the streaming thread refills a stream that stood dry, after the thread
// found it unpaused, holds the chunks that pass queued, in the stream and at its end alike: the
// stream is not taken for ended, and played again it plays those chunks before any other. The
// pause is made from the queue hook, on the thread, the moment the chosen chunk is queued.
TEST_F(DryStreamTest, APauseThatComesAsADryStreamIsRefilledHoldsWhatWasQueued)
{
    m_queued.reset(); // this test records what is queued itself
    for (const char* where : {"in the stream", "at its end"}) {
        SCOPED_TRACE(where);
        const auto main = std::this_thread::get_id();
        std::vector<Chunk> file;
        std::size_t chosen = 0;
        std::atomic<Sound::SoundSource*> source{nullptr};
        std::atomic<bool> paused{false};
        std::mutex mutex;
        std::vector<Chunk> queued;
        ScopedQueueHook hook([&](unsigned name, unsigned buffer) {
            Chunk bytes = UploadedBytes(buffer);
            Sound::SoundSource* chosenSource = source;
            if (chosenSource && name == chosenSource->GetName() && std::this_thread::get_id() != main && !paused) {
                ALint state = AL_PLAYING;
                alGetSourcei(name, AL_SOURCE_STATE, &state);
                const auto at = std::find(file.begin(), file.end(), bytes);
                if (state == AL_STOPPED && at != file.end() && static_cast<std::size_t>(at - file.begin()) >= chosen) {
                    paused = true;
                    EXPECT_TRUE(m_engine->PauseSource(chosenSource));
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            queued.push_back(std::move(bytes));
            return true;
        });
        auto count = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return queued.size();
        };
        Sound::SoundBuffer* stream = Stream();
        ASSERT_NE(stream, nullptr);
        file = m_file;
        chosen = where == std::string("at its end") ? file.size() - 1 : 2;
        std::size_t mark = count(); // the chunks of the last play from its start
        source = m_engine->CreateSource(stream, true, false);
        ASSERT_NE(source.load(), nullptr);
        // Played until a pass refills it with the chosen chunk while it stands dry; a pass that
        // came while it still played lets it end, and it plays again.
        for (int attempt = 0; attempt < 5 && !paused; ++attempt) {
            if (attempt > 0)
                mark = count();
            ASSERT_TRUE(m_engine->PlaySource(source));
            ASSERT_TRUE(Eventually([&] { return paused || !m_engine->IsSourceActive(source); }));
        }
        ASSERT_TRUE(paused);
        PassesSoFarAreOver();
        std::this_thread::sleep_for(std::chrono::milliseconds(900)); // two passes, on an idle machine
        EXPECT_TRUE(m_engine->IsSourceActive(source));
        EXPECT_FALSE(m_engine->IsSourcePlaying(source));

        // Played at no speed, so that it plays no chunk to its end: it plays on those queued.
        ASSERT_TRUE(source.load()->SetPitch(0.0f));
        const std::size_t held = count();
        ASSERT_TRUE(m_engine->PlaySource(source));
        EXPECT_EQ(count(), held);
        ASSERT_TRUE(source.load()->SetPitch(1.0f));
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
        EXPECT_TRUE(m_engine->ReleaseSource(source));
        source = nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(std::vector<Chunk>(queued.begin() + static_cast<std::ptrdiff_t>(mark), queued.end()) == file);
    }
}

// A stream that ran dry near its end is refilled with its last chunks and plays them before the
// next pass; paused then, it has ended, whether its file tells that before it is read on (WAV)
// or its decoder has just handed out its last sample (Ogg Vorbis, a whole number of chunks long).
TEST_F(DryStreamTest, AStreamPausedAfterItsLastChunksEnds)
{
    std::vector<int32_t> samples(8 * 1102); // eight chunks of 0.05 s
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(i % 20000) - 10000;
    const Core::String wav(WriteFile(m_folder / "eight.wav", MakePcmWav(22050, 1, 16, samples)));
    const Core::String ogg((m_folder / "eight.ogg").string().c_str());
    ASSERT_TRUE(Sound::EncodeWavToOgg(wav, ogg, 0.4f));
    for (const Core::String& path : {wav, ogg}) {
        SCOPED_TRACE(path.ToStd());
        Sound::SoundBuffer* stream = m_engine->LoadStreamedSound(path, 0.05f, 2);
        ASSERT_NE(stream, nullptr);
        const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
        ASSERT_EQ(file.size(), 8u);
        ASSERT_EQ(file.back().size(), stream->GetChunkSize());
        Sound::SoundSource* source = m_engine->CreateSource(stream, true, false);
        ASSERT_NE(source, nullptr);
        auto stopped = [&] {
            ALint state = AL_PLAYING;
            alGetSourcei(source->GetName(), AL_SOURCE_STATE, &state);
            return state == AL_STOPPED;
        };
        bool ended = false; // played out, while the engine still counts it playing
        for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
            const std::size_t mark = m_queued->Count();
            auto playedOut = [&] {
                const std::vector<Chunk> heard = m_queued->Since(mark);
                return !heard.empty() && heard.back() == file.back() && stopped();
            };
            ASSERT_TRUE(m_engine->PlaySource(source));
            // Not a pass under way that is still refilling it.
            ASSERT_TRUE(Eventually([&] {
                if (!m_engine->IsSourceActive(source) || !playedOut())
                    return !m_engine->IsSourceActive(source);
                PassesSoFarAreOver();
                return playedOut() || !m_engine->IsSourceActive(source);
            }));
            ended = m_engine->IsSourceActive(source);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(m_engine->PauseSource(source));
        EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));
        EXPECT_EQ(stream->GetHolder(), nullptr);
        EXPECT_TRUE(m_engine->ReleaseSource(source));
    }
}

// A looping sound in two parts so short that both go by between two passes stands dry too, until
// the next pass loops its second part. Paused then, it stays quiet until it is played, and then
// loops its second part; rewound then, it plays again from its first part.
TEST_F(DryStreamTest, ALoopingTwoPartSoundThatStandsDryHoldsAPauseAndPlaysOnWhenRewound)
{
    Sound::SoundBuffer* sound = m_engine->LoadStaticSound(Core::String(WriteRamp(m_folder / "parts.wav", 0.06)), 0.3f);
    ASSERT_NE(sound, nullptr);
    Sound::SoundSource* source = m_engine->CreateSource(sound, true, true);
    ASSERT_EQ(source->GetKind(), Sound::SoundSource::TwoPart);
    auto alInt = [&](ALenum what) {
        ALint value = -1;
        alGetSourcei(source->GetName(), what, &value);
        return value;
    };
    // Played from its start until both parts went by before a pass came (a pass that comes
    // between them loops the second part at once).
    auto playUntilDry = [&] {
        for (int attempt = 0; attempt < 50; ++attempt) {
            m_engine->StopSource(source);
            if (!m_engine->PlaySource(source))
                return false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (std::chrono::steady_clock::now() < end) {
                if (m_engine->IsSourceActive(source) && alInt(AL_SOURCE_STATE) == AL_STOPPED)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return false;
    };

    ASSERT_TRUE(playUntilDry());
    ASSERT_TRUE(m_engine->PauseSource(source));
    PassesSoFarAreOver();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300)); // three passes, on an idle machine
    EXPECT_FALSE(m_engine->IsSourcePlaying(source));
    EXPECT_TRUE(m_engine->IsSourceActive(source));
    ASSERT_TRUE(m_engine->PlaySource(source));
    EXPECT_TRUE(Eventually([&] { return alInt(AL_BUFFERS_QUEUED) == 1 && alInt(AL_LOOPING) == AL_TRUE; }));
    EXPECT_TRUE(m_engine->IsSourcePlaying(source));

    ASSERT_TRUE(playUntilDry());
    ASSERT_TRUE(source->SetPitch(0.0f)); // held at its first sample: no pass can find the first part played
    ASSERT_TRUE(m_engine->RewindSource(source));
    EXPECT_TRUE(m_engine->IsSourceActive(source));
    EXPECT_EQ(alInt(AL_BUFFERS_QUEUED), 2); // from its first part
    ASSERT_TRUE(source->SetPitch(1.0f));
    EXPECT_TRUE(Eventually([&] { return alInt(AL_BUFFERS_QUEUED) == 1 && m_engine->IsSourcePlaying(source); }));
    EXPECT_TRUE(m_engine->ReleaseSource(source));
}

// A stream and a looping two-part sound, each found standing dry and then played on by a pass,
// count that they ran dry: what tells a gap of the machine's from one of the sound's.
TEST_F(DryStreamTest, ASoundThatStoodDryAndPlaysOnCountsItRanDry)
{
    Sound::SoundBuffer* stream = Stream();
    Sound::SoundBuffer* parts = m_engine->LoadStaticSound(Core::String(WriteRamp(m_folder / "parts.wav", 0.06)), 0.3f);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(parts, nullptr);
    for (Sound::SoundSource* source :
         {m_engine->CreateSource(stream, true, false), m_engine->CreateSource(parts, true, true)}) {
        ASSERT_NE(source, nullptr);
        SCOPED_TRACE(source->GetKind() == Sound::SoundSource::TwoPart ? "two parts" : "stream");
        auto stopped = [&] {
            ALint state = 0;
            alGetSourcei(source->GetName(), AL_SOURCE_STATE, &state);
            return state == AL_STOPPED;
        };
        // Played until it was seen standing dry: a pass that comes between a two-part sound's
        // parts loops its second at once, and that play is tried again.
        bool stoodDry = false;
        uint32_t dry = 0; // before the play it was seen standing dry in
        for (int attempt = 0; attempt < 50 && !stoodDry; ++attempt) {
            m_engine->StopSource(source);
            dry = source->GetTimesRunDry();
            ASSERT_TRUE(m_engine->PlaySource(source));
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!stoodDry && std::chrono::steady_clock::now() < end) {
                stoodDry = m_engine->IsSourceActive(source) && stopped();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ASSERT_TRUE(stoodDry);
        ASSERT_TRUE(Eventually([&] { return !stopped(); })); // played on by a pass
        EXPECT_GT(source->GetTimesRunDry(), dry);
        EXPECT_TRUE(m_engine->ReleaseSource(source));
    }
}

} // namespace

// A paused stream rewound, paused again at once, lending its file while it stands at its start,
// then rewound again, WAV or Ogg Vorbis: its file is taken up after the chunks still queued, and
// the stream plays from its start once.
TEST_F(PausedStreamTest, AStreamRewoundTwiceLendingItsFileBetweenPlaysItsStartOnce)
{
    for (const char* name : {"music.wav", "music.ogg"}) {
        SCOPED_TRACE(name);
        const bool isWav = std::string(name).find(".wav") != std::string::npos;
        const Core::String path(isWav ? WriteRamp(m_folder / name, 10.0)
                                      : WriteFile(m_folder / name, OggTone(1, 22050, 220500)));
        std::vector<Chunk> file;
        std::size_t mark = 0;
        PlayThenPause(path, false, file, mark);
        if (HasFatalFailure())
            return;
        std::size_t rewound = 0;
        ASSERT_TRUE(RewoundAndPausedBeforeAPass(m_owned->GetName(), [&] {
            rewound = m_queued->Count();
            EXPECT_TRUE(m_engine->RewindSource(m_owned));
            EXPECT_TRUE(m_engine->PauseSource(m_owned));
        }));
        {
            ScopedDescriptorLimit limit(64);
            ASSERT_TRUE(limit.IsSet());
            TakeFiles();
            ASSERT_EQ(m_fillers.size(), Sound::SoundBuffer::MaxHeldFiles());
            ReleaseFillers();
        }
        ASSERT_FALSE(m_owned->MayLendFile()); // lent
        ASSERT_TRUE(m_engine->RewindSource(m_owned));
        ASSERT_TRUE(Eventually([&] { return m_queued->OnSource(m_owned->GetName(), rewound).size() >= 10; }));
        const std::vector<Chunk> heard = m_queued->OnSource(m_owned->GetName(), rewound);
        std::string order; // which chunks of the file were queued, in order
        for (const Chunk& chunk : heard)
            order += std::to_string(std::find(file.begin(), file.end(), chunk) - file.begin()) + " ";
        for (std::size_t i = 0; i < 10; ++i)
            EXPECT_TRUE(heard[i] == file[i]) << order;
        Clear();
    }
}
