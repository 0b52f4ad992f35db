// A parked Ogg stream taken up again reads on exactly what the same stream with its file open
// reads, also in files where a decoder's seek by sample position does not land where reading
// stood: chained streams whose later ones use longer blocks than the first, large pages with a
// damaged one, and a chain that repeats a serial number.
#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "audio/Sound_Buffer.h"
#include "tests/audio/SoundEngineFixture.h"

namespace {

using namespace AudioTest;

// An Ogg Vorbis stream of 44,100 Hz stereo, tones and a little noise, at `quality`. Pages are
// filled up to `pageBytes` (libogg's own size when 0). With `pauses`, 4 s of every 6 are silent.
std::vector<unsigned char> Encode(double seconds, float quality, int serial, long pageBytes = 0, bool pauses = false)
{
    constexpr long Rate = 44100;
    std::vector<unsigned char> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, Rate, quality) != 0)
        return out;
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
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    while (ogg_stream_flush(&stream, &page))
        write();
    const auto frames = static_cast<long>(seconds * Rate);
    uint32_t noise = static_cast<uint32_t>(serial) * 7919u;
    long done = 0;
    for (bool end = false; !end;) {
        const long n = std::min<long>(1024, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const double t = static_cast<double>(done + i) / Rate;
                // Bursts now and then, so that the encoder uses short blocks as well as long ones.
                const double burst = std::fmod(t, 0.7) < 0.02 ? 0.5 : 0.0;
                for (int c = 0; c < 2; ++c) {
                    noise = noise * 1664525u + 1013904223u;
                    const double hiss = (static_cast<int32_t>(noise) / 2147483648.0) * (0.02 + burst);
                    buffer[c][i] = pauses && std::fmod(t, 6.0) < 4.0
                                       ? 0.0f
                                       : static_cast<float>(0.2 * std::sin(2 * M_PI * (220.0 + 30.0 * c) * t) +
                                                            0.1 * std::sin(2 * M_PI * 661.0 * t) * std::sin(t * 1.7) +
                                                            hiss);
                }
            }
            done += n;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n > 0 ? n : 0));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (pageBytes > 0 ? ogg_stream_pageout_fill(&stream, &page, static_cast<int>(pageBytes))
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
    return out;
}

std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The `page`th page (counted from the last when negative) with one byte of its body changed, so
// that its checksum fails.
std::vector<unsigned char> Damaged(std::vector<unsigned char> ogg, long page)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= ogg.size(); ++at)
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0)
            starts.push_back(at);
    starts.push_back(ogg.size());
    if (page < 0)
        page += static_cast<long>(starts.size()) - 1;
    if (page >= 0 && static_cast<std::size_t>(page) + 1 < starts.size())
        ogg[(starts[page] + starts[page + 1]) / 2] ^= 0x5A;
    return ogg;
}

// The `page`th page left out, as a file that lost it.
std::vector<unsigned char> Dropped(std::vector<unsigned char> ogg, long page)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 4 <= ogg.size(); ++at)
        if (std::memcmp(ogg.data() + at, "OggS", 4) == 0)
            starts.push_back(at);
    starts.push_back(ogg.size());
    if (page >= 0 && static_cast<std::size_t>(page) + 1 < starts.size())
        ogg.erase(ogg.begin() + static_cast<std::ptrdiff_t>(starts[page]),
                  ogg.begin() + static_cast<std::ptrdiff_t>(starts[page + 1]));
    return ogg;
}

// Every page's granule position moved on by `frames`: a stream cut from a longer one, whose first
// page of samples does not begin at zero.
std::vector<unsigned char> CutFromALongerOne(std::vector<unsigned char> ogg, int64_t frames)
{
    for (std::size_t at = 0; at + 27 <= ogg.size();) {
        const std::size_t header = 27 + ogg[at + 26];
        std::size_t body = 0;
        for (std::size_t i = 27; i < header && at + i < ogg.size(); ++i)
            body += ogg[at + i];
        if (at + header + body > ogg.size())
            break;
        int64_t granule = 0;
        std::memcpy(&granule, ogg.data() + at + 6, 8);
        if (granule > 0) {
            granule += frames;
            std::memcpy(ogg.data() + at + 6, &granule, 8);
            ogg_page view{ogg.data() + at, static_cast<long>(header), ogg.data() + at + header, static_cast<long>(body)};
            ogg_page_checksum_set(&view);
        }
        at += header + body;
    }
    return ogg;
}

