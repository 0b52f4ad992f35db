#pragma once
// Sound files made by the tests themselves, and the choice of OpenAL driver.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <AL/al.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include "audio/Sound_Buffer.h"
#include "audio/Sound_Engine.h"

namespace AudioTest {

inline void PutU16(std::vector<unsigned char>& out, uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
inline void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
// Polls `condition` until it holds, for up to ten seconds of real time. The drivers play in real
// time on threads of their own, which a loaded machine under the sanitizers delays by far more than
// a sound lasts; a condition that holds ends the wait at once.
template <class F>
bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A chunk id: its four characters, without the terminator.
inline void PutId(std::vector<unsigned char>& out, const char (&id)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(id[i]));
}

struct WavLayout {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t dataBytes = 4410; // 0.1 s of 16-bit mono at 22050 Hz
    bool dataChunk = true;
    uint32_t formatSize = 16;
    uint32_t oddChunkBeforeData = 0; // size of an unknown chunk placed before "data" (0: none)
};

// A RIFF/WAVE file of a quiet sine wave.
inline std::vector<unsigned char> MakeWav(const WavLayout& layout)
{
    std::vector<unsigned char> out;
    PutId(out, "RIFF");
    PutU32(out, 0);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, layout.formatSize);
    const uint16_t align = static_cast<uint16_t>(layout.channels * layout.bits / 8);
    PutU16(out, layout.tag);
    PutU16(out, layout.channels);
    PutU32(out, layout.rate);
    PutU32(out, layout.rate * align);
    PutU16(out, align);
    PutU16(out, layout.bits);
    for (uint32_t i = 16; i < layout.formatSize; ++i)
        out.push_back(0);
    if (layout.formatSize & 1)
        out.push_back(0);
    if (layout.oddChunkBeforeData) {
        PutId(out, "junk");
        PutU32(out, layout.oddChunkBeforeData);
        for (uint32_t i = 0; i < layout.oddChunkBeforeData; ++i)
            out.push_back(0xAA);
        if (layout.oddChunkBeforeData & 1)
            out.push_back(0);
    }
    if (layout.dataChunk) {
        PutId(out, "data");
        PutU32(out, layout.dataBytes);
        for (uint32_t i = 0; i < layout.dataBytes; ++i)
            out.push_back(static_cast<unsigned char>(static_cast<int>(8 * std::sin(i * 0.3)) & 0xFF));
    }
    return out;
}

// A PCM WAV of interleaved samples of `bits` width (8 unsigned, 16/24/32 signed). With a channel
// mask the format chunk is the extensible one.
inline std::vector<unsigned char> MakePcmWav(uint32_t rate, uint16_t channels, uint16_t bits,
                                             const std::vector<int32_t>& samples, uint32_t channelMask = 0)
{
    const uint16_t bytes = static_cast<uint16_t>(bits / 8);
    const uint16_t align = static_cast<uint16_t>(channels * bytes);
    std::vector<unsigned char> out;
    PutId(out, "RIFF");
    PutU32(out, 0);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, channelMask ? 40 : 16);
    PutU16(out, channelMask ? 0xFFFE : 1);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * align);
    PutU16(out, align);
    PutU16(out, bits);
    if (channelMask) {
        PutU16(out, 22);
        PutU16(out, bits);
        PutU32(out, channelMask);
        static const unsigned char pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        out.insert(out.end(), pcm, pcm + 16);
    }
    PutId(out, "data");
    PutU32(out, static_cast<uint32_t>(samples.size()) * bytes);
    for (int32_t v : samples)
        for (uint16_t b = 0; b < bytes; ++b)
            out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * b)));
    return out;
}

// A 16-bit mono sine tone.
inline std::vector<unsigned char> MakeToneWav(uint32_t rate, double seconds, double frequency, double amplitude = 0.5)
{
    std::vector<int32_t> samples(static_cast<std::size_t>(seconds * rate + 0.5));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(32767.0 * amplitude * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
    return MakePcmWav(rate, 1, 16, samples);
}

// The samples of a record read whole, 16-bit little-endian, as values in [-1, 1).
inline std::vector<float> Samples16(const Sound::SoundBuffer& record)
{
    std::vector<float> samples(record.GetDataSize() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        int16_t v;
        std::memcpy(&v, record.GetData() + 2 * i, 2);
        samples[i] = v / 32768.0f;
    }
    return samples;
}

// Root mean square of samples in [-1, 1).
inline double Rms(const std::vector<float>& samples, std::size_t first = 0, std::size_t count = SIZE_MAX)
{
    const std::size_t end = std::min(samples.size(), count == SIZE_MAX ? samples.size() : first + count);
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i)
        sum += samples[i] * samples[i];
    return end > first ? std::sqrt(sum / static_cast<double>(end - first)) : 0.0;
}

