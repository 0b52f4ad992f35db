#pragma once
// What a stream hands OpenAL, chunk by chunk: the chunks queued on any source, and the chunks of
// a file as a stream reads them from its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/Sound_Buffer.h"
#include "tests/audio/AudioTestSupport.h"
#include "tests/audio/OpenAlQueueHook.h"

namespace AudioTest {

using Chunk = std::vector<unsigned char>;

// Every chunk queued on any source, in the order queued, with the source it went to.
class Queued {
public:
    Queued()
        : m_hook([this](unsigned source, unsigned buffer) {
              Chunk bytes = UploadedBytes(buffer);
              std::lock_guard<std::mutex> lock(m_mutex);
              m_chunks.push_back(std::move(bytes));
              m_sources.push_back(source);
              return true;
          })
    {
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks.size();
    }
    std::vector<Chunk> Since(std::size_t mark)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::vector<Chunk>(m_chunks.begin() + static_cast<std::ptrdiff_t>(std::min(mark, m_chunks.size())),
                                  m_chunks.end());
    }
    // The chunks queued on OpenAL source `source` since `mark`, in order.
    std::vector<Chunk> OnSource(unsigned source, std::size_t mark)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Chunk> chunks;
        for (std::size_t i = mark; i < m_chunks.size(); ++i)
            if (m_sources[i] == source)
                chunks.push_back(m_chunks[i]);
        return chunks;
    }
    // The OpenAL source the chunk at `index` was queued on; 0 when there is none yet.
    unsigned SourceOf(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_sources.size() ? m_sources[index] : 0;
    }

private:
    std::mutex m_mutex;
    std::vector<Chunk> m_chunks;
    std::vector<unsigned> m_sources;
    ScopedQueueHook m_hook;
};

// A 16-bit mono WAV of `seconds` at 22050 Hz whose every sample differs from its neighbours', so
// no two chunks match.
inline std::string WriteRamp(const std::filesystem::path& path, double seconds)
{
    std::vector<int32_t> samples(static_cast<std::size_t>(seconds * 22050));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(i % 30000) - 15000;
    return WriteFile(path, MakePcmWav(22050, 1, 16, samples));
}

// The file's chunks, as a stream reads them from its start.
inline std::vector<Chunk> FileChunks(const Core::String& path, uint32_t chunkSize)
{
    Sound::SoundBuffer file;
    EXPECT_EQ(file.Open(path), 0);
    file.AllocateChunk(chunkSize);
    std::vector<Chunk> chunks;
    for (uint32_t bytes = 1; file.ReadChunk(bytes) == 0 && bytes > 0;)
        chunks.emplace_back(file.GetChunk(), file.GetChunk() + bytes);
    return chunks;
}

} // namespace AudioTest
