// The conversions of calibration samples: fixed point, 8/10/12-bit groups and
// the 10-bit converters, each against the byte vectors the format defines.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "calibration/fixed_point.h"
#include "calibration/sample_groups.h"

namespace {

// One input of the unsigned conversion and the word it must give: value x 1024, cut to an integer
// and capped at 65535. 63.999 x 1024 = 65534.976 gives 65534, while 64.0 gives 65536 and is
// capped.
struct UnsignedCase {
    float value;
    uint16_t word;
};

TEST(FixedPoint, UnsignedFormTruncatesAndSaturates) {
    // clang-format off
    const UnsignedCase cases[] = {
        {1.0f, 1024}, {0.5f, 512}, {63.999f, 65534}, {100.0f, 65535}, {64.0f, 65535},
        {0.0009f, 0},       // 0.92 truncates toward zero
        {-1.0f, 0xFC00},    // a negative product keeps its low 16 bits
        {1e12f, 65535},     // far above the ceiling
    };
    // clang-format on
    for (const auto& c : cases) {
        // None of the cases expects 0x5555, so a conversion that writes nothing fails instead of
        // passing on a leftover value.
        uint16_t word = 0x5555;
        CompressFloatParamBuffer(&c.value, &word, 1);
        EXPECT_EQ(word, c.word) << c.value;
    }
}

TEST(FixedPoint, UnsignedFormReadsBackInUnitsOf1024) {
    const uint16_t words[] = {1024, 512, 65535, 1};
    float values[4] = {};
    DecompressFloatParamBuffer(words, values, 4);
    // Exact comparison holds here: a 16-bit word fits a float's mantissa, and dividing by 1024, a
    // power of two, changes only the exponent.
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[2], 65535.0f / 1024.0f);
    EXPECT_EQ(values[3], 0.0009765625f);
}

// readBack stands apart from value because the round trip can lose or wrap it: 31.999 x 1024 =
// 32766.976 is stored as 32766, and 32.0 becomes 32768 = 0x8000, which read as signed is -32768,
// so -32.0.
struct SignedCase {
    float value;
    uint16_t word;
    float readBack;
};

TEST(FixedPoint, SignedFormKeepsTheLow16BitsAndReadsThemSigned) {
    // clang-format off
    const SignedCase cases[] = {
        {-1.0f, 0xFC00, -1.0f},
        {-0.5f, 0xFE00, -0.5f},
        {-0.0009f, 0, 0.0f},               // -0.92 truncates toward zero
        {1.0f, 1024, 1.0f},
        {32.0f, 0x8000, -32.0f},           // outside the range the value wraps
        {-32.0f, 0x8000, -32.0f},
        {31.999f, 0x7FFE, 32766.0f / 1024.0f},
    };
    // clang-format on
    for (const auto& c : cases) {
        uint16_t word = 0x5555;
        CompressFloatPolynParamBuffer(7, &c.value, &word, 1);
        EXPECT_EQ(word, c.word) << c.value;
        // 123 is no case's readBack, so a read that leaves the float alone is caught.
        float back = 123.0f;
        DecompressFloatPolynParamBuffer(7, &word, &back, 1);
        EXPECT_EQ(back, c.readBack) << c.value;
    }
}

TEST(FixedPoint, ACountOfZeroOrLessConvertsNothing) {
    const float value = 1.0f;
    uint16_t word = 0x5555;
    float back = 9.0f;
    // The count is signed: taken as unsigned, -1 would become a huge length. All four conversions
    // share the two variables, and a single converted element would change them: 1.0 would store
    // 1024, and 0x5555 would read back as about 21.3.
    for (int32_t count : {0, -1}) {
        CompressFloatParamBuffer(&value, &word, count);
        CompressFloatPolynParamBuffer(0, &value, &word, count);
        DecompressFloatParamBuffer(&word, &back, count);
        DecompressFloatPolynParamBuffer(0, &word, &back, count);
    }
    EXPECT_EQ(word, 0x5555);
    EXPECT_EQ(back, 9.0f);
}

// A sentinel past the bytes a conversion may write shows what it wrote.
constexpr uint8_t kUntouched = 0xEE;

// One row serves both directions: the pack test turns samples into packed, the unpack test turns
// packed back into samples. packed holds the bytes of whole groups only, so it is empty when the
// samples do not fill one.
struct PackCase {
    const char* name;
    uint32_t bits;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> packed;  // then the sentinel
};

