/*
 * Builds small disk images in memory and checks which files CGevFS finds in them, and that its CRC
 * agrees with a bitwise reference. MapBytes() must come before ListFiles(), which starts at the
 * header at offset 0 and goes from header to header by their next offsets, taking each recording's
 * data from the chunk its header points to. The walk ends at a file id whose low word is 0, an
 * offset outside the mapping, a chunk of another file or 256 entries. After it the accessors
 * answer by index, until ReleaseFileStructure() drops the list.
 */
#include "driver/camera_object/gev_fs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "calibration/crc32.h"
#include "tests/support/disk_fs_builder.h"

namespace {

using diskfs::Image;
using diskfs::Recording;

// The fixed seed gives the same bytes on each run. Lengths 1 and 7 are not whole words, and length
// 0 has to match the reference too.
TEST(DiskCrc32, ByteFormAgainstABitwiseReference) {
    std::mt19937 random(31);
    std::vector<uint8_t> bytes(1000);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    for (const size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{40}, size_t{1000}})
        for (const uint32_t init : {0u, 0xFFFFFFFFu, 0x12345678u})
            EXPECT_EQ(CGevFS::crc32(init, bytes.data(), length), diskfs::BitwiseCrc32(init, bytes.data(), length))
                << length << " bytes from " << std::hex << init;
    // One CRC, two forms: words taken from their most significant byte down.
    std::array<uint32_t, 250> words{};
    // Bytes 12 34 56 78 (hex) become 0x12345678, and 250 words cover the 1000 bytes. Widening to
    // uint32_t before the shift keeps a high byte out of an int's sign bit.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t{bytes[4 * i]} << 24 | uint32_t{bytes[4 * i + 1]} << 16 | uint32_t{bytes[4 * i + 2]} << 8 |
                   bytes[4 * i + 3];
    EXPECT_EQ(ComputeCRC32Bytes(0, bytes.data(), bytes.size()), ComputeCRC32(0, words.data(), 250));
}

// Only the frame count and the gain vary between recordings. The listing test compares the fixed
// fields one by one, so a change here needs one there.
Recording Take(uint32_t frames, uint16_t gain) {
    return {.frames = frames,
            .preTrigger = 10,
            .periodNs = 1000000,
            .exposureNs = 500000,
            .firstFrame = 3,
            .width = 1024,
            .height = 768,
            .roiX = 16,
            .roiY = 8,
            .gainX1024 = gain,
            .dynamicNr = 24,
            .dynamicNr2 = 2};
}

uint32_t ListedCount(const Image& image) {
    CGevFS fs;
    fs.MapBytes(image.Bytes());
    return fs.ListFiles();
}

// The gain is given in 1024ths: 1024 is class 0, 1025 and 1638 (about 1.6) are class 1, and 1700
// is class 2.
TEST(DiskFileSystem, ListsRecordingsWithTheirGainClass) {
    Image image;
    image.PutRecording(0, 7, 0x400, 0x5000000, Take(100, 1024));
    image.PutRecording(0x400, 8, 0x800, 0x6000000, Take(200, 1638));
    image.PutRecording(0x800, 9, 0xC00, 0x7000000, Take(300, 1700));
    image.PutRecording(0xC00, 10, 0x1000, 0x8000000, Take(400, 1025));
    image.PutFile(0x1000, 0, 0x1040, 0);  // file id 0 ends the list
    CGevFS fs;
    fs.MapBytes(image.Bytes());
    EXPECT_TRUE(fs.IsGevFileSystem());
    ASSERT_EQ(fs.ListFiles(), 4u);
    constexpr uint16_t kClasses[] = {0, 1, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_NE(fs.acquisition(i), nullptr);
        EXPECT_EQ(fs.acquisition(i)->nGain, kClasses[i]) << i;
        EXPECT_EQ(fs.acquisition(i)->nFrames, 100 * (i + 1));
        EXPECT_EQ(fs.fileHeader(i)->nFileId, 7u + i);
        EXPECT_EQ(fs.dataPointer(i), 0x5000000u + 0x1000000u * i);
        EXPECT_TRUE(fs.crcMatches(i));
    }
    const GevAcquisition& a = *fs.acquisition(1);
    EXPECT_EQ(a.nPreTrigger, 10u);
    EXPECT_EQ(a.nPeriodNs, 1000000u);
    EXPECT_EQ(a.nExposureNs, 500000u);
    EXPECT_EQ(a.nFirstFrame, 3u);
    EXPECT_EQ(a.nWidth, 1024u);
    EXPECT_EQ(a.nHeight, 768u);
    EXPECT_EQ(a.nRoiX, 16u);
    EXPECT_EQ(a.nRoiY, 8u);
    EXPECT_EQ(a.nDynamicNr, 24u);
    EXPECT_EQ(a.nDynamicNr2, 2u);
    // Four files have the indexes 0 to 3; the first index past them yields null, or 0 for the data
    // pointer.
    EXPECT_EQ(fs.acquisition(4), nullptr);
    EXPECT_EQ(fs.fileHeader(4), nullptr);
    EXPECT_EQ(fs.dataPointer(4), 0u);
    fs.ReleaseFileStructure();
    EXPECT_EQ(fs.Count(), 0u);
    EXPECT_EQ(fs.fileHeader(0), nullptr);
}

