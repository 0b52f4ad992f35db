/*
 * Gives tests image files to load: a scratch folder that lives as long as its object, RGBA buffers
 * built in memory, and writers that put pixels or raw bytes at a path. A test makes the folder,
 * joins names to it with the slash operator and writes a file before a loader gets the path. The
 * writers use fatal assertions, which leave only the writer itself, so the calling test runs on
 * after a failure. The stb code is compiled as static functions, so several test sources can
 * include this header.
 */
#pragma once
// Test fixtures on disk: a private temporary folder and small image files written into it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace TestImages {

// RGBA pixels, top row first.
using Pixels = std::vector<uint8_t>;

inline Pixels Solid(int width, int height, std::initializer_list<uint8_t> rgba)
{
    Pixels p;
    for (int i = 0; i < width * height; ++i)
        p.insert(p.end(), rgba);
    return p;
}

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/engine-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, under the other object's files.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline void WritePng(const std::string& path, int width, int height, const Pixels& pixels)
{
    ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4));
}

inline void WriteBmp(const std::string& path, int width, int height, const Pixels& pixels)
{
    ASSERT_TRUE(stbi_write_bmp(path.c_str(), width, height, 4, pixels.data()));
}

inline void WriteJpg(const std::string& path, int width, int height, const Pixels& pixels)
{
    // JPEG stays lossy at quality 100 and drops alpha.
    ASSERT_TRUE(stbi_write_jpg(path.c_str(), width, height, 4, pixels.data(), 100));
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        // A file that cannot be opened reads as empty.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first on any host: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A raw surface file: format, width, height, pitch, then the given pixel bytes.
inline std::vector<uint8_t> RawSurface(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                                       uint32_t format = 0)
{
    std::vector<uint8_t> out;
    PutU32(out, format);
    PutU32(out, width);
    PutU32(out, height);
    PutU32(out, width * 4);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

} // namespace TestImages
