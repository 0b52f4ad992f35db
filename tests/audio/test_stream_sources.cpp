// Which source a stream belongs to: it is one source's while that source can still play it, and
// free for the next request once the source was stopped or played it to its end.
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <mutex>
#include <thread>

#include "tests/audio/OpenAlQueueHook.h"
#include "tests/audio/QueuedChunks.h"
#include "tests/audio/SoundEngineFixture.h"

namespace {

using namespace AudioTest;

class StreamSourcesTest : public SoundEngineTest {
protected:
    // A WAV of `seconds` whose every sample differs from its neighbours', so no two chunks match.
    Core::String Ramp(const std::string& name, double seconds) { return Core::String(WriteRamp(m_folder / name, seconds)); }
    // Streamed in chunks of 0.1 s on four buffers: a sound of 0.4 s at most is queued whole as it
    // starts, so it never runs dry, however late the streaming thread comes round.
    Sound::SoundBuffer* Stream(const Core::String& path) { return m_engine->LoadStreamedSound(path, 0.1f, 4); }
};

// Watches every chunk queued on any source: each must be the file's first, or the one after the
// chunk that source was handed last.
class HandedInOrder {
public:
    explicit HandedInOrder(std::vector<Chunk> file)
        : m_file(std::move(file)), m_hook([this](unsigned source, unsigned buffer) {
              const Chunk bytes = UploadedBytes(buffer);
              const auto found = std::find(m_file.begin(), m_file.end(), bytes);
              std::lock_guard<std::mutex> lock(m_mutex);
              const int index = found == m_file.end() ? -1 : static_cast<int>(found - m_file.begin());
              auto it = m_last.find(source);
              const int before = it == m_last.end() ? -1 : it->second;
              if (index != 0 && (index < 0 || index != before + 1))
                  m_faults.push_back("source " + std::to_string(source) + ": chunk " + std::to_string(index) +
                                     " after " + std::to_string(before));
              m_last[source] = index;
              return true;
          })
    {
    }
    void ReportFaults()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& fault : m_faults)
            ADD_FAILURE() << fault;
    }

private:
    std::vector<Chunk> m_file;
    std::mutex m_mutex;
    std::vector<std::string> m_faults;
    std::map<unsigned, int> m_last; // the chunk each source was handed last
    ScopedQueueHook m_hook;
};

