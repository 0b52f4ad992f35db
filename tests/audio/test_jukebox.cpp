#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/audio/JukeBoxFixture.h"
#include "tests/audio/QueuedChunks.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTest;

TEST_F(JukeBoxTest, TracksThatLoadFormTheDefaultPlaylist)
{
    std::vector<std::string> paths = m_paths;
    paths.insert(paths.begin() + 1, m_folder.string() + "\\Resources\\Sounds\\missing.wav");
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(paths));
    EXPECT_EQ(box->GetTracks().size(), 3u);
    ASSERT_NE(box->GetCurrentPlaylist(), nullptr);
    EXPECT_EQ(box->GetCurrentPlaylist()->GetName(), "Default");
    EXPECT_EQ(box->GetCurrentPlaylist()->GetEntries().size(), 3u);
    EXPECT_EQ(box->GetCurrentTrack(), -1);
    EXPECT_FALSE(box->IsPlaying());

    Core::SmartPtr<Core::Object> made(Core::ClassFactory::CreateObject("Plaxen::JukeBox"));
    EXPECT_STREQ(made->GetClassName(), "Plaxen::JukeBox");
    Core::SmartPtr<Core::Object> list(Core::ClassFactory::CreateObject("Plaxen::Playlist"));
    EXPECT_STREQ(list->GetClassName(), "Plaxen::Playlist");

    Plaxen::Playlist* mine = box->CreatePlaylist("Mine");
    EXPECT_TRUE(mine->AddTrack(m_paths[2], -3));
    EXPECT_EQ(mine->GetEntries()[0].repeatCount, 0);
    EXPECT_FALSE(mine->AddTrack("nothing.wav", 0));
    EXPECT_EQ(box->FindPlaylist("Mine"), mine);
    EXPECT_FALSE(box->SetCurrentPlaylist("Other"));
    EXPECT_TRUE(box->SetCurrentPlaylist("Mine"));
    EXPECT_EQ(box->GetCurrentPlaylist(), mine);
}

TEST_F(JukeBoxTest, CrossFadesIntoTheNextTrackOverTheFadeTime)
{
    WavLayout fiveSeconds;
    fiveSeconds.dataBytes = 5 * 44100;
    Plaxen::JukeBox box({Track("long1.wav", fiveSeconds), Track("long2.wav", fiveSeconds)});
    box.SetFadeTime(2.0f);
    box.SetMusicVolume(0.5f, 0.0f); // no track: the volume is not stored
    ASSERT_TRUE(box.PlayTrack(-1));
    Sound::SoundSource* first = box.GetCurrentSource();
    EXPECT_FLOAT_EQ(first->GetGain(), 0.0f);
    Run(box, 8, 0.125f);
    EXPECT_FLOAT_EQ(first->GetGain(), 0.5f);
    Run(box, 8, 0.125f); // up to the volume in two seconds
    EXPECT_FLOAT_EQ(first->GetGain(), 1.0f);

    Run(box, 7, 0.125f);
    EXPECT_EQ(box.GetCurrentSource(), first);
    Run(box, 1, 0.125f); // 3 s played, 2 s left: the cross-fade starts
    EXPECT_EQ(box.GetCurrentTrack(), 1);
    EXPECT_EQ(box.GetFadingSource(), first);
    Sound::SoundSource* second = box.GetCurrentSource();
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->GetGain(), 0.0625f); // both ramps took their first step
    Run(box, 7, 0.125f);
    EXPECT_FLOAT_EQ(second->GetGain(), 0.5f);
    EXPECT_FLOAT_EQ(first->GetGain(), 0.5f);
    Run(box, 9, 0.125f); // the first reaches silence at its end and is released
    EXPECT_FLOAT_EQ(second->GetGain(), 1.0f);
    EXPECT_EQ(box.GetFadingSource(), nullptr);
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 2u); // the default source and the second track
}

