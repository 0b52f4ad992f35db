// The framework's sound object on the null driver (silent, real time): loading and sharing,
// playing and releasing its source, placing it by its positional mode, saving, loading, cloning,
// network synchronisation and its script methods.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "audio/Plaxen_Sound.h"
#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTest;
using Plaxen::Sound;

ALint SampleOffset(::Sound::SoundSource* source)
{
    ALint offset = -1;
    alGetSourcei(source->GetName(), AL_SAMPLE_OFFSET, &offset);
    return offset;
}

// Holds a playing sound all but still once it is past its first 0.2 s (4,410 samples at 22,050 Hz)
// and before its middle, so that however late the next calls come it has neither ended nor gone
// round (at pitch 0.001 the half left takes minutes); a try the machine held past its middle or end
// first is played again from its start. The offset it is held at, 0 when no try got there.
ALint HoldPastAFifth(Sound& sound)
{
    for (int i = 0; i < 5; ++i) {
        ::Sound::SoundSource* source = sound.GetSource();
        if (!source || !Eventually([&] { return SampleOffset(source) > 4410 || !sound.IsPlaying(); }))
            return 0;
        sound.SetPitch(0.001f);
        const ALint reached = SampleOffset(source);
        if (reached > 4410 && reached < 11025 && sound.IsPlaying())
            return reached;
        sound.SetPitch(1.0f);
        sound.Play(true);
    }
    return 0;
}

class SoundObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!UseNullDriver())
            GTEST_SKIP() << "another OpenAL driver is in effect in this process";
        m_folder = fs::temp_directory_path() / ("sound_object_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "Resources" / "Sounds");
        fs::create_directories(m_folder / "Resources" / "Scripts");
        PAL::SetApplicationDirectory(m_folder.c_str());
        m_engine = std::make_unique<::Sound::SoundEngine>();
        ASSERT_TRUE(m_engine->Init(-1, 30));
        m_beep = Resource("beep.wav", MakeToneWav(22050, 1.0, 440.0));  // 44,100 bytes: static
        m_blip = Resource("blip.wav", MakeToneWav(22050, 0.05, 880.0)); // ends at once
        m_music = Resource("music.wav", MakeToneWav(22050, 6.0, 220.0)); // 264,600 bytes: streamed
    }
    void TearDown() override
    {
        m_engine.reset();
        PAL::SetApplicationDirectory(nullptr);
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }
    // Writes a sound below the resource folder and returns its program path.
    std::string Resource(const char* name, const std::vector<unsigned char>& bytes)
    {
        WriteFile(m_folder / "Resources" / "Sounds" / name, bytes);
        return m_folder.string() + "\\Resources\\Sounds\\" + name;
    }
    static Core::SmartPtr<Sound> Make(const std::string& path, int mode = 0, float distance = 10.0f,
                                      bool looping = false, float split = 0.0f, bool loadFully = false)
    {
        return Core::SmartPtr<Sound>(CORE_NEW Sound(path, mode, distance, looping, split, loadFully));
    }

    fs::path m_folder;
    std::unique_ptr<::Sound::SoundEngine> m_engine;
    std::string m_beep, m_blip, m_music;
};

