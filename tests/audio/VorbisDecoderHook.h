#pragma once
// What the engine has a Vorbis decoder do, counted per thread: the test program defines ov_read,
// ov_pcm_seek, ov_raw_seek and ov_open_callbacks itself and hands each call on to libvorbisfile's;
// the moves an open makes to learn the file are not counted, what it reads is. The streaming
// thread's work leaves the counts of the test's own thread alone.
#include <cstdint>

namespace AudioTest {

struct DecoderWork {
    uint64_t decodedBytes = 0; // bytes of samples handed out by reads
    unsigned movesAwayFromStart = 0; // seeks to a sample position, or into the file past its start
    uint64_t fileBytesRead = 0; // bytes the decoders read from their files, opens' as well
};

// What the decoders did on the calling thread since the program began.
DecoderWork DecoderWorkOnThisThread();

inline DecoderWork operator-(const DecoderWork& a, const DecoderWork& b)
{
    return {a.decodedBytes - b.decodedBytes, a.movesAwayFromStart - b.movesAwayFromStart,
            a.fileBytesRead - b.fileBytesRead};
}

} // namespace AudioTest
