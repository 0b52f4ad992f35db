#include "tests/audio/VorbisDecoderHook.h"

#include <vorbis/vorbisfile.h>

#include "tests/audio/NextDefinition.h"

namespace {

thread_local AudioTest::DecoderWork t_work;
// Opening a file moves the decoder through it to learn its streams: not the engine's moves.
thread_local bool t_opening = false;

} // namespace

namespace AudioTest {

DecoderWork DecoderWorkOnThisThread() { return t_work; }

} // namespace AudioTest

// These take the place of libvorbisfile's own for the whole test program.
extern "C" long ov_read(OggVorbis_File* vf, char* buffer, int length, int bigEndian, int word, int sgned,
                        int* bitstream)
{
    using ReadFunction = long (*)(OggVorbis_File*, char*, int, int, int, int, int*);
    static const auto read = AudioTest::NextDefinition<ReadFunction>("ov_read");
    const long n = read(vf, buffer, length, bigEndian, word, sgned, bitstream);
    if (n > 0)
        t_work.decodedBytes += static_cast<uint64_t>(n);
    return n;
}

extern "C" int ov_pcm_seek(OggVorbis_File* vf, ogg_int64_t pos)
{
    using SeekFunction = int (*)(OggVorbis_File*, ogg_int64_t);
    static const auto seek = AudioTest::NextDefinition<SeekFunction>("ov_pcm_seek");
    if (!t_opening)
        ++t_work.movesAwayFromStart;
    return seek(vf, pos);
}

extern "C" int ov_raw_seek(OggVorbis_File* vf, ogg_int64_t pos)
{
    using SeekFunction = int (*)(OggVorbis_File*, ogg_int64_t);
    static const auto seek = AudioTest::NextDefinition<SeekFunction>("ov_raw_seek");
    if (pos != 0)
        if (!t_opening)
        ++t_work.movesAwayFromStart;
    return seek(vf, pos);
}

extern "C" int ov_open_callbacks(void* source, OggVorbis_File* vf, const char* initial, long bytes,
                                 ov_callbacks callbacks)
{
    using OpenFunction = int (*)(void*, OggVorbis_File*, const char*, long, ov_callbacks);
    static const auto open = AudioTest::NextDefinition<OpenFunction>("ov_open_callbacks");
    t_opening = true;
    const int status = open(source, vf, initial, bytes, callbacks);
    t_opening = false;
    return status;
}