TEST_F(SoundObjectTest, SmallFilesAreSharedLargeOnesStreamEachTheirOwn)
{
    auto a = Make(m_beep);
    auto b = Make(m_beep);
    auto split = Make(m_beep, 0, 10.0f, true, 0.5f);
    auto split2 = Make(m_beep, 0, 10.0f, true, 0.5f);
    ASSERT_NE(a->GetSoundBuffer(), nullptr);
    EXPECT_EQ(a->GetSoundBuffer(), b->GetSoundBuffer());
    EXPECT_NE(split->GetSoundBuffer(), a->GetSoundBuffer());
    EXPECT_EQ(split->GetSoundBuffer(), split2->GetSoundBuffer());
    EXPECT_EQ(split->GetSoundBuffer()->GetBufferCount(), 2u);
    EXPECT_EQ(a->GetFileName(), Core::String(m_beep));

    auto streamA = Make(m_music);
    auto streamB = Make(m_music);
    auto whole = Make(m_music, 0, 10.0f, false, 0.0f, true);
    EXPECT_TRUE(streamA->GetSoundBuffer()->IsStreamed());
    EXPECT_NE(streamA->GetSoundBuffer(), streamB->GetSoundBuffer());
    EXPECT_FALSE(whole->GetSoundBuffer()->IsStreamed());
    EXPECT_EQ(m_engine->GetSoundCount(), 5u);

    // A missing file leaves an object that answers false and stays silent, and keeps its path.
    const std::string none = m_folder.string() + "\\Resources\\Sounds\\none.wav";
    auto missing = Make(none);
    EXPECT_EQ(missing->GetSoundBuffer(), nullptr);
    EXPECT_EQ(missing->GetFileName(), Core::String(none));
    EXPECT_FALSE(missing->Play(false));
    EXPECT_EQ(missing->GetSource(), nullptr);
    missing->UpdateFrame(0.016f);
    EXPECT_FLOAT_EQ(missing->GetVolume(), 1.0f);
}

TEST_F(SoundObjectTest, PlayKeepsOrRestartsThenStopAndTheEndReleaseTheSource)
{
    auto sound = Make(m_beep);
    EXPECT_EQ(sound->GetSource(), nullptr);
    ASSERT_TRUE(sound->Play(false));
    ::Sound::SoundSource* source = sound->GetSource();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->IsRelative());
    EXPECT_TRUE(sound->IsPlaying());
    const ALint reached = HoldPastAFifth(*sound);
    ASSERT_GT(reached, 4410);

    ASSERT_TRUE(sound->Play(false)); // goes on
    EXPECT_EQ(sound->GetSource(), source);
    EXPECT_GE(SampleOffset(source), reached);
    ASSERT_TRUE(sound->Play(true)); // starts over
    EXPECT_LT(SampleOffset(source), 4410);
    sound->SetPitch(1.0f);

    // Paused, the source survives frames and play resumes it.
    sound->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sound->UpdateFrame(0.1f);
    EXPECT_EQ(sound->GetSource(), source);
    EXPECT_FALSE(sound->IsPlaying());
    ASSERT_TRUE(sound->Play(false));
    EXPECT_TRUE(sound->IsPlaying());

    sound->Stop();
    sound->UpdateFrame(0.016f);
    EXPECT_EQ(sound->GetSource(), nullptr);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 1u); // the engine's default source only

    // A sound that ends by itself is released at the first frame after the engine marks it.
    auto blip = Make(m_blip);
    ASSERT_TRUE(blip->Play(false));
    EXPECT_TRUE(Eventually([&] {
        blip->UpdateFrame(0.005f);
        return blip->GetSource() == nullptr;
    }));
    ASSERT_TRUE(blip->Play(false)); // a new source
    EXPECT_NE(blip->GetSource(), nullptr);
}

TEST_F(SoundObjectTest, VolumePitchAndLoopingReachTheSourceAndBadValuesAreIgnored)
{
    auto sound = Make(m_beep);
    sound->SetVolume(0.5f);
    sound->SetPitch(1.5f);
    sound->SetVolume(-1.0f);
    sound->SetPitch(0.0f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound->GetPitch(), 1.5f);
    sound->SetLooping(true);
    ASSERT_TRUE(sound->Play(false));
    ::Sound::SoundSource* source = sound->GetSource();
    EXPECT_FLOAT_EQ(source->GetGain(), 0.5f);
    EXPECT_FLOAT_EQ(source->GetPitch(), 1.5f);
    EXPECT_TRUE(source->GetLooping());
    sound->SetVolume(0.25f);
    EXPECT_FLOAT_EQ(source->GetGain(), 0.25f);
    EXPECT_FLOAT_EQ(sound->GetVolume(), 0.25f);

    // Destroying a sound stops it, and leaving its layer gives its source back.
    Core::SmartPtr<Plaxen::Layer> layer(CORE_NEW Plaxen::Layer(0.0f));
    layer->AddGameObject(sound.Get());
    layer->Update(0.016f);
    sound->Destroy();
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(sound->IsDestroyRequested());
    layer->Update(0.016f);
    EXPECT_EQ(sound->GetSource(), nullptr);
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 1u);
}