// How far ahead of `open` the samples of `parked` stand, as the failure of a comparison tells it:
// the shift, within a Vorbis block, under which they agree over half the chunk.
std::string Lead(const unsigned char* open, const unsigned char* parked, uint32_t bytes)
{
    const auto frames = static_cast<long>(bytes / 4);
    for (long shift = -4096; shift <= 4096; ++shift) {
        const long from = std::max(0L, -shift);
        const long to = std::min(frames, frames - shift);
        if (to - from < frames / 2)
            continue;
        if (std::memcmp(parked + 4 * from, open + 4 * (from + shift), static_cast<std::size_t>(4 * (to - from))) == 0)
            return "the parked stream reads " + std::to_string(shift) + " frames ahead";
    }
    return "no shift within a block";
}

class ParkedTakeUp : public SoundFiles {
protected:
    void SetUp() override
    {
        SoundFiles::SetUp();
        Sound::BindVorbisFunctions();
    }
    void TearDown() override
    {
        Sound::UnbindVorbisFunctions();
        SoundFiles::TearDown();
    }

    // Reads `open` and `parked` side by side: `holds` gives how many chunks each hold of the
    // parked one reads (negative: a seek to that many bytes into the compressed file instead),
    // until both are at their end. Each hold takes the parked stream up and parks it after.
    void Compare(const Core::String& path, uint32_t chunk, const std::function<int(std::size_t)>& holds,
                 std::size_t steps)
    {
        Sound::SoundBuffer open;
        Sound::SoundBuffer parked;
        ASSERT_EQ(open.Open(path), 0);
        ASSERT_EQ(parked.Open(path), 0);
        open.AllocateChunk(chunk);
        parked.AllocateChunk(chunk);
        parked.ParkFile();
        std::size_t chunks = 0;
        uint64_t total = 0;
        for (std::size_t step = 0; step < steps; ++step) {
            const int hold = holds(step);
            if (hold < 0) {
                ASSERT_EQ(open.SeekData(static_cast<uint32_t>(-hold)), 0);
                ASSERT_EQ(parked.SeekData(static_cast<uint32_t>(-hold)), 0);
                continue;
            }
            ASSERT_EQ(parked.HoldFile(), 0);
            for (int read = 0; read < hold; ++read, ++chunks) {
                uint32_t fromOpen = 0;
                uint32_t fromParked = 0;
                open.ReadChunk(fromOpen);
                parked.ReadChunk(fromParked);
                ASSERT_EQ(fromParked, fromOpen) << "chunk " << chunks << " (frame " << total / 4 << "), step " << step;
                ASSERT_EQ(std::memcmp(parked.GetChunk(), open.GetChunk(), fromOpen), 0)
                    << "chunk " << chunks << " (frame " << total / 4 << "), step " << step << ": "
                    << Lead(open.GetChunk(), parked.GetChunk(), fromOpen);
                total += fromOpen;
                if (fromOpen == 0 && steps == SIZE_MAX) {
                    parked.ReleaseFile();
                    return;
                }
            }
            parked.ReleaseFile();
        }
    }
    // Reads `frames` frames from the start of `open` and `parked`, parks `parked` there and takes it
    // up `takeUps` times, and reads both on to their end in tenths of a second.
    void CompareParkedAt(const Core::String& path, uint32_t frames, int takeUps = 1)
    {
        Sound::SoundBuffer open;
        Sound::SoundBuffer parked;
        ASSERT_EQ(open.Open(path), 0);
        ASSERT_EQ(parked.Open(path), 0);
        for (Sound::SoundBuffer* stream : {&open, &parked}) {
            stream->AllocateChunk(4 * frames);
            uint32_t bytes = 0;
            stream->ReadChunk(bytes);
            ASSERT_EQ(bytes, 4 * frames);
            stream->AllocateChunk(17640);
        }
        parked.ParkFile();
        for (int i = 0; i < takeUps; ++i) {
            if (i > 0)
                parked.ReleaseFile(); // the last release parks it where it stands
            ASSERT_EQ(parked.HoldFile(), 0);
        }
        uint64_t total = 4 * uint64_t{frames};
        for (uint32_t fromOpen = 1; fromOpen > 0; total += fromOpen) {
            uint32_t fromParked = 0;
            open.ReadChunk(fromOpen);
            parked.ReadChunk(fromParked);
            ASSERT_EQ(fromParked, fromOpen) << "at frame " << total / 4;
            ASSERT_EQ(std::memcmp(parked.GetChunk(), open.GetChunk(), fromOpen), 0)
                << "at frame " << total / 4 << ": " << Lead(open.GetChunk(), parked.GetChunk(), fromOpen);
        }
    }
};

