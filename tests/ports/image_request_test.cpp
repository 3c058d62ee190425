// What an image read computes before anything goes out: the datagram size and
// segment count, the compressed size in units of 512, the option bits of the
// mode word, the size hint; and the column checksums of the older cameras with
// the segments a bad block asks for again.
#include <gtest/gtest.h>

#include <vector>

#include "camera/camera_file.h"
#include "platform/byte_order.h"
#include "ports/pge/column_checksum.h"
#include "ports/pge/image_request.h"

namespace {

using namespace qvport;

TEST(ImageRequest, SegmentCountsAndCompressedSizes) {
    struct Case {
        uint32_t bytes, datagram, segments;
    };
    const Case cases[] = {{1000000, 1448, 695}, {1440, 1448, 1}, {1441, 1448, 2}, {0, 1448, 0},
                          {1024, 1448, 1},      {8640, 8648, 1}, {8641, 8648, 2}, {3, 9, 3}};
    for (const Case& c : cases) EXPECT_EQ(MaxListSizeCalc(c.bytes, c.datagram), c.segments) << c.bytes;
    struct Rounding {
        uint32_t bytes, rounded;
    };
    for (const Rounding& r : {Rounding{1000, 1024}, Rounding{1024, 1024}, Rounding{1, 512}, Rounding{0, 0}})
        EXPECT_EQ(RoundUpTo512(r.bytes), r.rounded) << r.bytes;
}

TEST(ImageRequest, DatagramSizeOfAPTransfer) {
    struct Case {
        bool newGen, slowLink;
        uint32_t settings, datagram;
    };
    const Case cases[] = {
        {false, false, 8648, 1448}, {true, false, 8648, 8648}, {true, true, 8648, 1032}, {false, true, 8648, 1032}};
    for (const Case& c : cases) {
        PortIdentity id;
        id.m_bNewGeneration = c.newGen;
        id.m_bSlowLink = c.slowLink;
        TransferSettings s;
        s.dgrSize = c.settings;
        EXPECT_EQ(PDatagramBytes(id, s), c.datagram) << c.newGen << c.slowLink;
    }
    for (const uint32_t bytes : {0u, 1u, 8u, 65508u, 0xFFFFFFFFu}) EXPECT_FALSE(DatagramBytesUsable(bytes)) << bytes;
    for (const uint32_t bytes : {9u, 1448u, 8648u, 65507u}) EXPECT_TRUE(DatagramBytesUsable(bytes)) << bytes;
}

TEST(ImageRequest, TheModeWordsOptionBits) {
    struct Case {
        uint32_t mode;
        int32_t rest;
        uint16_t flags;
        bool live;
    };
    const Case cases[] = {
        {0, 0, 0, false},
        {0x40000000, 0, 1, false},
        {0x20000000, 0, 2, false},
        {0x60000001, 1, 3, true},
        {2, 2, 0, true},
        {0x80000000u, INT32_MIN, 0, true},
        {0xE0000000u, INT32_MIN, 3, true},
    };
    for (const Case& c : cases) {
        const ImageRead read = SplitModeWord(static_cast<int>(c.mode));
        EXPECT_EQ(read.mode, c.rest) << std::hex << c.mode;
        EXPECT_EQ(read.requestFlags, c.flags) << std::hex << c.mode;
        EXPECT_EQ(read.live, c.live) << std::hex << c.mode;
    }
}

TEST(ImageRequest, SizeHints) {
    struct Case {
        bool colour;
        uint32_t jpeg;
        bool withoutJpeg;
        uint32_t bytes, hint;
    };
    const Case cases[] = {{true, 1, false, 9000, 4500},
                          {false, 1, false, 9000, 13500},
                          {true, 0, true, 9000, 9000},
                          {true, 0, false, 9000, 0},
                          {false, 2, true, 7, 10}};
    for (const Case& c : cases) {
        PortIdentity id;
        id.m_bColorSensor = c.colour;
        TransferSettings s;
        s.jpeg = c.jpeg;
        EXPECT_EQ(SizeHint(id, s, c.bytes, c.withoutJpeg), c.hint) << c.colour << c.jpeg << c.withoutJpeg;
    }
}

// Before any settings record is written (the port's copy all 0xFF), no option
// of the settings applies: an uncompressed frame of a colour camera of the old
// generation is asked for without a size hint, not as a JPEG of half its size.
TEST(ImageRequest, NoSettingsWrittenIsNoOptionSet) {
    SentSettings sent;
    const TransferSettings s = TransferSettingsOf(sent);
    EXPECT_EQ(s.jpeg, 0u);
    EXPECT_EQ(s.cmpRatio, 0u);
    EXPECT_EQ(s.pipeFlags, 0u);
    EXPECT_EQ(s.expMode, 0u);
    PortIdentity id;
    id.m_bColorSensor = 1;
    EXPECT_EQ(SizeHint(id, s, 1101824, false), 0u);
    // A record once written is read as written.
    StoreLE32(sent.m_abLastSettings, sizeof(_QV_SETTINGS));
    StoreLE32(sent.m_abLastSettings + 892, 1);  // QVP_JPEG
    EXPECT_EQ(TransferSettingsOf(sent).jpeg, 1u);
}

// A block whose data bytes are all `value`, with its 20 column sums.
std::vector<uint8_t> Block(uint8_t value, uint8_t sum) {
    std::vector<uint8_t> block(1280, value);
    for (size_t c = 0; c < 20; ++c) block[1260 + c] = sum;
    return block;
}

TEST(ColumnChecksum, SumsOfSixtyThreeRowsModulo256) {
    EXPECT_TRUE(ColumnSumsMatch(Block(1, 63).data()));
    EXPECT_TRUE(ColumnSumsMatch(Block(5, 59).data())) << "315 modulo 256";
    EXPECT_TRUE(ColumnSumsMatch(Block(0, 0).data()));
    std::vector<uint8_t> block = Block(1, 63);
    block[1259] = 2;  // column 19 of the last row
    EXPECT_FALSE(ColumnSumsMatch(block.data()));
    block[1279] = 64;
    EXPECT_TRUE(ColumnSumsMatch(block.data()));
    block[1260] = 0;  // a sum byte itself
    EXPECT_FALSE(ColumnSumsMatch(block.data()));
}

TEST(ColumnChecksum, ABadBlockAsksForItsSegmentsOnce) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bad;
        uint32_t bytes, payload, segments;
        std::vector<uint16_t> asked;
    };
    const Case cases[] = {
        {"block 9", {9}, 30 * 1280, 1440, 27, {8, 9}},
        {"blocks 9 and 11", {9, 11}, 30 * 1280, 1440, 27, {8, 9, 10}},
        {"blocks 9 and 10 share segment 9", {9, 10}, 30 * 1280, 1440, 27, {8, 9}},
        {"block 0", {0}, 30 * 1280, 1440, 27, {0, 1}},
        {"the last segment has no next", {9}, 10 * 1280, 1440, 9, {8}},
        {"short segments", {9}, 30 * 1280, 1024, 38, {11, 12}},
        {"a block over three short segments", {4}, 30 * 1280, 600, 64, {8, 9, 10}},
        {"a tail is not a block", {}, 30 * 1280 + 1279, 1440, 28, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image;
        const uint32_t blocks = c.bytes / 1280;
        for (uint32_t b = 0; b < blocks; ++b) {
            const auto block = Block(1, 63);
            image.insert(image.end(), block.begin(), block.end());
        }
        image.resize(c.bytes, 0xAB);  // the tail: no sums
        for (const uint32_t b : c.bad) image[b * 1280 + 7] = 9;
        std::vector<uint16_t> out(100, 0xFFFF);
        const size_t found = BadBlockSegments(image.data(), c.bytes, c.payload, c.segments, out);
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + static_cast<long>(found)), c.asked) << c.what;
    }
    // A full list stops the search.
    std::vector<uint8_t> image(30 * 1280, 0xFF);
    std::vector<uint16_t> out(3);
    EXPECT_EQ(BadBlockSegments(image.data(), 30 * 1280, 1440, 27, out), 3u);
}

}  // namespace