// Repeats are not recognised: the same two files are counted over and over until the limit ends
// the walk.
TEST(DiskFileSystem, ALoopingChainListsAtMost256) {
    Image image;
    image.PutRecording(0, 1, 0x400, 0x5000000, Take(1, 1024));
    image.PutRecording(0x400, 2, 0, 0x5100000, Take(2, 1024));  // back to the first
    EXPECT_EQ(ListedCount(image), 256u);
    Image self;  // the second header names itself as the next
    self.PutRecording(0, 1, 0x800, 0x5000000, Take(1, 1024));
    self.PutRecording(0x800, 3, 0x800, 0x5100000, Take(1, 1024));
    EXPECT_EQ(ListedCount(self), 256u);
}

TEST(DiskFileSystem, AnOffsetOutsideTheMappingStopsTheWalk) {
    const uint64_t last = diskfs::kImageBytes - 48;  // the last header that fits
    Image image;
    image.PutRecording(0, 1, last, 0x5000000, Take(1, 1024));
    // The header at last takes the final 48 bytes and leaves no room behind it, so its chunk sits
    // at 0x200. Both files count; only the step to last + 1 fails.
    image.PutFile(last, 2, 0x200, last + 1);  // its next header would end one byte past the mapping
    image.PutChunk(0x200, 2, 0x5100000, Take(2, 1024));
    EXPECT_EQ(ListedCount(image), 2u);
    // A chunk past the end stops it too, and so does an offset whose low 28 bits are outside.
    Image chunkOut;
    chunkOut.PutRecording(0, 1, 0x400, 0x5000000, Take(1, 1024));
    // From this offset 119 bytes are left, too few for a chunk, and a file without a readable
    // chunk is not listed.
    chunkOut.PutFile(0x400, 2, diskfs::kImageBytes - 119, 0);
    EXPECT_EQ(ListedCount(chunkOut), 1u);
    Image far;
    far.PutRecording(0, 1, 0x7FFFFFF0, 0x5000000, Take(1, 1024));
    EXPECT_EQ(ListedCount(far), 1u);
}

TEST(DiskFileSystem, OffsetsKeepTheirLow28Bits) {
    Image image;
    image.PutRecording(0, 1, 0xF0000400, 0x5000000, Take(1, 1024));  // next header at 0x400
    image.PutRecording(0x400, 2, 0x800, 0x5100000, Take(2, 1024));
    EXPECT_EQ(ListedCount(image), 2u);
}

TEST(DiskFileSystem, AChunkOfAnotherFileStopsTheWalk) {
    Image image;
    image.PutRecording(0, 1, 0x400, 0x5000000, Take(1, 1024));
    image.PutFile(0x400, 2, 0x440, 0x800);
    image.PutChunk(0x440, 3, 0x5100000, Take(2, 1024));  // file id 3 under file 2
    // A well-formed file the walk does not reach: it stops at the mismatch instead of skipping
    // past it, so the count is 1 and not 2.
    image.PutRecording(0x800, 4, 0, 0x5200000, Take(3, 1024));
    EXPECT_EQ(ListedCount(image), 1u);
}

TEST(DiskFileSystem, FileIdWithLowWord0EndsTheList) {
    Image image;
    image.PutRecording(0, 1, 0x400, 0x5000000, Take(1, 1024));
    // The 64-bit id as a whole is not 0 here, only its low 32 bits are.
    image.PutRecording(0x400, uint64_t{5} << 32, 0x800, 0x5100000, Take(2, 1024));
    EXPECT_EQ(ListedCount(image), 1u);
    Image empty;
    empty.PutFile(0, 0, 0x40, 0);
    CGevFS fs;
    fs.MapBytes(empty.Bytes());
    EXPECT_TRUE(fs.IsGevFileSystem());  // present, and empty
    EXPECT_EQ(fs.ListFiles(), 0u);
}

TEST(DiskFileSystem, ABadCrcIsStillListed) {
    Image image;
    // The spoiled CRC does not break the chain: the next offset is still followed, and
    // crcMatches() tells the two files apart.
    image.PutFile(0, 1, 0x40, 0x400, /*spoilCrc=*/true);
    image.PutChunk(0x40, 1, 0x5000000, Take(1, 1024));
    image.PutRecording(0x400, 2, 0x800, 0x5100000, Take(2, 1024));
    CGevFS fs;
    fs.MapBytes(image.Bytes());
    ASSERT_EQ(fs.ListFiles(), 2u);
    EXPECT_FALSE(fs.crcMatches(0));
    EXPECT_TRUE(fs.crcMatches(1));
}

TEST(DiskFileSystem, AWrongMagicIsNoFileSystem) {
    Image image;
    image.PutFile(0, 1, 0x40, 0, false, 0x47564602);
    image.PutChunk(0x40, 1, 0x5000000, Take(1, 1024));
    CGevFS fs;
    fs.MapBytes(image.Bytes());
    EXPECT_FALSE(fs.IsGevFileSystem());
    EXPECT_EQ(fs.ListFiles(), 0u);
    // Without MapBytes() both calls answer as they do for an image with no file system.
    CGevFS unmapped;
    EXPECT_FALSE(unmapped.IsGevFileSystem());
    EXPECT_EQ(unmapped.ListFiles(), 0u);
}

}  // namespace