constexpr uint32_t Tenth = 17640; // 0.1 s of 44,100 Hz stereo

// The smallest form: two 3 s streams, the second at a quality that uses longer blocks, read in
// tenths of a second and parked once, after k chunks, in the second stream.
TEST_F(ParkedTakeUp, AChainedStreamOfLongerBlocksGoesOnWhereItStood)
{
    const Core::String path(
        WriteFile(m_folder / "two.ogg", Joined({Encode(3.0, 1.0f, 1), Encode(3.0, -0.1f, 2)})));
    for (int k : {31, 33, 34, 40, 52}) {
        SCOPED_TRACE(k);
        Compare(path, Tenth, [k](std::size_t step) { return step == 0 ? k : 1000; }, 2);
    }
}

// Files where a seek by sample position does not land where reading stood (a chain of qualities
// 1.0, -0.1 and 1.0; the page after a damaged one; a chain whose positions start again in a stream
// of a serial number seen before), read in holds of one or two chunks to their end, then in random holds and moves.
TEST_F(ParkedTakeUp, AStreamParkedAfterEveryHoldReadsWhatAnOpenOneReads)
{
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"qualities.ogg", Joined({Encode(8.0, 1.0f, 1), Encode(8.0, -0.1f, 2), Encode(8.0, 1.0f, 3)})},
        // Pages of about 60 KB, 8 s each; the fourth damaged.
        {"large pages.ogg", Damaged(Encode(60.0, -0.1f, 1, 65536), 4)},
        // Files put one after another: the third repeats the first's serial number.
        {"repeated serial.ogg", Joined({Encode(4.0, 0.4f, 5), Encode(4.0, 0.4f, 6), Encode(4.0, 0.4f, 5)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        const auto size = static_cast<int>(c.bytes.size());
        Compare(path, Tenth, [](std::size_t step) { return 1 + static_cast<int>(step % 2); }, SIZE_MAX);
        uint32_t random = 7;
        auto next = [&](uint32_t below) {
            random = random * 1664525u + 1013904223u;
            return static_cast<int>((random >> 8) % below);
        };
        Compare(
            path, Tenth,
            [&](std::size_t) { return next(5) == 0 ? -next(static_cast<uint32_t>(size)) : 1 + next(30); }, 120);
    }
}

// Parked next to a damaged page (within the samples after it that the decoder laps over those
// before, or near the end of the file after a move), a stream reads on from the place it had
// before the hole, as it did before a place after the hole was kept.
TEST_F(ParkedTakeUp, AStreamParkedNextToADamagedPageReadsWhatAnOpenOneReads)
{
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        uint32_t chunk;
        std::vector<double> moves; // to these parts of the file first, each read on to the end
    } cases[] = {
        {"first sound page.ogg", Damaged(Encode(6.0, 0.4f, 1), 3), 4096, {0.0}},
        {"two pages.ogg", Damaged(Damaged(Encode(6.0, 0.4f, 1), 10), 11), 4096, {0.0}},
        {"next to last page.ogg", Damaged(Encode(10.0, 0.4f, 1), -2), Tenth, {1.0 / 7, 1.0 / 3, 0.5}},
        {"pauses in large pages.ogg", Damaged(Encode(30.0, -0.1f, 1, 65536, true), 4), Tenth, {0.0}},
    };
    for (const Case& c : cases) {
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        for (double move : c.moves) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(move));
            const auto offset = static_cast<int>(move * static_cast<double>(c.bytes.size()));
            Compare(path, c.chunk, [offset](std::size_t step) { return step == 0 ? -offset : 1; }, SIZE_MAX);
        }
    }
}