// Each way a source comes to stand idle with a stream, followed at once by each way of asking to
// play it: the request plays it from its start to its end, and the idle source never queues any
// of it again (every chunk queued from the request on is the file's, in order, once).
TEST_F(StreamSourcesTest, AStreamIsFreeForEveryRequestOnceItsSourceStandsIdle)
{
    const Core::String path = Ramp("music.wav", 0.4);
    struct Route {
        const char* what;
        std::function<void(Sound::SoundBuffer*)> leaveIdle;
    };
    const Route routes[] = {
        {"a one-shot stopped by id",
         [&](Sound::SoundBuffer* s) {
             int id = 0;
             ASSERT_TRUE(m_engine->PlaySoundOnce(s, &id, false, 1.0f, 1.0f));
             ASSERT_TRUE(m_engine->StopSourceById(id));
         }},
        {"a one-shot played to its end",
         [&](Sound::SoundBuffer* s) {
             int id = 0;
             ASSERT_TRUE(m_engine->PlaySoundOnce(s, &id, false, 1.0f, 1.0f));
             ASSERT_TRUE(Eventually([&] { return !m_engine->IsSourcePlayingById(id); }));
         }},
        {"the default source played to its end",
         [&](Sound::SoundBuffer* s) {
             ASSERT_TRUE(m_engine->PlayDefault(s, false, 1.0f, 1.0f));
             ASSERT_TRUE(Eventually([&] { return !m_engine->IsDefaultPlaying(); }));
         }},
        {"the default source stopped",
         [&](Sound::SoundBuffer* s) {
             ASSERT_TRUE(m_engine->PlayDefault(s, false, 1.0f, 1.0f));
             ASSERT_TRUE(m_engine->StopDefault());
         }},
        {"the default source played to its end, then rewound",
         [&](Sound::SoundBuffer* s) {
             ASSERT_TRUE(m_engine->PlayDefault(s, false, 1.0f, 1.0f));
             ASSERT_TRUE(Eventually([&] { return !m_engine->IsDefaultPlaying(); }));
             ASSERT_TRUE(m_engine->RewindDefault());
         }},
    };
    struct Request {
        const char* what;
        std::function<bool(Sound::SoundBuffer*)> play;
    };
    Sound::SoundSource* created = nullptr;
    const Request requests[] = {
        {"PlaySoundOnce", [&](Sound::SoundBuffer* s) { return m_engine->PlaySoundOnce(s, nullptr, false, 1.0f, 1.0f); }},
        {"CreateSource and PlaySource",
         [&](Sound::SoundBuffer* s) {
             created = m_engine->CreateSource(s, true, false);
             return created && m_engine->PlaySource(created);
         }},
        {"PlayDefault", [&](Sound::SoundBuffer* s) { return m_engine->PlayDefault(s, false, 1.0f, 1.0f); }},
    };
    Queued queued;
    for (const Route& route : routes) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(route.what) + ", then " + request.what);
            Sound::SoundBuffer* stream = Stream(path);
            ASSERT_NE(stream, nullptr);
            const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
            ASSERT_EQ(file.size(), 4u);
            route.leaveIdle(stream);
            const std::size_t mark = queued.Count();
            const bool played = request.play(stream);
            EXPECT_TRUE(played);
            EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundOk);
            if (played) {
                EXPECT_TRUE(Eventually([&] { return queued.Since(mark).size() >= file.size(); }));
                EXPECT_TRUE(Eventually([&] { return m_engine->GetOneShotSourceCount() == 0 && !m_engine->IsDefaultPlaying() &&
                                                    !m_engine->IsSourceActive(created); }));
                EXPECT_TRUE(queued.Since(mark) == file);
            }
            if (created) {
                EXPECT_TRUE(m_engine->ReleaseSource(created));
            }
            created = nullptr;
            m_engine->StopDefault();
        }
    }
}

// A short one-shot stream played again the moment it is heard no more plays again, from its start.
TEST_F(StreamSourcesTest, AOneShotStreamPlaysAgainTheMomentItEnds)
{
    const Core::String path = Ramp("blip.wav", 0.3);
    Sound::SoundBuffer* stream = Stream(path);
    ASSERT_NE(stream, nullptr);
    const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
    Queued queued;
    int id = 0;
    ASSERT_TRUE(m_engine->PlaySoundOnce(stream, &id, false, 1.0f, 1.0f));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Eventually([&] { return !m_engine->IsSourcePlayingById(id); }));
        const std::size_t mark = queued.Count();
        ASSERT_TRUE(m_engine->PlaySoundOnce(stream, &id, false, 1.0f, 1.0f));
        const std::vector<Chunk> first = queued.Since(mark);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first.front() == file.front());
    }
}

// Played again on its own source before the streaming thread has seen it end, a stream starts
// from its beginning and plays through, instead of repeating what was left queued (its last
// chunk): on an owned source and on the default source.
TEST_F(StreamSourcesTest, AStreamPlayedAgainAsItEndsStartsFromTheBeginning)
{
    const Core::String path = Ramp("music.wav", 0.4);
    Queued queued;
    for (bool onDefault : {false, true}) {
        SCOPED_TRACE(onDefault ? "default source" : "owned source");
        Sound::SoundBuffer* stream = Stream(path);
        ASSERT_NE(stream, nullptr);
        const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
        Sound::SoundSource* source = onDefault ? nullptr : m_engine->CreateSource(stream, true, false);
        auto play = [&] {
            return onDefault ? m_engine->PlayDefault(stream, false, 1.0f, 1.0f) : m_engine->PlaySource(source);
        };
        auto playing = [&] { return onDefault ? m_engine->IsDefaultPlaying() : m_engine->IsSourcePlaying(source); };
        ASSERT_TRUE(play());
        ASSERT_TRUE(Eventually([&] { return !playing(); }));
        const std::size_t mark = queued.Count();
        ASSERT_TRUE(play());
        EXPECT_TRUE(queued.Since(mark) == file) << queued.Since(mark).size() << " chunks queued by the play";
        ASSERT_TRUE(Eventually([&] { return !playing(); }));
        EXPECT_TRUE(queued.Since(mark) == file) << queued.Since(mark).size() << " chunks";
        if (source) {
            EXPECT_TRUE(m_engine->ReleaseSource(source));
        }
    }
}

