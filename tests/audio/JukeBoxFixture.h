#pragma once
// A jukebox on the null driver (silent, real time), with three tracks of three seconds below
// the resource folder of a game folder of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/Plaxen_Jukebox.h"
#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "tests/audio/AudioTestSupport.h"

namespace AudioTest {

class JukeBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!UseNullDriver())
            GTEST_SKIP() << "another OpenAL driver is in effect in this process";
        m_folder = std::filesystem::temp_directory_path() / ("jukebox_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "Resources" / "Sounds");
        PAL::SetApplicationDirectory(m_folder.c_str());
        m_engine = std::make_unique<Sound::SoundEngine>();
        ASSERT_TRUE(m_engine->Init(-1, 30));
        WavLayout threeSeconds;
        threeSeconds.dataBytes = 3 * 44100;
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            m_paths.push_back(Track(name, threeSeconds));
    }
    void TearDown() override
    {
        m_engine.reset();
        PAL::SetApplicationDirectory(nullptr);
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }
    // Starts the script engine with the jukebox as the global `box`.
    static lua_State* ScriptsSee(Plaxen::JukeBox& box)
    {
        InitScriptEngine();
        lua_State* L = GetGlobalLuaState();
        box.PushToLua(L);
        lua_setglobal(L, "box");
        return L;
    }
    // Writes a track below the resource folder and returns its program path.
    std::string Track(const char* name, const WavLayout& layout)
    {
        WriteFile(m_folder / "Resources" / "Sounds" / name, MakeWav(layout));
        return m_folder.string() + "\\Resources\\Sounds\\" + name;
    }
    // The playlists in order, each "name:track/repeat,...", then the current one.
    static std::vector<const Plaxen::Playlist*> Playlists(const Plaxen::JukeBox& box)
    {
        std::vector<const Plaxen::Playlist*> lists;
        for (const char* name : {"Default", "Mine", "Twice"})
            if (const Plaxen::Playlist* list = box.FindPlaylist(name))
                lists.push_back(list);
        return lists;
    }
    static std::string Describe(const Plaxen::JukeBox& box)
    {
        std::string text;
        EXPECT_EQ(Playlists(box).size(), box.GetPlaylistCount());
        for (const Plaxen::Playlist* list : Playlists(box)) {
            text += list->GetName().ToStd() + ":";
            for (const auto& entry : list->GetEntries()) {
                const std::string name = entry.trackName.ToStd();
                text += name.substr(name.find_last_of("\\/") + 1) + "/" + std::to_string(entry.repeatCount) + ",";
            }
            text.back() = ';';
        }
        return text + "current " + (box.GetCurrentPlaylist() ? box.GetCurrentPlaylist()->GetName().ToStd() : "none");
    }
    // An object's own stored state, without the stream's header.
    static std::string Saved(Core::Object& object)
    {
        Core::MemoryFile file;
        object.Save(file);
        return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    }
    static void Run(Plaxen::JukeBox& box, int frames, float dt = 0.1f)
    {
        for (int i = 0; i < frames; ++i)
            box.Update(dt);
    }
    // A track of 33 s that streams: its file is opened only while it plays.
    std::string StreamTrack(const char* name)
    {
        WriteFile(m_folder / "Resources" / "Sounds" / name, MakeSmallStreamWav());
        return m_folder.string() + "\\Resources\\Sounds\\" + name;
    }
    void DeleteTrack(const char* name) { std::filesystem::remove(m_folder / "Resources" / "Sounds" / name); }
    // The current track ends, as the streaming thread stops a track that has run out, and the
    // next frame sees it.
    void End(Plaxen::JukeBox& box)
    {
        m_engine->StopSource(box.GetCurrentSource());
        box.Update(0.01f);
    }

    std::filesystem::path m_folder;
    std::unique_ptr<Sound::SoundEngine> m_engine;
    std::vector<std::string> m_paths;
};

} // namespace AudioTest
