// The WAV-to-Ogg encoder: what it reads of each sample format, the files it writes, and that the
// engine's own decoder plays them back.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/Sound_Engine.h"
#include "tests/audio/AudioTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace AudioTest;

class EncoderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("encoder_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        Sound::BindVorbisFunctions();
    }
    void TearDown() override
    {
        Sound::UnbindVorbisFunctions();
        fs::remove_all(m_folder);
    }
    Core::String Path(const char* name) const { return Core::String((m_folder / name).string()); }
    Core::String Write(const char* name, const std::vector<unsigned char>& bytes)
    {
        return Core::String(WriteFile(m_folder / name, bytes));
    }
    static std::vector<unsigned char> Bytes(const Core::String& path)
    {
        std::ifstream in(path.c_str(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    // The stream serial number of an Ogg file's first page.
    static uint32_t Serial(const Core::String& path)
    {
        std::vector<unsigned char> b = Bytes(path);
        return b.size() < 18 ? 0 : b[14] | (b[15] << 8) | (b[16] << 16) | (static_cast<uint32_t>(b[17]) << 24);
    }
    fs::path m_folder;
};

TEST_F(EncoderTest, EncodedToneDecodesThroughTheEngineWithItsLengthAndSignal)
{
    const Core::String wav = Write("tone.wav", MakeToneWav(22050, 2.5, 440.0, 0.5)); // 55,125 frames
    const Core::String ogg = Path("tone.ogg");
    ASSERT_TRUE(Sound::EncodeWavToOgg(wav, ogg, 0.4f));

    Sound::SoundBuffer decoded;
    ASSERT_EQ(decoded.Open(ogg), 0);
    EXPECT_EQ(decoded.GetChannels(), 1);
    EXPECT_EQ(decoded.GetSampleRate(), 22050u);
    EXPECT_EQ(decoded.GetDataSize(), 55125u * 2);
    EXPECT_NEAR(decoded.GetLength(), 2.5, 1e-3);
    ASSERT_EQ(decoded.ReadAll(), 0);
    ASSERT_EQ(decoded.GetDataSize(), 55125u * 2);
    const std::vector<float> samples = Samples16(decoded);
    // A sine of amplitude 0.5 has an RMS of 0.354; lossy coding keeps it and its pitch.
    EXPECT_NEAR(Rms(samples, 2205, 50000), 0.354, 0.03);
    EXPECT_NEAR(Frequency(samples, 2205, 50000, 22050), 440.0, 2.0);

    // The one comment tag carries the encoder's name.
    std::vector<unsigned char> bytes = Bytes(ogg);
    const char tag[] = "=SuperVek";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tag, tag + std::strlen(tag)), bytes.end());
}

TEST_F(EncoderTest, ReadsOneSecondAndAFramePerCallUntilTheDataEnds)
{
    const Core::String wav = Write("mono.wav", MakeToneWav(22050, 2.5, 300.0));
    Sound::SoundBuffer input;
    ASSERT_EQ(input.Open(wav, false), 0);
    std::vector<float> channel(22051);
    float* channels[] = {channel.data()};
    int64_t done = 0;
    std::vector<int> reads;
    for (int n; (n = Sound::ReadWavFrames(input, channels, 22051, done)) > 0; done += n)
        reads.push_back(n);
    EXPECT_EQ(reads, (std::vector<int>{22051, 22051, 11023}));
    EXPECT_EQ(Sound::ReadWavFrames(input, channels, 22051, done), 0);
}