// A request that is refused says why, and leaves what plays alone: a stream another source plays,
// a gain that is not a number, a stream whose file changed. A source refused the file it should
// have taken the stream up from does not keep the stream from the others.
TEST_F(StreamSourcesTest, ARefusedRequestSaysWhyAndStopsNothing)
{
    const Core::String path = Ramp("music.wav", 2.0);
    Sound::SoundBuffer* held = Stream(path);
    Sound::SoundBuffer* blip = m_engine->LoadStaticSound(Ramp("blip.wav", 0.2), 0.0f);
    ASSERT_TRUE(held && blip);
    Sound::SoundSource* owner = m_engine->CreateSource(held, true, true);
    ASSERT_TRUE(m_engine->PlaySource(owner));
    ASSERT_TRUE(m_engine->PlayDefault(blip, true, 1.0f, 1.0f));

    EXPECT_FALSE(m_engine->PlayDefault(held, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundStreamHeld);
    EXPECT_TRUE(m_engine->IsDefaultPlaying());
    EXPECT_FALSE(m_engine->PlayDefault(blip, false, std::nanf(""), 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundBadValue);
    EXPECT_TRUE(m_engine->IsDefaultPlaying());
    int id = 0;
    EXPECT_FALSE(m_engine->PlaySoundOnce(held, &id, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundStreamHeld);
    EXPECT_EQ(m_engine->CreateSource(held, true, false), nullptr);
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundStreamHeld);
    EXPECT_TRUE(m_engine->IsSourceActive(owner));
    // Paused, its source can still play it.
    ASSERT_TRUE(m_engine->PauseSource(owner));
    EXPECT_FALSE(m_engine->PlaySoundOnce(held, &id, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundStreamHeld);
    EXPECT_TRUE(m_engine->PlaySource(owner));

    // The file changes under a stream whose source has not played it yet.
    const Core::String changing = Ramp("changing.wav", 1.0);
    Sound::SoundBuffer* stream = Stream(changing);
    Sound::SoundSource* first = m_engine->CreateSource(stream, true, false);
    ASSERT_NE(first, nullptr);
    const std::vector<unsigned char> kept = MakeToneWav(22050, 1.0, 440.0);
    WriteFile(m_folder / "changing.wav", kept);
    EXPECT_FALSE(m_engine->PlaySource(first));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundBadData);
    EXPECT_FALSE(m_engine->PlayDefault(stream, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundBadData);
    EXPECT_TRUE(m_engine->IsDefaultPlaying());
    Ramp("changing.wav", 1.0); // back as it was
    EXPECT_TRUE(m_engine->PlaySoundOnce(stream, &id, false, 1.0f, 1.0f));
    EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundOk);
}

// Why the last request was refused may be asked on any thread: the answer is always that of a
// request that has finished, never one a request still under way set in passing.
TEST_F(StreamSourcesTest, TheLastStatusIsReadOnAnyThread)
{
    Sound::SoundBuffer* blip = m_engine->LoadStaticSound(Ramp("blip.wav", 0.2), 0.0f);
    ASSERT_NE(blip, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> other{0}; // every request succeeds: any other answer describes none
    std::thread reader([&] {
        while (!done) {
            if (m_engine->GetLastStatus() != Sound::SoundOk)
                ++other;
            ++reads;
            std::this_thread::yield();
        }
    });
    while (reads == 0)
        std::this_thread::yield(); // the reader is under way
    for (int i = 0; i < 50; ++i) {
        Sound::SoundSource* source = m_engine->CreateSource(blip, true, false);
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(m_engine->PlaySource(source));
        int id = 0;
        EXPECT_TRUE(m_engine->PlaySoundOnce(blip, &id, false, 1.0f, 1.0f));
        EXPECT_TRUE(m_engine->PlayDefault(blip, false, 1.0f, 1.0f));
        EXPECT_TRUE(m_engine->ReleaseSource(source));
        m_engine->StopSourceById(id);
    }
    done = true;
    reader.join();
    EXPECT_EQ(other, 0);
}

// A sound in two parts, let into the loop of its second part, ends with that part once its
// looping is turned off, on an owned source and on the default source; turned on again while the
// second part plays, OpenAL loops that part again.
TEST_F(StreamSourcesTest, ATwoPartSoundWhoseLoopingIsTurnedOffEnds)
{
    Sound::SoundBuffer* sound = m_engine->LoadStaticSound(Ramp("parts.wav", 0.6), 0.5f);
    ASSERT_NE(sound, nullptr);
    Sound::SoundSource* source = m_engine->CreateSource(sound, true, true);
    ASSERT_EQ(source->GetKind(), Sound::SoundSource::TwoPart);
    ASSERT_TRUE(m_engine->PlaySource(source));
    auto alInt = [&](ALenum what) {
        ALint value = -1;
        alGetSourcei(source->GetName(), what, &value);
        return value;
    };
    ASSERT_TRUE(Eventually([&] { return alInt(AL_BUFFERS_QUEUED) == 1; })); // the first part went by
    ASSERT_TRUE(source->SetLooping(false));
    EXPECT_EQ(alInt(AL_LOOPING), AL_FALSE);
    ASSERT_TRUE(source->SetLooping(true));
    EXPECT_EQ(alInt(AL_LOOPING), AL_TRUE);
    ASSERT_TRUE(source->SetLooping(false));
    EXPECT_TRUE(Eventually([&] { return !m_engine->IsSourceActive(source); }));

    ASSERT_TRUE(m_engine->PlayDefault(sound, true, 1.0f, 1.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // into the loop, on an idle machine
    ASSERT_TRUE(m_engine->SetDefaultLooping(false));
    EXPECT_TRUE(Eventually([&] { return !m_engine->IsDefaultPlaying(); }));
}

} // namespace

// A stream longer than its buffers, let go of part way by each route, then asked for by each
// request: the request hears the whole file from its start, in order, once (or over and over
// when it asked for looping), and the source that let go of it stays silent.
TEST_F(StreamSourcesTest, AStreamLetGoOfPartWayPlaysWholeOnTheNextSource)
{
    const Core::String path = Ramp("long.wav", 1.0);
    struct Route {
        const char* what;
        std::function<void(Sound::SoundBuffer*, Sound::SoundSource*&)> leave;
    };
    Queued queued;
    auto partWay = [&](std::size_t mark) {
        ASSERT_TRUE(Eventually([&] { return queued.Since(mark).size() >= 6; })); // refilled twice
    };
    const Route routes[] = {
        {"an owned looping source stopped",
         [&](Sound::SoundBuffer* s, Sound::SoundSource*& owned) {
             const std::size_t mark = queued.Count();
             owned = m_engine->CreateSource(s, true, true);
             ASSERT_TRUE(m_engine->PlaySource(owned));
             partWay(mark);
             ASSERT_TRUE(m_engine->StopSource(owned));
         }},
        {"an owned source paused, rewound, then released",
         [&](Sound::SoundBuffer* s, Sound::SoundSource*&) {
             const std::size_t mark = queued.Count();
             Sound::SoundSource* source = m_engine->CreateSource(s, true, false);
             ASSERT_TRUE(m_engine->PlaySource(source));
             partWay(mark);
             ASSERT_TRUE(m_engine->PauseSource(source));
             ASSERT_TRUE(m_engine->RewindSource(source));
             ASSERT_TRUE(m_engine->ReleaseSource(source));
         }},
        {"a looping one-shot stopped by id",
         [&](Sound::SoundBuffer* s, Sound::SoundSource*&) {
             const std::size_t mark = queued.Count();
             int id = 0;
             ASSERT_TRUE(m_engine->PlaySoundOnce(s, &id, true, 1.0f, 1.0f));
             partWay(mark);
             ASSERT_TRUE(m_engine->StopSourceById(id));
         }},
        {"the default source stopped",
         [&](Sound::SoundBuffer* s, Sound::SoundSource*&) {
             const std::size_t mark = queued.Count();
             ASSERT_TRUE(m_engine->PlayDefault(s, true, 1.0f, 1.0f));
             partWay(mark);
             ASSERT_TRUE(m_engine->StopDefault());
         }},
    };
    struct Request {
        const char* what;
        bool looping;
        std::function<bool(Sound::SoundBuffer*, Sound::SoundSource*&)> play;
    };
    int id = 0;
    const Request requests[] = {
        {"PlaySoundOnce", false,
         [&](Sound::SoundBuffer* s, Sound::SoundSource*&) { return m_engine->PlaySoundOnce(s, &id, false, 1.0f, 1.0f); }},
        {"a looping PlaySoundOnce", true,
         [&](Sound::SoundBuffer* s, Sound::SoundSource*&) { return m_engine->PlaySoundOnce(s, &id, true, 1.0f, 1.0f); }},
        {"CreateSource and PlaySource", false,
         [&](Sound::SoundBuffer* s, Sound::SoundSource*& created) {
             created = m_engine->CreateSource(s, true, false);
             return created && m_engine->PlaySource(created);
         }},
        {"PlayDefault", false, [&](Sound::SoundBuffer* s, Sound::SoundSource*&) { return m_engine->PlayDefault(s, false, 1.0f, 1.0f); }},
    };
    for (const Route& route : routes) {
        for (const Request& request : requests) {
            SCOPED_TRACE(std::string(route.what) + ", then " + request.what);
            Sound::SoundBuffer* stream = Stream(path);
            ASSERT_NE(stream, nullptr);
            const std::vector<Chunk> file = FileChunks(path, stream->GetChunkSize());
            ASSERT_EQ(file.size(), 10u);
            Sound::SoundSource* owned = nullptr;
            Sound::SoundSource* created = nullptr;
            route.leave(stream, owned);
            const std::size_t mark = queued.Count();
            ASSERT_TRUE(request.play(stream, created));
            EXPECT_EQ(m_engine->GetLastStatus(), Sound::SoundOk);
            std::vector<Chunk> expected = file;
            if (request.looping) {
                expected.insert(expected.end(), file.begin(), file.end());
                ASSERT_TRUE(Eventually([&] { return queued.Since(mark).size() >= expected.size(); }));
                m_engine->StopSourceById(id);
                std::vector<Chunk> heard = queued.Since(mark);
                heard.resize(expected.size());
                EXPECT_TRUE(heard == expected);
            } else {
                // A source the streaming thread comes late to runs dry and stands stopped a while.
                EXPECT_TRUE(Eventually([&] { return queued.Since(mark).size() >= expected.size(); }));
                EXPECT_TRUE(Eventually([&] { return m_engine->GetOneShotSourceCount() == 0 && !m_engine->IsDefaultPlaying() &&
                                                    !m_engine->IsSourceActive(created); }));
                const std::vector<Chunk> heard = queued.Since(mark);
                EXPECT_TRUE(heard == expected) << heard.size() << " chunks queued";
            }
            EXPECT_FALSE(m_engine->IsSourcePlaying(owned));
            for (Sound::SoundSource* source : {owned, created}) {
                if (source) {
                    EXPECT_TRUE(m_engine->ReleaseSource(source));
                }
            }
            m_engine->StopDefault();
        }
    }
}

// Requests, stops, pauses, rewinds and releases of one short stream in a random order, racing
// the streaming thread and the stream's own end: every source is handed the file's chunks in
// order, each after the one before it or the first again, and never two sources at once.
TEST_F(StreamSourcesTest, RandomRequestsNeverShareOrScrambleAStream)
{
    const Core::String path = Ramp("blip.wav", 0.6);
    const std::vector<Chunk> file = FileChunks(path, 4410);
    ASSERT_EQ(file.size(), 6u);
    HandedInOrder handed(file);
    Sound::SoundBuffer* stream = Stream(path); // its first chunks seen as they are loaded
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->GetChunkSize(), 4410u);
    std::mt19937 random(6);
    std::vector<Sound::SoundSource*> owned;
    std::vector<int> ids;
    for (int step = 0; step < 400; ++step) {
        switch (random() % 11) {
        case 0: {
            int id = 0;
            if (m_engine->PlaySoundOnce(stream, &id, random() % 4 == 0, 1.0f, 1.0f))
                ids.push_back(id);
            break;
        }
        case 1:
            if (!ids.empty())
                m_engine->StopSourceById(ids[random() % ids.size()]);
            break;
        case 2:
            if (Sound::SoundSource* s = m_engine->CreateSource(stream, true, random() % 4 == 0))
                owned.push_back(s);
            break;
        case 3:
        case 4:
            if (!owned.empty())
                m_engine->PlaySource(owned[random() % owned.size()]);
            break;
        case 5:
            if (!owned.empty())
                m_engine->StopSource(owned[random() % owned.size()]);
            break;
        case 6:
            if (!owned.empty())
                m_engine->PauseSource(owned[random() % owned.size()]);
            break;
        case 7:
            if (!owned.empty())
                m_engine->RewindSource(owned[random() % owned.size()]);
            break;
        case 8:
            if (!owned.empty()) {
                const std::size_t i = random() % owned.size();
                m_engine->ReleaseSource(owned[i]);
                owned.erase(owned.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case 9: m_engine->PlayDefault(stream, random() % 4 == 0, 1.0f, 1.0f); break;
        default:
            if (random() % 2)
                m_engine->StopDefault();
            else
                m_engine->RewindDefault();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
    }
    m_engine->ReleaseAll();
    handed.ReportFaults();
}

// More streams than files streams may hold (40 streams, 16 files where a process may open 64),
// played, paused, rewound, stopped and released in a random order, racing the streaming thread:
// paused streams lend their files to streams that play and take them up again, yet every source
// is handed its stream's chunks in order, each after the one before it or the first again; a
// resume refused leaves the source paused; and nothing stays open once all is released.
TEST_F(StreamSourcesTest, RandomRequestsUnderTheFileCapNeverScrambleAStream)
{
    const Core::String path = Ramp("ramp.wav", 3.0);
    HandedInOrder handed(FileChunks(path, 2205));
    ScopedDescriptorLimit limit(64);
    ASSERT_TRUE(limit.IsSet());
    ASSERT_EQ(Sound::SoundBuffer::MaxHeldFiles(), 16u);
    const std::size_t idle = OpenDescriptors();
    std::vector<Sound::SoundBuffer*> streams;
    for (int i = 0; i < 40; ++i) {
        streams.push_back(m_engine->LoadStreamedSound(path, 0.05f, 4));
        ASSERT_NE(streams.back(), nullptr);
    }
    std::mt19937 random(11);
    std::vector<Sound::SoundSource*> owned;
    auto any = [&] { return owned[random() % owned.size()]; };
    for (int step = 0; step < 1500; ++step) {
        const unsigned what = random() % 20;
        if (owned.empty() || what < 4) {
            if (Sound::SoundSource* s = m_engine->CreateSource(streams[random() % streams.size()], true, random() % 2 == 0))
                owned.push_back(s);
        } else if (what < 10) {
            Sound::SoundSource* s = any();
            const bool paused = s->IsPaused();
            if (!m_engine->PlaySource(s) && paused) {
                EXPECT_TRUE(s->IsPaused());
            }
        } else if (what < 14) {
            m_engine->PauseSource(any());
        } else if (what < 16) {
            Sound::SoundSource* s = any();
            const bool paused = s->IsPaused();
            if (!m_engine->RewindSource(s) && paused) {
                EXPECT_TRUE(s->IsPaused());
            }
        } else if (what == 16) {
            m_engine->StopSource(any());
        } else if (what == 17) {
            const std::size_t i = random() % owned.size();
            m_engine->ReleaseSource(owned[i]);
            owned.erase(owned.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            m_engine->PlayDefault(streams[random() % streams.size()], random() % 2 == 0, 1.0f, 1.0f);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
    }
    m_engine->ReleaseAll();
    handed.ReportFaults();
    EXPECT_EQ(OpenDescriptors(), idle);
}
