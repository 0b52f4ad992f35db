#include "audio/Sound_Buffer.h"

#include <AL/al.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/PAL_FileSystem.h"

namespace Sound {

namespace {

// Bytes of samples a count towards a sample position decodes at a time.
constexpr uint64_t CountStep = 4096;
// The most samples one Vorbis block holds.
constexpr int64_t LongestVorbisBlock = 8192;

// Decoding entry points and the file callbacks over a C stream.
struct VorbisTable {
    bool bound = false;
    int (*openCallbacks)(void*, OggVorbis_File*, const char*, long, ov_callbacks) = nullptr;
    vorbis_info* (*info)(OggVorbis_File*, int) = nullptr;
    long (*streams)(OggVorbis_File*) = nullptr;
    vorbis_comment* (*comment)(OggVorbis_File*, int) = nullptr;
    ogg_int64_t (*pcmTotal)(OggVorbis_File*, int) = nullptr;
    double (*timeTotal)(OggVorbis_File*, int) = nullptr;
    int (*rawSeek)(OggVorbis_File*, ogg_int64_t) = nullptr;
    ogg_int64_t (*rawTotal)(OggVorbis_File*, int) = nullptr;
    ogg_int64_t (*rawTell)(OggVorbis_File*) = nullptr;
    int (*pcmSeek)(OggVorbis_File*, ogg_int64_t) = nullptr;
    ogg_int64_t (*pcmTell)(OggVorbis_File*) = nullptr;
    int (*blockSize)(vorbis_info*, int) = nullptr;
    long (*read)(OggVorbis_File*, char*, int, int, int, int, int*) = nullptr;
    int (*clear)(OggVorbis_File*) = nullptr;
    ov_callbacks callbacks{};
};
VorbisTable g_vorbis;

// Stream files held open by sources, over every engine of the process.
std::atomic<std::size_t> g_heldFiles{0};

size_t StreamRead(void* buffer, size_t size, size_t count, void* stream)
{
    return std::fread(buffer, size, count, static_cast<std::FILE*>(stream));
}
int StreamSeek(void* stream, ogg_int64_t offset, int origin)
{
    return std::fseek(static_cast<std::FILE*>(stream), static_cast<long>(offset), origin);
}
int StreamClose(void* stream) { return std::fclose(static_cast<std::FILE*>(stream)); }
long StreamTell(void* stream) { return std::ftell(static_cast<std::FILE*>(stream)); }

bool EqualNoCase(const unsigned char* bytes, const char* text, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(bytes[i]) != std::toupper(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// What tells a file from another of the same format and length without reading all of it: its
// size and a hash of pieces spread over it. Leaves the file at its start.
uint64_t FileIdentity(std::FILE* file)
{
    constexpr long Piece = 4096;
    constexpr int Pieces = 9;
    uint64_t hash = 14695981039346656037ull; // FNV-1a, a word at a time
    auto add = [&hash](const unsigned char* bytes, std::size_t n) {
        std::size_t i = 0;
        for (uint64_t word = 0; i + sizeof word <= n; i += sizeof word) {
            std::memcpy(&word, bytes + i, sizeof word);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < n; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    add(reinterpret_cast<const unsigned char*>(&size), sizeof size);
    const int pieces = size > Piece ? Pieces : size > 0 ? 1 : 0;
    // The last piece ends at the file's end: an edit in its last bytes is seen as well.
    auto pieceAt = [size](int i) { return size > Piece ? (size - Piece) * i / (Pieces - 1) : 0; };
    // Every piece asked for at once: on a cold cache their reads overlap instead of one seek
    // waiting for the last.
    for (int i = 0; i < pieces; ++i)
        ::posix_fadvise(::fileno(file), pieceAt(i), Piece, POSIX_FADV_WILLNEED);
    unsigned char piece[Piece];
    for (int i = 0; i < pieces; ++i) {
        if (std::fseek(file, pieceAt(i), SEEK_SET) == 0)
            add(piece, std::fread(piece, 1, Piece, file));
    }
    std::clearerr(file);
    std::fseek(file, 0, SEEK_SET);
    return hash;
}

// Every sample handed out and nothing left to read: no decoded samples wait, no packet of the
// page taken in, and that page ended the file. A stream read to exactly its last sample learns
// its end from this alone, until its next read.
bool VorbisDrained(OggVorbis_File& vorbis)
{
    return vorbis.seekable && vorbis.ready_state == INITSET && vorbis.offset >= vorbis.end &&
           vorbis_synthesis_pcmout(&vorbis.vd, nullptr) == 0 && ogg_stream_packetpeek(&vorbis.os, nullptr) == 0;
}

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

bool BindVorbisFunctions()
{
    if (g_vorbis.bound)
        return false;
    g_vorbis.openCallbacks = &ov_open_callbacks;
    g_vorbis.info = &ov_info;
    g_vorbis.streams = &ov_streams;
    g_vorbis.comment = &ov_comment;
    g_vorbis.pcmTotal = &ov_pcm_total;
    g_vorbis.timeTotal = &ov_time_total;
    g_vorbis.rawSeek = &ov_raw_seek;
    g_vorbis.rawTotal = &ov_raw_total;
    g_vorbis.rawTell = &ov_raw_tell;
    g_vorbis.pcmSeek = &ov_pcm_seek;
    g_vorbis.pcmTell = &ov_pcm_tell;
    g_vorbis.blockSize = &vorbis_info_blocksize;
    g_vorbis.read = &ov_read;
    g_vorbis.clear = &ov_clear;
    g_vorbis.callbacks = ov_callbacks{StreamRead, StreamSeek, StreamClose, StreamTell};
    g_vorbis.bound = true;
    return true;
}

void UnbindVorbisFunctions() { g_vorbis = VorbisTable(); }

bool AreVorbisFunctionsBound() { return g_vorbis.bound; }

SoundBuffer::~SoundBuffer()
{
    if (m_bufferCount) {
        alDeleteBuffers(static_cast<ALsizei>(m_bufferCount), m_buffers);
        alGetError();
    }
    delete[] m_buffers;
    m_buffers = nullptr;
    m_bufferCount = 0;
    m_path.clear();
    Close();
    Reset();
    delete[] m_chunk;
}

int SoundBuffer::CheckExtension(const Core::String& path)
{
    if (path.size() < 3)
        return SoundCannotOpen;
    const auto* tail = reinterpret_cast<const unsigned char*>(path.data() + path.size() - 3);
    if (EqualNoCase(tail, "WAV", 3)) {
        m_fileKind = Wav;
        return SoundOk;
    }
    if (EqualNoCase(tail, "OGG", 3)) {
        m_fileKind = OggVorbis;
        return SoundOk;
    }
    return SoundBadData;
}

int SoundBuffer::Open(const Core::String& path, bool needFormat)
{
    Close();
    Reset();
    int status = CheckExtension(path);
    if (status != SoundOk)
        return status;
    status = m_fileKind == Wav ? OpenWav(path, needFormat) : OpenOgg(path);
    if (status == SoundOk)
        m_path = path;
    return status;
}

int SoundBuffer::OpenWav(const Core::String& path, bool needFormat)
{
    m_file = PAL::OpenRegularFile(path);
    if (!m_file)
        return SoundCannotOpen;
    m_identity = FileIdentity(m_file);
    unsigned char header[12];
    if (std::fread(header, 1, 12, m_file) < 12 || !EqualNoCase(header, "RIFF", 4) ||
        !EqualNoCase(header + 8, "WAVE", 4)) {
        Reset();
        return SoundBadData;
    }
    bool formatSeen = false;
    bool dataSeen = false;
    unsigned char chunk[8];
    while (std::fread(chunk, 1, 8, m_file) == 8) {
        uint32_t size = U32(chunk + 4);
        if (EqualNoCase(chunk, "fmt ", 4)) {
            if (size > 44) {
                std::fseek(m_file, static_cast<long>(size), SEEK_CUR);
            } else {
                unsigned char f[44] = {};
                if (std::fread(f, 1, size, m_file) < size) {
                    Reset();
                    return SoundBadData;
                }
                uint16_t tag = U16(f);
                if (tag == 1 || tag == 0xFFFE) {
                    m_formatKind = tag == 1 ? PlainPcm : Extensible;
                    m_formatTag = tag;
                    m_channels = U16(f + 2);
                    m_sampleRate = U32(f + 4);
                    m_averageBytesPerSecond = U32(f + 8);
                    m_blockAlign = U16(f + 12);
                    m_bitsPerSample = U16(f + 14);
                    m_extraSize = U16(f + 16);
                    if (tag == 0xFFFE) {
                        m_validBitsPerSample = U16(f + 18);
                        m_channelMask = U32(f + 20);
                        std::memcpy(m_subFormat, f + 24, 16);
                    }
                }
                formatSeen = true;
            }
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            m_dataSize = size;
            m_length = m_averageBytesPerSecond ? static_cast<double>(size) / m_averageBytesPerSecond : 0.0;
            m_dataOffset = std::ftell(m_file);
            std::fseek(m_file, static_cast<long>(size), SEEK_CUR);
            dataSeen = true;
        } else {
            std::fseek(m_file, static_cast<long>(size), SEEK_CUR);
        }
        if (size & 1)
            std::fseek(m_file, 1, SEEK_CUR);
    }
    if (!formatSeen || !dataSeen) {
        Reset();
        return SoundBadData;
    }
    if (!HeaderIsConsistent()) {
        Reset();
        return SoundBadData;
    }
    // The length needs the rate, which a format chunk after the data chunk brings late.
    m_length = m_averageBytesPerSecond ? static_cast<double>(m_dataSize) / m_averageBytesPerSecond : 0.0;
    std::clearerr(m_file);
    std::fseek(m_file, m_dataOffset, SEEK_SET);
    int status = LookupFormat();
    if (status == SoundBadData && !needFormat)
        status = SoundOk;
    if (status != SoundOk)
        Reset();
    return status;
}

bool SoundBuffer::HeaderIsConsistent()
{
    // Frame sizes, lengths and reads are all worked out from these fields: a header whose
    // fields disagree, or whose data runs past the end of the file, is not read at all.
    const uint32_t frame = static_cast<uint32_t>(m_channels) * m_bitsPerSample / 8;
    if (m_blockAlign == 0 || m_sampleRate == 0 || m_blockAlign != frame ||
        static_cast<uint64_t>(m_averageBytesPerSecond) != static_cast<uint64_t>(m_sampleRate) * m_blockAlign)
        return false;
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        return false;
    const long end = std::ftell(m_file);
    return m_dataOffset >= 0 && end >= 0 &&
           static_cast<uint64_t>(m_dataOffset) + m_dataSize <= static_cast<uint64_t>(end);
}

int SoundBuffer::OpenOgg(const Core::String& path)
{
    if (!g_vorbis.bound)
        return SoundNoVorbis;
    std::FILE* file = PAL::OpenRegularFile(path);
    if (!file)
        return SoundCannotOpen;
    m_identity = FileIdentity(file);
    m_vorbis = new OggVorbis_File();
    if (g_vorbis.openCallbacks(file, m_vorbis, nullptr, 0, g_vorbis.callbacks) != 0) {
        std::fclose(file);
        delete m_vorbis;
        m_vorbis = nullptr;
        return SoundBadData;
    }
    m_vorbisInfo = g_vorbis.info(m_vorbis, -1);
    if (!m_vorbisInfo) {
        CloseVorbis();
        return SoundBadData;
    }
    m_formatKind = PlainPcm;
    m_channels = static_cast<uint16_t>(m_vorbisInfo->channels);
    m_sampleRate = static_cast<uint32_t>(m_vorbisInfo->rate);
    m_bitsPerSample = 16;
    m_blockAlign = static_cast<uint16_t>(m_channels * 2);
    m_averageBytesPerSecond = m_blockAlign * m_sampleRate;
    // Files put one after another make one chained file whose streams may differ in format. The
    // sound is the leading streams of the first one's format: it ends where another begins.
    ogg_int64_t frames = 0;
    m_length = 0.0;
    m_vorbisLinks = 0;
    int longBlock = 0;
    for (long link = 0, links = g_vorbis.streams(m_vorbis); link < links; ++link) {
        vorbis_info* info = g_vorbis.info(m_vorbis, static_cast<int>(link));
        if (!info || info->channels != m_vorbisInfo->channels || info->rate != m_vorbisInfo->rate)
            break;
        longBlock = std::max(longBlock, g_vorbis.blockSize(info, 1));
        // The counts come from the file's granule positions: held to what a 32-bit size can say.
        const ogg_int64_t linkFrames =
            std::clamp<ogg_int64_t>(g_vorbis.pcmTotal(m_vorbis, static_cast<int>(link)), 0, UINT32_MAX);
        frames = std::min<ogg_int64_t>(frames + linkFrames, UINT32_MAX);
        m_length += std::max(g_vorbis.timeTotal(m_vorbis, static_cast<int>(link)), 0.0);
        ++m_vorbisLinks;
    }
    m_dataSize = static_cast<uint32_t>(frames * m_blockAlign);
    m_dataOffset = 0;
    m_place = VorbisPlace(static_cast<uint32_t>(std::max(longBlock, 0)));
    SeekData(0);
    int status = LookupFormat();
    if (status != SoundOk) {
        CloseVorbis();
        Reset();
    }
    return status;
}

int SoundBuffer::LookupFormat()
{
    if (!m_file && !m_vorbis)
        return SoundNothingOpen;
    const bool eight = m_bitsPerSample == 8;
    const bool sixteen = m_bitsPerSample == 16;
    const char* name = nullptr;
    if (m_fileKind == OggVorbis) {
        switch (m_channels) {
        case 1: name = "AL_FORMAT_MONO16"; break;
        case 2: name = "AL_FORMAT_STEREO16"; break;
        case 4: name = "AL_FORMAT_QUAD16"; break;
        case 6: name = "AL_FORMAT_51CHN16"; break;
        default: break;
        }
    } else if (m_formatKind == PlainPcm) {
        // Widths other than 8 and 16 bits would play as noise: refused.
        if (m_channels == 1 && (eight || sixteen))
            name = eight ? "AL_FORMAT_MONO8" : "AL_FORMAT_MONO16";
        else if (m_channels == 2 && (eight || sixteen))
            name = eight ? "AL_FORMAT_STEREO8" : "AL_FORMAT_STEREO16";
        else if (m_channels == 4 && sixteen)
            name = "AL_FORMAT_QUAD16";
    } else {
        if (m_channels == 1 && m_channelMask == 4 && (eight || sixteen))
            name = eight ? "AL_FORMAT_MONO8" : "AL_FORMAT_MONO16";
        else if (m_channels == 2 && m_channelMask == 3 && (eight || sixteen))
            name = eight ? "AL_FORMAT_STEREO8" : "AL_FORMAT_STEREO16";
        else if (m_channels == 2 && m_channelMask == 48 && sixteen)
            name = "AL_FORMAT_REAR16";
        else if (m_channels == 4 && m_channelMask == 51 && sixteen)
            name = "AL_FORMAT_QUAD16";
        else if (m_channels == 6 && m_channelMask == 63 && sixteen)
            name = "AL_FORMAT_51CHN16";
        else if (m_channels == 7 && m_channelMask == 319 && sixteen)
            name = "AL_FORMAT_61CHN16";
        else if (m_channels == 8 && m_channelMask == 1599 && sixteen)
            name = "AL_FORMAT_71CHN16";
    }
    if (!name)
        return SoundBadData;
    m_format = alGetEnumValue(name);
    return SoundOk;
}

int SoundBuffer::ReadAll()
{
    if (m_file) {
        // Open made sure the data lies within the file.
        FreeData();
        m_data = new unsigned char[m_dataSize ? m_dataSize : 1];
        if (std::fread(m_data, 1, m_dataSize, m_file) < m_dataSize) {
            Reset();
            return SoundBadData;
        }
        std::fclose(m_file);
        m_file = nullptr;
        return SoundOk;
    }
    if (m_vorbis) {
        const uint32_t second = std::max<uint32_t>(m_averageBytesPerSecond, 1);
        std::vector<std::vector<unsigned char>> pieces;
        uint32_t total = 0;
        for (;;) {
            pieces.emplace_back(second);
            uint32_t n = ReadVorbis(pieces.back().data(), second);
            pieces.back().resize(n);
            total += n;
            if (n < second)
                break;
        }
        FreeData();
        m_data = new unsigned char[total ? total : 1];
        uint32_t at = 0;
        for (const auto& piece : pieces) {
            std::memcpy(m_data + at, piece.data(), piece.size());
            at += static_cast<uint32_t>(piece.size());
        }
        m_dataSize = total;
        CloseVorbis();
        return SoundOk;
    }
    return SoundNothingOpen;
}

int SoundBuffer::ReadChunk(uint32_t& bytes)
{
    bytes = 0;
    if (!m_chunk)
        return SoundNothingOpen;
    if (m_file) {
        // Whole frames only, as a whole load keeps them: a data chunk may end in part of one.
        const uint32_t frame = std::max<uint32_t>(m_blockAlign, 1);
        const long position = std::ftell(m_file);
        const long end = m_dataOffset + static_cast<long>(m_dataSize - m_dataSize % frame);
        const long left = position < end ? end - position : 0;
        uint32_t wanted = static_cast<uint32_t>(std::min<long>(left, m_chunkSize));
        wanted -= wanted % frame;
        bytes = static_cast<uint32_t>(std::fread(m_chunk, 1, wanted, m_file));
        bytes -= bytes % frame;
        return SoundOk;
    }
    if (m_vorbis) {
        bytes = ReadVorbis(m_chunk, m_chunkSize);
        return SoundOk;
    }
    return SoundNothingOpen;
}

bool SoundBuffer::IsAtEnd() const
{
    const uint32_t frame = std::max<uint32_t>(m_blockAlign, 1);
    const uint64_t end = m_dataSize - m_dataSize % frame;
    if (m_file) {
        const long position = std::ftell(m_file);
        return position < 0 || position >= m_dataOffset + static_cast<long>(end);
    }
    if (m_vorbis)
        return m_vorbisEnded || VorbisDrained(*m_vorbis);
    if (m_parked)
        return m_fileKind == Wav ? m_parkedAt >= end : m_parkedEnded;
    return true; // nothing open: nothing to read
}

uint32_t SoundBuffer::ReadVorbis(unsigned char* buffer, uint32_t length)
{
    uint32_t filled = 0;
    while (filled < length && !m_vorbisEnded) {
        int section = 0;
        const ogg_int64_t before = g_vorbis.rawTell(m_vorbis);
        long n = g_vorbis.read(m_vorbis, reinterpret_cast<char*>(buffer + filled), static_cast<int>(length - filled),
                               0, 2, 1, &section);
        if (n == OV_HOLE) {
            m_place.Hole(before); // a damaged stretch, passed: decoding goes on after it
            continue;
        }
        // The end, an error, or samples of a stream in another format, which OpenAL would play
        // as this one's: nothing more until the decoder is moved.
        if (n <= 0 || section >= m_vorbisLinks) {
            m_vorbisEnded = true;
            break;
        }
        filled += static_cast<uint32_t>(n);
        if (m_place.AwaitsLap()) {
            // The samples of the first packet after the hole, laid over the last before it: what
            // was returned and what the decoder holds still.
            const int held = std::max(vorbis_synthesis_pcmout(&m_vorbis->vd, nullptr), 0);
            m_place.AfterHole(static_cast<uint64_t>(n) + static_cast<uint64_t>(held) * m_blockAlign, section);
        }
        const ogg_int64_t after = g_vorbis.rawTell(m_vorbis);
        if (section != m_countedLink) {
            m_linkStart = 0;
            for (int link = 0; link < section; ++link)
                m_linkStart += g_vorbis.pcmTotal(m_vorbis, link);
            m_countedLink = section;
        }
        VorbisPlace::Stream stream;
        stream.start = m_linkStart;
        stream.data = m_vorbis->dataoffsets[section];
        // In the first stream the decoder reports the positions its pages state, while a seek by
        // sample position counts from the stream's first sample: they differ where the first page
        // does not begin at zero (a stream cut from a longer one, or one whose first page is lost).
        stream.seekShift = section == 0 ? m_vorbis->pcmlengths[0] : 0;
        m_place.Read(static_cast<uint64_t>(n), static_cast<uint64_t>(n) / std::max<uint16_t>(m_blockAlign, 1), section,
                     g_vorbis.pcmTell(m_vorbis), after != before ? before : -1, stream);
    }
    if (m_channels == 6) {
        // Vorbis 5.1 order (FL, C, FR, RL, RR, LFE) to OpenAL's (FL, FR, C, LFE, RL, RR).
        auto* samples = reinterpret_cast<int16_t*>(buffer);
        for (uint32_t frame = 0; frame < filled / 12; ++frame) {
            int16_t* s = samples + frame * 6;
            std::swap(s[1], s[2]);
            std::swap(s[3], s[5]);
            std::swap(s[4], s[5]);
        }
    }
    return filled;
}

std::size_t SoundBuffer::ReadRaw(void* buffer, std::size_t bytes)
{
    return m_file ? std::fread(buffer, 1, bytes, m_file) : 0;
}

int SoundBuffer::RewindData() { return SeekData(0); }

int SoundBuffer::SeekData(uint32_t offset)
{
    if (m_parked) {
        // Opened for the move only, and not taken back to where it stood first; reading goes on
        // from the new place once a source plays the stream.
        const int status = Unpark(false);
        if (status != SoundOk)
            return status;
        SeekData(offset);
        ParkFile();
        return SoundOk;
    }
    if (m_file) {
        std::clearerr(m_file);
        std::fseek(m_file, m_dataOffset + static_cast<long>(offset), SEEK_SET);
        return SoundOk;
    }
    if (m_vorbis) {
        m_vorbisEnded = !SeekVorbis(offset); // past the end of the file: nothing more, as in WAV
        m_place.Moved(offset, !m_vorbisEnded && !OnLastPage());
        return SoundOk;
    }
    return SoundNothingOpen;
}

bool SoundBuffer::SeekVorbis(uint32_t offset)
{
    // Where a seek into the compressed data lands depends on which stream of a chained file the
    // decoder was in; from the start, where a rewind leaves any decoder, it lands in one place.
    const bool rewound = g_vorbis.rawSeek(m_vorbis, 0) == 0;
    return offset == 0 ? rewound : g_vorbis.rawSeek(m_vorbis, offset) == 0;
}

bool SoundBuffer::OnLastPage()
{
    // Past the pages read to learn where it stands, the decoder has nothing more of its stream.
    const int current = m_vorbis->current_link;
    ogg_int64_t end = 0;
    for (int link = 0; link <= current; ++link)
        end += g_vorbis.rawTotal(m_vorbis, link);
    return g_vorbis.rawTell(m_vorbis) >= end;
}

bool SoundBuffer::SeekVorbisSample(int64_t sample, int64_t shift)
{
    if (shift < 0 || sample < shift || !SeekVorbisCounted(sample - shift))
        return false;
    // Reading reports the positions pages state, which the decoder comes to at its next page.
    m_vorbis->pcm_offset += shift;
    return true;
}

bool SoundBuffer::SeekVorbisCounted(int64_t sample)
{
    // The decoder finds the page by the positions the file states, whichever stream it was in.
    if (sample < 0 || g_vorbis.pcmSeek(m_vorbis, sample) != 0)
        return false;
    if (g_vorbis.pcmTell(m_vorbis) <= sample)
        return true;
    // It judges by the first stream's long blocks how many packets it may pass over undecoded: in
    // a stream of longer blocks it may pass over the one that holds the position, and stands up
    // to a quarter of a long block beyond it (and says so). Moved to half the longest block
    // before, it stands short of the position, and reads on to it.
    if (g_vorbis.pcmSeek(m_vorbis, std::max<int64_t>(sample - LongestVorbisBlock / 2, 0)) == 0) {
        const int64_t before = g_vorbis.pcmTell(m_vorbis);
        const uint64_t frame = std::max<uint16_t>(m_blockAlign, 1);
        if (before <= sample && SkipVorbis(static_cast<uint64_t>(sample - before) * frame) &&
            g_vorbis.pcmTell(m_vorbis) == sample)
            return true;
    }
    // A damaged page on the way: where the seek left it.
    return g_vorbis.pcmSeek(m_vorbis, sample) == 0;
}

int SoundBuffer::Close()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    CloseVorbis();
    if (m_countedHeld) {
        --g_heldFiles;
        m_countedHeld = false;
    }
    return SoundOk;
}

std::size_t SoundBuffer::MaxHeldFiles()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur / 4);
}

bool SoundBuffer::AllFilesHeld() { return g_heldFiles.load() >= MaxHeldFiles(); }

int SoundBuffer::HoldFile(bool atStart)
{
    m_wantedDescriptor = false;
    if (m_holders == 0 && m_parked) {
        const int status = Unpark(!atStart);
        if (status != SoundOk)
            return status;
    }
    ++m_holders;
    return atStart ? RewindData() : SoundOk;
}

void SoundBuffer::ReleaseFile()
{
    if (m_holders > 0 && --m_holders == 0)
        ParkFile();
}

void SoundBuffer::ParkFile()
{
    if (m_file) {
        const long at = std::ftell(m_file);
        m_parkedAt = at > m_dataOffset ? static_cast<uint64_t>(at - m_dataOffset) : 0;
        m_parkedEnded = false;
    } else if (m_vorbis) {
        m_parkedEnded = m_vorbisEnded;
        m_parkedSample = g_vorbis.pcmTell(m_vorbis);
        m_parkedRaw = g_vorbis.rawTell(m_vorbis);
    } else {
        return; // nothing open: nowhere to come back to
    }
    Close();
    m_parked = true;
}

int SoundBuffer::Unpark(bool goBack)
{
    if (g_heldFiles.fetch_add(1) >= MaxHeldFiles()) {
        --g_heldFiles;
        m_wantedDescriptor = true;
        return SoundCannotOpen;
    }
    SoundBuffer again;
    errno = 0;
    int status = again.Open(m_path);
    m_wantedDescriptor = status == SoundCannotOpen && (errno == EMFILE || errno == ENFILE);
    // The file may have changed since it was loaded; only the same sound goes on, and another
    // file of its format and length is not taken for it.
    if (status == SoundOk &&
        (again.m_identity != m_identity || again.m_fileKind != m_fileKind || again.m_format != m_format ||
         again.m_channels != m_channels || again.m_sampleRate != m_sampleRate || again.m_blockAlign != m_blockAlign ||
         again.m_dataSize != m_dataSize))
        status = SoundBadData;
    if (status != SoundOk) {
        --g_heldFiles;
        return status;
    }
    std::swap(m_file, again.m_file);
    std::swap(m_vorbis, again.m_vorbis);
    std::swap(m_vorbisInfo, again.m_vorbisInfo);
    m_vorbisLinks = again.m_vorbisLinks;
    m_dataOffset = again.m_dataOffset;
    m_countedHeld = true;
    m_parked = false;
    if (m_file) {
        std::fseek(m_file, m_dataOffset + static_cast<long>(m_parkedAt), SEEK_SET);
    } else if (goBack) {
        // A decoder that cannot go back to where it stood has nothing more until it is moved.
        m_vorbisEnded = m_parkedEnded || !ReturnVorbis();
    }
    return SoundOk;
}

bool SoundBuffer::ReturnVorbis()
{
    // The decoder is moved to the last place reading took and reads on what was read since, a
    // short stretch unless reading had not settled after damage for a while; or, should it not
    // arrive where it stood, from the last move. When neither gets there within a few seconds of
    // reading, it goes to the sample position it stood at. It has arrived when it reports the
    // position and has read as far into the file as the decoder parked there.
    const uint64_t most = std::max<uint64_t>(MaxReplaySeconds * uint64_t{m_averageBytesPerSecond}, MinReplayBytes);
    auto arrived = [&] {
        return g_vorbis.pcmTell(m_vorbis) == m_parkedSample && g_vorbis.rawTell(m_vorbis) == m_parkedRaw;
    };
    auto from = [&](const VorbisPlace::Anchor& place) {
        // A place in the compressed file is read on from through the page it landed in and the
        // next, where reading settles (255 packets each at most), or a few seconds.
        const bool within = place.readSince <= most || (!place.atSample && place.pagesSince <= 1);
        if (place.position < 0 || !within || place.afterHole || (place.atSample && !place.seekExact))
            return false;
        const bool moved = place.atSample ? SeekVorbisSample(place.position, place.seekShift)
                                          : SeekVorbis(static_cast<uint32_t>(place.position));
        return moved && SkipVorbis(place.readSince) && arrived();
    };
    // Where a seek by sample position may miscount: from the start of a page read before the place.
    // A page further from the place than a count reads (a long page, or one in an earlier stream)
    // is passed over: decoding from it would end before the place, whatever it read.
    const int64_t reach =
        static_cast<int64_t>((2 * most + CountStep) / std::max<uint16_t>(m_blockAlign, 1)) + LongestVorbisBlock;
    auto counted = [&](const VorbisPlace::Anchor& place) {
        if (!place.atSample || place.readSince > most)
            return false;
        // The newest page holds the place itself: the decoder would come to it before a page
        // could set its count right.
        for (int i = 1; i < VorbisPlace::KeptPages; ++i)
            if (const VorbisPlace::Page& page = place.pages[i];
                page.offset >= 0 && (page.sample < 0 || place.position - page.sample <= reach) &&
                CountToSample(page.offset, place.position, most))
                return SkipVorbis(place.readSince) && g_vorbis.pcmTell(m_vorbis) == m_parkedSample;
        return false;
    };
    // After a hole: a decoder moved to where it began reads on as the one that passed it. A seek
    // by sample position into the page after a hole does not land exactly, so this reads on
    // through the rest of that page at most (255 packets).
    auto afterHole = [&](const VorbisPlace::Anchor& place) {
        return place.afterHole && place.lapped == 0 && (place.readSince <= most || place.pagesSince <= 1) &&
               SeekVorbis(static_cast<uint32_t>(place.position)) && SkipVorbis(place.readSince) &&
               g_vorbis.rawTell(m_vorbis) == m_parkedRaw;
    };
    const VorbisPlace::Anchor& anchor = m_place.GetAnchor();
    // The anchor's own arrival is checked; the place where the last hole began stands by where
    // the anchor is beyond reach.
    if (from(anchor) || afterHole(m_place.GetHole()) || counted(anchor) ||
        (anchor.atSample && from(m_place.GetLastMove())))
        return true;
    if (SeekVorbisSample(m_parkedSample) && arrived()) {
        m_place.MovedToSample(m_parkedSample);
        return true;
    }
    // Nowhere near lands: the last move made again and read on all the way, as reading went.
    const VorbisPlace::Anchor& move = m_place.GetLastMove();
    if (move.position >= 0 && SeekVorbis(static_cast<uint32_t>(move.position)) && SkipVorbis(move.readSince) &&
        arrived())
        return true;
    if (!SeekVorbisSample(m_parkedSample))
        return false;
    m_place.MovedToSample(m_parkedSample);
    return true;
}

bool SoundBuffer::CountToSample(int64_t page, int64_t sample, uint64_t most)
{
    if (!SeekVorbis(static_cast<uint32_t>(page)))
        return false;
    // The decoder counts on from what it was told until the positions of a page set it right,
    // which they have once it has used up the pages the move gave it and gone on to another, or
    // its count jumped. Positions ahead of the place may start again further on (a chain that
    // repeats a serial number). Into the next stream it goes on counting as it did, off the file's
    // own count after a first stream whose pages do not begin at zero: the count is known again
    // only once that stream's own positions set it.
    const uint64_t frame = std::max<uint16_t>(m_blockAlign, 1);
    int64_t counted = g_vorbis.pcmTell(m_vorbis);
    ogg_int64_t raw = g_vorbis.rawTell(m_vorbis);
    int link = m_vorbis->current_link;
    bool known = false;
    uint64_t decoded = 0;
    char scratch[CountStep];
    for (;;) {
        if (known && counted == sample)
            return true;
        if (known ? counted > sample : counted == sample)
            return false;
        const uint64_t whole = sizeof scratch / frame * frame;
        const uint64_t want =
            counted < sample ? std::min<uint64_t>(static_cast<uint64_t>(sample - counted) * frame, whole) : whole;
        if (decoded > 2 * most)
            return false;
        int section = 0;
        const long n = g_vorbis.read(m_vorbis, scratch, static_cast<int>(want), 0, 2, 1, &section);
        if (n <= 0 || section >= m_vorbisLinks)
            return false; // a hole as well: positions are short after one
        decoded += static_cast<uint64_t>(n);
        const int64_t told = g_vorbis.pcmTell(m_vorbis);
        if (section != link) {
            link = section;
            known = false;
            raw = g_vorbis.rawTell(m_vorbis);
        } else {
            known = known || g_vorbis.rawTell(m_vorbis) != raw ||
                    (counted >= 0 && told != counted + static_cast<int64_t>(static_cast<uint64_t>(n) / frame));
        }
        counted = told;
    }
}

bool SoundBuffer::SkipVorbis(uint64_t bytes)
{
    char scratch[4096];
    while (bytes > 0) {
        int section = 0;
        const long n =
            g_vorbis.read(m_vorbis, scratch, static_cast<int>(std::min<uint64_t>(bytes, sizeof scratch)), 0, 2, 1, &section);
        if (n == OV_HOLE)
            continue;
        if (n <= 0 || section >= m_vorbisLinks)
            return false;
        bytes -= std::min<uint64_t>(static_cast<uint64_t>(n), bytes);
    }
    return true;
}

void SoundBuffer::CloseVorbis()
{
    if (!m_vorbis)
        return;
    if (g_vorbis.bound)
        g_vorbis.clear(m_vorbis);
    else
        ov_clear(m_vorbis);
    delete m_vorbis;
    m_vorbis = nullptr;
    m_vorbisInfo = nullptr;
    m_vorbisLinks = 0;
    m_vorbisEnded = false;
    m_countedLink = -1;
}

void SoundBuffer::Reset()
{
    FreeData();
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_parked = false;
    m_parkedAt = 0;
    m_parkedEnded = false;
    m_parkedSample = -1;
    m_parkedRaw = -1;
    m_place = VorbisPlace();
    m_identity = 0;
    m_formatKind = PlainPcm;
    m_formatTag = 0;
    m_channels = 0;
    m_sampleRate = 0;
    m_averageBytesPerSecond = 0;
    m_blockAlign = 0;
    m_bitsPerSample = 0;
    m_extraSize = 0;
    m_validBitsPerSample = 0;
    m_channelMask = 0;
    std::memset(m_subFormat, 0, sizeof(m_subFormat));
    m_dataSize = 0;
    m_length = 0.0;
    m_dataOffset = 0;
    m_format = 0;
}

void SoundBuffer::FreeData()
{
    delete[] m_data;
    m_data = nullptr;
}

bool SoundBuffer::CreateBuffers(uint32_t count)
{
    alGetError();
    auto* names = new unsigned[count]();
    alGenBuffers(static_cast<ALsizei>(count), names);
    if (alGetError() != AL_NO_ERROR) {
        delete[] names;
        return false;
    }
    delete[] m_buffers;
    m_buffers = names;
    m_bufferCount = count;
    return true;
}

bool SoundBuffer::AllocateChunk(uint32_t size)
{
    delete[] m_chunk;
    m_chunk = new unsigned char[size ? size : 1];
    m_chunkSize = size;
    return true;
}

} // namespace Sound
