#include "audio/Sound_VorbisPlace.h"

#include <algorithm>

namespace Sound {

void VorbisPlace::Moved(uint32_t offset, bool reportsTruly)
{
    m_anchor = Anchor{false, offset, 0};
    m_move = m_anchor;
    m_steadyFrames = 0;
    m_untrue = !reportsTruly;
    m_link = -1;
    m_sample = -1;
    for (Page& page : m_pages)
        page = Page();
    m_repeats = false;
    m_holeAt = -1;
    m_hole = Anchor{};
    m_inLandingPage = true;
}

void VorbisPlace::MovedToSample(int64_t sample)
{
    Moved(0, true);
    m_anchor = Anchor{true, sample, 0};
    m_move = Anchor{false, -1, 0};
}

void VorbisPlace::Hole(int64_t rawBefore)
{
    m_steadyFrames = 0;
    m_untrue = true;
    m_holeAt = rawBefore;
}

void VorbisPlace::AfterHole(uint64_t bytes, int link)
{
    m_hole = Anchor{};
    m_hole.position = m_holeAt;
    m_hole.afterHole = true;
    m_hole.lapped = link == m_link ? bytes : 0;
    m_holeAt = -1;
    m_inLandingPage = true;
}

void VorbisPlace::Read(uint64_t bytes, uint64_t frames, int link, int64_t sample, int64_t pageStart,
                       const Stream& stream)
{
    if (pageStart >= 0) {
        for (int i = KeptPages - 1; i > 0; --i)
            m_pages[i] = m_pages[i - 1];
        m_pages[0] = Page{pageStart, m_untrue || m_inLandingPage ? -1 : m_sample};
        m_inLandingPage = false;
        ++m_anchor.pagesSince;
        ++m_move.pagesSince;
        ++m_hole.pagesSince;
    }
    if (m_sample >= 0 && sample >= 0 && sample < m_sample)
        m_repeats = true;
    m_anchor.readSince += bytes;
    m_move.readSince += bytes;
    if (m_hole.afterHole) {
        const uint64_t lapped = std::min(m_hole.lapped, bytes);
        m_hole.lapped -= lapped;
        m_hole.readSince += bytes - lapped;
    }
    const bool counted = m_sample >= 0 && sample == m_sample + static_cast<int64_t>(frames);
    if (counted && link == m_link) {
        m_steadyFrames += frames;
    } else {
        m_steadyFrames = 0;
        // Positions that were off jump to the file's own at the next page that states one.
        if (m_sample >= 0 && !counted)
            m_untrue = false;
    }
    // Into the next stream by reading on, the decoder goes on counting from where it was: off the
    // file's own count when a page before was lost (or the first stream's first page does not
    // begin at zero), and then until the positions jump.
    if (m_link >= 0 && link != m_link && stream.start >= 0 && sample - static_cast<int64_t>(frames) != stream.start) {
        m_untrue = true;
        if (stream.data >= 0) {
            m_hole = Anchor{};
            m_hole.position = stream.data;
            m_hole.afterHole = true;
            m_hole.readSince = bytes;
        }
    }
    m_link = link;
    m_sample = sample;
    if (!m_untrue && !m_inLandingPage && sample >= 0 && m_steadyFrames >= m_settleFrames) {
        m_anchor = Anchor{true, sample, 0, !m_repeats, stream.seekShift, {}};
        m_hole = Anchor{};
        for (int i = 0; i < KeptPages; ++i)
            m_anchor.pages[i] = m_pages[i];
    }
}

} // namespace Sound