// What OpenAL itself holds for a float property of the source.
float AlFloat(::Sound::SoundSource* source, ALenum parameter)
{
    ALfloat value = -1.0f;
    alGetSourcef(source->GetName(), parameter, &value);
    return value;
}

TEST_F(SoundObjectTest, NoSourceIsLouderThanTheMasterVolumeAndValuesThatAreNotFiniteAreRefused)
{
    auto sound = Make(m_beep, Sound::OwnLayerPlane);
    sound->SetVolume(5.0f);
    ASSERT_TRUE(sound->Play(false));
    ::Sound::SoundSource* source = sound->GetSource();
    EXPECT_FLOAT_EQ(sound->GetVolume(), 5.0f); // kept as asked
    EXPECT_FLOAT_EQ(AlFloat(source, AL_GAIN), 1.0f);
    sound->SetVolume(0.5f);
    sound->SetPitch(1.25f);
    sound->SetIntensity(20.0f);
    sound->UpdateFrame(0.016f);

    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (float value : bad) {
        sound->SetVolume(value);
        sound->SetPitch(value);
        sound->SetIntensity(value);
        sound->SetPosition(value, 1.0f);
        sound->UpdateFrame(0.016f);
        EXPECT_FLOAT_EQ(sound->GetVolume(), 0.5f) << value;
        EXPECT_FLOAT_EQ(sound->GetPitch(), 1.25f) << value;
        EXPECT_FLOAT_EQ(sound->GetIntensity(), 20.0f) << value;
        EXPECT_FLOAT_EQ(AlFloat(source, AL_GAIN), 0.5f) << value;
        EXPECT_FLOAT_EQ(AlFloat(source, AL_PITCH), 1.25f) << value;
        EXPECT_FLOAT_EQ(AlFloat(source, AL_REFERENCE_DISTANCE), 20.0f) << value;
        EXPECT_TRUE(std::isfinite(source->GetPosition().x)) << value;
    }
    sound->SetPosition(1.0f, 1.0f);

    // A peer's volume of 1000 is kept but plays at most at full volume; its NaN distance is refused.
    auto copy = Make(m_beep);
    ASSERT_TRUE(copy->Play(false));
    Core::MemoryFile message;
    sound->Plaxen::GameObject::NetworkSyncSend(message);
    message << 1000.0f << 1.0f << std::numeric_limits<float>::quiet_NaN() << uint8_t{0} << uint8_t{1};
    copy->NetworkSyncReceive(message);
    ASSERT_FALSE(message.HasError());
    EXPECT_FLOAT_EQ(copy->GetVolume(), 1000.0f);
    EXPECT_FLOAT_EQ(AlFloat(copy->GetSource(), AL_GAIN), 1.0f);
    EXPECT_FLOAT_EQ(copy->GetIntensity(), 10.0f);

    // A saved volume of 10 loads as 10 and still plays at full volume.
    copy->SetVolume(10.0f);
    Core::MemoryFile file;
    file.WriteObject(copy.Get());
    Core::MemoryFile input(file.GetData(), file.GetSize());
    Core::SmartPtr<Sound> loaded(input.ReadObjectAs<Sound>());
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(loaded->GetVolume(), 10.0f);
    ASSERT_NE(loaded->GetSource(), nullptr);
    EXPECT_FLOAT_EQ(AlFloat(loaded->GetSource(), AL_GAIN), 1.0f);
}

