// Tracks that loaded but cannot play when their turn comes: a streamed track opens its file only
// to play, so its file may be gone by then, or every descriptor streams may hold be taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "tests/audio/JukeBoxFixture.h"
#include "tests/audio/QueuedChunks.h"

namespace {

using namespace AudioTest;

class UnplayableTrackTest : public JukeBoxTest {
protected:
    void SetUp() override
    {
        JukeBoxTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_streams = {StreamTrack("s1.wav"), StreamTrack("s2.wav"), StreamTrack("s3.wav")};
        WavLayout whole; // 8-bit mono at 8 kHz: 33 s, yet below the size that streams
        whole.rate = 8000;
        whole.bits = 8;
        whole.dataBytes = Plaxen::JukeBox::StreamThreshold - 200;
        m_whole = Track("whole.wav", whole);
    }
    // Sources made since the last call: each source takes the next id of one process-wide count.
    int32_t SourcesMade()
    {
        if (!m_probe)
            m_probe = m_engine->LoadStaticSound(Core::String(m_paths[0]), 0.0f);
        Sound::SoundSource* probe = m_engine->CreateSource(m_probe, true, false);
        const int32_t id = probe ? probe->GetId() : 0;
        m_engine->ReleaseSource(probe);
        const int32_t made = m_lastProbe ? id - m_lastProbe - 1 : 0;
        m_lastProbe = id;
        return made;
    }
    // Plays looping streams of their own until the cap on files that streams hold refuses one.
    void TakeEveryStreamDescriptor()
    {
        const Core::String filler(WriteFile(m_folder / "filler.wav", MakeSmallStreamWav()));
        for (int i = 0; i < 100000; ++i) {
            Sound::SoundSource* source =
                m_engine->CreateSource(m_engine->LoadStreamedSound(filler, 0.5f, 2), true, true);
            if (!source || !m_engine->PlaySource(source))
                return;
        }
    }
    // Until the case ends a process may open 64 files, streams hold 16: the box's first track
    // plays a little, streams take every file they may hold, the music is paused, and a stream for
    // a menu takes the paused track's file and plays. The menu's source; null when any step failed.
    Sound::SoundSource* PauseMusicForAMenu(Plaxen::JukeBox& box)
    {
        m_limit.emplace(64);
        if (!m_limit->IsSet() || !box.PlayTrack(0))
            return nullptr;
        Run(box, 3);
        TakeEveryStreamDescriptor();
        box.PauseMusic();
        if (!AwaitStreamingPass(*m_engine, m_folder))
            return nullptr;
        const Core::String menuPath(WriteFile(m_folder / "menu.wav", MakeSmallStreamWav()));
        Sound::SoundSource* menu =
            m_engine->CreateSource(m_engine->LoadStreamedSound(menuPath, 0.5f, 2), true, true);
        return menu && m_engine->PlaySource(menu) ? menu : nullptr;
    }
    // Ends the music and everything the engine holds, for the next case.
    void Clear(Plaxen::JukeBox& box)
    {
        box.StopMusic();
        box.Update(0.01f);
        m_engine->ReleaseAll();
        m_probe = nullptr;
        m_lastProbe = 0;
    }

