// Bit fields, the per-pixel frame stream and the 160-bit pack.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "calibration/bit_fields.h"
#include "calibration/frame_packing.h"
#include "calibration/pack160.h"

namespace {

// The bit order spelled out one bit at a time: bit b of the stream is bit
// (b mod 8) of byte b / 8, a field's bit 0 at its position.
void ReferenceSet(std::vector<uint8_t>& buffer, size_t position, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) {
        const size_t bit = position + i;
        const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
        if ((value >> i) & 1u)
            buffer[bit / 8] |= mask;
        else
            buffer[bit / 8] &= static_cast<uint8_t>(~mask);
    }
}

uint32_t ReferenceGet(const std::vector<uint8_t>& buffer, size_t position, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const size_t bit = position + i;
        value |= static_cast<uint32_t>((buffer[bit / 8] >> (bit % 8)) & 1u) << i;
    }
    return value;
}

TEST(BitFields, SetTenBitsAtBitFour) {
    // On a zeroed buffer the field gives F0 3F; the four bits below it stay.
    for (uint8_t low : {0x00, 0x0A, 0x0F}) {
        uint8_t buffer[3] = {low, 0x00, 0x00};
        SetBits(buffer, 4, 0x3FF, 10);
        EXPECT_EQ(buffer[0], 0xF0 | low);
        EXPECT_EQ(buffer[1], 0x3F);
        EXPECT_EQ(buffer[2], 0x00);
        EXPECT_EQ(GetBits(buffer, 4, 10), 0x3FFu);
    }
}

TEST(BitFields, WidthZeroWritesNothingAndReadsZero) {
    uint8_t buffer[2] = {0xA5, 0x5A};
    SetBits(buffer, 3, 0xFFFFFFFF, 0);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 0x5A);
    EXPECT_EQ(GetBits(buffer, 3, 0), 0u);
}

TEST(BitFields, OnlyTheLowWidthBitsOfTheValueAreWritten) {
    uint8_t buffer[2] = {0x00, 0x00};
    SetBits(buffer, 0, 0xFFFFF00F, 12);
    EXPECT_EQ(buffer[0], 0x0F);
    EXPECT_EQ(buffer[1], 0x00);
}

TEST(BitFields, AgreeWithTheBitwiseReferenceAtRandomPositionsAndWidths) {
    std::mt19937 random(20240521);
    std::uniform_int_distribution<uint32_t> word;
    for (int trial = 0; trial < 20000; ++trial) {
        const uint32_t width = 1 + random() % 32;
        const size_t position = random() % 200;
        const uint32_t value = word(random);
        std::vector<uint8_t> buffer(32);
        for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
        std::vector<uint8_t> expected = buffer;

        ReferenceSet(expected, position, value, width);
        SetBits(buffer.data(), position, value, width);
        ASSERT_EQ(buffer, expected) << "set " << width << " bits at " << position;
        ASSERT_EQ(GetBits(buffer.data(), position, width), ReferenceGet(expected, position, width))
            << "get " << width << " bits at " << position;
    }
}

// Each field in a buffer of exactly the bytes it covers: a load or store of
// one byte more is an overrun that the sanitizer tree reports.
TEST(BitFields, TouchOnlyTheBytesTheFieldCovers) {
    for (uint32_t shift = 0; shift < 8; ++shift)
        for (uint32_t width = 1; width <= 32; ++width) {
            const size_t bytes = (shift + width + 7) / 8;
            auto buffer = std::make_unique<uint8_t[]>(bytes);
            std::vector<uint8_t> expected(bytes, 0x5A);
            std::fill_n(buffer.get(), bytes, 0x5A);
            SetBits(buffer.get(), shift, 0xFFFFFFFFu, width);
            ReferenceSet(expected, shift, 0xFFFFFFFFu, width);
            EXPECT_EQ(std::vector<uint8_t>(buffer.get(), buffer.get() + bytes), expected) << shift << "+" << width;
            EXPECT_EQ(GetBits(buffer.get(), shift, width), ReferenceGet(expected, shift, width));
        }
}

std::vector<uint8_t> Samples16(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (uint16_t s : samples) {
        bytes.push_back(static_cast<uint8_t>(s));
        bytes.push_back(static_cast<uint8_t>(s >> 8));
    }
    return bytes;
}