TEST_F(SoundObjectTest, ASoundInTwoPartsThatDoesNotLoopIsReleasedWhenItEnds)
{
    auto sound = Make(Resource("short.wav", MakeToneWav(22050, 0.2, 440.0)), 0, 10.0f, false, 0.5f);
    ASSERT_EQ(sound->GetSoundBuffer()->GetBufferCount(), 2u);
    ASSERT_TRUE(sound->Play(false));
    EXPECT_EQ(sound->GetSource()->GetKind(), ::Sound::SoundSource::TwoPart);
    EXPECT_TRUE(Eventually([&] {
        sound->UpdateFrame(0.005f);
        return sound->GetSource() == nullptr;
    }));
    EXPECT_EQ(m_engine->GetOwnedSourceCount(), 1u);
    // Played again, it starts from its first part.
    sound->SetPitch(0.001f); // all but held at its start
    ASSERT_TRUE(sound->Play(false));
    EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(SoundObjectTest, PositionalModesPlaceTheSourceEveryFrame)
{
    Core::SmartPtr<Plaxen::Layer> cameraLayer(CORE_NEW Plaxen::Layer(2.0f));
    Core::SmartPtr<Plaxen::Layer> soundLayer(CORE_NEW Plaxen::Layer(-3.0f));
    Core::SmartPtr<Plaxen::Camera> camera(CORE_NEW Plaxen::Camera(45.0f));
    camera->MakeActiveListener();
    cameraLayer->AddGameObject(camera.Get());

    auto relative = Make(m_beep, Sound::ListenerRelative);
    auto listenerPlane = Make(m_beep, Sound::ListenerPlane, 10.0f, true);
    auto ownPlane = Make(m_beep, Sound::OwnLayerPlane, 10.0f, true);
    for (Sound* s : {relative.Get(), listenerPlane.Get(), ownPlane.Get()}) {
        soundLayer->AddGameObject(s);
        s->SetPosition(30.0f, -40.0f);
        ASSERT_TRUE(s->Play(false));
    }
    EXPECT_FALSE(listenerPlane->GetSource()->IsRelative());
    // Placed at once, before the first frame.
    EXPECT_FLOAT_EQ(ownPlane->GetSource()->GetPosition().x, 30.0f);

    for (Sound* s : {relative.Get(), listenerPlane.Get(), ownPlane.Get()})
        s->SetPosition(100.0f, 7.0f);
    listenerPlane->SetIntensity(25.0f);
    EXPECT_FLOAT_EQ(listenerPlane->GetIntensity(), 25.0f);
    EXPECT_FLOAT_EQ(listenerPlane->GetSource()->GetReferenceDistance(), 10.0f); // until the frame
    soundLayer->Update(0.016f);

    const Math::Vector3& a = listenerPlane->GetSource()->GetPosition();
    EXPECT_FLOAT_EQ(a.x, 100.0f);
    EXPECT_FLOAT_EQ(a.y, 7.0f);
    EXPECT_FLOAT_EQ(a.z, 2.0f); // the listener camera's layer
    EXPECT_FLOAT_EQ(listenerPlane->GetSource()->GetReferenceDistance(), 25.0f);
    const Math::Vector3& b = ownPlane->GetSource()->GetPosition();
    EXPECT_FLOAT_EQ(b.x, 100.0f);
    EXPECT_FLOAT_EQ(b.z, -3.0f); // its own layer
    EXPECT_FLOAT_EQ(relative->GetSource()->GetPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(relative->GetSource()->GetReferenceDistance(), 10.0f);

    // Without an active listener the listener plane is depth 0.
    camera->Teardown();
    soundLayer->Update(0.016f);
    EXPECT_FLOAT_EQ(listenerPlane->GetSource()->GetPosition().z, 0.0f);
}

TEST_F(SoundObjectTest, SavedSoundsReloadFromTheSoundFolderAndResumePlaying)
{
    auto sound = Make(m_beep, Sound::OwnLayerPlane, 20.0f, true);
    sound->SetName("TriK");
    sound->SetPosition(4.0f, 4.0f);
    sound->SetVolume(0.64f);
    sound->SetPitch(1.66f);
    ASSERT_TRUE(sound->Play(false));

    Core::MemoryFile file;
    file.WriteObject(sound.Get());
    const std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    EXPECT_NE(bytes.find("beep.wav"), std::string::npos);
    EXPECT_EQ(bytes.find("Resources"), std::string::npos); // the name only

    Core::MemoryFile input(file.GetData(), file.GetSize());
    Core::SmartPtr<Sound> loaded(input.ReadObjectAs<Sound>());
    ASSERT_TRUE(loaded);
    ASSERT_FALSE(input.HasError());
    EXPECT_EQ(loaded->GetFileName(), Core::String(Plaxen::Game::GetDirectory().ToStd() + "\\Resources\\Sounds\\beep.wav"));
    EXPECT_EQ(loaded->GetSoundBuffer(), sound->GetSoundBuffer());
    EXPECT_EQ(loaded->GetName(), "TriK");
    EXPECT_EQ(loaded->GetMode(), Sound::OwnLayerPlane);
    EXPECT_FLOAT_EQ(loaded->GetVolume(), 0.64f);
    EXPECT_FLOAT_EQ(loaded->GetPitch(), 1.66f);
    EXPECT_FLOAT_EQ(loaded->GetReferenceDistance(), 20.0f);
    EXPECT_TRUE(loaded->GetLooping());
    EXPECT_TRUE(loaded->IsPlaying());
    EXPECT_NE(loaded->GetSource(), sound->GetSource());

    // A silent sound loads silent; a stored name never reaches outside the sound folder.
    WriteFile(m_folder / "Resources" / "b.wav", MakeToneWav(22050, 0.1, 440.0));
    auto quiet = Make(m_blip);
    Core::MemoryFile second;
    second.WriteObject(quiet.Get());
    std::string saved(reinterpret_cast<const char*>(second.GetData()), second.GetSize());
    const std::size_t at = saved.find("blip.wav");
    ASSERT_NE(at, std::string::npos);
    saved.replace(at, 8, "..\\b.wav");
    Core::MemoryFile secondInput(saved.data(), static_cast<uint32_t>(saved.size()));
    Core::SmartPtr<Sound> reloaded(secondInput.ReadObjectAs<Sound>());
    ASSERT_TRUE(reloaded);
    EXPECT_FALSE(reloaded->IsPlaying());
    EXPECT_EQ(reloaded->GetSource(), nullptr);
    EXPECT_EQ(reloaded->GetSoundBuffer(), nullptr);
}

// A stored split point that is not a number reads as no split point: every object of the file
// shares the one sound it loads, and saves the value it was given.
TEST_F(SoundObjectTest, ASplitPointThatIsNotANumberSharesOneSoundAndSavesAsGiven)
{
    const uint32_t patterns[] = {0x7FC00000u, 0xFFC00000u, 0x7FC01234u};
    for (uint32_t pattern : patterns) {
        SCOPED_TRACE(pattern);
        float split;
        std::memcpy(&split, &pattern, 4);
        auto first = Make(m_beep, 0, 10.0f, true, split);
        auto second = Make(m_beep, 0, 10.0f, true, split);
        ASSERT_NE(first->GetSoundBuffer(), nullptr);
        EXPECT_EQ(second->GetSoundBuffer(), first->GetSoundBuffer());

        Core::MemoryFile file;
        file.WriteObject(first.Get());
        Core::MemoryFile input(file.GetData(), file.GetSize());
        Core::SmartPtr<Sound> loaded(input.ReadObjectAs<Sound>());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetSoundBuffer(), first->GetSoundBuffer());
        Core::SmartPtr<Sound> clone(static_cast<Sound*>(loaded->Clone()));
        EXPECT_EQ(clone->GetSoundBuffer(), first->GetSoundBuffer());
        Core::MemoryFile again;
        again.WriteObject(loaded.Get());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetSize()),
                  std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()));
    }
    EXPECT_EQ(m_engine->GetSoundCount(), 1u);
    auto plain = Make(m_beep);
    EXPECT_EQ(m_engine->GetSoundCount(), 1u);
}

