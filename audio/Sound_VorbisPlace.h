#pragma once
// Where reading an Ogg Vorbis stream stands, in a form that takes a decoder opened again on the
// file back to exactly there at the cost of opening it: a place to move the decoder to (a sample
// position, or an offset of the compressed file) and the bytes of samples to read on from it.
//
// A decoder moved to a sample position goes on exactly as one that read up to there only once
// reading has settled. Right after a move or the start of a stream of a chained file, its first
// samples overlap what came before; right after a damaged stretch (a hole) they overlap what came
// before the hole, and the positions the decoder reports stay short of the file's own until the
// next page that states one (the position then jumps). A place is therefore taken only when
// reading has gone on steadily, without a hole or a jump, for a while since any of these; until
// then the last place stands and the reads since it are counted. A decoder finds a sample
// position by the positions pages state, which leads it astray when the page before is damaged;
// the last move into the compressed file, with the reads since, stands by for that.
//
// A seek by sample position finds the wrong place once positions start again without a move (a
// chain that repeats a serial number): they are not unique. A sample place keeps the starts of
// the pages read before it for those: from one of them a decoder reads on until the page positions
// tell it where it stands, then counts its way to the place. In the first stream of a file whose
// first page does not begin at zero the decoder reports the positions pages state, while a seek
// counts from the stream's first sample: such a seek goes that much short of the position.
#include <cstdint>

namespace Sound {

class VorbisPlace {
public:
    // The start of a page, and the position the decoder reported before reading it: negative
    // unless the positions were the file's own then (not in the page a move or a hole left the
    // decoder in, nor short after a hole), so that no sample from there on comes before it.
    struct Page {
        int64_t offset = -1;
        int64_t sample = -1;
    };
    static constexpr int KeptPages = 4;
    struct Anchor {
        bool atSample = false; // a sample position; otherwise an offset of the compressed file
        int64_t position = 0;
        uint64_t readSince = 0; // bytes of samples read since
        bool seekExact = true; // a seek to the sample position lands exactly there
        int64_t seekShift = 0; // what a seek by sample position counts short of the position
        Page pages[KeptPages]; // newest first
        // An offset of the compressed file where a hole began: from there a decoder reads on as
        // the one that passed the hole does once that one has read `lapped` more bytes, the
        // samples it made of the first packet after the hole laid over the last before it.
        bool afterHole = false;
        uint64_t lapped = 0;
        int pagesSince = 0; // pages the decoder went on to since
    };

    // For a stream whose longest block is `longBlock` frames.
    explicit VorbisPlace(uint32_t longBlock = 0) : m_settleFrames(2 * uint64_t{longBlock}) {}

    // The decoder was moved to `offset` of the compressed file, or to sample position `sample`.
    // A move onto the last page of a stream leaves the decoder reporting positions off by what
    // that page's end cut off, until they jump.
    void Moved(uint32_t offset, bool reportsTruly);
    void MovedToSample(int64_t sample);
    // The decoder met a hole: samples are missing before the next ones, and the positions it
    // reports are short until they jump.
    // `rawBefore`: where in the compressed file the decoder stood before the read that met it.
    void Hole(int64_t rawBefore);
    bool AwaitsLap() const { return m_holeAt >= 0; }
    // The first samples after a hole came of `bytes` of samples laid over what came before it, in
    // logical stream `link`. A hole at the start of a stream lays nothing over the one before: a
    // decoder starts each stream afresh, as one moved to where the hole began does.
    void AfterHole(uint64_t bytes, int link);
    // A logical stream of the file: where it begins by the file's own count of samples and in the
    // compressed file (its first page of samples; negative when not known), and how far short of
    // the positions the decoder reports in it a seek by sample position counts.
    struct Stream {
        int64_t start = -1;
        int64_t data = -1;
        int64_t seekShift = 0;
    };
    // `bytes` of samples (`frames` frames) came from logical stream `link`, after which the decoder
    // reports sample position `sample` (negative when it knows none). `pageStart` is where the
    // page the decoder went on to begins (negative when it read none); `stream` is stream `link`.
    void Read(uint64_t bytes, uint64_t frames, int link, int64_t sample, int64_t pageStart, const Stream& stream);

    const Anchor& GetAnchor() const { return m_anchor; }
    // The last move into the compressed file; its position is negative when the decoder was
    // moved to a sample position since.
    const Anchor& GetLastMove() const { return m_move; }
    // Where the last hole since the anchor began (afterHole false when none); from there a decoder
    // reads on as the one that passed it once `lapped` is used up. Reading on into the next
    // stream with a count off the file's own counts as a hole at that stream's first page of
    // samples: a decoder moved there reads on as the one that went on into it.
    const Anchor& GetHole() const { return m_hole; }

private:
    Anchor m_anchor;
    Anchor m_move;
    // Where the last hole began, beside the anchor before it, until reading settles after it.
    Anchor m_hole;
    uint64_t m_settleFrames;
    uint64_t m_steadyFrames = 0; // read steadily since the last move, hole, jump or new stream
    bool m_untrue = false; // the reported positions are off until they jump
    int m_link = -1;
    int64_t m_sample = -1;
    Page m_pages[KeptPages];
    bool m_repeats = false; // positions started again without a move: not unique
    int64_t m_holeAt = -1; // a hole met, the first samples after it still to come
    // In the page where a move or a hole left the decoder: a seek by sample position into it does
    // not land exactly when the page before is damaged.
    bool m_inLandingPage = false;
};

} // namespace Sound