// Frequency from the rising zero crossings.
inline double Frequency(const std::vector<float>& samples, std::size_t first, std::size_t count, uint32_t rate)
{
    int crossings = 0;
    const std::size_t end = std::min(samples.size(), first + count);
    for (std::size_t i = first + 1; i < end; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            ++crossings;
    return end > first ? crossings * static_cast<double>(rate) / static_cast<double>(end - first) : 0.0;
}

inline std::string WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// Waits by the mixer's own clock rather than real time: a silent sound `seconds` long, played
// until it has ended. Whatever played from before it started has by then been mixed for at least
// as long, however far a loaded machine held the mixer behind real time (OpenAL Soft's null and
// wave drivers catch up in a burst, leaving nothing out). No deadline: the mixer always comes to
// the end of a sound. False when the silence could not be played.
inline bool MixFor(Sound::SoundEngine& engine, const std::filesystem::path& folder, double seconds)
{
    const std::string path = WriteFile(folder / ("silence_" + std::to_string(std::lround(seconds * 1000)) + ".wav"),
                                       MakeToneWav(22050, seconds, 0.0, 0.0));
    Sound::SoundBuffer* silence = engine.LoadStaticSound(Core::String(path), 0.0f);
    Sound::SoundSource* source = silence ? engine.CreateSource(silence, true, false) : nullptr;
    if (!source || !engine.PlaySource(source))
        return false;
    while (engine.IsSourcePlaying(source))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return engine.ReleaseSource(source);
}

// An Ogg Vorbis stream of a sine tone; empty when the encoder refused. Streams put one after
// another make a chained file, which needs a serial number of its own for each. With
// `pagePerPacket` every packet has a page of its own: small pages, many of them.
inline std::vector<unsigned char> OggTone(int channels, long rate, long frames, int serial = 1,
                                          bool pagePerPacket = false)
{
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
        return out;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    auto writePage = [&] {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&stream, &page))
        writePage();
    long done = 0;
    bool end = false;
    while (!end) {
        long n = std::min<long>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = 0.25f * static_cast<float>(std::sin((done + i) * 0.05));
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (pagePerPacket ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
                    writePage();
                    end = ogg_page_eos(&page) != 0;
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// `copies` of an Ogg stream one after another, each with a serial number of its own: a chained
// file of one format, which plays as one sound, made without encoding it again.
inline std::vector<unsigned char> ChainedCopies(const std::vector<unsigned char>& ogg, int copies)
{
    std::vector<unsigned char> out;
    out.reserve(ogg.size() * static_cast<std::size_t>(copies));
    for (int copy = 0; copy < copies; ++copy) {
        std::size_t at = 0;
        while (at + 27 <= ogg.size()) {
            const std::size_t segments = ogg[at + 26];
            std::size_t body = 0;
            for (std::size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i)
                body += ogg[at + 27 + i];
            const std::size_t header = 27 + segments;
            if (at + header + body > ogg.size())
                break;
            std::vector<unsigned char> page(ogg.begin() + static_cast<std::ptrdiff_t>(at),
                                            ogg.begin() + static_cast<std::ptrdiff_t>(at + header + body));
            uint32_t serial = 0;
            std::memcpy(&serial, page.data() + 14, 4);
            serial += static_cast<uint32_t>(copy) * 1000u;
            std::memcpy(page.data() + 14, &serial, 4);
            ogg_page view{page.data(), static_cast<long>(header), page.data() + header, static_cast<long>(body)};
            ogg_page_checksum_set(&view);
            out.insert(out.end(), page.begin(), page.end());
            at += header + body;
        }
    }
    return out;
}

// An Ogg Vorbis file of a sine tone; false when the encoder refused.
inline bool MakeOgg(const std::filesystem::path& path, int channels, long rate, long frames)
{
    const std::vector<unsigned char> bytes = OggTone(channels, rate, frames);
    if (bytes.empty())
        return false;
    WriteFile(path, bytes);
    return true;
}

// Returns once a whole pass of the streaming thread came after the call: the thread removes a
// one-shot that has ended only in a pass. The one-shot plays a tenth of a second of silence kept
// in `folder`; false when it could not be played.
inline bool AwaitStreamingPass(Sound::SoundEngine& engine, const std::filesystem::path& folder)
{
    const Core::String path((folder / "streaming pass.wav").string());
    Sound::SoundBuffer* blip = engine.FindSound(path, 0.0f);
    if (!blip) {
        WavLayout tenth;
        WriteFile(folder / "streaming pass.wav", MakeWav(tenth));
        blip = engine.LoadStaticSound(path, 0.0f);
    }
    const std::size_t before = engine.GetOneShotSourceCount();
    return blip && engine.PlaySoundOnce(blip, nullptr, false, 0.0f, 1.0f) &&
           Eventually([&] { return engine.GetOneShotSourceCount() == before; });
}

// Runs `rewindAndPause` (a paused stream rewound, then paused again) until no pass of the
// streaming thread came between the two: a pass plays a rewound stream on, so OpenAL's source
// `source` then no longer stands at its start. On a busy machine a pass may come between any
// two calls of the main thread. False when no try of `tries` got through.
template <class F>
bool RewoundAndPausedBeforeAPass(unsigned source, F rewindAndPause, int tries = 20)
{
    for (int i = 0; i < tries; ++i) {
        rewindAndPause();
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_INITIAL)
            return true;
    }
    return false;
}

// Lowers the soft limit on open descriptors for its lifetime, as a player's system may have it.
class ScopedDescriptorLimit {
public:
    explicit ScopedDescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = limit;
        m_set = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }
    ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
    ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;
    bool IsSet() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

// Makes a file unreadable to the whole process until Restore or the end of its life, as to a
// player who is not root: mode 000, and a process run as root takes the identity of nobody on
// every thread (the streaming thread opens files too), giving up the right to read any file.
class ScopedUnreadableFile {
public:
    explicit ScopedUnreadableFile(std::filesystem::path path) : m_path(std::move(path))
    {
        std::error_code error;
        m_perms = std::filesystem::status(m_path, error).permissions();
        std::filesystem::permissions(m_path, std::filesystem::perms::none, error);
        m_changed = !error;
        m_set = m_changed && (::geteuid() != 0 || (m_wasRoot = ::seteuid(65534) == 0));
    }
    ~ScopedUnreadableFile() { Restore(); }
    ScopedUnreadableFile(const ScopedUnreadableFile&) = delete;
    ScopedUnreadableFile& operator=(const ScopedUnreadableFile&) = delete;
    bool IsSet() const { return m_set; }
    void Restore()
    {
        if (m_wasRoot && ::seteuid(0) == 0)
            m_wasRoot = false;
        std::error_code error;
        if (m_changed)
            std::filesystem::permissions(m_path, m_perms, error);
        m_changed = m_set = false;
    }

private:
    std::filesystem::path m_path;
    std::filesystem::perms m_perms = std::filesystem::perms::owner_read;
    bool m_wasRoot = false;
    bool m_changed = false;
    bool m_set = false;
};

// Descriptors the process has open, counted without opening one.
inline std::size_t OpenDescriptors()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    std::size_t open = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && fd < 65536; ++fd)
        open += fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
    return open;
}