TEST_F(SoundObjectTest, ClonesShareTheSoundButNotTheSource)
{
    auto sound = Make(m_beep, Sound::ListenerPlane, 15.0f, true, 0.25f);
    sound->SetName("DesSound");
    sound->SetPosition(6.0f, 2.0f);
    sound->SetVolume(0.5f);
    ASSERT_TRUE(sound->Play(false));
    Core::SmartPtr<Sound> clone(static_cast<Sound*>(sound->Clone()));
    EXPECT_EQ(clone->GetSoundBuffer(), sound->GetSoundBuffer());
    EXPECT_EQ(clone->GetSource(), nullptr);
    EXPECT_EQ(clone->GetName(), "DesSound");
    EXPECT_FLOAT_EQ(clone->GetPositionX(), 6.0f);
    EXPECT_FLOAT_EQ(clone->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(clone->GetReferenceDistance(), 15.0f);
    EXPECT_FLOAT_EQ(clone->GetSplitPoint(), 0.25f);
    EXPECT_EQ(clone->GetMode(), Sound::ListenerPlane);
    EXPECT_EQ(clone->GetScript(), nullptr);
    EXPECT_NE(clone->GetID(), sound->GetID());
}

TEST_F(SoundObjectTest, NetworkSynchronisationCarriesVolumeAndPlayingState)
{
    auto host = Make(m_beep);
    auto copy = Make(m_beep);
    host->SetVolume(0.3f);
    host->SetPitch(1.2f);
    host->SetIntensity(40.0f);
    host->SetLooping(true);
    ASSERT_TRUE(host->Play(false));
    Core::MemoryFile message;
    host->NetworkSyncSend(message);
    copy->NetworkSyncReceive(message);
    EXPECT_TRUE(copy->IsPlaying());
    EXPECT_FLOAT_EQ(copy->GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(copy->GetPitch(), 1.2f);
    EXPECT_FLOAT_EQ(copy->GetIntensity(), 40.0f);
    EXPECT_TRUE(copy->GetLooping());

    host->Stop();
    Core::MemoryFile stop;
    host->NetworkSyncSend(stop);
    copy->NetworkSyncReceive(stop);
    EXPECT_FALSE(copy->IsPlaying());
}

// A stream holds its file only while it plays: sounds made and dropped one at a time, far more
// of them than there are descriptors, each get their stream and play.
TEST_F(SoundObjectTest, SoundsMadeAndDroppedOneAtATimeEachGetTheirStream)
{
    const std::string music = Resource("long.wav", MakeSmallStreamWav());
    ScopedDescriptorLimit limit(256);
    ASSERT_TRUE(limit.IsSet());
    int streamed = 0;
    int played = 0;
    for (int i = 0; i < 1500; ++i) {
        auto sound = Make(music);
        streamed += sound->GetSoundBuffer() && sound->GetSoundBuffer()->IsStreamed() ? 1 : 0;
        played += sound->Play(false) ? 1 : 0;
    }
    EXPECT_EQ(streamed, 1500);
    EXPECT_EQ(played, 1500);
}

// The file is opened when the stream plays and closed when it stops; an open that fails leaves a
// silent object that says so and keeps what it was made from.
TEST_F(SoundObjectTest, AStreamOpensItsFileToPlayAndAnswersFalseWhenItCannot)
{
    const std::size_t idle = OpenDescriptors();
    auto sound = Make(m_music, Sound::ListenerRelative, 10.0f, true);
    ASSERT_TRUE(sound->GetSoundBuffer() && sound->GetSoundBuffer()->IsStreamed());
    EXPECT_EQ(OpenDescriptors(), idle);
    ASSERT_TRUE(sound->Play(false));
    EXPECT_EQ(OpenDescriptors(), idle + 1);
    sound->Stop();
    EXPECT_EQ(OpenDescriptors(), idle);

    const std::string native = PAL::ToNativePath(m_music);
    fs::rename(native, native + ".away");
    EXPECT_FALSE(sound->Play(false));
    sound->UpdateFrame(0.016f);
    EXPECT_EQ(sound->GetSource(), nullptr);
    EXPECT_EQ(sound->GetFileName(), Core::String(m_music));
    EXPECT_EQ(OpenDescriptors(), idle);
    fs::rename(native + ".away", native);
    ASSERT_TRUE(sound->Play(false));
    EXPECT_TRUE(Eventually([&] { return sound->IsPlaying(); }));
}

// A sound whose file will not load keeps its name and settings, and saves them as it had them.
TEST_F(SoundObjectTest, ASoundThatCouldNotLoadSavesWhatItWasMadeFrom)
{
    auto sound = Make(m_music, Sound::OwnLayerPlane, 25.0f, true);
    sound->SetVolume(0.5f);
    sound->SetPitch(1.5f);
    Core::MemoryFile file;
    file.WriteObject(sound.Get());
    const std::string saved(reinterpret_cast<const char*>(file.GetData()), file.GetSize());

    const std::string native = PAL::ToNativePath(m_music);
    fs::rename(native, native + ".away");
    Core::MemoryFile input(file.GetData(), file.GetSize());
    Core::SmartPtr<Sound> loaded(input.ReadObjectAs<Sound>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSoundBuffer(), nullptr);
    EXPECT_FALSE(loaded->Play(false));
    Core::MemoryFile again;
    again.WriteObject(loaded.Get());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetData()), again.GetSize()), saved);
    fs::rename(native + ".away", native);
}