TEST(FrameStream, TenBitBackgroundAndOneParameterOverThreePixels) {
    // Background 1, 2, 3 at 10 bits and parameter 0x1234, 0x5678, 0x9ABC at 16
    // bits, from 16-bit sources: 78 bits, 10 bytes; the two bits of the last
    // byte past the frame keep their old values.
    std::vector<uint8_t> background = Samples16({1, 2, 3});
    std::vector<uint8_t> parameter = Samples16({0x1234, 0x5678, 0x9ABC});
    CAL_FRM_PTRS sources{};
    sources.pBkg = background.data();
    sources.apPar[0] = parameter.data();
    const CAL_BIT_WIDTH streamWidths{.nBkg = 10, .nRef = 10, .nPar = 16};
    const CAL_BIT_WIDTH sourceWidths{.nBkg = 16, .nRef = 16, .nPar = 16};

    std::vector<uint8_t> stream(12, 0xFF);
    EXPECT_EQ(PackFrame(stream.data(), &sources, 3, &streamWidths, &sourceWidths), 10u);
    const std::vector<uint8_t> expected = {0x01, 0xD0, 0x48, 0x08, 0x80, 0x67, 0x35, 0x00, 0xAF, 0xE6, 0xFF, 0xFF};
    EXPECT_EQ(stream, expected);

    // Read back as frame 1 of a series: the background frame begins 3 x 10 x 1
    // / 8 = 3 bytes into its buffer, the parameter frame 3 x 2 x 1 = 6 bytes.
    std::vector<uint8_t> backgroundOut(8, 0xEE);
    std::vector<uint8_t> parameterOut(14, 0xEE);
    CAL_FRM_PTRS outputs{};
    outputs.pBkg = backgroundOut.data();
    outputs.apPar[0] = parameterOut.data();
    EXPECT_EQ(UnpackFrame(stream.data(), &outputs, 3, &streamWidths, &streamWidths, 1), 10u);
    // 1, 2, 3 as 10-bit fields: 30 bits; bits 30 and 31 keep their old values.
    EXPECT_EQ(backgroundOut, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0x01, 0x08, 0x30, 0xC0, 0xEE}));
    EXPECT_EQ(parameterOut, (std::vector<uint8_t>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x34, 0x12, 0x78, 0x56, 0xBC,
                                                  0x9A, 0xEE, 0xEE}));
}

TEST(FrameStream, ANarrowerStreamWidthKeepsTheLowBits) {
    std::vector<uint8_t> background = Samples16({0xFC01});
    CAL_FRM_PTRS sources{};
    sources.pBkg = background.data();
    const CAL_BIT_WIDTH streamWidths{.nBkg = 4, .nRef = 0, .nPar = 0};
    const CAL_BIT_WIDTH sourceWidths{.nBkg = 16, .nRef = 0, .nPar = 0};
    uint8_t stream[1] = {0xA0};
    EXPECT_EQ(PackFrame(stream, &sources, 1, &streamWidths, &sourceWidths), 1u);
    EXPECT_EQ(stream[0], 0xA1);
}

// A frame of every component against the stream spelled out bit by bit, then
// read back as frame f of a series: 26 bits a pixel (background and one gain)
// and 78 (background, two references, three parameters).
struct StreamCase {
    const char* name;
    CAL_BIT_WIDTH widths;
    bool present[7];
    uint32_t pixels;
    uint32_t frame;
};

