#pragma once
// Sound files made by the tests themselves, and the choice of OpenAL driver.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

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
inline void PutId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

struct WavSpec {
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
inline std::vector<unsigned char> MakeWav(const WavSpec& spec)
{
    std::vector<unsigned char> out;
    PutId(out, "RIFF");
    PutU32(out, 0);
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    PutU32(out, spec.formatSize);
    const uint16_t align = static_cast<uint16_t>(spec.channels * spec.bits / 8);
    PutU16(out, spec.tag);
    PutU16(out, spec.channels);
    PutU32(out, spec.rate);
    PutU32(out, spec.rate * align);
    PutU16(out, align);
    PutU16(out, spec.bits);
    for (uint32_t i = 16; i < spec.formatSize; ++i)
        out.push_back(0);
    if (spec.formatSize & 1)
        out.push_back(0);
    if (spec.oddChunkBeforeData) {
        PutId(out, "junk");
        PutU32(out, spec.oddChunkBeforeData);
        for (uint32_t i = 0; i < spec.oddChunkBeforeData; ++i)
            out.push_back(0xAA);
        if (spec.oddChunkBeforeData & 1)
            out.push_back(0);
    }
    if (spec.dataChunk) {
        PutId(out, "data");
        PutU32(out, spec.dataBytes);
        for (uint32_t i = 0; i < spec.dataBytes; ++i)
            out.push_back(static_cast<unsigned char>(static_cast<int>(8 * std::sin(i * 0.3)) & 0xFF));
    }
    return out;
}

inline std::string WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// An Ogg Vorbis file of a sine tone; false when the encoder refused.
inline bool MakeOgg(const std::filesystem::path& path, int channels, long rate, long frames)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0)
        return false;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    std::ofstream out(path, std::ios::binary);
    ogg_page page;
    auto writePage = [&] {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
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
                while (ogg_stream_pageout(&stream, &page)) {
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
    return true;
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
// No usable driver: no device opens.
inline bool UseNoDriver() { return SelectDriver("none-such"); }

} // namespace AudioTest
