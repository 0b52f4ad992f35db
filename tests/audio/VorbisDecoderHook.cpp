/*
 * Counts the sample bytes decoded, the seeks and the file bytes read by Vorbis decoders, per
 * thread. The four ov_ functions defined here count and then call the library's own, found through
 * NextDefinition. Opening also puts CountedRead in place of the read callback, so file reads made
 * later inside decoding or seeking are counted too. The counts are never reset: take them before
 * and after some work and subtract.
 */
#include "tests/audio/VorbisDecoderHook.h"

#include <vorbis/vorbisfile.h>

#include <atomic>

#include "tests/audio/NextDefinition.h"

namespace {

thread_local AudioTest::DecoderWork t_work;
// Opening a file moves the decoder through it to learn its streams: not the engine's moves.
thread_local bool t_opening = false;
// The engine's own read callback, which every decoder's reads go through.
std::atomic<std::size_t (*)(void*, std::size_t, std::size_t, void*)> g_read{nullptr};

std::size_t CountedRead(void* buffer, std::size_t size, std::size_t count, void* source)
{
    const std::size_t n = g_read.load()(buffer, size, count, source);
    // The callback returns items, not bytes, as fread does: 100 items of size 2 add 200.
    t_work.fileBytesRead += uint64_t{n} * size;
    return n;
}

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
    // Zero means the end and negative values are errors; cast to unsigned, an error would add a
    // huge count.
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
    // A rewind to byte 0 is not counted, while a seek to byte 4096 is, even if it fails.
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
    // Storing CountedRead as its own target would make it call itself without end. The struct is a
    // copy, so the caller's callbacks stay unchanged.
    if (callbacks.read_func && callbacks.read_func != &CountedRead) {
        g_read = callbacks.read_func;
        callbacks.read_func = &CountedRead;
    }
    // Set for this thread only, so seeks on other threads still count during an open.
    t_opening = true;
    const int status = open(source, vf, initial, bytes, callbacks);
    t_opening = false;
    return status;
}