// A chain whose later stream, of longer blocks, comes in pages of 255 packets (some 7 s each):
// moved into the first stream, read on 12 s into the second, parked and taken up, a stream reads
// on exactly what an open one reads. Beside it, parked after each further tenth of a second up to
// 13 s: where a take-up lands depends on where the stream stood among the blocks.
TEST_F(ParkedTakeUp, AChainOfLongPagesTakenUpAfterAMoveGoesOnWhereItStood)
{
    for (double seconds : {110.0, 60.0}) {
        const std::vector<unsigned char> bytes = Joined({Encode(10.0, 1.0f, 1), Encode(seconds, -0.1f, 2, 1 << 20)});
        const std::string name = "10 s and " + std::to_string(static_cast<int>(seconds)) + " s.ogg";
        const Core::String path(WriteFile(m_folder / name, bytes));
        for (double move : {0.25, 0.45}) {
            const auto offset = static_cast<int>(move * static_cast<double>(bytes.size()));
            for (int tenths = 120; tenths < 130; ++tenths) {
                SCOPED_TRACE(name + " moved to " + std::to_string(move) + ", read on " + std::to_string(tenths) +
                             " tenths");
                Compare(
                    path, Tenth, [&](std::size_t step) { return step == 0 ? -offset : step == 1 ? tenths : 5; }, 3);
            }
        }
    }
}

// A chain whose first stream lost its first page of samples (the third page; damaged): the decoder
// counts positions by that stream's pages, a seek by sample position counts from its first sample,
// and the decoder goes on into the next stream counting as it did until a page there states a
// position. Read from the start and parked once, across the start of the second stream and on
// through its first page (255 packets), a stream taken up reads on exactly what an open one reads.
TEST_F(ParkedTakeUp, AStreamAfterALostFirstPageGoesOnWhereItStood)
{
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int lastTenth; // parked at most this far in
    } cases[] = {
        {"same blocks.ogg", Joined({Damaged(Encode(4.0, 0.4f, 1), 2), Encode(20.0, 0.4f, 2, 1 << 20)}), 111},
        {"longer blocks.ogg", Joined({Damaged(Encode(4.0, 1.0f, 1), 2), Encode(20.0, -0.1f, 2, 1 << 20)}), 111},
        {"one page.ogg", Joined({Damaged(Encode(4.0, 0.4f, 1), 2), Encode(3.0, 0.4f, 2, 1 << 20)}), 66},
    };
    for (const Case& c : cases) {
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        for (int tenths = 39; tenths <= c.lastTenth; tenths += 6) {
            SCOPED_TRACE(std::string(c.name) + " parked after " + std::to_string(tenths) + " tenths");
            Compare(path, Tenth, [tenths](std::size_t step) { return step == 0 ? tenths : 3; }, 2);
        }
    }
}

// The same, and a stream cut from a longer one, in pages of 255 packets (some 7 s each): parked
// beyond the page after the lost one, or deep into the cut stream, where no page read before lies
// near enough to count from, a stream taken up reads on exactly what an open one reads.
TEST_F(ParkedTakeUp, AStreamWhoseFirstPageDoesNotBeginAtZeroGoesOnWhereItStoodInLongPages)
{
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"lost first page.ogg", Damaged(Encode(40.0, 0.4f, 1, 1 << 20), 2)},
        {"lost first page, chained.ogg",
         Joined({Damaged(Encode(20.0, 0.4f, 1, 1 << 20), 2), Encode(20.0, 0.4f, 2, 1 << 20)})},
        {"cut from a longer one.ogg", CutFromALongerOne(Encode(40.0, 0.4f, 1, 1 << 20), 5 * 44100 + 17)},
    };
    for (const Case& c : cases) {
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        for (int tenths = 30; tenths <= 300; tenths += 17) {
            SCOPED_TRACE(std::string(c.name) + " parked after " + std::to_string(tenths) + " tenths");
            Compare(path, Tenth, [tenths](std::size_t step) { return step == 0 ? tenths : 5; }, 3);
        }
    }
}