// A WAV of 8-bit mono at 8 kHz, just large enough to stream: little memory per stream.
inline std::vector<unsigned char> MakeSmallStreamWav()
{
    WavLayout layout;
    layout.rate = 8000;
    layout.bits = 8;
    layout.dataBytes = 262144;
    return MakeWav(layout);
}

// OpenAL reads its driver list once per process, at its first call: a test selects its driver
// before touching OpenAL (ctest runs each test in a process of its own). False when another
// driver is already in effect in this process; the test then skips.
inline bool SelectDriver(const char* drivers)
{
    static std::string inEffect;
    if (!inEffect.empty())
        return inEffect == drivers;
    inEffect = drivers;
    setenv("ALSOFT_DRIVERS", drivers, 1);
    return true;
}
// Plays silently in real time.
inline bool UseNullDriver() { return SelectDriver("null"); }
// Records what plays, in real time, into a mono 16-bit WAV at `output` (written out when the
// device closes).
inline bool UseWaveDriver(const std::filesystem::path& config, const std::filesystem::path& output)
{
    if (!SelectDriver("wave"))
        return false;
    std::ofstream(config) << "[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\nfrequency=22050\n"
                          << "[wave]\nfile=" << output.string() << "\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
    return true;
}
// No usable driver: no device opens.
inline bool UseNoDriver() { return SelectDriver("none-such"); }

} // namespace AudioTest
