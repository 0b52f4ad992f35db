// Taking up a parked stream (a stream whose file was closed while no source played it): opening
// the file again and going back to where reading stood, at 3 s, half-way and 95 % into Ogg files
// of 1, 5 and 20 minutes, and at 1, 10 and 19 minutes into twenty-minute files of music, silence,
// a square wave and six channels, against opening the same file fresh in the same run, and against
// opening it and reading its first frames (which sets up the decoder). Thread CPU time, median of the
// repetitions; the files are made once and kept in the temporary folder.
#include <benchmark/benchmark.h>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/Sound_Buffer.h"
#include "bench/BenchTiming.h"

namespace {

constexpr long Rate = 44100;
constexpr int Repetitions = 5;

// What a file holds: music-like sound, silence (few large pages), a square wave, or the music on
// six channels.
enum Kind : int { Music = 0, Silence = 1, Square = 2, SixChannels = 3 };
const char* const KindNames[] = {"music", "silence", "square", "6ch"};

// Something like music: three drifting tones and a little noise, so that pages and packets are
// of the usual sizes.
void Signal(float** channels, int count, long first, long frames, Kind kind)
{
    static uint32_t noise = 12345;
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(first + i) / Rate;
        const double tones = 0.2 * std::sin(2 * M_PI * (220.0 + 20.0 * std::sin(t * 0.3)) * t) +
                             0.1 * std::sin(2 * M_PI * 330.5 * t) * std::sin(t * 2.1) +
                             0.05 * std::sin(2 * M_PI * (880.0 + 100.0 * std::sin(t * 0.05)) * t);
        for (int c = 0; c < count; ++c) {
            noise = noise * 1664525u + 1013904223u;
            float value = static_cast<float>(tones + 0.02 * (static_cast<int32_t>(noise) / 2147483648.0));
            if (kind == Silence)
                value = 0.0f;
            else if (kind == Square)
                value = (first + i) / 100 % 2 ? 0.25f : -0.25f; // 220.5 Hz
            channels[c][i] = value;
        }
    }
}

// An Ogg Vorbis file of `minutes` at 44,100 Hz, made unless it is there already.
// One Ogg Vorbis stream of `seconds` appended to `out`, at `quality`, with pages filled up to
// `pageBytes` (libogg's own size when 0).
void AppendOgg(std::FILE* out, long seconds, Kind kind, float quality = 0.4f, int serial = 41, int pageBytes = 0)
{
    const int count = kind == SixChannels ? 6 : 2;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, count, Rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    ogg_packet headers[3];
    vorbis_analysis_headerout(&dsp, &comment, &headers[0], &headers[1], &headers[2]);
    for (ogg_packet& header : headers)
        ogg_stream_packetin(&stream, &header);
    ogg_page page;
    auto write = [&] {
        std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out);
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out);
    };
    while (ogg_stream_flush(&stream, &page))
        write();
    const long frames = seconds * Rate;
    long done = 0;
    for (bool end = false; !end;) {
        const long n = std::min<long>(4096, frames - done);
        if (n > 0) {
            Signal(vorbis_analysis_buffer(&dsp, static_cast<int>(n)), count, done, n, kind);
            done += n;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n > 0 ? n : 0));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (pageBytes > 0 ? ogg_stream_pageout_fill(&stream, &page, pageBytes)
                                     : ogg_stream_pageout(&stream, &page)) {
                    write();
                    end = end || ogg_page_eos(&page);
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

// A file in the temporary folder, made by `make` unless it is there already.
std::string KeptFile(const std::string& name, const std::function<void(std::FILE*)>& make)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / ("bench_parked_stream_" + name);
    if (std::filesystem::exists(path))
        return path.string();
    const std::string partial = path.string() + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out)
        return {};
    make(out);
    std::fclose(out);
    std::filesystem::rename(partial, path);
    return path.string();
}

// An Ogg Vorbis file of `minutes` at 44,100 Hz.
std::string OggFile(int minutes, Kind kind = Music)
{
    const std::string suffix = kind == Music ? "" : std::string("_") + KindNames[kind];
    return KeptFile(std::to_string(minutes) + "min" + suffix + ".ogg",
                    [&](std::FILE* out) { AppendOgg(out, minutes * 60L, kind); });
}