// A chain of three streams, the middle one of longer blocks in pages of 255 packets: moved into
// each and read on 12 s, into the next where there is one, a stream parked and taken up reads on
// exactly what an open one reads.
TEST_F(ParkedTakeUp, AChainOfThreeQualitiesTakenUpAfterAMoveGoesOnWhereItStood)
{
    const std::vector<unsigned char> bytes =
        Joined({Encode(10.0, 1.0f, 1), Encode(40.0, -0.1f, 2, 1 << 20), Encode(40.0, 1.0f, 3, 1 << 20)});
    const Core::String path(WriteFile(m_folder / "three qualities.ogg", bytes));
    for (double move : {0.1, 0.3, 0.5, 0.7}) {
        const auto offset = static_cast<int>(move * static_cast<double>(bytes.size()));
        for (int tenths = 120; tenths < 130; ++tenths) {
            SCOPED_TRACE("moved to " + std::to_string(move) + ", read on " + std::to_string(tenths) + " tenths");
            Compare(path, Tenth, [&](std::size_t step) { return step == 0 ? -offset : step == 1 ? tenths : 5; }, 3);
        }
    }
}

// Bytes this process has read from files so far.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    for (uint64_t value = 0; io >> key >> value;)
        if (key == "rchar:")
            return value;
    return 0;
}

// In a stream of longer blocks than the first, in pages of several seconds, where no page read
// before lies near enough to count from, taking a parked stream up costs the same at any depth:
// it does not read the file again from a move made long before.
TEST_F(ParkedTakeUp, ATakeUpReadsNoMoreDeepIntoAFileWhereNoPlaceIsExact)
{
    const std::vector<unsigned char> bytes = Joined({Encode(2.0, 1.0f, 1), Encode(150.0, -0.1f, 2, 65536)});
    const Core::String path(WriteFile(m_folder / "long pages.ogg", bytes));
    uint64_t read[2] = {};
    const double depths[2] = {0.1, 0.95};
    for (int i = 0; i < 2; ++i) {
        Sound::SoundBuffer stream;
        ASSERT_EQ(stream.Open(path), 0);
        stream.AllocateChunk(Tenth);
        uint32_t bytes = 0;
        for (int chunk = 0; chunk < static_cast<int>(1520 * depths[i]); ++chunk)
            stream.ReadChunk(bytes);
        ASSERT_GT(bytes, 0u);
        stream.ParkFile();
        const uint64_t before = BytesRead();
        ASSERT_EQ(stream.HoldFile(), 0);
        read[i] = BytesRead() - before;
        stream.ReleaseFile();
    }
    // The pages searched for a sample position differ with depth; reading on from the start does not.
    EXPECT_LT(read[1], read[0] + bytes.size() / 4)
        << "at 10 %: " << read[0] << " bytes, at 95 %: " << read[1] << ", of " << bytes.size();
}

} // namespace