TEST_F(SoundObjectTest, ALevelSwitchReleaseLeavesNoStalePointers)
{
    auto sound = Make(m_beep);
    ASSERT_TRUE(sound->Play(false));
    m_engine->ReleaseAll(); // what the game does between levels
    EXPECT_EQ(sound->GetSource(), nullptr);
    EXPECT_EQ(sound->GetSoundBuffer(), nullptr);
    EXPECT_FALSE(sound->Play(false));
    sound->UpdateFrame(0.016f);
    sound->Stop();

    // A new engine in place of the old one: the same.
    auto again = Make(m_beep);
    ASSERT_TRUE(again->Play(false));
    m_engine = std::make_unique<::Sound::SoundEngine>();
    EXPECT_EQ(again->GetSource(), nullptr);
    EXPECT_FALSE(again->IsPlaying());
}

class SoundScriptTest : public SoundObjectTest {
protected:
    void SetUp() override
    {
        SoundObjectTest::SetUp();
        if (IsSkipped())
            return;
        InitScriptEngine();
        L = GetGlobalLuaState();
    }
    void TearDown() override
    {
        if (L)
            ShutdownScriptEngine();
        SoundObjectTest::TearDown();
    }
    // Runs a chunk with the object as global "s"; false with Lua's message on an error.
    ::testing::AssertionResult Run(Core::Object* object, const std::string& code)
    {
        object->PushToLua(L);
        lua_setglobal(L, "s");
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return ::testing::AssertionFailure() << message;
        }
        return ::testing::AssertionSuccess();
    }
    double Global(const char* name)
    {
        lua_getglobal(L, name);
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    lua_State* L = nullptr;
};

