// The recorder disk's segment table, a member of the camera object: where each
// recording copied or recorded to the disk starts and ends. It is rebuilt from
// the disk's own records, grows with every copy and every recording to the
// disk, and is cleared when the disk is erased.
#pragma once

#include <array>
#include <cstdint>

// What FindAvailableSegmentID and AddSegment give when the table is full.
inline constexpr uint32_t kNoSegment = 0xFFFFFFFF;

// One recording on the disk, in user addresses.
struct DiskSegment {
    uint64_t start = 0;   // first byte
    uint64_t end = 0;     // one past the last byte: start + frames x frame size
    uint32_t frames = 0;  // frames recorded
};

class CSegmentMgr {
public:
    // The camera numbers at most this many segments.
    static constexpr uint32_t kMaxSegments = 1024;

    CSegmentMgr() = default;  // an empty table

    // Forgets every segment.
    void RemoveAllSegments();
    // Segments listed.
    uint32_t Count() const;
    // Segment i, or null when i is not below Count().
    const DiskSegment* Segment(uint32_t i) const;
    // Appends a segment of `frames` frames of frameSize bytes from `start` and
    // gives its index; kNoSegment, with nothing appended, when the table is full.
    uint32_t AddSegment(uint64_t start, uint32_t frames, uint32_t frameSize);
    // Refills segment i; false when i is not below Count().
    bool UpdateSegment(uint32_t i, uint64_t start, uint32_t frames, uint32_t frameSize);
    // The segment a recording of `frames` frames of frameSize bytes from the
    // user address `address` goes to: the first segment that holds the address,
    // refilled with the recording, else a new one appended; kNoSegment when a
    // new one is needed and the table is full.
    uint32_t FindAvailableSegmentID(uint64_t address, uint32_t frames, uint32_t frameSize);

private:
    std::array<DiskSegment, kMaxSegments> m_segments{};
    uint32_t m_count = 0;
};
