// Where a recording's frames lie: ring indexes, application indexes, strides
// and addresses in 64 bits, the first QV3's end word, and the frames a
// recorder-disk recording reports when stopped.
#include <gtest/gtest.h>

#include <optional>

#include "camera/recording_position.h"

namespace {

using namespace recording;

TEST(RecordingPosition, RingIndexWrapsInTheRingAndStandsWithoutOne) {
    struct Case {
        uint64_t first, second;
        uint32_t frames, index;
    };
    constexpr Case kCases[] = {
        {10, 5, 100, 15},
        {90, 15, 100, 5},
        {100, 0, 100, 0},
        // An open-ended recording (0 frames) has no ring to wrap in.
        {3, 5, 0, 8},
        {0, 0, 0, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RingIndex(c.first, c.second, c.frames), c.index) << c.first << "+" << c.second << " of " << c.frames;
}

TEST(RecordingPosition, ExposureModesCountPairsOnceAndStartFramesOnEvenIndexes) {
    struct Case {
        uint32_t index, mode, out;
    };
    constexpr Case kCases[] = {
        {15, 0, 15}, {15, 1, 14}, {14, 1, 14}, {1, 1, 0}, {15, 3, 8}, {14, 3, 7}, {0, 3, 0}, {15, 2, 15},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(ApplicationFrameIndex(c.index, c.mode), c.out) << c.index << " in mode " << c.mode;
}

TEST(RecordingPosition, StridesAndAddressesPassFourGigabytes) {
    EXPECT_EQ(FullWidthFrameBytes(1280, 1024, 0), 1310720u);
    EXPECT_EQ(FullWidthFrameBytes(4096, 4096, 1), 33554432u);
    // 200 frames of 32 MiB lie 6.25 GiB past the start.
    EXPECT_EQ(FrameAddress(0x1000, 200, 33554432u), 0x1000 + 6710886400);
    EXPECT_EQ(FrameAddress(0, 4000, 1310720u), 5242880000);
    // 10-bit samples: 1280 x 1024 is 1638400 bytes; binned 2 x 2, four times that.
    EXPECT_EQ(OldPFrameBytes(1280, 1024, 0), 1638400u);
    EXPECT_EQ(OldPFrameBytes(1280, 1024, 1), 6553600u);
    EXPECT_EQ(OldPFrameBytes(3, 1, 0), 4u) << "30 bits take 4 bytes";
}

TEST(RecordingPosition, TheFirstQv3EndWordIsPackedField) {
    struct Case {
        uint32_t word, repacked;
    };
    constexpr Case kCases[] = {
        {0x000007FE, 0x000007FE},  // bits 1-10 stay
        {0x00003800, 0x00000000},  // bits 11-13 go
        {0x00004000, 0x00000800},  // bit 14 to 11
        {0x04000000, 0x00800000},  // bit 26 to 23
        {0x08000000, 0x00000000},  // bit 27 goes
        {0x10000000, 0x01000000},  // bit 28 to 24
        {0x80000000, 0x08000000},  // bit 31 to 27
        {0xFFFFFFFE, 0x0FFFFFFE},
    };
    for (const Case& c : kCases) EXPECT_EQ(RepackQv3EndWord(c.word), c.repacked) << std::hex << c.word;
}

TEST(RecordingPosition, TheFirstQv3CountsFramesFromItsEndWord) {
    // (1000 x 10 + 640 x 16 - 0) / 2048 = 20240 / 2048 = 9.
    EXPECT_EQ(Qv3FramesPastStart(1000, 640, 0, 2048), 9);
    // Started past the end word: a negative count, signed.
    EXPECT_EQ(Qv3FramesPastStart(0, 0, 4096, 2048), -2);
    EXPECT_EQ(Qv3FramesPastStart(1000, 640, 0, 0), 0) << "no stride, no frames";
}

TEST(RecordingPosition, DiskStopFramesAreTheWrittenShareLessTheWritersLag) {
    EXPECT_EQ(DiskStopFrames(50, 1000, 100), std::optional<uint32_t>(497));
    EXPECT_EQ(DiskStopFrames(2, 1000, 1000), std::optional<uint32_t>(2)) << "below 3 nothing is taken off";
    EXPECT_EQ(DiskStopFrames(3, 1000, 1000), std::optional<uint32_t>(0));
    // The product passes 32 bits: 100000 x 100000 / 200000.
    EXPECT_EQ(DiskStopFrames(100000, 100000, 200000), std::optional<uint32_t>(49997));
    EXPECT_EQ(DiskStopFrames(50, 1000, 0), std::nullopt) << "a total of 0 gives no share";
}

}  // namespace
