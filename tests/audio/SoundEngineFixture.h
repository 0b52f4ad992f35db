#pragma once
// Sound files in a folder of the test's own, and a sound engine on the null driver (silent, real
// time) to load and play them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "audio/Sound_Engine.h"
#include "tests/audio/AudioTestSupport.h"

namespace AudioTest {

class SoundFiles : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("sound_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    Core::String Wav(const std::string& name, const WavLayout& layout)
    {
        return Core::String(WriteFile(m_folder / name, MakeWav(layout)));
    }
    std::filesystem::path m_folder;
};

class SoundEngineTest : public SoundFiles {
protected:
    void SetUp() override
    {
        if (!UseNullDriver())
            GTEST_SKIP() << "another OpenAL driver is in effect in this process";
        SoundFiles::SetUp();
        m_engine = std::make_unique<Sound::SoundEngine>();
        ASSERT_TRUE(m_engine->Init(-1, 30));
    }
    std::unique_ptr<Sound::SoundEngine> m_engine;
};

} // namespace AudioTest
