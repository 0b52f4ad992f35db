#pragma once
// One loaded sound file: WAV parsed by the engine, Ogg Vorbis decoded by libvorbisfile; read
// whole (static sounds) or chunk by chunk (streams), with the OpenAL buffers the engine fills.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/Sound_VorbisPlace.h"
#include "core/Core_String.h"

struct OggVorbis_File;
struct vorbis_info;

namespace Sound {

class SoundSource;

// Status codes of the decoding operations.
enum SoundStatus : int {
    SoundOk = 0,
    SoundCannotOpen = -1,
    SoundBadData = -2,
    SoundNothingOpen = -13,
    SoundNoVorbis = -16,
    // Why the sound engine refused to play a sound on a source.
    SoundStreamHeld = -20,    // another source plays the stream
    SoundDeviceRefused = -21, // OpenAL refused a call
    SoundBadValue = -22,      // no sound, no source, or a gain or pitch OpenAL cannot take
};

// The process-wide table of Ogg Vorbis entry points; the sound engine binds it once.
bool BindVorbisFunctions();
void UnbindVorbisFunctions();
bool AreVorbisFunctionsBound();

class SoundBuffer {
public:
    enum FileKind : int { Wav = 0, OggVorbis = 1 };
    enum FormatKind : int { PlainPcm = 1, Extensible = 2 };

    SoundBuffer() = default;
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // With `needFormat` off a WAV file whose samples OpenAL cannot take still opens (the
    // encoder reads such files itself).
    int Open(const Core::String& path, bool needFormat = true);
    // File kind from the last three letters of the path.
    int CheckExtension(const Core::String& path);
    int ReadAll();
    // Reads the next chunk into the chunk buffer; `bytes` is 0 at the end.
    int ReadChunk(uint32_t& bytes);
    // Reading is known to have come to the end: the next chunk would be empty. An Ogg stream
    // with more after its last page, or parked read to exactly its last sample, learns that only
    // as it reads on.
    bool IsAtEnd() const;
    int RewindData();
    // WAV: `offset` counts bytes of the data. Ogg Vorbis: it counts bytes of the compressed file
    // (ov_raw_seek), and decoding goes on from a page there, wherever the decoder stood before:
    // no exact sample, and in a chained file perhaps the start of a later stream, or of one in
    // another format, which ends the sound. Past the end of the data or of the file nothing is
    // left to read. A parked stream is opened for the move only, and goes on from where an open
    // one would.
    int SeekData(uint32_t offset);
    int Close();
    int LookupFormat();
    // Raw bytes from the open WAV file at its current position; 0 when no WAV file is open.
    std::size_t ReadRaw(void* buffer, std::size_t bytes);
    void Reset();

    const Core::String& GetFileName() const { return m_path; }
    double GetLength() const { return m_length; }

