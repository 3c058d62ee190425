/*
 * Keeps a fixed array whose first m_count entries are in use, each built from a start, a frame
 * count and a frame size. A new recording either refills the first entry whose range holds its
 * address or is appended. Entries are not removed singly, so an index stays valid until the whole
 * table is cleared.
 */
#include "camera/segment_mgr.h"

#include <limits>

namespace {

// start + frames x frameSize, held at the top of the address space when a
// recording claims more than it can address.
uint64_t SegmentEnd(uint64_t start, uint32_t frames, uint32_t frameSize) {
    const uint64_t bytes = uint64_t{frames} * frameSize;  // fits: both below 2^32
    // Comparing with the room left avoids the sum itself, which could wrap to an end below the
    // start.
    const uint64_t room = std::numeric_limits<uint64_t>::max() - start;
    return bytes > room ? std::numeric_limits<uint64_t>::max() : start + bytes;
}

DiskSegment MakeSegment(uint64_t start, uint32_t frames, uint32_t frameSize) {
    return {.start = start, .end = SegmentEnd(start, frames, frameSize), .frames = frames};
}

}  // namespace

void CSegmentMgr::RemoveAllSegments() {
    m_segments.fill(DiskSegment{});
    m_count = 0;
}

uint32_t CSegmentMgr::Count() const { return m_count; }

const DiskSegment* CSegmentMgr::Segment(uint32_t i) const { return i < m_count ? &m_segments[i] : nullptr; }

uint32_t CSegmentMgr::AddSegment(uint64_t start, uint32_t frames, uint32_t frameSize) {
    if (m_count >= kMaxSegments) return kNoSegment;
    m_segments[m_count] = MakeSegment(start, frames, frameSize);
    return m_count++;
}

bool CSegmentMgr::UpdateSegment(uint32_t i, uint64_t start, uint32_t frames, uint32_t frameSize) {
    if (i >= m_count) return false;
    m_segments[i] = MakeSegment(start, frames, frameSize);
    return true;
}

uint32_t CSegmentMgr::FindAvailableSegmentID(uint64_t address, uint32_t frames, uint32_t frameSize) {
    for (uint32_t i = 0; i < m_count; ++i) {
        // The end is exclusive, so a segment of 0 frames holds no address and is not matched.
        if (address >= m_segments[i].start && address < m_segments[i].end) {
            // The start moves to the address, so the part of the old range before it is dropped.
            UpdateSegment(i, address, frames, frameSize);
            return i;
        }
    }
    return AddSegment(address, frames, frameSize);
}
