// The byte-order repairs of the 8-bit QV cameras' frames as pure transforms:
// the interleaved row pairs, the time-code bits (and a frame too short for
// them), the QV6's 8-byte blocks under both firmware orders, the dither of
// mid-grey with the camera's generator fed by the test, and the rotations of
// the cameras on Ethernet.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "imaging/readout/qv_quirks.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ramp(size_t n, uint8_t from = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

TEST(QvQuirks, InterleavedRowPairsAreRebuiltFromEvenAndOddBytes) {
    // W 4, R 3: the pair's span is bytes 0..7; the odd last row stays.
    Bytes frame = Ramp(12);
    Bytes scratch(8, 0xEE);
    DeinterleaveRowPairs(frame.data(), 4, 3, scratch.data());
    EXPECT_EQ(frame, (Bytes{0, 2, 4, 6, 1, 3, 5, 7, 8, 9, 10, 11}));
}

TEST(QvQuirks, TimeCodeBitsComeLeastSignificantFirstFromEveryOtherByte) {
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        uint32_t high, low;
        std::vector<uint32_t> ones;  // bits that read 1
    };
    const Case cases[] = {
        {"bit 0 from byte 17 and bit 57 from byte 16's top bit", {{17, 0x01}, {16, 0x80}}, 16, 17, {0, 57}},
        {"bit 49 is bit 1 of the set's seventh byte (17 + 12)", {{29, 0x02}}, 16, 17, {49}},
        {"the seventh byte's bits 2-7 are not used", {{29, 0xFC}, {28, 0xFC}}, 16, 17, {}},
        {"bit 50 from byte 0, bit 8 from byte 3", {{0, 0x01}, {3, 0x01}}, 0, 1, {8, 50}},
        {"bytes outside both sets", {{15, 0xFF}, {30, 0xFF}, {31, 0xFF}}, 16, 17, {}},
        {"the QV6's late firmware: sets at 1280 and 1281", {{1281, 0x04}, {1292, 0x01}}, 1280, 1281, {2, 98}},
    };
    for (const Case& c : cases) {
        Bytes frame(2000, 0);
        for (auto [at, v] : c.bytes) frame[at] = v;
        uint8_t bits[kIrigBits];
        std::fill(std::begin(bits), std::end(bits), uint8_t{7});
        ASSERT_TRUE(ReadIrigBits(frame.data(), frame.size(), c.high, c.low, bits)) << c.what;
        std::vector<uint32_t> ones;
        for (uint32_t i = 0; i < kIrigBits; ++i) {
            EXPECT_LE(bits[i], 1) << c.what << " bit " << i;
            if (bits[i] == 1) ones.push_back(i);
        }
        EXPECT_EQ(ones, c.ones) << c.what;
    }
}

TEST(QvQuirks, AFrameShortOfTheTimeCodesBytesGivesZeros) {
    // The sets at 1280 and 1281 end with byte 1293.
    for (size_t bytes : {size_t{1000}, size_t{1293}}) {
        const Bytes frame(bytes, 0xFF);
        uint8_t bits[kIrigBits];
        std::fill(std::begin(bits), std::end(bits), uint8_t{7});
        EXPECT_FALSE(ReadIrigBits(frame.data(), frame.size(), 1280, 1281, bits)) << bytes;
        EXPECT_TRUE(std::all_of(std::begin(bits), std::end(bits), [](uint8_t b) { return b == 0; })) << bytes;
    }
    const Bytes frame(1294, 0xFF);
    uint8_t bits[kIrigBits];
    EXPECT_TRUE(ReadIrigBits(frame.data(), frame.size(), 1280, 1281, bits));
    EXPECT_EQ(bits[0], 1);
}

TEST(QvQuirks, BlocksOfEightAreReorderedByTheFirmwaresOrder) {
    // W 32: blocks b0..b3, each filled with its number (b0 = 0xB0...).
    const auto blocks = [](std::initializer_list<int> order) {
        Bytes b;
        for (int k : order) b.insert(b.end(), 8, k < 0 ? uint8_t{0} : static_cast<uint8_t>(0xB0 + k));
        return b;
    };
    struct Case {
        bool oldFirmware;
        Bytes expected;
    };
    const Case cases[] = {
        {false, blocks({0, 2, 1, 3})}, {true, blocks({0, 2, 3, -1})},  // block 1 dropped, 8 zeros at the end
    };
    for (const Case& c : cases) {
        Bytes row = blocks({0, 1, 2, 3});
        Bytes scratch(32, 0xEE);
        ReorderBlocks8(row.data(), 32, c.oldFirmware, scratch.data());
        EXPECT_EQ(row, c.expected) << (c.oldFirmware ? "up to firmware 42" : "from firmware 43");
    }
    // A row that is not whole blocks keeps its last bytes in place.
    Bytes row = Ramp(20);
    Bytes scratch(20);
    ReorderBlocks8(row.data(), 20, false, scratch.data());
    EXPECT_EQ(Bytes(row.begin() + 16, row.end()), (Bytes{16, 17, 18, 19}));
}

TEST(QvQuirks, MidGreyTakesTheGeneratorsDrawsModuloSixAndOtherBytesTakeNone) {
    std::vector<uint32_t> draws = {0, 1, 2, 3, 4, 5, 6};
    size_t next = 0;
    DitherRandom random(1);
    struct Feed {
        std::vector<uint32_t>* draws;
        size_t* next;
    } feed{&draws, &next};
    random.Inject(
        [](void* f) {
            auto* fd = static_cast<Feed*>(f);
            return (*fd->draws)[(*fd->next)++];
        },
        &feed);
    Bytes frame = {128, 127, 128, 128, 129, 128, 128, 0, 128, 255, 128};
    DitherMidGrey(frame.data(), frame.size(), random);
    EXPECT_EQ(frame, (Bytes{128, 127, 127, 126, 129, 125, 124, 0, 123, 255, 128}));
    EXPECT_EQ(next, 7u);
}

TEST(QvQuirks, RotationsMoveBytesAcrossRowEndsAndTheFrame) {
    struct Case {
        const char* what;
        void (*apply)(Bytes&);
        Bytes expected;  // from a ramp of 8 bytes (W 4, R 2)
    };
    const Case cases[] = {
        {"rows left by one", [](Bytes& b) { RotateRowsLeft1(b.data(), 4, 2); }, {1, 2, 3, 0, 5, 6, 7, 4}},
        {"rows right by one", [](Bytes& b) { RotateRowsRight1(b.data(), 4, 2); }, {3, 0, 1, 2, 7, 4, 5, 6}},
        {"frame right by two", [](Bytes& b) { RotateFrameRight2(b.data(), b.size()); }, {6, 7, 0, 1, 2, 3, 4, 5}},
        {"rows 0 and 1 from rows 2 and 3 (W 2, R 4)",
         [](Bytes& b) { CopyRows01From23(b.data(), 2, 4); },
         {4, 5, 6, 7, 4, 5, 6, 7}},
        {"a frame of fewer than 4 rows keeps its rows",
         [](Bytes& b) { CopyRows01From23(b.data(), 4, 2); },
         {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        Bytes b = Ramp(8);
        c.apply(b);
        EXPECT_EQ(b, c.expected) << c.what;
    }
}

}  // namespace