    FileKind GetFileKind() const { return m_fileKind; }
    FormatKind GetFormatKind() const { return m_formatKind; }
    uint16_t GetChannels() const { return m_channels; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint32_t GetAverageBytesPerSecond() const { return m_averageBytesPerSecond; }
    uint16_t GetBlockAlign() const { return m_blockAlign; }
    uint16_t GetBitsPerSample() const { return m_bitsPerSample; }
    uint32_t GetChannelMask() const { return m_channelMask; }
    uint16_t GetFormatTag() const { return m_formatTag; }
    const unsigned char* GetData() const { return m_data; }
    uint32_t GetDataSize() const { return m_dataSize; }
    int GetFormat() const { return m_format; }

    // OpenAL buffers and streaming state, managed by the sound engine.
    unsigned* GetBuffers() const { return m_buffers; }
    uint32_t GetBufferCount() const { return m_bufferCount; }
    bool CreateBuffers(uint32_t count);
    void FreeData();
    bool AllocateChunk(uint32_t size);
    unsigned char* GetChunk() const { return m_chunk; }
    // Streamed sounds read chunk by chunk; static ones were uploaded whole.
    bool IsStreamed() const { return m_chunk != nullptr; }
    // A stream has one decoder and one set of buffers: one source at a time holds it, from when it
    // is attached until that source is stopped or has played it to its end.
    SoundSource* GetHolder() const { return m_holder; }
    void SetHolder(SoundSource* source) { m_holder = source; }
    // The leading buffers that hold the chunks before where reading stands: what a source taking
    // the stream queues first.
    uint32_t GetReadyBuffers() const { return m_readyBuffers; }
    void SetReadyBuffers(uint32_t count) { m_readyBuffers = count; }
    // A stream holds its file open only while a source plays it, so that sounds that are loaded
    // but silent cost no descriptor. The first HoldFile opens the file again where ParkFile left
    // it, exactly where a stream that kept its file open would stand, at about the cost of
    // opening it wherever that is (see MaxReplaySeconds); the last ReleaseFile parks it.
    // HoldFile answers SoundCannotOpen when the file cannot be opened or MaxHeldFiles are held
    // already, SoundBadData when it no longer holds this sound, and whatever else Open answers.
    // With `atStart` reading stands at the start once it is held: a parked stream is opened
    // there, never taken back to where it stood first.
    int HoldFile(bool atStart = false);
    void ReleaseFile();
    // The last HoldFile was refused for want of a descriptor only: MaxHeldFiles were held, or the
    // process or the system had none left. The file may open later; any other refusal is for good.
    bool WantedADescriptor() const { return m_wantedDescriptor; }
    // Closes the file or decoder, keeping the format and where reading stands.
    void ParkFile();
    // Stream files open at once, over the whole process: a quarter of the descriptor limit, so
    // that saves, images and sockets still open while every stream plays.
    static std::size_t MaxHeldFiles();
    // MaxHeldFiles are held: a stream file can be opened only once one is closed.
    static bool AllFilesHeld();
    // The most a parked Ogg stream reads again to get back to where it stood: seconds of its sound,
    // or bytes for a sound of few bytes a second; twice that where a seek by sample position does
    // not take the positions the decoder reported and it counts its way back from a page read
    // before. In the page a move or a damaged page left the decoder in, and the next, it reads on
    // from where that began, 255 packets a page at most. Beyond, it goes back to the sample
    // position it stood at, which lands exactly only where such a seek does; where that seek does
    // not report where it stood either, the last move is made again and read on all the way.
    static constexpr unsigned MaxReplaySeconds = 2;
    static constexpr uint64_t MinReplayBytes = 256 * 1024;
    uint32_t GetChunkSize() const { return m_chunkSize; }
    float GetSplitPoint() const { return m_splitPoint; }
    void SetSplitPoint(float split) { m_splitPoint = split; }

private:
    int OpenWav(const Core::String& path, bool needFormat);
    // Block alignment = channels x bits / 8, average bytes = rate x block alignment, and the
    // data within the file.
    bool HeaderIsConsistent();
    int OpenOgg(const Core::String& path);
    // Opens the parked file again and, unless it is about to be moved, goes back to where
    // reading stood.
    int Unpark(bool goBack = true);
    // The decoder back to where it stood when parked: false when it cannot get there.
    bool ReturnVorbis();
    uint32_t ReadVorbis(unsigned char* buffer, uint32_t length);
    // Decodes and drops `bytes` of samples of the sound's own format; false when they are not
    // all there.
    bool SkipVorbis(uint64_t bytes);
    // False when the decoder could not be moved there.
    bool SeekVorbis(uint32_t offset);
    // To `sample`, exactly unless a damaged page lies on the way; false when the decoder could
    // not be moved. A position the decoder reported in the first stream of a file whose first page
    // does not begin at zero lies `shift` beyond where a seek counts it (see VorbisPlace); the
    // decoder then reports it as reading did.
    bool SeekVorbisSample(int64_t sample, int64_t shift = 0);
    // To `sample` as a seek by sample position counts it.
    bool SeekVorbisCounted(int64_t sample);
    // From the page starting at `page`: reads on until page positions tell where the decoder
    // stands, then to `sample`; false when it cannot be sure of getting exactly there within
    // `most` bytes of samples.
    bool CountToSample(int64_t page, int64_t sample, uint64_t most);
    // After a move into the compressed file: the decoder stands on the last page of its stream.
    bool OnLastPage();
    void CloseVorbis();

    FileKind m_fileKind = Wav;
    FormatKind m_formatKind = PlainPcm;
    uint16_t m_formatTag = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_averageBytesPerSecond = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bitsPerSample = 0;
    uint16_t m_extraSize = 0;
    uint16_t m_validBitsPerSample = 0;
    uint32_t m_channelMask = 0;
    unsigned char m_subFormat[16] = {};

    unsigned char* m_data = nullptr;
    uint32_t m_dataSize = 0;
    double m_length = 0.0;

    std::FILE* m_file = nullptr;
    long m_dataOffset = 0;
    uint64_t m_identity = 0; // of the file's content, as opened

    // A parked stream: the file is closed, reading goes on from here once it is held again.
    bool m_parked = false;
    uint64_t m_parkedAt = 0; // WAV: bytes into the data
    bool m_parkedEnded = false; // Ogg: reading had come to the end of the sound
    int64_t m_parkedSample = -1; // Ogg: the sample position the decoder reported
    int64_t m_parkedRaw = -1; // Ogg: how far into the compressed file the decoder had read
    // Ogg: what takes a decoder opened again back to exactly where this one stands.
    VorbisPlace m_place;
    SoundSource* m_holder = nullptr;
    uint32_t m_readyBuffers = 0;
    bool m_countedHeld = false; // counts towards MaxHeldFiles
    bool m_wantedDescriptor = false;
    uint32_t m_holders = 0;

    OggVorbis_File* m_vorbis = nullptr;
    vorbis_info* m_vorbisInfo = nullptr;
    // The leading streams of a chained file in the first one's format, and whether reading has
    // come to the end of them.
    int m_vorbisLinks = 0;
    bool m_vorbisEnded = false;
    // Where the stream read last begins by the file's own count: counted again only when reading
    // goes on to another, so that a file of many streams costs no more a read.
    int m_countedLink = -1;
    int64_t m_linkStart = 0;

    Core::String m_path;

    int m_format = 0;
    unsigned* m_buffers = nullptr;
    uint32_t m_bufferCount = 0;
    unsigned char* m_chunk = nullptr;
    uint32_t m_chunkSize = 0;
    float m_splitPoint = 0.0f;
};

} // namespace Sound