TEST_F(JukeBoxTest, RepeatsAnEntryThenMovesOnAndStops)
{
    Plaxen::JukeBox box(m_paths);
    Plaxen::Playlist* twice = box.CreatePlaylist("Twice");
    twice->AddTrack(m_paths[0], 2);
    twice->AddTrack(m_paths[1], 0);
    ASSERT_TRUE(box.SetCurrentPlaylist("Twice"));
    ASSERT_TRUE(box.PlayTrack(0));
    for (int repeat = 1; repeat <= 2; ++repeat) {
        Sound::SoundSource* source = box.GetCurrentSource();
        m_engine->StopSource(source); // as the streaming thread does when a track ends
        box.Update(0.1f);
        EXPECT_EQ(box.GetCurrentSource(), source);
        EXPECT_EQ(box.GetRepeatCounter(), repeat);
        EXPECT_TRUE(m_engine->IsSourceActive(source));
        EXPECT_FLOAT_EQ(source->GetGain(), 1.0f);
    }
    m_engine->StopSource(box.GetCurrentSource());
    box.Update(0.1f);
    EXPECT_EQ(box.GetCurrentTrack(), 1);
    box.NextTrack(); // already the last entry
    EXPECT_EQ(box.GetCurrentTrack(), 1);

    m_engine->StopSource(box.GetCurrentSource());
    box.Update(0.1f); // all played, no repeat: finished
    EXPECT_EQ(box.GetCurrentSource(), nullptr);
    EXPECT_TRUE(box.GetPlayingFlag());
    EXPECT_EQ(box.GetCurrentTrack(), 1);

    EXPECT_TRUE(box.PlayTrack(99)); // out of range without shuffle: the first entry
    EXPECT_EQ(box.GetCurrentTrack(), 0);
    box.StopMusic();
    EXPECT_EQ(box.GetCurrentTrack(), -1);
    EXPECT_FALSE(box.GetPlayingFlag());
    ASSERT_NE(box.GetFadingSource(), nullptr);
    box.Update(0.1f); // fade time 0: released at once
    EXPECT_EQ(box.GetFadingSource(), nullptr);
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 1u);
}

