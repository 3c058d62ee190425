// The frame descrambler: its register's step, the bytes it lays over a frame
// against a plain step-by-step reference, and the properties the read-outs
// rely on (length 0, an odd last byte, the offset into the frame, descrambling
// twice).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/decompress/unscramble.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return b;
}

// The register stepped once per pair, as a camera does it.
Bytes Reference(Bytes data, uint32_t offset) {
    uint16_t v = kDescramblerStart;
    for (uint32_t i = 0; i < offset / 2; ++i) v = DescramblerStep(v);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        data[i] ^= static_cast<uint8_t>(v);
        data[i + 1] ^= static_cast<uint8_t>(v);
        v = DescramblerStep(v);
    }
    return data;
}

Bytes Unscrambled(Bytes data, uint32_t offset) {
    UnscrambleData(data.data(), static_cast<uint32_t>(data.size()), offset);
    return data;
}

TEST(Descrambler, StepShiftsFeedsBackAndTakesTwoForTheSignBit) {
    struct StepCase {
        uint16_t v, next;
    };
    // ((v << 1) & 0x7FFE) + (bit 0 ^ bit 14) - 2 x bit 15, modulo 65536.
    const StepCase cases[] = {
        {0x8001, 0x0001},                    // 2 + 1 - 2
        {0x4000, 0x0001},                    // bit 14 feeds bit 0, shifted out of the kept bits
        {0x0001, 0x0003}, {0xFFFF, 0x7FFC},  // 0x7FFE + 0 - 2
        {0x8000, 0xFFFE},                    // 0 + 0 - 2 wraps
        {0x0000, 0x0000},
    };
    for (const StepCase& c : cases) EXPECT_EQ(DescramblerStep(c.v), c.next) << std::hex << c.v;
}

TEST(Descrambler, FirstPairTakesTheStartValuesLowByte) {
    Bytes zeros(2, 0);
    UnscrambleData(zeros.data(), 2, 0);
    EXPECT_EQ(zeros[0], kDescramblerStart & 0xFF);
    EXPECT_EQ(zeros[1], kDescramblerStart & 0xFF);
}

TEST(Descrambler, EmptyAndOddLengthsLeaveWhatIsNotAPair) {
    const Bytes original = Pattern(5, 1);
    Bytes data = original;
    UnscrambleData(data.data(), 0, 0);
    EXPECT_EQ(data, original) << "length 0";
    UnscrambleData(data.data(), 1, 0);
    EXPECT_EQ(data, original) << "length 1";
    UnscrambleData(data.data(), 5, 0);
    EXPECT_EQ(data[4], original[4]) << "odd last byte";
    const Bytes reference = Reference(original, 0);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), Bytes(reference.begin(), reference.begin() + 4));
    UnscrambleData(nullptr, 8, 0);  // nothing to do, nothing touched
}

// Frames longer than the register's cycle (32767 pairs), at offsets on either
// side of it and odd offsets (the half pair does not step).
TEST(Descrambler, MatchesTheRegisterSteppedPairByPair) {
    struct Case {
        uint32_t offset;
        size_t length;
    };
    const Case cases[] = {{0, 2},      {0, 200001}, {1, 64},        {2, 64},     {3, 64},        {4, 131075},
                          {65532, 20}, {65534, 20}, {65536, 70000}, {131071, 9}, {1000001, 4097}};
    for (const Case& c : cases) {
        const Bytes data = Pattern(c.length, c.offset);
        EXPECT_EQ(Unscrambled(data, c.offset), Reference(data, c.offset))
            << "offset " << c.offset << ", length " << c.length;
    }
}

TEST(Descrambler, OffsetEqualsDroppingLeadingBytesAndTwiceGivesTheBytesBack) {
    const Bytes frame = Pattern(4096 + 7, 3);
    for (uint32_t offset : {2u, 4u, 6u, 1024u, 65534u}) {
        Bytes withLead(offset, 0xA5);
        withLead.insert(withLead.end(), frame.begin(), frame.end());
        const Bytes whole = Unscrambled(withLead, 0);
        EXPECT_EQ(Unscrambled(frame, offset), Bytes(whole.begin() + offset, whole.end())) << "offset " << offset;
        EXPECT_EQ(Unscrambled(Unscrambled(frame, offset), offset), frame) << "twice at offset " << offset;
    }
}

}  // namespace
