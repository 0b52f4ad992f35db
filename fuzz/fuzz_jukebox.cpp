// Loads a jukebox with its playlists from arbitrary bytes, plays it for a few frames, stores it
// and loads what it stored. A jukebox's stored form is part of every saved game, and saved games
// are files anyone can replace. A level stores its jukebox as an object reference, and so does
// each input. The tracks are looked up below a game folder of this process's own that holds a
// short and a streamed track; the seeds' playlists name them from "\Resources" on.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "audio/Plaxen_Jukebox.h"
#include "audio/Sound_Buffer.h"
#include "audio/Sound_Engine.h"
#include "core/Core_File.h"
#include "core/Core_Initialize.h"
#include "core/PAL_FileSystem.h"
#include "fuzz/FuzzFiles.h"

namespace {

Sound::SoundEngine* g_engine = nullptr;
std::string g_folder;

void PutU32(std::vector<unsigned char>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// 16-bit mono PCM at 22050 Hz of a quiet tone.
void WriteTrack(const std::string& path, uint32_t frames)
{
    std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
    PutU32(out, 36 + frames * 2);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<unsigned char>(c));
    PutU32(out, 16);
    PutU32(out, 1 | (1u << 16));
    PutU32(out, 22050);
    PutU32(out, 44100);
    PutU32(out, 2 | (16u << 16));
    for (char c : std::string("data"))
        out.push_back(static_cast<unsigned char>(c));
    PutU32(out, frames * 2);
    out.reserve(out.size() + frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<int16_t>(600 * std::sin(static_cast<double>(i) * 0.05));
        out.push_back(static_cast<unsigned char>(sample & 0xFF));
        out.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    }
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Play(Plaxen::JukeBox& box)
{
    for (float dt : {0.016f, 0.25f, 1.5f, 0.0f})
        box.Update(dt);
    // Steps from the stored position towards the nearer end of the int range, then back.
    if (box.GetCurrentTrack() < 0) {
        box.PreviousTrack();
        box.NextTrack();
    } else {
        box.NextTrack();
        box.PreviousTrack();
    }
    box.Update(0.1f);
}

void Finish()
{
    delete g_engine;
    g_engine = nullptr;
    PAL::SetApplicationDirectory(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    g_folder = FuzzFiles::Folder() + "/fuzz_jukebox_" + std::to_string(::getpid());
    std::filesystem::create_directories(g_folder + "/Resources/Sounds");
    // The seeds name these: "\Resources\Sounds\short.wav" loads whole, "long.wav" streams.
    WriteTrack(g_folder + "/Resources/Sounds/short.wav", 2205);
    WriteTrack(g_folder + "/Resources/Sounds/long.wav", Plaxen::JukeBox::StreamThreshold / 2 + 22050);
    PAL::SetApplicationDirectory(g_folder.c_str());
    g_engine = new Sound::SoundEngine();
    g_engine->Init(-1, 30);
    std::atexit(&Finish);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        Core::MemoryFile in(data, static_cast<uint32_t>(size));
        Core::SmartPtr<Plaxen::JukeBox> box(in.ReadObjectAs<Plaxen::JukeBox>());
        if (box) {
            // One sound per file, however often the save lists it.
            std::set<std::string> files;
            std::set<const Sound::SoundBuffer*> sounds;
            for (const Sound::SoundBuffer* track : box->GetTracks()) {
                files.insert(track->GetFileName().ToStd());
                sounds.insert(track);
            }
            Check(sounds.size() == files.size());
            Play(*box);
            Core::MemoryFile out;
            out << box.Get();
            Core::MemoryFile again(out.GetData(), out.GetSize());
            Core::SmartPtr<Plaxen::JukeBox> copy(again.ReadObjectAs<Plaxen::JukeBox>());
            // What was stored reads back whole.
            Check(copy && !again.HasError());
            Play(*copy);
            box->StopMusic();
            copy->StopMusic();
        }
    }
    // Levels free their sounds when they end; so does every input.
    g_engine->ReleaseAll();
    return 0;
}