TEST_F(JukeBoxTest, ShuffleWithoutRepeatPlaysEveryEntryOnce)
{
    std::vector<std::string> four = m_paths;
    WavLayout layout;
    layout.dataBytes = 3 * 44100;
    four.push_back(Track("d.wav", layout));
    Plaxen::JukeBox box(four);
    box.SetShuffle(true);
    ASSERT_TRUE(box.PlayTrack(-1));
    std::vector<int> order{box.GetCurrentTrack()};
    while (box.GetCurrentSource()) {
        m_engine->StopSource(box.GetCurrentSource());
        box.Update(0.1f);
        if (box.GetCurrentSource())
            order.push_back(box.GetCurrentTrack());
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(JukeBoxTest, SavesFromTheResourceFolderOnAndResumesAfterLoad)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    Plaxen::Playlist* mine = box->CreatePlaylist("Mine");
    mine->AddTrack(m_paths[1], 1);
    mine->AddTrack(m_paths[2], 0);
    box->SetCurrentPlaylist("Mine");
    box->SetRepeat(true);
    box->SetFadeTime(0.5f);
    ASSERT_TRUE(box->PlayTrack(1));

    Core::MemoryFile file;
    file.WriteObject(box.Get());
    // The first track path is stored from "\Resources" on.
    const std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    EXPECT_NE(bytes.find("\\Resources\\Sounds\\a.wav"), std::string::npos);

    m_engine->ReleaseAll(); // as a level switch does before a saved game is read
    Core::SmartPtr<Plaxen::JukeBox> loaded(file.ReadObjectAs<Plaxen::JukeBox>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(file.HasError());
    EXPECT_EQ(loaded->GetTracks().size(), 3u);
    EXPECT_EQ(Describe(*loaded), "Default:a.wav/0,b.wav/0,c.wav/0;Mine:b.wav/1,c.wav/0;current Mine");
    ASSERT_NE(loaded->GetCurrentPlaylist(), nullptr);
    EXPECT_EQ(loaded->GetCurrentPlaylist()->GetName(), "Mine");
    EXPECT_EQ(loaded->GetCurrentPlaylist()->GetOwner(), loaded.Get());
    ASSERT_EQ(loaded->GetCurrentPlaylist()->GetEntries().size(), 2u);
    EXPECT_EQ(loaded->GetCurrentPlaylist()->GetEntries()[0].repeatCount, 1);
    EXPECT_TRUE(loaded->GetRepeat());
    EXPECT_FLOAT_EQ(loaded->GetFadeTime(), 0.5f);
    EXPECT_EQ(loaded->GetCurrentTrack(), 1);
    EXPECT_TRUE(loaded->IsPlaying());
}

TEST_F(JukeBoxTest, ALoadedSaveOpensNoTrackOutsideTheGameFolder)
{
    // A track reached through "..": saved as it is, then read back from the save.
    WavLayout oneSecond;
    oneSecond.dataBytes = 44100;
    WriteFile(m_folder / "outside.wav", MakeWav(oneSecond));
    const std::string up = m_folder.string() + "\\Resources\\..\\outside.wav";
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox({up, m_paths[0]}));
    ASSERT_EQ(box->GetTracks().size(), 2u);
    Core::MemoryFile file;
    file.WriteObject(box.Get());
    m_engine->ReleaseAll();
    Core::SmartPtr<Plaxen::JukeBox> loaded(file.ReadObjectAs<Plaxen::JukeBox>());
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(file.HasError());
    ASSERT_EQ(loaded->GetTracks().size(), 1u);
    EXPECT_EQ(Describe(*loaded), "Default:a.wav/0;current Default");
}

TEST_F(JukeBoxTest, SaveAndLoadGiveBackExactlyThePlaylistsSaved)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    Plaxen::Playlist* mine = box->CreatePlaylist("Mine");
    mine->AddTrack(m_paths[2], 3);
    const std::string saved = Describe(*box);
    EXPECT_EQ(saved, "Default:a.wav/0,b.wav/0,c.wav/0;Mine:c.wav/3;current Default");
    for (int cycle = 1; cycle <= 3; ++cycle) {
        Core::MemoryFile file;
        file.WriteObject(box.Get());
        m_engine->ReleaseAll();
        box = file.ReadObjectAs<Plaxen::JukeBox>();
        ASSERT_TRUE(box);
        ASSERT_FALSE(file.HasError());
        EXPECT_EQ(Describe(*box), saved) << "cycle " << cycle;
        for (const Plaxen::Playlist* playlist : Playlists(*box))
            EXPECT_EQ(playlist->GetOwner(), box.Get());
    }

    // Saved below another game folder, "Default" (which holds full paths) finds its tracks below
    // the folder the game now runs from.
    Core::MemoryFile file;
    file.WriteObject(box.Get());
    const fs::path moved = m_folder / "moved";
    fs::create_directories(moved / "Resources" / "Sounds");
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        fs::copy_file(m_folder / "Resources" / "Sounds" / name, moved / "Resources" / "Sounds" / name);
    PAL::SetApplicationDirectory(moved.c_str());
    m_engine->ReleaseAll();
    Core::SmartPtr<Plaxen::JukeBox> elsewhere(file.ReadObjectAs<Plaxen::JukeBox>());
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(Describe(*elsewhere), saved);
    for (const auto& entry : elsewhere->FindPlaylist("Default")->GetEntries())
        EXPECT_EQ(entry.trackName.ToStd().rfind(moved.string(), 0), 0u) << entry.trackName.ToStd();
}

