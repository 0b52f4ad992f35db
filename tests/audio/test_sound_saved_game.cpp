// Sound objects in whole saved games, loaded by a running game (null sound driver, offscreen
// window) the way a player's game loads them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/Plaxen_Sound.h"
#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "render/Renderer_Surface.h"
#include "script/Lua_ScriptEngine.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/framework/ObjectsTestSupport.h"

namespace {

using namespace AudioTest;

class SoundSavedGameTest : public ObjectsTest::GameFixture {
protected:
    void SetUp() override
    {
        if (!UseNullDriver())
            GTEST_SKIP() << "another OpenAL driver is in effect in this process";
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::filesystem::create_directories(folder / "Resources/Sounds");
    }
    // A level of one layer holding `count` sound objects of one file, in varied settings.
    void StartWithSounds(const char* file, int count)
    {
        const std::string path = Plaxen::Game::GetDirectory().ToStd() + "\\Resources\\Sounds\\" + file;
        StartGame([path, count](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            auto* layer = CORE_NEW Plaxen::Layer(0.0f);
            level->AddLayer(layer);
            for (int i = 0; i < count; ++i) {
                auto* sound = CORE_NEW Plaxen::Sound(path, i % 3, 5.0f + static_cast<float>(i % 7), i % 2 == 0, 0.0f, false);
                sound->SetVolume(0.25f * static_cast<float>(i % 4));
                sound->SetPitch(1.0f + 0.125f * static_cast<float>(i % 5));
                layer->AddGameObject(sound);
            }
            return level;
        });
        game->Frame();
    }
    std::vector<unsigned char> SaveToMemory()
    {
        Core::MemoryFile file;
        game->Save(file);
        return std::vector<unsigned char>(file.GetData(), file.GetData() + file.GetSize());
    }
    bool LoadFromMemory(const std::vector<unsigned char>& bytes)
    {
        Core::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return game->LoadSavedGame(file);
    }
    std::vector<Plaxen::Sound*> Sounds() const
    {
        std::vector<Plaxen::GameObject*> objects;
        for (unsigned l = 0; l < Level()->GetLayersCount(); ++l)
            Level()->GetLayer(l)->GetHeldObjects(objects);
        std::vector<Plaxen::Sound*> sounds;
        for (Plaxen::GameObject* object : objects)
            if (auto* sound = dynamic_cast<Plaxen::Sound*>(object))
                sounds.push_back(sound);
        return sounds;
    }
    static std::size_t Occurrences(const std::vector<unsigned char>& bytes, const std::string& text)
    {
        std::size_t found = 0;
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), text.begin(), text.end())) != bytes.end(); ++at)
            ++found;
        return found;
    }
};

// Two thousand sounds of one streamed file, loaded where a process may have 1,024 descriptors:
// every one gets its stream, sockets, images and saves still open, and a save made right after
// holds what was loaded.
TEST_F(SoundSavedGameTest, ASaveOfThousandsOfStreamedSoundsLoadsWholeAndLeavesDescriptorsForTheRest)
{
    constexpr int Count = 2000;
    // Saved while the file is short and loads whole; streamed once it has grown.
    WriteFile(folder / "Resources/Sounds/music.wav", MakeToneWav(8000, 0.1, 440.0));
    StartWithSounds("music.wav", Count);
    const std::vector<unsigned char> saved = SaveToMemory();
    ASSERT_EQ(Occurrences(saved, "music.wav"), static_cast<std::size_t>(Count));
    WriteFile(folder / "Resources/Sounds/music.wav", MakeSmallStreamWav());

    ScopedDescriptorLimit limit(1024);
    ASSERT_TRUE(limit.IsSet());
    ASSERT_TRUE(LoadFromMemory(saved));
    const std::vector<Plaxen::Sound*> sounds = Sounds();
    ASSERT_EQ(sounds.size(), static_cast<std::size_t>(Count));
    EXPECT_EQ(std::count_if(sounds.begin(), sounds.end(),
                            [](Plaxen::Sound* s) { return s->GetSoundBuffer() && s->GetSoundBuffer()->IsStreamed(); }),
              Count);

    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int socket = ::socket(AF_INET, type, 0);
        EXPECT_GE(socket, 0) << type;
        if (socket >= 0)
            ::close(socket);
    }
    Renderer::DecodedImage image;
    EXPECT_TRUE(Renderer::DecodeImageFile(ObjectsTest::ProgramFolder::SheetPath(), image));
    EXPECT_TRUE(game->WriteSavedGame(Plaxen::Game::GetSavesDirectory() + "\\after"));

    const std::vector<unsigned char> again = SaveToMemory();
    EXPECT_EQ(Occurrences(again, "music.wav"), static_cast<std::size_t>(Count));
    EXPECT_TRUE(again == saved);
}

} // namespace

namespace {

// A clone of a sound a script makes and destroys before any layer took it goes at the next frame
// of the running game, and one the script still means to add lives on.
TEST_F(SoundSavedGameTest, ASoundsCloneAScriptDestroysBeforeAnyLayerTookItGoesAtTheNextFrame)
{
    WriteFile(folder / "Resources/Sounds/beep.wav", MakeToneWav(8000, 0.1, 440.0));
    StartWithSounds("beep.wav", 1);
    lua_State* L = GetGlobalLuaState();
    Sounds().front()->PushToLua(L);
    lua_setglobal(L, "s");
    ASSERT_EQ(luaL_dostring(L, "gone = s:Clone(); gone:Destroy(); kept = s:Clone()"), 0);
    game->Frame();
    for (const auto& [name, state] : {std::pair{"gone", Core::LuaObjectState::Destroyed},
                                      std::pair{"kept", Core::LuaObjectState::Live}}) {
        lua_getglobal(L, name);
        Core::Base* object = nullptr;
        EXPECT_EQ(Core::ReadObjectFromLua(L, -1, object), state) << name;
        lua_pop(L, 1);
    }
}

} // namespace