TEST_F(SoundScriptTest, ScriptMethodsDriveTheSound)
{
    auto sound = Make(m_beep);
    ASSERT_TRUE(Run(sound.Get(), "s:SetVolume(0.25) s:SetVolume() s:SetPitch(0) s:SetLooping(true) s:Play()"));
    ::Sound::SoundSource* source = sound->GetSource();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(Run(sound.Get(), "p = s:GetPitch()"));
    const ALint reached = HoldPastAFifth(*sound);
    ASSERT_GT(reached, 4410);
    ASSERT_TRUE(Run(sound.Get(), "s:Play() v = s:GetVolume() playing = s:IsPlaying() and 1 or 0 "
                                 "looping = s:GetLooping() and 1 or 0 n = #s:GetFileName()"));
    EXPECT_GE(SampleOffset(source), reached); // no restart without the flag
    EXPECT_DOUBLE_EQ(Global("v"), 0.25);
    EXPECT_DOUBLE_EQ(Global("p"), 1.0);
    EXPECT_EQ(Global("playing"), 1.0);
    EXPECT_EQ(Global("looping"), 1.0);
    EXPECT_EQ(Global("n"), static_cast<double>(m_beep.size()));
    ASSERT_TRUE(Run(sound.Get(), "s:Play(true)"));
    EXPECT_LT(SampleOffset(source), 4410);
    sound->SetPitch(1.0f);

    ASSERT_TRUE(Run(sound.Get(), "s:SetIntensity(25) d = s:GetIntensity()"));
    EXPECT_DOUBLE_EQ(Global("d"), 25.0);
    sound->UpdateFrame(0.016f);
    EXPECT_FLOAT_EQ(source->GetReferenceDistance(), 25.0f);

    ASSERT_TRUE(Run(sound.Get(), "c = s:Clone() cv = c:GetVolume() c:Destroy()"));
    EXPECT_DOUBLE_EQ(Global("cv"), 0.25);
    lua_getglobal(L, "c"); // the script only holds it: the test adopts the clone
    Core::SmartPtr<Core::Object> clone(static_cast<Core::Object*>(ReadObjectPointer(L, -1)));
    lua_pop(L, 1);
    ASSERT_TRUE(clone);
    EXPECT_STREQ(clone->GetClassName(), "Plaxen::Sound");
    ASSERT_TRUE(Run(sound.Get(), "s:Pause() paused = s:IsPlaying() and 1 or 0 s:Rewind() s:Destroy()"));
    EXPECT_EQ(Global("paused"), 0.0);
    EXPECT_TRUE(sound->IsDestroyRequested());
    EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(SoundScriptTest, ScriptSideConstructorAndObjectFunction)
{
    // Only a path: listener-relative, distance 10, not looping, no split, loaded by size.
    lua_settop(L, 0);
    lua_pushstring(L, m_beep.c_str());
    Core::SmartPtr<Sound> plain(CORE_NEW Sound(L));
    EXPECT_TRUE(plain->IsScriptEnabled());
    EXPECT_EQ(plain->GetMode(), Sound::ListenerRelative);
    EXPECT_FLOAT_EQ(plain->GetReferenceDistance(), 10.0f);
    EXPECT_FALSE(plain->GetLooping());
    EXPECT_FLOAT_EQ(plain->GetSplitPoint(), 0.0f);
    EXPECT_FALSE(plain->GetLoadFully());
    EXPECT_NE(plain->GetSoundBuffer(), nullptr);
    lua_pushinteger(L, 2);
    Core::SmartPtr<Sound> placed(CORE_NEW Sound(L));
    EXPECT_EQ(placed->GetMode(), Sound::OwnLayerPlane);
    lua_settop(L, 0);
    Core::SmartPtr<Sound> empty(CORE_NEW Sound(L));
    EXPECT_EQ(empty->GetSoundBuffer(), nullptr);

    // Another script calls a function of the sound's own script.
    std::ofstream(m_folder / "Resources" / "Scripts" / "sound.lua")
        << "clones = 0\n"
        << "function f(x) return x + 1, x + 2 end\n"
        << "function OnClone(source) clones = clones + 1 end\n"
        << "function Clones() return clones end\n";
    plain->SetScript("sound.lua");
    plain->RunScript();
    ASSERT_TRUE(Run(plain.Get(), "a, b = s:ObjectFunction('f', 2, 5) none = select('#', s:ObjectFunction('f'))"));
    EXPECT_DOUBLE_EQ(Global("a"), 6.0);
    EXPECT_DOUBLE_EQ(Global("b"), 7.0);
    EXPECT_DOUBLE_EQ(Global("none"), 0.0);
    // Cloning tells the source's script once; the clone has no script of its own.
    Core::SmartPtr<Core::Object> clone(plain->Clone());
    EXPECT_EQ(clone->GetScript(), nullptr);
    ASSERT_TRUE(Run(plain.Get(), "k = s:ObjectFunction('Clones', 1)"));
    EXPECT_DOUBLE_EQ(Global("k"), 1.0);
    // Missing functions and objects without a script answer nothing.
    ASSERT_TRUE(Run(plain.Get(), "m = select('#', s:ObjectFunction('missing', 1))"));
    EXPECT_DOUBLE_EQ(Global("m"), 0.0);
    ASSERT_TRUE(Run(placed.Get(), "m = select('#', s:ObjectFunction('f', 1, 1))"));
    EXPECT_DOUBLE_EQ(Global("m"), 0.0);
}

} // namespace