TEST_F(JukeBoxTest, APlaylistBelongsToTheJukeBoxThatLoadsItWhateverOwnerTheSaveNames)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    Core::MemoryFile honest;
    honest.WriteObject(box.Get());
    std::string bytes(reinterpret_cast<const char*>(honest.GetData()), honest.GetSize());

    // A second, empty jukebox stored inline as the owner of "Default" in place of the reference
    // to the jukebox being loaded.
    Core::SmartPtr<Plaxen::JukeBox> stranger(CORE_NEW Plaxen::JukeBox());
    Core::MemoryFile strangerFile;
    strangerFile.WriteObject(stranger.Get());
    const std::string strangerBytes(reinterpret_cast<const char*>(strangerFile.GetData()), strangerFile.GetSize());
    const std::string header = strangerBytes.substr(0, strangerBytes.size() - Saved(*stranger).size());
    const std::size_t owner = bytes.find(header, 1); // the first one is the jukebox itself
    ASSERT_NE(owner, std::string::npos);
    std::string inlineOwner = header;
    inlineOwner.replace(inlineOwner.size() - 4, 4, std::string("\x63\0\0\0", 4)); // an id of its own
    bytes.replace(owner, header.size(), inlineOwner + Saved(*stranger));

    Core::SmartPtr<Plaxen::JukeBox> loaded;
    {
        Core::MemoryFile crafted(bytes.data(), static_cast<uint32_t>(bytes.size()));
        loaded = crafted.ReadObjectAs<Plaxen::JukeBox>();
        ASSERT_TRUE(loaded);
        ASSERT_FALSE(crafted.HasError());
    } // the stream and the stranger it made are gone
    Core::MemoryFile again; // writes each playlist's owner
    again.WriteObject(loaded.Get());
    ASSERT_EQ(loaded->GetPlaylistCount(), 1u);
    EXPECT_EQ(loaded->GetCurrentPlaylist()->GetOwner(), loaded.Get());
    EXPECT_EQ(Describe(*loaded), "Default:a.wav/0,b.wav/0,c.wav/0;current Default");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetSize()),
              std::string(reinterpret_cast<const char*>(honest.GetData()), honest.GetSize()));
}

TEST_F(JukeBoxTest, StoredPositionsOutsideThePlaylistAreRefusedOnLoad)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    Core::MemoryFile file;
    file.WriteObject(box.Get());
    const std::string honest(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    // The jukebox's record ends with the index, the repeat counter, three flags, five floats
    // and a flag.
    const std::size_t index = honest.size() - 32;
    const std::size_t counter = index + 4;
    struct Case {
        int32_t index, counter, loadedIndex, loadedCounter;
    };
    for (const Case& c : {Case{INT32_MAX, 0, -1, 0}, Case{INT32_MIN, 0, -1, 0}, Case{3, 0, -1, 0},
                          Case{-2, 0, -1, 0}, Case{1, INT32_MIN, 1, 0}, Case{-1, 1, -1, 1}}) {
        std::string bytes = honest;
        std::memcpy(bytes.data() + index, &c.index, 4);
        std::memcpy(bytes.data() + counter, &c.counter, 4);
        Core::MemoryFile crafted(bytes.data(), static_cast<uint32_t>(bytes.size()));
        Core::SmartPtr<Plaxen::JukeBox> loaded(crafted.ReadObjectAs<Plaxen::JukeBox>());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetCurrentTrack(), c.loadedIndex) << c.index;
        EXPECT_EQ(loaded->GetRepeatCounter(), c.loadedCounter) << c.counter;
        // Stepping from the index loaded: back (none before the first), then on.
        loaded->PreviousTrack();
        loaded->NextTrack();
        EXPECT_EQ(loaded->GetCurrentTrack(), std::max(c.loadedIndex, 0)) << c.index;
        loaded->StopMusic();
        m_engine->ReleaseAll();
    }
}

TEST_F(JukeBoxTest, ATrackListedManyTimesIsLoadedOnce)
{
    auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    WavLayout streamed;
    streamed.dataBytes = Plaxen::JukeBox::StreamThreshold + 44100;
    const std::vector<std::string> listed(600, Track("music.wav", streamed));
    const auto before = openFiles();
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(listed));
    EXPECT_EQ(openFiles(), before); // a streamed track holds its file only while it plays
    EXPECT_EQ(m_engine->GetSoundCount(), 1u);
    ASSERT_EQ(box->GetTracks().size(), 600u);
    EXPECT_EQ(box->GetTracks()[599], box->GetTracks()[0]);
    EXPECT_EQ(box->FindPlaylist("Default")->GetEntries().size(), 600u);
    ASSERT_TRUE(box->PlayTrack(0));
    box->NextTrack(); // the same sound again: no fade against itself
    EXPECT_EQ(box->GetFadingSource(), nullptr);
    EXPECT_EQ(box->GetCurrentTrack(), 1);
    box->StopMusic();

    // The save lists the track as often as the jukebox does and loads back the same way.
    Core::MemoryFile file;
    file.WriteObject(box.Get());
    const std::string saved = Saved(*box);
    m_engine->ReleaseAll();
    Core::SmartPtr<Plaxen::JukeBox> loaded(file.ReadObjectAs<Plaxen::JukeBox>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(m_engine->GetSoundCount(), 1u);
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(Saved(*loaded), saved);
}