// Opening the file fresh, as a load does: the reference.
double OpenSeconds(const Core::String& path)
{
    std::vector<double> times;
    for (int i = 0; i < Repetitions * 3; ++i) {
        const double start = bench::ThreadSeconds();
        {
            Sound::SoundBuffer fresh;
            benchmark::DoNotOptimize(fresh.Open(path));
        }
        times.push_back(bench::ThreadSeconds() - start);
    }
    return bench::Median(times);
}

// Opening the file fresh and reading its first frames, which sets the decoder up as well.
double OpenAndReadSeconds(const Core::String& path)
{
    std::vector<double> times;
    for (int i = 0; i < Repetitions * 3; ++i) {
        const double start = bench::ThreadSeconds();
        {
            Sound::SoundBuffer fresh;
            fresh.Open(path);
            fresh.AllocateChunk(fresh.GetBlockAlign() * 256u);
            uint32_t bytes = 0;
            benchmark::DoNotOptimize(fresh.ReadChunk(bytes));
        }
        times.push_back(bench::ThreadSeconds() - start);
    }
    return bench::Median(times);
}

// A stream read on to `permille` of the file (or to 3 s for 0) in half-second chunks, parked.
bool ParkedAt(Sound::SoundBuffer& stream, const Core::String& path, int permille)
{
    if (stream.Open(path) != Sound::SoundOk)
        return false;
    stream.AllocateChunk(stream.GetAverageBytesPerSecond() / 2);
    const uint64_t wanted =
        permille == 0 ? 3ull * stream.GetAverageBytesPerSecond() : uint64_t{stream.GetDataSize()} * permille / 1000;
    uint64_t read = 0;
    for (uint32_t bytes = 1; read < wanted && bytes > 0; read += bytes)
        stream.ReadChunk(bytes);
    stream.ParkFile();
    return true;
}

// A stream read on `seconds` into the file in half-second chunks, parked.
bool ParkedAtSecond(Sound::SoundBuffer& stream, const Core::String& path, long seconds)
{
    if (stream.Open(path) != Sound::SoundOk)
        return false;
    stream.AllocateChunk(stream.GetAverageBytesPerSecond() / 2);
    const uint64_t wanted = uint64_t{stream.GetAverageBytesPerSecond()} * static_cast<uint64_t>(seconds);
    uint64_t read = 0;
    for (uint32_t bytes = 1; read < wanted && bytes > 0; read += bytes)
        stream.ReadChunk(bytes);
    stream.ParkFile();
    return true;
}

// Arguments: minutes, position in permille of the file (0: 3 s in).
void BM_TakeUpAParkedStream(benchmark::State& state)
{
    Sound::BindVorbisFunctions();
    const Core::String path(OggFile(static_cast<int>(state.range(0))));
    Sound::SoundBuffer stream;
    if (path.empty() || !ParkedAt(stream, path, static_cast<int>(state.range(1)))) {
        state.SkipWithError("no Ogg file");
        return;
    }
    const double open = OpenSeconds(path);
    const double openAndRead = OpenAndReadSeconds(path);
    std::vector<double> takeUps;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        const int status = stream.HoldFile();
        takeUps.push_back(bench::ThreadSeconds() - start);
        stream.ReleaseFile();
        if (status != Sound::SoundOk)
            state.SkipWithError("the stream could not be taken up");
    }
    const double takeUp = bench::Median(takeUps);
    state.counters["take_up_ms"] = takeUp * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["ratio_to_open"] = open > 0 ? takeUp / open : 0;
    state.counters["open_read_ms"] = openAndRead * 1e3;
    state.counters["ratio_to_open_read"] = openAndRead > 0 ? takeUp / openAndRead : 0;
}
BENCHMARK(BM_TakeUpAParkedStream)
    ->ArgsProduct({{1, 5, 20}, {0, 500, 950}})
    ->Iterations(Repetitions)
    ->Unit(benchmark::kMillisecond);