TEST(FrameStream, MatchesTheBitwiseLayoutAndReadsBack) {
    // clang-format off
    const StreamCase cases[] = {
        {"26 bits", {10, 10, 16}, {true, false, false, true, false, false, false}, 64, 0},
        {"26 bits, frame 3", {10, 10, 16}, {true, false, false, true, false, false, false}, 64, 3},
        {"78 bits", {10, 10, 16}, {true, true, true, true, true, true, false}, 40, 2},
        {"every component, 12-bit", {12, 12, 16}, {true, true, true, true, true, true, true}, 8, 1},
        {"odd widths", {11, 13, 16}, {true, false, true, false, true, false, true}, 17, 0},
    };
    // clang-format on
    std::mt19937 random(7);
    for (const auto& c : cases) {
        const uint32_t kindOf[7] = {0, 1, 1, 2, 2, 2, 2};
        const uint32_t widthOf[3] = {c.widths.nBkg, c.widths.nRef, c.widths.nPar};
        std::vector<std::vector<uint8_t>> sources(7);
        CAL_FRM_PTRS pointers{};
        uint8_t** slots[7] = {&pointers.pBkg,     &pointers.apRef[0], &pointers.apRef[1], &pointers.apPar[0],
                              &pointers.apPar[1], &pointers.apPar[2], &pointers.apPar[3]};
        uint32_t bitsPerPixel = 0;
        for (int k = 0; k < 7; ++k) {
            if (!c.present[k]) continue;
            std::vector<uint16_t> samples(c.pixels);
            for (auto& s : samples) s = static_cast<uint16_t>(random());
            sources[k] = Samples16(samples);
            *slots[k] = sources[k].data();
            bitsPerPixel += widthOf[kindOf[k]];
        }
        const CAL_BIT_WIDTH sourceWidths{16, 16, 16};

        const size_t frameBytes = (bitsPerPixel * c.pixels + 7) / 8;
        std::vector<uint8_t> stream(frameBytes, 0x5A);
        std::vector<uint8_t> expected = stream;
        size_t position = 0;
        for (uint32_t i = 0; i < c.pixels; ++i)
            for (int k = 0; k < 7; ++k) {
                if (!c.present[k]) continue;
                const uint32_t w = widthOf[kindOf[k]];
                ReferenceSet(expected, position, ReferenceGet(sources[k], 16 * i, 16), w);
                position += w;
            }
        ASSERT_EQ(PackFrame(stream.data(), &pointers, c.pixels, &c.widths, &sourceWidths), frameBytes) << c.name;
        EXPECT_EQ(stream, expected) << c.name;

        // Unpacked, each component holds its fields at its width in frame f.
        std::vector<std::vector<uint8_t>> outputs(7);
        CAL_FRM_PTRS outPointers{};
        uint8_t** outSlots[7] = {&outPointers.pBkg,     &outPointers.apRef[0], &outPointers.apRef[1],
                                 &outPointers.apPar[0], &outPointers.apPar[1], &outPointers.apPar[2],
                                 &outPointers.apPar[3]};
        for (int k = 0; k < 7; ++k) {
            if (!c.present[k]) continue;
            outputs[k].assign(static_cast<size_t>(c.pixels) * 4 * (c.frame + 1), 0x33);
            *outSlots[k] = outputs[k].data();
        }
        ASSERT_EQ(UnpackFrame(stream.data(), &outPointers, c.pixels, &c.widths, &c.widths, c.frame), frameBytes)
            << c.name;
        for (int k = 0; k < 7; ++k) {
            if (!c.present[k]) continue;
            const uint32_t w = widthOf[kindOf[k]];
            const size_t start = kindOf[k] == 2 ? static_cast<size_t>(c.pixels) * 2 * c.frame
                                                : static_cast<size_t>(c.pixels) * w * c.frame / 8;
            for (uint32_t i = 0; i < c.pixels; ++i) {
                const uint32_t sample = ReferenceGet(sources[k], 16 * i, 16) & ((1u << w) - 1);
                ASSERT_EQ(ReferenceGet(outputs[k], start * 8 + static_cast<size_t>(w) * i, w), sample)
                    << c.name << " component " << k << " pixel " << i;
            }
            // Nothing before the frame changed.
            for (size_t b = 0; b < start; ++b) ASSERT_EQ(outputs[k][b], 0x33) << c.name << " component " << k;
        }
    }
}

// The 160 bits as five words: each field alone, placed by hand.
struct Pack160Case {
    const char* name;
    uint16_t a, b, c, d, e, f, knot1, knot2, knot3, level1, level2, level3;
    uint32_t words[5];
};