TEST_F(JukeBoxTest, ScriptsDriveTheJukeBox)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    lua_State* L = ScriptsSee(*box);
    ASSERT_EQ(luaL_dostring(L, "box:SetFadeTime(-1)\n"
                               "fade = box:GetFadeTime()\n"
                               "box:PlayMusic(2)\n"
                               "track = box:GetCurrentTrack()\n"
                               "playing = box:IsPlaying()\n"
                               "missing = box:SetCurrentPlaylist('none')\n"
                               "box:SetRepeat()\n"
                               "box:SetMusicVolume(0.5)\n"
                               "box:SetMusicVolume(1 / 0)\n"
                               "box:SetMusicVolume(0 / 0)\n"
                               "box:SetMusicVolume(0.25, 0 / 0)\n"),
              0)
        << lua_tostring(L, -1);
    lua_getglobal(L, "fade");
    lua_getglobal(L, "track");
    lua_getglobal(L, "playing");
    lua_getglobal(L, "missing");
    EXPECT_EQ(lua_tonumber(L, -4), 0);
    EXPECT_EQ(lua_tonumber(L, -3), 2);
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_isboolean(L, -1) && !lua_toboolean(L, -1));
    box->Update(0.1f); // the volume reaches the track: values that are not finite were refused
    EXPECT_FLOAT_EQ(box->GetMusicVolume(), 0.5f);
    ShutdownScriptEngine();
}

TEST_F(JukeBoxTest, AScriptsTrackNumberNoTrackHasPlaysTheFirst)
{
    Core::SmartPtr<Plaxen::JukeBox> box(CORE_NEW Plaxen::JukeBox(m_paths));
    lua_State* L = ScriptsSee(*box);
    struct Case {
        const char* number;
        int track;
    };
    for (const Case& c : {Case{"0 / 0", 0}, Case{"1e300", 0}, Case{"-1e300", 0}, Case{"2 ^ 32 + 1", 0},
                          Case{"1.9", 1}}) {
        SCOPED_TRACE(c.number);
        const std::string chunk = std::string("box:PlayMusic(2)\nbox:PlayMusic(") + c.number + ")\n";
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
        EXPECT_EQ(box->GetCurrentTrack(), c.track);
    }
    box->StopMusic();
    ShutdownScriptEngine();
}

} // namespace

// Music paused and rewound stays on its track and plays it again from its start, whether the
// track streams or was loaded whole; it is not taken for a track that ended, and it moves on
// once it has played on and ended.
TEST_F(JukeBoxTest, PausedMusicRewoundStaysOnItsTrack)
{
    for (bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "loaded whole");
        const std::string first = streamed ? StreamTrack("first.wav") : m_paths[0];
        Plaxen::JukeBox box({first, m_paths[1]});
        ASSERT_TRUE(box.PlayTrack(0));
        Sound::SoundSource* source = box.GetCurrentSource();
        ASSERT_EQ(source->GetKind(), streamed ? Sound::SoundSource::Streamed : Sound::SoundSource::Static);
        Run(box, 3);
        box.PauseMusic();
        m_engine->GetOneShotSourceCount(); // a streaming pass under way is over once the lock is free
        Queued queued;
        box.RewindMusic();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // several streaming passes
        Run(box, 3);
        EXPECT_EQ(box.GetCurrentTrack(), 0);
        ASSERT_EQ(box.GetCurrentSource(), source);
        EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
        if (streamed) {
            const std::vector<Chunk> file = FileChunks(Core::String(first), source->GetSound()->GetChunkSize());
            ASSERT_FALSE(queued.Since(0).empty());
            EXPECT_TRUE(queued.Since(0).front() == file.front());
        }
        // Played on and then ended, it moves on as any track does.
        ASSERT_TRUE(m_engine->PlaySource(source));
        Run(box, 1);
        ASSERT_TRUE(m_engine->StopSource(source));
        Run(box, 1);
        EXPECT_EQ(box.GetCurrentTrack(), 1);
    }
}