// Twenty-minute files of each kind, taken up at 1, 10 and 19 minutes. Arguments: kind, minute.
void BM_TakeUpByKind(benchmark::State& state)
{
    Sound::BindVorbisFunctions();
    const Core::String path(OggFile(20, static_cast<Kind>(state.range(0))));
    Sound::SoundBuffer stream;
    if (path.empty() || !ParkedAtSecond(stream, path, 60L * state.range(1))) {
        state.SkipWithError("no Ogg file");
        return;
    }
    state.SetLabel(KindNames[state.range(0)]);
    const double open = OpenSeconds(path);
    std::vector<double> takeUps;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        const int status = stream.HoldFile();
        takeUps.push_back(bench::ThreadSeconds() - start);
        stream.ReleaseFile();
        if (status != Sound::SoundOk)
            state.SkipWithError("the stream could not be taken up");
    }
    const double takeUp = bench::Median(takeUps);
    state.counters["take_up_ms"] = takeUp * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["ratio_to_open"] = open > 0 ? takeUp / open : 0;
}
BENCHMARK(BM_TakeUpByKind)
    ->ArgsProduct({{Music, Silence, Square, SixChannels}, {1, 10, 19}})
    ->Iterations(Repetitions)
    ->Unit(benchmark::kMillisecond);

// The file's bytes with the middle of the body of page `first` changed, and of every `step`th
// page after it (none with a step of 0), so that their checksums fail.
std::vector<unsigned char> DamagedPages(std::vector<unsigned char> bytes, std::size_t first, std::size_t step)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, "OggS", 4) == 0)
            starts.push_back(at);
    for (std::size_t page = first; page + 1 < starts.size(); page += step) {
        bytes[(starts[page] + starts[page + 1]) / 2] ^= 0x5A;
        if (step == 0)
            break;
    }
    return bytes;
}

// One Ogg stream's bytes, made as AppendOgg makes them.
std::vector<unsigned char> OggBytes(long seconds, float quality, int pageBytes)
{
    std::vector<unsigned char> bytes;
    std::FILE* scratch = std::tmpfile();
    if (!scratch)
        return bytes;
    AppendOgg(scratch, seconds, Music, quality, 1, pageBytes);
    bytes.resize(static_cast<std::size_t>(std::ftell(scratch)));
    std::rewind(scratch);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), scratch));
    std::fclose(scratch);
    return bytes;
}

// Seconds of sound an open stream reads before its first hole.
long SecondsBeforeAHole(const std::string& path)
{
    OggVorbis_File probe;
    long frames = 0;
    if (path.empty() || ov_fopen(path.c_str(), &probe) != 0)
        return 0;
    char buffer[4096];
    int section = 0;
    for (long n; (n = ov_read(&probe, buffer, sizeof buffer, 0, 2, 1, &section)) != 0 && n != OV_HOLE;)
        frames += n > 0 ? n / 4 : 0;
    ov_clear(&probe);
    return frames / Rate;
}