TEST_F(EncoderTest, SamplesOfEveryWidthBecomeFloatsInTheVorbisChannelOrder)
{
    struct Case {
        const char* name;
        uint16_t bits;
        int32_t sample;
        float expected;
    };
    const Case cases[] = {
        {"8-bit", 8, 192, 0.5f},          {"8-bit low", 8, 0, -1.0f},
        {"16-bit", 16, -16384, -0.5f},    {"24-bit", 24, -4194304, -0.5f},
        {"24-bit high", 24, 4194304, 0.5f}, {"32-bit", 32, 1073741824, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sound::SoundBuffer input;
        ASSERT_EQ(input.Open(Write("width.wav", MakePcmWav(8000, 1, c.bits, {c.sample})), false), 0);
        float value = 99.0f;
        float* channels[] = {&value};
        ASSERT_EQ(Sound::ReadWavFrames(input, channels, 4, 0), 1);
        EXPECT_FLOAT_EQ(value, c.expected);
    }

    // 5.1 in the extensible format: FL FR C LFE BL BR arrive as FL C FR BL BR LFE. Each input
    // channel holds its own number.
    std::vector<int32_t> frame = {0, 1000, 2000, 3000, 4000, 5000};
    Sound::SoundBuffer surround;
    ASSERT_EQ(surround.Open(Write("surround.wav", MakePcmWav(8000, 6, 16, frame, 63)), false), 0);
    float out[6] = {};
    float* channels[] = {out, out + 1, out + 2, out + 3, out + 4, out + 5};
    ASSERT_EQ(Sound::ReadWavFrames(surround, channels, 1, 0), 1);
    const int order[] = {0, 2, 1, 4, 5, 3};
    for (int c = 0; c < 6; ++c)
        EXPECT_FLOAT_EQ(out[c], order[c] * 1000 / 32768.0f) << "output channel " << c;

    // Three channels with mask 7 also open (no OpenAL format exists for them) and encode.
    const Core::String three = Write("three.wav", MakePcmWav(8000, 3, 16, std::vector<int32_t>(3 * 4000, 100), 7));
    EXPECT_TRUE(Sound::EncodeWavToOgg(three, Path("three.ogg"), 0.1f));
}

TEST_F(EncoderTest, SerialNumbersCountUpAndPresetsPickTheirQuality)
{
    const Core::String wav = Write("short.wav", MakeToneWav(22050, 0.3, 500.0));
    ASSERT_TRUE(Sound::EncodeWavToOggPreset(wav, Path("a.ogg"), 2));
    ASSERT_TRUE(Sound::EncodeWavToOggPreset(wav, Path("b.ogg"), 7));
    ASSERT_TRUE(Sound::EncodeWavToOggPreset(wav, Path("c.ogg"), 4));
    const uint32_t first = Serial(Path("a.ogg"));
    EXPECT_GE(first, 3333u);
    EXPECT_EQ(Serial(Path("b.ogg")), first + 1);
    EXPECT_EQ(Serial(Path("c.ogg")), first + 2);

    // The nominal bit rate that the identification header records follows the quality.
    auto nominal = [&](const char* name) {
        OggVorbis_File file;
        if (ov_fopen((m_folder / name).c_str(), &file) != 0)
            return -1L;
        long rate = ov_info(&file, -1)->bitrate_nominal;
        ov_clear(&file);
        return rate;
    };
    EXPECT_EQ(nominal("b.ogg"), nominal("a.ogg")); // preset 7 is quality 0.4, as preset 2
    EXPECT_GT(nominal("c.ogg"), nominal("a.ogg"));
}

TEST_F(EncoderTest, RefusesWhatItCannotReadOrWrite)
{
    const Core::String wav = Write("ok.wav", MakeToneWav(22050, 0.2, 500.0));
    ASSERT_TRUE(Sound::EncodeWavToOgg(wav, Path("ok.ogg"), 0.4f));
    WavLayout floating;
    floating.tag = 3;
    WavLayout empty;
    empty.dataBytes = 0;
    std::vector<unsigned char> lying = MakeToneWav(22050, 0.2, 500.0);
    lying[28] = lying[29] = lying[30] = lying[31] = 0; // zero bytes per second at 22,050 Hz

    EXPECT_FALSE(Sound::EncodeWavToOgg(Path("missing.wav"), Path("x.ogg"), 0.4f));
    EXPECT_FALSE(Sound::EncodeWavToOgg(Path("ok.ogg"), Path("x.ogg"), 0.4f)); // Ogg is no input
    EXPECT_FALSE(Sound::EncodeWavToOgg(Write("float.wav", MakeWav(floating)), Path("x.ogg"), 0.4f));
    EXPECT_FALSE(Sound::EncodeWavToOgg(wav, Path("no/such/folder/x.ogg"), 0.4f));
    EXPECT_TRUE(Sound::EncodeWavToOgg(Write("empty.wav", MakeWav(empty)), Path("empty.ogg"), 0.4f));
    // A header that contradicts itself is refused before any output is made.
    EXPECT_FALSE(Sound::EncodeWavToOgg(Write("lying.wav", lying), Path("lying.ogg"), 0.4f));
    EXPECT_FALSE(std::filesystem::exists(Path("lying.ogg").ToStd()));
}

} // namespace