// Music paused on a streamed track keeps the track's file: whatever becomes of the file on disk
// while the music stands paused (replaced by another, or deleted), rewound, it plays its track
// again from its start.
TEST_F(JukeBoxTest, PausedMusicRewoundPlaysItsTrackWhateverBecameOfItsFile)
{
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "replaced");
        const std::string first = StreamTrack("first.wav");
        Plaxen::JukeBox box({first, m_paths[1]});
        ASSERT_TRUE(box.PlayTrack(0));
        Sound::SoundSource* source = box.GetCurrentSource();
        const std::vector<Chunk> file = FileChunks(Core::String(first), source->GetSound()->GetChunkSize());
        Run(box, 3);
        box.PauseMusic();
        ASSERT_TRUE(AwaitStreamingPass(*m_engine, m_folder));
        if (deleted) {
            DeleteTrack("first.wav");
        } else {
            WavLayout other; // the same format and length, another sound
            other.rate = 8000;
            other.bits = 8;
            other.dataBytes = 262144;
            other.oddChunkBeforeData = 2;
            WriteFile(m_folder / "other.wav", MakeWav(other));
            std::filesystem::rename(m_folder / "other.wav", m_folder / "Resources" / "Sounds" / "first.wav");
        }
        Queued queued;
        box.RewindMusic();
        Run(box, 3);
        EXPECT_EQ(box.GetCurrentTrack(), 0);
        ASSERT_EQ(box.GetCurrentSource(), source);
        EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
        ASSERT_FALSE(queued.Since(0).empty());
        EXPECT_TRUE(queued.Since(0).front() == file.front());
        box.StopMusic();
        Run(box, 1);
        m_engine->ReleaseSource(source);
    }
}

// A paused track that the game stops through the engine has ended: the jukebox moves on to the
// next, streamed or loaded whole, with or without a fade.
TEST_F(JukeBoxTest, APausedTrackStoppedThroughTheEngineMovesOn)
{
    const std::vector<std::string> streamed = {StreamTrack("s1.wav"), StreamTrack("s2.wav"), StreamTrack("s3.wav")};
    for (bool streams : {true, false}) {
        for (float fade : {0.0f, 0.5f}) {
            SCOPED_TRACE(std::string(streams ? "streamed" : "loaded whole") + ", fade " + std::to_string(fade));
            Plaxen::JukeBox box(streams ? streamed : m_paths);
            box.SetFadeTime(fade);
            ASSERT_TRUE(box.PlayTrack(1));
            Run(box, 2);
            box.PauseMusic();
            Run(box, 2);
            Sound::SoundSource* paused = box.GetCurrentSource();
            ASSERT_TRUE(m_engine->StopSource(paused));
            Run(box, 2);
            EXPECT_EQ(box.GetCurrentTrack(), 2);
            ASSERT_NE(box.GetCurrentSource(), nullptr);
            EXPECT_EQ(box.GetCurrentSource()->GetSound(), box.GetCurrentPlaylist()->GetEntries()[2].sound);
            EXPECT_TRUE(box.IsPlaying());
            box.StopMusic();
            Run(box, 1);
        }
    }
}