// Samples are laid end to end from bit 0 up. For 0xABC and 0x123 at 12 bits the group is 0x123ABC,
// stored low byte first as BC 3A 12. For 1, 2, 3, 4 at 10 bits the 4 starts at bit 30, so its set
// bit is bit 32, the lowest of the fifth byte.
const std::vector<PackCase>& PackCases() {
    // clang-format off
    static const std::vector<PackCase> cases = {
        {"10-bit group", 10, {1, 2, 3, 4}, {0x01, 0x08, 0x30, 0x00, 0x01}},
        {"12-bit group", 12, {0xABC, 0x123}, {0xBC, 0x3A, 0x12}},
        {"8-bit samples", 8, {0x12, 0xFF, 0x00}, {0x12, 0xFF, 0x00}},
        {"10-bit all ones", 10, {0x3FF, 0x3FF, 0x3FF, 0x3FF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"10-bit, 7 samples: the last 3 are left", 10, {1, 2, 3, 4, 5, 6, 7}, {0x01, 0x08, 0x30, 0x00, 0x01}},
        {"12-bit, odd count: the last one is left", 12, {0xABC, 0x123, 0x456}, {0xBC, 0x3A, 0x12}},
        {"10-bit, 3 samples: no whole group", 10, {1, 2, 3}, {}},
        {"two 12-bit groups", 12, {0x001, 0xFFF, 0x800, 0x07F}, {0x01, 0xF0, 0xFF, 0x00, 0xF8, 0x07}},
    };
    // clang-format on
    return cases;
}

TEST(SampleGroups, PackWholeGroupsLeastSignificantBitFirst) {
    for (const auto& c : PackCases()) {
        std::vector<uint8_t> out(c.packed.size() + 4, kUntouched);
        CompressShortParamBuff(c.samples.data(), out.data(), static_cast<uint32_t>(c.samples.size()), c.bits);
        std::vector<uint8_t> expected = c.packed;
        // Padding the expected bytes with the sentinel lets one comparison check both the packed
        // bytes and the four after them that must stay untouched.
        expected.resize(out.size(), kUntouched);
        EXPECT_EQ(out, expected) << c.name;
    }
}

TEST(SampleGroups, UnpackWholeGroups) {
    for (const auto& c : PackCases()) {
        // Samples that whole groups yield: 5 bytes x 8 / 10 = 4 of the 7 offered, 3 x 8 / 12 = 2
        // of 3, and 0 for an empty row.
        const size_t converted = c.packed.size() * 8 / c.bits;
        std::vector<uint16_t> out(c.samples.size() + 2, 0xEEEE);
        // The count is the full sample count, even where packed holds fewer. With 7 samples there
        // are only 5 bytes to read, so the unpacker has to drop the remainder before reading or it
        // would run past the vector.
        DecompressShortParamBuff(c.packed.data(), out.data(), static_cast<uint32_t>(c.samples.size()), c.bits);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], i < converted ? c.samples[i] : 0xEEEE) << c.name << " sample " << i;
    }
}

TEST(SampleGroups, TheUnpackerMasksEachSampleToItsWidth) {
    // With every bit set, a neighbour's bits left in a sample would push it above 0x3FF or 0xFFF.
    const uint8_t ones[5] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint16_t tenBit[4] = {};
    DecompressShortParamBuff(ones, tenBit, 4, 10);
    for (uint16_t s : tenBit) EXPECT_EQ(s, 0x3FF);
    uint16_t twelveBit[2] = {};
    DecompressShortParamBuff(ones, twelveBit, 2, 12);
    for (uint16_t s : twelveBit) EXPECT_EQ(s, 0xFFF);
}

TEST(SampleGroups, WidthsWithoutAPackerDoNothing) {
    const uint16_t samples[4] = {1, 2, 3, 4};
    // Eight bytes hold four samples even at 16 bits, the widest width tried.
    const uint8_t packed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t bits : {0u, 9u, 11u, 13u, 14u, 15u, 16u}) {
        uint8_t out[8];
        std::fill(std::begin(out), std::end(out), kUntouched);
        CompressShortParamBuff(samples, out, 4, bits);
        for (uint8_t b : out) EXPECT_EQ(b, kUntouched) << bits << " bits";
        uint16_t back[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
        DecompressShortParamBuff(packed, back, 4, bits);
        for (uint16_t s : back) EXPECT_EQ(s, 0xEEEE) << bits << " bits";
    }
}

TEST(SampleGroups, TenBitConvertersCountByteLengths) {
    // Packing takes 8 bytes of samples a group, unpacking 5 packed bytes.
    const uint16_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // sampleBytes is a length in bytes, not a sample count, and is rounded down to whole groups of
    // 8: 15 gives one group, 5 bytes out, and 7 gives none.
    struct Case {
        uint32_t sampleBytes;
        size_t packedBytes;
    };
    for (const Case c : {Case{8, 5}, Case{15, 5}, Case{16, 10}, Case{7, 0}}) {
        // Two groups fill ten bytes; the last two only ever hold the sentinel.
        uint8_t out[12];
        std::fill(std::begin(out), std::end(out), kUntouched);
        Cvt_16_to_10_bit(samples, out, c.sampleBytes);
        // Samples 1, 2, 3, 4, then 5, 6, 7, 8.
        const uint8_t groups[10] = {0x01, 0x08, 0x30, 0x00, 0x01, 0x05, 0x18, 0x70, 0x00, 0x02};
        for (size_t i = 0; i < sizeof out; ++i) {
            const uint8_t expected = i < c.packedBytes ? groups[i] : kUntouched;
            EXPECT_EQ(out[i], expected) << c.sampleBytes << " bytes, byte " << i;
        }
    }
    // The second group is all ones, so it also checks the masking. A length of 9 stops after the
    // first group and ignores the 4 bytes left over.
    const uint8_t packed[10] = {0x01, 0x08, 0x30, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct UnpackCase {
        uint32_t packedBytes;
        size_t samples;
    };
    for (const UnpackCase c : {UnpackCase{5, 4}, UnpackCase{9, 4}, UnpackCase{10, 8}, UnpackCase{4, 0}}) {
        uint16_t out[9];
        std::fill(std::begin(out), std::end(out), 0xEEEE);
        Cvt_10_to_16_bit(packed, out, c.packedBytes);
        const uint16_t expected[8] = {1, 2, 3, 4, 0x3FF, 0x3FF, 0x3FF, 0x3FF};
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(out[i], i < c.samples ? expected[i] : 0xEEEE) << c.packedBytes << " bytes, sample " << i;
    }
}

}  // namespace
