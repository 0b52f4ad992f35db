#pragma once
// Sound files made by the tests themselves, and the choice of OpenAL driver.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
