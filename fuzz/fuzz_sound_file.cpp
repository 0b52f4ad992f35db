// Decodes sound files from arbitrary bytes: WAV through the engine's own parser, Ogg Vorbis
// through libvorbisfile, whole and chunk by chunk, and the encoder's WAV reader. Sound files are
// resources anyone can replace. The first byte picks the file kind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/Sound_Engine.h"
#include "core/Core_Initialize.h"
#include "fuzz/FuzzFiles.h"

namespace {
std::string g_wav;
std::string g_ogg;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    Sound::BindVorbisFunctions();
    // Every input goes through a file.
    const std::string base = FuzzFiles::Folder() + "/fuzz_sound_" + std::to_string(::getpid());
    g_wav = base + ".wav";
    g_ogg = base + ".ogg";
    std::atexit([] {
        std::remove(g_wav.c_str());
        std::remove(g_ogg.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool wav = (data[0] & 1) == 0;
    const std::string& path = wav ? g_wav : g_ogg;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    const Core::String name(path);

    Sound::SoundBuffer whole;
    if (whole.Open(name) == 0 && whole.ReadAll() == 0 && whole.GetDataSize() > 0 && !whole.GetData())
        std::abort();

    Sound::SoundBuffer chunks;
    if (chunks.Open(name) == 0) {
        chunks.AllocateChunk(1024);
        // Chunks hold whole frames, however the data chunk ends.
        const uint32_t frame = chunks.GetBlockAlign() > 0 ? chunks.GetBlockAlign() : 1;
        uint32_t bytes = 0;
        for (int i = 0; i < 64 && chunks.ReadChunk(bytes) == 0 && bytes > 0; ++i)
            if (bytes > 1024 || bytes % frame != 0)
                std::abort();
        chunks.RewindData();
        chunks.ReadChunk(bytes);
        // Into the middle of the file: in a chained Ogg file, perhaps a stream of another format.
        chunks.SeekData(static_cast<uint32_t>(size / 2));
        chunks.ReadChunk(bytes);
        // Parked between reads, as a stream no source plays, and opened again for each.
        for (int i = 0; i < 4 && chunks.HoldFile() == 0; ++i) {
            chunks.ReadChunk(bytes);
            chunks.ReleaseFile();
            if (bytes > 1024 || bytes % frame != 0)
                std::abort();
        }
    }

    // A parked stream, opened again for every read, reads what an open one does after the same
    // moves: into chained streams, past the end, back to the start, and on from there far enough
    // for reading to settle and be taken up by its sample position.
    Sound::SoundBuffer open;
    Sound::SoundBuffer parked;
    if (open.Open(name) == 0 && parked.Open(name) == 0) {
        open.AllocateChunk(1024);
        parked.AllocateChunk(1024);
        parked.ParkFile();
        for (const uint32_t offset : {static_cast<uint32_t>(size / 3), static_cast<uint32_t>(size), 0u}) {
            open.SeekData(offset);
            parked.SeekData(offset);
            for (int i = 0; i < (offset == 0 ? 64 : 3) && parked.HoldFile() == 0; ++i) {
                uint32_t fromOpen = 0;
                uint32_t fromParked = 0;
                open.ReadChunk(fromOpen);
                parked.ReadChunk(fromParked);
                if (fromOpen != fromParked || std::memcmp(open.GetChunk(), parked.GetChunk(), fromOpen) != 0)
                    std::abort();
                parked.ReleaseFile();
            }
        }
    }

    if (wav) {
        Sound::SoundBuffer input;
        if (input.Open(name, false) == 0 && input.GetChannels() > 0 && input.GetChannels() <= 8) {
            static float buffers[8][64];
            float* channels[8];
            for (int c = 0; c < 8; ++c)
                channels[c] = buffers[c];
            int64_t done = 0;
            for (int n; (n = Sound::ReadWavFrames(input, channels, 64, done)) > 0; done += n)
                if (n > 64)
                    std::abort();
        }
    }
    return 0;
}