// With a streaming thread that comes round every 1.5 s to tracks queued a second ahead, a playing
// track stands dry for half of each period. Rewound then, the music plays on its track from its
// start; paused then, it stays quiet on its track until it is played again.
TEST_F(JukeBoxTest, MusicOnATrackThatStandsDryRewindsAndPausesAsAnyMusic)
{
    m_engine.reset();
    m_engine = std::make_unique<Sound::SoundEngine>();
    ASSERT_TRUE(m_engine->Init(-1, 1500));
    const std::string first = StreamTrack("first.wav");
    Plaxen::JukeBox box({first, StreamTrack("second.wav")});
    Queued queued;
    ASSERT_TRUE(box.PlayTrack(0));
    Sound::SoundSource* source = box.GetCurrentSource();
    const std::vector<Chunk> file = FileChunks(Core::String(first), source->GetSound()->GetChunkSize());
    auto dry = [&] { return m_engine->IsSourceActive(source) && !m_engine->IsSourcePlaying(source); };

    ASSERT_TRUE(Eventually(dry));
    const std::size_t mark = queued.Count();
    box.RewindMusic();
    Run(box, 5);
    EXPECT_EQ(box.GetCurrentTrack(), 0);
    ASSERT_EQ(box.GetCurrentSource(), source);
    EXPECT_TRUE(Eventually([&] { return box.IsPlaying(); }));
    std::vector<Chunk> heard = queued.Since(mark);
    heard.erase(heard.begin(), std::find(heard.begin(), heard.end(), file.front())); // a pass just before
    ASSERT_GE(heard.size(), 2u);
    EXPECT_TRUE(heard[0] == file[0] && heard[1] == file[1]);

    ASSERT_TRUE(Eventually(dry));
    box.PauseMusic();
    m_engine->GetOneShotSourceCount(); // a streaming pass under way is over once the lock is free
    const std::size_t paused = queued.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600)); // a pass, on an idle machine
    Run(box, 5);
    EXPECT_EQ(queued.Since(paused).size(), 0u);
    EXPECT_FALSE(box.IsPlaying());
    EXPECT_EQ(box.GetCurrentTrack(), 0);
    ASSERT_EQ(box.GetCurrentSource(), source);
    ASSERT_TRUE(source->SetPitch(0.0f)); // held where it stands: it cannot run dry before it is asked
    ASSERT_TRUE(m_engine->PlaySource(source));
    EXPECT_TRUE(box.IsPlaying());
    ASSERT_TRUE(source->SetPitch(1.0f));
    // It plays on where it stood: the chunk after the last one queued before the pause.
    const std::vector<Chunk> before = queued.Since(0);
    const auto last = std::find(file.begin(), file.end(), before.at(paused - 1));
    ASSERT_TRUE(last != file.end() && last + 1 != file.end());
    // A pause that came as a pass refilled it holds the chunks that pass queued: the next comes
    // once they are played.
    ASSERT_TRUE(Eventually([&] { return !queued.Since(paused).empty(); }));
    EXPECT_TRUE(queued.Since(paused).front() == *(last + 1));
    box.StopMusic();
    Run(box, 1);
}

// Music on a streamed track paused and rewound, paused again at once and, a moment later, rewound
// again plays its track from the start once: the second rewind finds the start already queued and
// the decoder goes on after it, with or without a fade.
TEST_F(JukeBoxTest, MusicRewoundTwiceWhilePausedPlaysItsStartOnce)
{
    const std::string eight = WriteRamp(m_folder / "Resources" / "Sounds" / "eight.wav", 8.0);
    for (float fade : {0.0f, 0.5f}) {
        SCOPED_TRACE("fade " + std::to_string(fade));
        Plaxen::JukeBox box({eight, m_paths[1]});
        box.SetFadeTime(fade);
        ASSERT_TRUE(box.PlayTrack(0));
        Sound::SoundSource* source = box.GetCurrentSource();
        ASSERT_EQ(source->GetKind(), Sound::SoundSource::Streamed);
        const std::vector<Chunk> file = FileChunks(Core::String(eight), source->GetSound()->GetChunkSize());
        ASSERT_GE(file.size(), 5u);
        Run(box, 6);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Queued queued;
        std::size_t rewound = 0;
        ASSERT_TRUE(RewoundAndPausedBeforeAPass(source->GetName(), [&] {
            rewound = queued.Count();
            box.PauseMusic();
            box.RewindMusic();
            box.PauseMusic();
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        box.RewindMusic();
        ASSERT_TRUE(Eventually([&] {
            box.Update(0.01f);
            return queued.OnSource(source->GetName(), rewound).size() >= 5;
        }));
        const std::vector<Chunk> heard = queued.OnSource(source->GetName(), rewound);
        std::string order; // which chunks of the file were queued, in order
        for (const Chunk& chunk : heard)
            order += std::to_string(std::find(file.begin(), file.end(), chunk) - file.begin()) + " ";
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_TRUE(heard[i] == file[i]) << "queued since the first rewind: " << order;
        EXPECT_EQ(box.GetCurrentTrack(), 0);
        box.StopMusic();
        Run(box, 1);
    }
}