namespace {

// A first stream of 4 s whose page positions begin 5 s in, then one of 8.3 s of longer blocks in
// pages of 255 packets: parked every tenth of a second through the second stream, up to its last
// page, a stream taken up reads on exactly what an open one reads. So it does after a first stream
// that begins at zero.
TEST_F(ParkedTakeUp, AChainAfterAStreamCutFromALongerOneGoesOnWhereItStood)
{
    for (int64_t cut : {int64_t{220517}, int64_t{0}}) {
        const std::vector<unsigned char> bytes =
            Joined({CutFromALongerOne(Encode(4.0, 0.4f, 1), cut), Encode(8.3, -0.1f, 2, 1 << 20)});
        const Core::String path(WriteFile(m_folder / "cut, then long pages.ogg", bytes));
        for (int tenths = 41; tenths <= 123; ++tenths) {
            SCOPED_TRACE("cut " + std::to_string(cut) + ", parked after " + std::to_string(tenths) + " tenths");
            Compare(path, Tenth, [tenths](std::size_t step) { return step == 0 ? tenths : 5; }, 2);
        }
    }
}

// A first stream of 3 s or 5 s that begins 22.7 s in, in pages of 255 packets, then a stream of
// 9 s: parked at the first stream's last frame, or near it, a stream taken up reads the whole
// second stream.
TEST_F(ParkedTakeUp, AStreamParkedAtTheLastFrameOfACutFirstStreamReadsTheNext)
{
    for (uint32_t seconds : {3u, 5u}) {
        const std::vector<unsigned char> bytes = Joined({CutFromALongerOne(Encode(seconds, 0.4f, 1, 1 << 20), 1001070),
                                                         Encode(9.0, 0.4f, 2, 1 << 20)});
        const Core::String path(WriteFile(m_folder / "cut in long pages.ogg", bytes));
        const uint32_t first = seconds * 44100;
        for (uint32_t frames : {first, first - 1, first + 1, first - 147, first + 147}) {
            SCOPED_TRACE(std::to_string(seconds) + " s, parked at frame " + std::to_string(frames));
            CompareParkedAt(path, frames);
        }
    }
}

// The same 5 s first stream parked at its last frame, taken up, parked there again and taken up
// again: the second take-up reads the whole second stream as well.
TEST_F(ParkedTakeUp, AStreamParkedTwiceAtTheLastFrameOfACutFirstStreamReadsTheNext)
{
    const std::vector<unsigned char> bytes =
        Joined({CutFromALongerOne(Encode(5.0, 0.4f, 1, 1 << 20), 1001070), Encode(9.0, 0.4f, 2, 1 << 20)});
    const Core::String path(WriteFile(m_folder / "cut in long pages.ogg", bytes));
    CompareParkedAt(path, 5 * 44100, 3);
}

// A second stream that lost its first page of samples, damaged or dropped, in pages of libogg's
// own size or of 255 packets: parked every tenth of a second from 3 s on, and at the file's last
// frame and its end, a stream taken up reads on exactly what an open one reads.
TEST_F(ParkedTakeUp, AStreamAfterALaterStreamsLostFirstPageGoesOnWhereItStood)
{
    const std::vector<unsigned char> second = Encode(4.0, 0.4f, 2);
    const std::vector<unsigned char> longSecond = Encode(4.0, 0.4f, 2, 1 << 20);
    const struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"damaged.ogg", Joined({Encode(4.0, 0.4f, 1), Damaged(second, 2)})},
        {"dropped.ogg", Joined({Encode(4.0, 0.4f, 1), Dropped(second, 2)})},
        {"damaged, long pages.ogg", Joined({Encode(4.0, 0.4f, 1, 1 << 20), Damaged(longSecond, 2)})},
        {"dropped, long pages.ogg", Joined({Encode(4.0, 0.4f, 1, 1 << 20), Dropped(longSecond, 2)})},
    };
    for (const Case& c : cases) {
        const Core::String path(WriteFile(m_folder / c.name, c.bytes));
        for (int tenths = 30; tenths <= 81; ++tenths) {
            SCOPED_TRACE(std::string(c.name) + " parked after " + std::to_string(tenths) + " tenths");
            Compare(path, Tenth, [tenths](std::size_t step) { return step == 0 ? tenths : 5; }, 2);
        }
        uint64_t total = 0;
        {
            Sound::SoundBuffer whole;
            ASSERT_EQ(whole.Open(path), 0);
            whole.AllocateChunk(Tenth);
            for (uint32_t bytes = 1; bytes > 0; total += bytes)
                whole.ReadChunk(bytes);
        }
        for (uint64_t frames : {total / 4 - 1, total / 4}) {
            SCOPED_TRACE(std::string(c.name) + " parked at frame " + std::to_string(frames));
            CompareParkedAt(path, static_cast<uint32_t>(frames));
        }
    }
}

// A chain that repeats the serial number of its first stream, which was cut from a longer one:
// parked every tenth of a second, a stream taken up reads on exactly what an open one reads.
TEST_F(ParkedTakeUp, ARepeatedSerialAfterACutFirstStreamGoesOnWhereItStood)
{
    const std::vector<unsigned char> bytes = Joined({CutFromALongerOne(Encode(4.0, 0.4f, 5), 220517),
                                                     Encode(4.0, 0.4f, 6), Encode(4.0, 0.4f, 5)});
    const Core::String path(WriteFile(m_folder / "cut, repeated serial.ogg", bytes));
    for (int tenths = 1; tenths <= 120; ++tenths) {
        SCOPED_TRACE("parked after " + std::to_string(tenths) + " tenths");
        Compare(path, Tenth, [tenths](std::size_t step) { return step == 0 ? tenths : 5; }, 2);
    }
}

} // namespace