    std::vector<std::string> m_streams; // three streamed tracks of 33 s
    std::string m_whole; // a track of 33 s that loads whole: it needs no descriptor to play
    Sound::SoundBuffer* m_probe = nullptr;
    std::optional<ScopedDescriptorLimit> m_limit;
    int32_t m_lastProbe = 0;
};

// Two streamed tracks and one that loads whole. The second stream cannot play: its file
// was deleted after the jukebox loaded it, or streams hold every descriptor they may. Whether the
// first track ends, fades out into the next, or the player asks for the next, the third plays,
// once, and the playlist ends after it as after any last track.
TEST_F(UnplayableTrackTest, ATrackThatCannotPlayIsPassedOver)
{
    enum Cause { FileDeleted, NoDescriptor };
    enum Trigger { FirstEnds, CrossFade, NextTrack };
    const struct Case {
        const char* what;
        Cause cause;
        Trigger trigger;
    } cases[] = {
        {"file deleted, first ends", FileDeleted, FirstEnds},
        {"file deleted, cross-fade", FileDeleted, CrossFade},
        {"file deleted, next track", FileDeleted, NextTrack},
        {"no descriptor, first ends", NoDescriptor, FirstEnds},
        {"no descriptor, cross-fade", NoDescriptor, CrossFade},
        {"no descriptor, next track", NoDescriptor, NextTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScopedDescriptorLimit> limit;
        if (c.cause == NoDescriptor) {
            limit.emplace(64); // streams may hold 16
            ASSERT_TRUE(limit->IsSet());
        }
        Plaxen::JukeBox box({m_streams[0], m_streams[1], m_whole});
        ASSERT_TRUE(box.PlayTrack(0));
        Sound::SoundSource* first = box.GetCurrentSource();
        auto cannotPlay = [&] {
            if (c.cause == FileDeleted)
                DeleteTrack("s2.wav");
            else
                TakeEveryStreamDescriptor();
        };
        switch (c.trigger) {
        case FirstEnds:
            m_engine->StopSource(first); // as the streaming thread does at its end
            cannotPlay();
            SourcesMade();
            break;
        case CrossFade:
            cannotPlay();
            SourcesMade();
            box.SetFadeTime(2.0f);
            for (int frame = 0; frame < 400 && box.GetCurrentSource() == first; ++frame)
                box.Update(0.1f); // 33 s played in no time: 2 s left
            EXPECT_EQ(box.GetFadingSource(), first);
            break;
        case NextTrack:
            cannotPlay();
            SourcesMade();
            box.NextTrack();
            break;
        }
        Run(box, 300, 0.002f);
        EXPECT_EQ(box.GetCurrentTrack(), 2);
        EXPECT_TRUE(box.IsPlaying());
        EXPECT_TRUE(box.GetPlayingFlag());
        EXPECT_EQ(SourcesMade(), 2); // the second's, refused, and the third's
        if (c.trigger == CrossFade) {
            // 0.7 s into fades of 2 s (the frame the fade began took 0.1 s): the first still
            // falls, the third rises.
            ASSERT_EQ(box.GetFadingSource(), first);
            EXPECT_GT(first->GetGain(), 0.5f);
            EXPECT_LT(first->GetGain(), 0.8f);
            EXPECT_NEAR(box.GetMusicVolume(), 0.35f, 1e-5f); // 300 steps of float sums
        }

        End(box);
        Run(box, 300, 0.005f);
        EXPECT_EQ(box.GetCurrentSource(), nullptr);
        EXPECT_TRUE(box.GetPlayingFlag()); // finished, as after any last track
        EXPECT_EQ(box.GetCurrentTrack(), 2);
        EXPECT_EQ(SourcesMade(), 0);
        Clear(box);
        if (c.cause == FileDeleted)
            StreamTrack("s2.wav");
    }
}

// Music paused for a menu while streams hold every file they may (16 where a process may open 64):
// a stream the menu plays takes the file of the paused track, and plays. Rewound while the menu's
// stream still plays, the music stays paused on its track as it stood, neither passed over nor
// ended; once the menu's stream stops, rewound, it plays its track from its start.
TEST_F(UnplayableTrackTest, PausedMusicLendsItsFileToAStreamThatPlays)
{
    Plaxen::JukeBox box({m_streams[0], m_streams[1], m_whole});
    Sound::SoundSource* menu = PauseMusicForAMenu(box);
    ASSERT_NE(menu, nullptr);
    Sound::SoundSource* music = box.GetCurrentSource();
    const std::vector<Chunk> file = FileChunks(Core::String(m_streams[0]), music->GetSound()->GetChunkSize());
    box.RewindMusic();
    Run(box, 3);
    EXPECT_FALSE(box.IsPlaying());
    EXPECT_TRUE(music->IsPaused());
    EXPECT_EQ(box.GetCurrentSource(), music);
    EXPECT_EQ(box.GetCurrentTrack(), 0);
    EXPECT_TRUE(box.GetPlayingFlag());

    ASSERT_TRUE(m_engine->StopSource(menu));
    Queued queued;
    box.RewindMusic();
    Run(box, 3);
    EXPECT_EQ(box.GetCurrentSource(), music);
    EXPECT_EQ(box.GetCurrentTrack(), 0);
    EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
    ASSERT_FALSE(queued.Since(0).empty());
    EXPECT_TRUE(queued.Since(0).front() == file.front());
    Clear(box);
}

// The same paused music, its file deleted once it lent it: rewound, it can never play its track
// again, and the jukebox goes on to the next track, never silent on this one for good.
TEST_F(UnplayableTrackTest, PausedMusicWhoseLentFileIsGoneGoesOnToTheNextTrack)
{
    Plaxen::JukeBox box({m_streams[0], m_streams[1], m_whole});
    Sound::SoundSource* menu = PauseMusicForAMenu(box);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(m_engine->StopSource(menu));
    DeleteTrack("s1.wav");

    box.RewindMusic();
    Run(box, 3);
    EXPECT_EQ(box.GetCurrentTrack(), 1);
    EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
    Clear(box);
}

// The same paused music, its file made unreadable once it lent it: rewound, it can never play its
// track again either, and the jukebox goes on to the next track.
TEST_F(UnplayableTrackTest, PausedMusicWhoseLentFileCannotBeReadGoesOnToTheNextTrack)
{
    Plaxen::JukeBox box({m_streams[0], m_streams[1], m_whole});
    Sound::SoundSource* menu = PauseMusicForAMenu(box);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(m_engine->StopSource(menu));
    {
        ScopedUnreadableFile unreadable(m_folder / "Resources" / "Sounds" / "s1.wav");
        ASSERT_TRUE(unreadable.IsSet());
        box.RewindMusic();
        Run(box, 3);
        EXPECT_EQ(box.GetCurrentTrack(), 1);
        EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
    }
    Clear(box);
}

// The second of three streamed tracks is gone. Repeat goes round the other two; shuffle plays each
// of them once, or round and round with repeat; the missing one is tried once a round at most.
TEST_F(UnplayableTrackTest, PassingOverATrackKeepsRepeatAndShuffle)
{
    const struct Case {
        const char* what;
        bool repeat, shuffle;
    } cases[] = {
        {"in order", false, false},
        {"repeat", true, false},
        {"shuffle", false, true},
        {"shuffle and repeat", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plaxen::JukeBox box(m_streams);
        DeleteTrack("s2.wav");
        box.SetRepeat(c.repeat);
        box.SetShuffle(c.shuffle);
        SourcesMade();
        ASSERT_TRUE(box.PlayTrack(-1));
        std::vector<int> played{box.GetCurrentTrack()};
        for (int end = 0; end < 8 && box.GetCurrentSource(); ++end) {
            End(box);
            Run(box, 30, 0.005f);
            if (box.GetCurrentSource())
                played.push_back(box.GetCurrentTrack());
        }
        EXPECT_EQ(std::count(played.begin(), played.end(), 1), 0);
        // Each track played and the missing one tried at most once a round: a round is one or
        // two tracks.
        EXPECT_LE(SourcesMade(), static_cast<int32_t>(2 * played.size()));
        if (!c.repeat) {
            std::sort(played.begin(), played.end());
            EXPECT_EQ(played, (std::vector<int>{0, 2}));
            EXPECT_EQ(box.GetCurrentSource(), nullptr);
            EXPECT_TRUE(box.GetPlayingFlag());
        } else {
            EXPECT_EQ(played.size(), 9u);
            EXPECT_TRUE(m_engine->IsSourceActive(box.GetCurrentSource()));
            if (!c.shuffle) {
                EXPECT_EQ(played, (std::vector<int>{0, 2, 0, 2, 0, 2, 0, 2, 0}));
            }
        }
        Clear(box);
        StreamTrack("s2.wav");
    }
}

// An entry to be played a thousand times whose file goes while it plays: once it ends it cannot
// play again, and the playlist goes on instead of trying again every frame.
TEST_F(UnplayableTrackTest, AnEntryThatCannotPlayAgainIsNotRepeated)
{
    Plaxen::JukeBox box({m_streams[0], m_whole});
    Plaxen::Playlist* often = box.CreatePlaylist("Often");
    often->AddTrack(m_streams[0], 1000);
    often->AddTrack(m_whole, 0);
    ASSERT_TRUE(box.SetCurrentPlaylist("Often"));
    ASSERT_TRUE(box.PlayTrack(0));
    End(box);
    EXPECT_EQ(box.GetRepeatCounter(), 1);
    DeleteTrack("s1.wav"); // its file is closed between plays
    SourcesMade();
    End(box);
    Run(box, 300, 0.005f);
    EXPECT_EQ(box.GetCurrentTrack(), 1);
    EXPECT_TRUE(box.IsPlaying());
    EXPECT_EQ(box.GetRepeatCounter(), 0);
    EXPECT_EQ(SourcesMade(), 1);
    Clear(box);
}

// Every track's file is gone. Asked to play, or once the track that still played ends, the
// jukebox tries each track once and ends its music as StopMusic ends it; the playlist that runs
// out without repeat finishes as it always does. Nothing is tried again in later frames.
TEST_F(UnplayableTrackTest, WhenNoTrackCanPlayTheMusicEnds)
{
    const struct Case {
        const char* what;
        bool repeat, shuffle, firstPlays;
        bool playingAfter; // the playing flag left
    } cases[] = {
        {"asked to play", false, false, false, false},
        {"asked to play, repeat", true, false, false, false},
        {"asked to play, shuffle", false, true, false, false},
        {"asked to play, shuffle and repeat", true, true, false, false},
        {"after the first, which ends the playlist", false, false, true, true},
        {"after the first, repeat", true, false, true, false},
        {"after the first, shuffle", false, true, true, true},
        {"after the first, shuffle and repeat", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plaxen::JukeBox box(m_streams);
        box.SetRepeat(c.repeat);
        box.SetShuffle(c.shuffle);
        if (c.firstPlays) {
            ASSERT_TRUE(box.PlayTrack(-1));
            for (const char* name : {"s1.wav", "s2.wav", "s3.wav"})
                DeleteTrack(name);
            SourcesMade();
            End(box);
        } else {
            for (const char* name : {"s1.wav", "s2.wav", "s3.wav"})
                DeleteTrack(name);
            SourcesMade();
            EXPECT_FALSE(box.PlayTrack(-1));
        }
        EXPECT_LE(SourcesMade(), 3);
        Run(box, 300, 0.005f);
        EXPECT_EQ(SourcesMade(), 0);
        EXPECT_EQ(box.GetCurrentSource(), nullptr);
        EXPECT_FALSE(box.IsPlaying());
        EXPECT_EQ(box.GetPlayingFlag(), c.playingAfter);
        if (!c.playingAfter) {
            EXPECT_EQ(box.GetCurrentTrack(), -1);
        }
        Clear(box);
        m_streams = {StreamTrack("s1.wav"), StreamTrack("s2.wav"), StreamTrack("s3.wav")};
        WavLayout whole; // 8-bit mono at 8 kHz: 33 s, yet below the size that streams
        whole.rate = 8000;
        whole.bits = 8;
        whole.dataBytes = Plaxen::JukeBox::StreamThreshold - 200;
        m_whole = Track("whole.wav", whole);
    }
}

// Streamed tracks, the second one's file gone: the first ends, the second is passed over, the
// third plays, and the jukebox is saved and loaded. The loaded jukebox leaves the track whose file
// is gone out, and plays the third again, with the repeats it had had; when the third's own file
// is gone by the load, the one after it, or none when it was the last; once the second's file is
// back, the same save loads all of them and plays the third. Then the third ends, and the playlist
// goes on from there.
TEST_F(UnplayableTrackTest, ALoadedJukeBoxPlaysTheEntryItsSaveNames)
{
    m_streams.push_back(StreamTrack("s4.wav"));
    const struct Case {
        const char* what;
        int tracks;
        bool repeat, shuffle;
        int thirdRepeats; // the third entry's repeat count, of which it has had one when saved
        const char* goneByTheLoad; // besides the second
        const char* loaded; // the track that plays after the load, "" for none
        std::set<std::string> after; // the tracks that may play once it ends, "" for none
    } cases[] = {
        {"four", 4, false, false, 0, nullptr, "s3.wav", {"s4.wav"}},
        {"four, repeat", 4, true, false, 0, nullptr, "s3.wav", {"s4.wav"}},
        {"three", 3, false, false, 0, nullptr, "s3.wav", {""}},
        {"three, repeat", 3, true, false, 0, nullptr, "s3.wav", {"s1.wav"}},
        {"four, shuffle", 4, false, true, 0, nullptr, "s3.wav", {"s1.wav", "s4.wav"}},
        {"three, shuffle", 3, false, true, 0, nullptr, "s3.wav", {"s1.wav"}},
        {"three, shuffle and repeat", 3, true, true, 0, nullptr, "s3.wav", {"s1.wav"}},
        {"four, the third played twice", 4, false, false, 2, nullptr, "s3.wav", {"s3.wav"}},
        {"four, the third played twice, repeat", 4, true, false, 1, nullptr, "s3.wav", {"s4.wav"}},
        {"four, the second back", 4, false, false, 0, "", "s3.wav", {"s4.wav"}},
        {"four, the third gone as well", 4, false, false, 0, "s3.wav", "s4.wav", {""}},
        {"three, the third gone as well", 3, false, false, 0, "s3.wav", "", {""}},
        {"three, the third gone as well, repeat", 3, true, false, 0, "s3.wav", "s1.wav", {"s1.wav"}},
    };
    auto playing = [](const Plaxen::JukeBox& box) -> std::string {
        if (!box.GetCurrentSource())
            return "";
        const std::string path = box.GetCurrentSource()->GetSound()->GetFileName().ToStd();
        return path.substr(path.find_last_of('\\') + 1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Core::MemoryFile file;
        {
            Core::SmartPtr<Plaxen::JukeBox> box(
                CORE_NEW Plaxen::JukeBox(std::vector<std::string>(m_streams.begin(), m_streams.begin() + c.tracks)));
            box->SetRepeat(c.repeat);
            box->SetShuffle(c.shuffle);
            if (c.thirdRepeats > 0) {
                Plaxen::Playlist* mine = box->CreatePlaylist("Mine");
                for (int i = 0; i < c.tracks; ++i)
                    mine->AddTrack(m_streams[static_cast<std::size_t>(i)], i == 2 ? c.thirdRepeats : 0);
                ASSERT_TRUE(box->SetCurrentPlaylist("Mine"));
            }
            DeleteTrack("s2.wav");
            ASSERT_TRUE(box->PlayTrack(c.shuffle ? 2 : 0));
            if (!c.shuffle)
                End(*box);
            if (c.thirdRepeats > 0)
                End(*box);
            ASSERT_EQ(playing(*box), "s3.wav");
            ASSERT_EQ(box->GetRepeatCounter(), c.thirdRepeats > 0 ? 1 : 0);
            file.WriteObject(box.Get());
            m_engine->ReleaseAll(); // as loading a saved game does first
        }
        if (c.goneByTheLoad && *c.goneByTheLoad)
            DeleteTrack(c.goneByTheLoad);
        else if (c.goneByTheLoad)
            StreamTrack("s2.wav");
        Core::SmartPtr<Plaxen::JukeBox> loaded(file.ReadObjectAs<Plaxen::JukeBox>());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(playing(*loaded), c.loaded);
        EXPECT_EQ(loaded->GetPlayingFlag(), *c.loaded != '\0');
        if (*c.loaded) {
            EXPECT_TRUE(m_engine->IsSourceActive(loaded->GetCurrentSource()));
            EXPECT_EQ(loaded->GetRepeatCounter(), std::string(c.loaded) == "s3.wav" && c.thirdRepeats > 0 ? 1 : 0);
            const auto& entries = loaded->GetCurrentPlaylist()->GetEntries();
            ASSERT_GE(loaded->GetCurrentTrack(), 0);
            EXPECT_EQ(entries[static_cast<std::size_t>(loaded->GetCurrentTrack())].sound,
                      loaded->GetCurrentSource()->GetSound());
            End(*loaded);
            EXPECT_EQ(c.after.count(playing(*loaded)), 1u) << playing(*loaded);
        }
        loaded->StopMusic();
        loaded->Update(0.01f);
        m_engine->ReleaseAll();
        for (const char* name : {"s2.wav", "s3.wav"})
            StreamTrack(name);
    }
}

} // namespace