// Files where libvorbisfile's own seek by sample position does not land where reading stood, or
// where the stream reads on from a page or a hole: a chain of three minutes at qualities 1.0, -0.1
// and 1.0, 90 s in (the middle stream, of longer blocks); a minute at -0.1 in pages of 60 KB (8 s)
// with the fourth damaged, 5 s after the hole; files put one after another, the third repeating the
// first's serial number (an open stream passes over the second), 10 s into the third; a minute and
// a half at -0.1 in pages of 40 KB with every other page damaged, 12 s after the first hole; a
// chain of 2 s at 1.0 and two minutes at -0.1 in pages of 255 packets (7 s), 12 s after a move to
// 10 % of the file (into the first stream) and to 45 % (into the second); a chain of 10 s at 1.0
// and 110 s at -0.1 in pages of 255 packets, 12 s after a move to 25 % and to 45 % (both into the
// first stream, read on into the second).
void BM_TakeUpWhereSeeksMiss(benchmark::State& state)
{
    Sound::BindVorbisFunctions();
    std::string path;
    long second = 0;
    double move = -1.0; // to this part of the file first
    switch (state.range(0)) {
    case 0:
        state.SetLabel("qualities");
        second = 90;
        path = KeptFile("qualities.ogg", [](std::FILE* out) {
            AppendOgg(out, 60, Music, 1.0f, 1);
            AppendOgg(out, 60, Music, -0.1f, 2);
            AppendOgg(out, 60, Music, 1.0f, 3);
        });
        break;
    case 1:
        state.SetLabel("damaged large pages");
        path = KeptFile("damaged.ogg", [](std::FILE* out) {
            const std::vector<unsigned char> bytes = DamagedPages(OggBytes(60, -0.1f, 65536), 4, 0);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        });
        // 5 s after the hole, where the decoder has not yet come to a page that states a position.
        second = SecondsBeforeAHole(path) + 5;
        break;
    case 2:
        state.SetLabel("repeated serial");
        second = 40; // the second stream is passed over: 10 s into the third
        path = KeptFile("repeated.ogg", [](std::FILE* out) {
            AppendOgg(out, 30, Music, 0.4f, 5);
            AppendOgg(out, 30, Music, 0.4f, 6);
            AppendOgg(out, 30, Music, 0.4f, 5);
        });
        break;
    case 3:
        state.SetLabel("every other page damaged");
        path = KeptFile("holes.ogg", [](std::FILE* out) {
            const std::vector<unsigned char> bytes = DamagedPages(OggBytes(90, -0.1f, 40960), 3, 2);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
        });
        second = SecondsBeforeAHole(path) + 12;
        break;
    case 4:
    case 5:
        move = state.range(0) == 4 ? 0.1 : 0.45;
        state.SetLabel(state.range(0) == 4 ? "long pages, after a move to 10 %" : "long pages, after a move to 45 %");
        second = 12;
        path = KeptFile("long pages.ogg", [](std::FILE* out) {
            AppendOgg(out, 2, Music, 1.0f, 1);
            AppendOgg(out, 120, Music, -0.1f, 2, 1 << 20);
        });
        break;
    default:
        move = state.range(0) == 6 ? 0.25 : 0.45;
        state.SetLabel(state.range(0) == 6 ? "10 s, then long pages, after a move to 25 %"
                                           : "10 s, then long pages, after a move to 45 %");
        second = 12;
        path = KeptFile("10s and long pages.ogg", [](std::FILE* out) {
            AppendOgg(out, 10, Music, 1.0f, 1);
            AppendOgg(out, 110, Music, -0.1f, 2, 1 << 20);
        });
        break;
    }
    // Parked afresh for each take-up: a take-up that went back to a sample position leaves a
    // place that the next one reaches at once.
    auto park = [&](Sound::SoundBuffer& stream) {
        if (path.empty() || stream.Open(path) != Sound::SoundOk)
            return false;
        stream.AllocateChunk(stream.GetAverageBytesPerSecond() / 10);
        if (move >= 0.0)
            stream.SeekData(static_cast<uint32_t>(move * static_cast<double>(std::filesystem::file_size(path))));
        const uint64_t wanted = uint64_t{stream.GetAverageBytesPerSecond()} * static_cast<uint64_t>(second);
        uint64_t read = 0;
        for (uint32_t bytes = 1; read < wanted && bytes > 0; read += bytes)
            stream.ReadChunk(bytes);
        stream.ParkFile();
        return true;
    };
    const double open = OpenSeconds(Core::String(path));
    std::vector<double> takeUps;
    for (auto _ : state) {
        Sound::SoundBuffer stream;
        if (!park(stream)) {
            state.SkipWithError("no Ogg file");
            return;
        }
        const double start = bench::ThreadSeconds();
        const int status = stream.HoldFile();
        takeUps.push_back(bench::ThreadSeconds() - start);
        stream.ReleaseFile();
        if (status != Sound::SoundOk)
            state.SkipWithError("the stream could not be taken up");
    }
    const double takeUp = bench::Median(takeUps);
    state.counters["take_up_ms"] = takeUp * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["ratio_to_open"] = open > 0 ? takeUp / open : 0;
}
BENCHMARK(BM_TakeUpWhereSeeksMiss)->DenseRange(0, 7)->Iterations(Repetitions)->Unit(benchmark::kMillisecond);

