/*
 * Checks how the segment table places ranges: an address inside a listed segment refills that
 * entry, while one outside is appended until the table is full. Ranges are half open, and a lookup
 * also rewrites or adds an entry, so the order of calls within a test decides the indexes it gets.
 * Each test builds its own table and so starts from an empty one.
 */
#include "camera/segment_mgr.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr uint32_t kFrameSize = 0x1000;

TEST(SegmentTable, FindRefillsTheSegmentThatHoldsTheAddressElseAppends) {
    CSegmentMgr table;
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.FindAvailableSegmentID(0x10000, 4, kFrameSize), 0u);   // [0x10000, 0x14000)
    EXPECT_EQ(table.FindAvailableSegmentID(0x14000, 2, kFrameSize), 1u);   // its end is outside: a new one
    EXPECT_EQ(table.FindAvailableSegmentID(0x13FFF, 8, kFrameSize), 0u);   // the last byte of the first
    ASSERT_EQ(table.Count(), 2u);
    const DiskSegment* refilled = table.Segment(0);
    ASSERT_NE(refilled, nullptr);
    EXPECT_EQ(refilled->start, 0x13FFFu);
    EXPECT_EQ(refilled->end, 0x13FFFu + 8 * kFrameSize);
    EXPECT_EQ(refilled->frames, 8u);
    // The refilled first segment now reaches over the second one's start: the first match wins.
    EXPECT_EQ(table.FindAvailableSegmentID(0x15000, 1, kFrameSize), 0u);
    // The refill made the first segment [0x13FFF, 0x1BFFF), so 0x15000 lies in both entries.
    // Answering 0 refills that entry and adds nothing.
    EXPECT_EQ(table.Count(), 2u);
}

TEST(SegmentTable, SegmentBeyondTheCountIsNull) {
    CSegmentMgr table;
    EXPECT_EQ(table.Segment(0), nullptr);
    table.AddSegment(0, 1, kFrameSize);
    EXPECT_NE(table.Segment(0), nullptr);
    EXPECT_EQ(table.Segment(1), nullptr);
    EXPECT_EQ(table.Segment(CSegmentMgr::kMaxSegments), nullptr);
    EXPECT_FALSE(table.UpdateSegment(1, 0, 1, kFrameSize));
}

TEST(SegmentTable, AFullTableAppendsNothingAndSaysSo) {
    CSegmentMgr table;
    for (uint32_t i = 0; i < CSegmentMgr::kMaxSegments; ++i)
        ASSERT_EQ(table.FindAvailableSegmentID(uint64_t{i} * kFrameSize, 1, kFrameSize), i);
    EXPECT_EQ(table.Count(), 1024u);
    EXPECT_EQ(table.FindAvailableSegmentID(uint64_t{2000} * kFrameSize, 1, kFrameSize), kNoSegment);
    EXPECT_EQ(table.AddSegment(0, 1, kFrameSize), kNoSegment);
    EXPECT_EQ(table.Count(), 1024u);
    // An address inside a listed segment is still found in a full table.
    EXPECT_EQ(table.FindAvailableSegmentID(uint64_t{1023} * kFrameSize, 1, kFrameSize), 1023u);
    table.RemoveAllSegments();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Segment(0), nullptr);
    EXPECT_EQ(table.FindAvailableSegmentID(0, 1, kFrameSize), 0u);
}

TEST(SegmentTable, AnEndBeyondTheAddressSpaceStaysAtItsTop) {
    CSegmentMgr table;
    // The product of frames and frame size is 2^64 - 2^33 + 1, which still fits in 64 bits, but
    // adding it to this start would wrap to an end below the start. With the end held at the top,
    // start + 5 is still found inside the segment.
    const uint64_t start = std::numeric_limits<uint64_t>::max() - 10;
    table.AddSegment(start, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(table.Segment(0)->end, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(table.FindAvailableSegmentID(start + 5, 1, 1), 0u);
}

}  // namespace