TEST(Pack160, EachFieldLiesAtItsBits) {
    // clang-format off
    const Pack160Case cases[] = {
        {"A, bits 0-11",    0xFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0x00000FFF, 0, 0, 0, 0}},
        {"B, bits 12-27",   0, 0x7FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0x07FFF000, 0, 0, 0, 0}},
        {"C, bits 28-43",   0, 0, 0x7FFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0xF0000000, 0x000007FF, 0, 0, 0}},
        {"D, bits 44-55",   0, 0, 0, 0xFFF, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0x00FFF000, 0, 0, 0}},
        {"E, bits 56-71",   0, 0, 0, 0, 0x7FFF, 0, 0, 0, 0, 0, 0, 0, {0, 0xFF000000, 0x0000007F, 0, 0}},
        {"F, bits 72-87",   0, 0, 0, 0, 0, 0x7FFF, 0, 0, 0, 0, 0, 0, {0, 0, 0x007FFF00, 0, 0}},
        {"knots 1 and 2",   0, 0, 0, 0, 0, 0, 0xFFF, 0xFFF, 0xFFF, 0, 0, 0, {0, 0, 0xFF000000, 0x0000FFFF, 0}},
        {"knot 2, 100-111", 0, 0, 0, 0, 0, 0, 0, 0xFFF, 0xFFF, 0, 0, 0, {0, 0, 0, 0x0000FFF0, 0}},
        // slope 0 = 1 x 1024 / 1024 = 1 at bits 112-127; slope 1 = (0 - 1) x
        // 1024 / (0 - 1024) = 1 at bits 128-143; knot 1 = 0x400 at bits 88-99.
        {"slopes 0 and 1",  0, 0, 0, 0, 0, 0, 1024, 0, 0, 1, 0, 0, {0, 0, 0, 0x00010004, 0x00000001}},
        // slope 2 = (3 - 0) x 1024 / (3 - 0) = 1024 at bits 144-159.
        {"slope 2",         0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3, {0, 0, 0, 0, 0x04000000}},
        // A sign-and-magnitude -5 is stored as 0xFFFB.
        {"B = -5",          0, 0x8005, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0x0FFFB000, 0, 0, 0, 0}},
        // knot 1 = 0 stores slope 0 = 0.
        {"knot 1 = 0",      0, 0, 0, 0, 0, 0, 0, 0, 0, 500, 500, 500, {0, 0, 0, 0, 0}},
        // Level 2 below level 1: (50 - 100) x 1024 / (20 - 10) = -5120, plus
        // one = -5119, stored as 0xEC01. Slope 0 = 100 x 1024 / 10 = 10240; knot 1
        // = 10 at bits 88-99, knot 2 = 20 at bits 100-111.
        {"falling slope 1", 0, 0, 0, 0, 0, 0, 10, 20, 20, 100, 50, 50,
         {0, 0, 0x0A000000, 0x28000140, 0x0000EC01}},
    };
    // clang-format on
    for (const auto& c : cases) {
        uint32_t words[5] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
        build_160bit_pack(c.a, c.b, c.c, c.d, c.e, c.f, c.knot1, c.knot2, c.knot3, c.level1, c.level2, c.level3, words);
        for (int w = 0; w < 5; ++w) EXPECT_EQ(words[w], c.words[w]) << c.name << ", word " << w;
    }
}

TEST(Pack160, SignedValuesComeBackInSignAndMagnitudeForm) {
    uint32_t words[5];
    build_160bit_pack(0xABC, 0x8005, 0x0005, 0x123, 0xFFFF, 0x8000, 0, 0, 0, 0, 0, 0, words);
    uint16_t a, b, c, d, e, f, p1, p2, p3;
    extract_160bit_pack(&a, &b, &c, &d, &e, &f, &p1, &p2, &p3, 0, 0, 0, words);
    EXPECT_EQ(a, 0xABC);
    EXPECT_EQ(b, 0x8005);
    EXPECT_EQ(c, 0x0005);
    EXPECT_EQ(d, 0x123);
    EXPECT_EQ(e, 0xFFFF);
    EXPECT_EQ(f, 0x0000);  // minus zero has one form
}

struct CurveCase {
    const char* name;
    uint16_t knot1, knot2, knot3, level1, level2, level3;
    uint16_t position1, position2, position3;
};

TEST(Pack160, TheKnotsComeBackFromTheSlopes) {
    // clang-format off
    const CurveCase cases[] = {
        // 100 x 1024 / 50 = 2048; 40 x 1024 / 20 = 2048; 30 x 1024 / 30 = 1024:
        // the positions 50, 50 + 20, 70 + 30.
        {"rising", 50, 70, 100, 100, 140, 170, 50, 70, 100},
        // Slope 1 = -40 x 1024 / 20 = -2048, stored as -2047; read back signed,
        // (-40 x 1024) / -2047 = 20 gives knot 2 again.
        {"falling between knots 1 and 2", 50, 70, 100, 100, 60, 90, 50, 70, 100},
        // Slope 2 = -30 x 1024 / 30 = -1024, stored as -1023: 30720 / 1023 = 30.
        {"falling after knot 2", 50, 70, 100, 100, 140, 110, 50, 70, 100},
        // Coinciding knots store slope 0 and keep the position before.
        {"flat", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        uint32_t words[5];
        build_160bit_pack(0, 0, 0, 0, 0, 0, c.knot1, c.knot2, c.knot3, c.level1, c.level2, c.level3, words);
        uint16_t v[6], p1 = 0xEEEE, p2 = 0xEEEE, p3 = 0xEEEE;
        extract_160bit_pack(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &p1, &p2, &p3, c.level1, c.level2, c.level3,
                            words);
        EXPECT_EQ(p1, c.position1) << c.name;
        EXPECT_EQ(p2, c.position2) << c.name;
        EXPECT_EQ(p3, c.position3) << c.name;
    }
}

}  // namespace