// Opening a WAV file of 5 MB, which parses its header and checks pieces spread over the file,
// against opening it and reading its first 4 KiB with the C library alone.
void BM_OpenAWav(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_parked_stream_5mb.wav";
    if (!std::filesystem::exists(path)) {
        const uint32_t data = 5u << 20;
        std::vector<unsigned char> wav(44 + data);
        auto put32 = [&](std::size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                wav[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        std::memcpy(wav.data(), "RIFF\0\0\0\0WAVEfmt ", 16);
        put32(4, 36 + data);
        put32(16, 16);
        put32(20, 1 | (2u << 16)); // PCM, stereo
        put32(24, Rate);
        put32(28, Rate * 4);
        put32(32, 4 | (16u << 16));
        std::memcpy(wav.data() + 36, "data", 4);
        put32(40, data);
        for (std::size_t i = 44; i < wav.size(); ++i)
            wav[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
        std::FILE* out = std::fopen(path.string().c_str(), "wb");
        if (!out) {
            state.SkipWithError("no WAV file");
            return;
        }
        std::fwrite(wav.data(), 1, wav.size(), out);
        std::fclose(out);
    }
    const Core::String name(path.string());
    std::vector<double> plain;
    for (int i = 0; i < Repetitions * 20; ++i) {
        const double start = bench::ThreadSeconds();
        std::FILE* in = std::fopen(path.string().c_str(), "rb");
        unsigned char head[4096];
        benchmark::DoNotOptimize(in ? std::fread(head, 1, sizeof head, in) : 0);
        if (in)
            std::fclose(in);
        plain.push_back(bench::ThreadSeconds() - start);
    }
    std::vector<double> opens;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        {
            Sound::SoundBuffer wav;
            benchmark::DoNotOptimize(wav.Open(name));
        }
        opens.push_back(bench::ThreadSeconds() - start);
    }
    const double open = bench::Median(opens);
    const double reference = bench::Median(plain);
    state.counters["open_ms"] = open * 1e3;
    state.counters["fopen_read_ms"] = reference * 1e3;
    state.counters["ratio_to_fopen_read"] = reference > 0 ? open / reference : 0;
}
BENCHMARK(BM_OpenAWav)->Iterations(Repetitions * 20)->Unit(benchmark::kMillisecond);

// The median thread time of `operation` on a stream parked afresh at `permille` of `path` for each
// repetition, against opening the file fresh: `name`_ms, open_ms and ratio_to_open.
template <class Operation>
void TimeOnParked(benchmark::State& state, const Core::String& path, int permille, const char* name,
                  Operation operation)
{
    Sound::BindVorbisFunctions();
    Sound::SoundBuffer stream;
    if (path.empty()) {
        state.SkipWithError("no Ogg file");
        return;
    }
    const double open = OpenSeconds(path);
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        ParkedAt(stream, path, permille);
        state.ResumeTiming();
        const double start = bench::ThreadSeconds();
        const int status = operation(stream);
        times.push_back(bench::ThreadSeconds() - start);
        if (status != Sound::SoundOk)
            state.SkipWithError("the parked stream refused");
    }
    const double time = bench::Median(times);
    state.counters[std::string(name) + "_ms"] = time * 1e3;
    state.counters["open_ms"] = open * 1e3;
    state.counters["ratio_to_open"] = open > 0 ? time / open : 0;
}

// A seek of a parked stream back to its start, which opens the file for the move only.
void BM_SeekAParkedStream(benchmark::State& state)
{
    TimeOnParked(state, OggFile(static_cast<int>(state.range(0))), 950, "seek",
                 [](Sound::SoundBuffer& stream) { return stream.SeekData(0); });
}
BENCHMARK(BM_SeekAParkedStream)->Arg(20)->Iterations(Repetitions)->Unit(benchmark::kMillisecond);

// Taking a parked stream up at its start, as a rewind or a stop of a paused stream that lent its
// file does, half-way and 95 % into files of 1 and 5 minutes. Arguments: minutes, position in
// permille of the file.
void BM_TakeUpAtTheStart(benchmark::State& state)
{
    TimeOnParked(state, OggFile(static_cast<int>(state.range(0))), static_cast<int>(state.range(1)), "take_up",
                 [](Sound::SoundBuffer& stream) {
                     const int status = stream.HoldFile(true);
                     stream.ReleaseFile();
                     return status;
                 });
}
BENCHMARK(BM_TakeUpAtTheStart)
    ->ArgsProduct({{1, 5}, {500, 950}})
    ->Iterations(Repetitions)
    ->Unit(benchmark::kMillisecond);

} // namespace
