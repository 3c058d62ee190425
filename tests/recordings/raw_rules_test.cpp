// The player's rules over stored records, without files: the header's format
// version, the memory size it reports, the knee-curve table, the packing of
// its stored samples and the paths of a recording's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "camera/recording/raw_description.h"
#include "imagelib/packed_samples.h"
#include "ports/raw/raw_knee_curve.h"
#include "ports/raw/raw_paths.h"
#include "ports/raw/raw_recording_rules.h"

namespace {

TEST(RawFormatVersion, LastTwoDigitsOfTheVersionText) {
    struct Case {
        const char* text;  // header bytes 8 to 14
        uint32_t version;
    };
    const Case cases[] = {
        {"1.00.07", 7}, {"1.00.04", 4},  {"1.00.01", 1},
        {"2.13.03", 3}, {"9.99.99", 99}, {"0.00.07", 5},  // the first character must be a digit 1 to 9
        {"x.yy.zz", 5},                                   // "yy" and "zz" read as numbers, the first character not
        {"1.0/.07", 5},                                   // "0/" reads below zero
        {"1.00.0/", 5}, {"", 5},
    };
    for (const Case& c : cases) {
        uint8_t header[4096] = {};
        memcpy(header + 8, c.text, strlen(c.text));
        EXPECT_EQ(RawFormatVersion(header), c.version) << c.text;
    }
}

TEST(RawMemorySize, StepsOfPowersOfTwoFrom1To64GiB) {
    constexpr uint64_t GiB = uint64_t{1} << 30;
    struct Case {
        uint64_t stored, reported;
    };
    const Case cases[] = {
        {0, 16 * GiB},         {1, GiB},
        {0x3FFFFFFF, GiB},     {0x40000000, 2 * GiB},
        {0x40000001, 2 * GiB}, {3 * GiB, 4 * GiB},
        {31 * GiB, 32 * GiB},  {32 * GiB, 64 * GiB},
        {100 * GiB, 64 * GiB}, {UINT64_MAX, 64 * GiB},
    };
    for (const Case& c : cases) EXPECT_EQ(RawMemorySize(c.stored), c.reported) << c.stored;
}

TEST(RawModelRules, WhatTheModelMakesOfItsFrames) {
    struct Case {
        uint32_t model, newGen;
        bool prefixed;
        uint32_t info22;
    };
    const Case cases[] = {
        {18, 0, true, 128},  {19, 0, true, 128},  {20, 0, true, 128},  {23, 0, true, 128},  {25, 0, true, 128},
        {18, 1, false, 128}, {9, 0, false, 128},  {27, 0, false, 128}, {45, 0, false, 128}, {2, 0, false, 256},
        {12, 0, false, 256}, {15, 0, false, 256}, {46, 0, false, 256},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasLengthPrefixedFrames(c.model, c.newGen), c.prefixed) << c.model;
        EXPECT_EQ(RawInfoWord22(c.model), c.info22) << c.model;
    }
}

TEST(RawModelRules, TemporalFilterOfTheTrMiniModels) {
    uint8_t plain[128] = {};
    uint8_t trmh[128] = {};
    // Firmware word 1 holds the product code, its first letter in the top byte.
    trmh[4] = 'H';
    trmh[5] = 'M';
    trmh[6] = 'R';
    trmh[7] = 'T';
    for (uint32_t model : {37u, 41u, 42u, 44u, 45u}) {
        EXPECT_TRUE(HasTemporalFilter(model, plain)) << model;
        EXPECT_TRUE(HasTemporalFilter(model, trmh)) << model;
    }
    EXPECT_TRUE(HasTemporalFilter(43, plain));
    EXPECT_FALSE(HasTemporalFilter(43, trmh)) << "the TRMH firmware";
    for (uint32_t model : {0u, 27u, 31u, 36u, 38u, 40u, 46u}) EXPECT_FALSE(HasTemporalFilter(model, plain)) << model;
}

// Knee words: byte 0 of word k is x(2k), byte 1 y(2k), byte 2 x(2k+1), byte 3
// y(2k+1), in percent.
constexpr uint32_t Knee(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return x0 | y0 << 8 | x1 << 16 | y1 << 24;
}

TEST(KneeCurve, DiagonalPointsGiveTheIdentity) {
    uint32_t words[3] = {Knee(0, 0, 20, 20), Knee(40, 40, 60, 60), Knee(80, 80, 100, 100)};
    std::vector<uint16_t> table(4096, 0xFFFF);
    EXPECT_TRUE(BuildKneeCurveTable(words, 4096, table.data(), table.size()));
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(table[i], i) << i;
}

TEST(KneeCurve, PointsThatMakeNoCurveRestoreTheIdentityWords) {
    struct Case {
        const char* name;
        uint32_t words[3];
    };
    const Case cases[] = {
        {"x1 = x0", {Knee(0, 0, 0, 20), Knee(40, 40, 60, 60), Knee(80, 80, 100, 100)}},
        {"x4 = x3", {Knee(0, 0, 20, 20), Knee(40, 40, 60, 60), Knee(60, 80, 100, 100)}},
        {"x5 = x4", {Knee(0, 0, 20, 20), Knee(40, 40, 60, 60), Knee(80, 80, 80, 100)}},
        {"falling", {Knee(0, 0, 20, 20), Knee(10, 40, 60, 60), Knee(80, 80, 100, 100)}},
    };
    for (const Case& c : cases) {
        uint32_t words[3] = {c.words[0], c.words[1], c.words[2]};
        std::vector<uint16_t> table(4096, 0x1234);
        EXPECT_FALSE(BuildKneeCurveTable(words, 4096, table.data(), table.size())) << c.name;
        EXPECT_EQ(words[0], 0x14140000u) << c.name;
        EXPECT_EQ(words[1], 0x3C3C2828u) << c.name;
        EXPECT_EQ(words[2], 0x64645050u) << c.name;
        for (uint16_t entry : table) ASSERT_EQ(entry, 0x1234) << c.name << ": the table keeps its content";
    }
}

// Positions up to 255 percent and a largest value M from the file: only the
// table's entries are written, and every value lies in 0 .. min(M, 65535).
TEST(KneeCurve, PositionsAndValuesBeyondTheTableAreHeldToIt) {
    struct Case {
        uint32_t largest;
        uint32_t last;  // x5 = y5, percent
    };
    for (const Case& c : {Case{4096, 255}, Case{100000, 150}, Case{0xFFFFFFFF, 255}, Case{1000, 255}}) {
        uint32_t words[3] = {Knee(0, 0, 20, 30), Knee(40, 55, 60, 70), Knee(80, 90, c.last, c.last)};
        std::vector<uint16_t> table(4096 + 64, 0xBEEF);
        std::fill(table.begin(), table.begin() + 4096, 0);
        EXPECT_TRUE(BuildKneeCurveTable(words, c.largest, table.data(), 4096)) << c.largest;
        for (size_t i = 4096; i < table.size(); ++i) ASSERT_EQ(table[i], 0xBEEF) << c.largest << ": entry " << i;
        const uint32_t top = c.largest < 65535 ? c.largest : 65535;
        for (int i = 0; i < 4096; ++i) ASSERT_LE(table[i], top) << c.largest << ": entry " << i;
    }
}

// A steep curve over a largest value above 16 bits: entries past the first
// points reach M, stored as the largest 16-bit value.
TEST(KneeCurve, ValuesAbove16BitsAreHeldTo65535) {
    uint32_t words[3] = {Knee(0, 0, 1, 100), Knee(2, 100, 3, 100), Knee(4, 100, 5, 100)};
    std::vector<uint16_t> table(4096, 0);
    EXPECT_TRUE(BuildKneeCurveTable(words, 100000, table.data(), table.size()));
    for (int i = 3000; i < 4096; ++i) ASSERT_EQ(table[i], 65535) << i;
}

// A count of stored samples read as the player reads it: an odd count ends
// in a whole group.
size_t StoredGroups(const packed::SampleGroup& group, size_t samples) {
    return packed::GroupCount(group, samples, packed::LastGroup::Whole);
}

TEST(SamplePacking, TwelveBitSamplesTwoInThreeBytes) {
    const uint8_t bytes[6] = {0x21, 0x43, 0x65, 0xFF, 0x0F, 0x00};
    uint16_t samples[4] = {};
    packed::UnpackGroups12(bytes, StoredGroups(packed::kGroup12, 4), samples);
    EXPECT_EQ(samples[0], 0x321);
    EXPECT_EQ(samples[1], 0x654);
    EXPECT_EQ(samples[2], 0xFFF);
    EXPECT_EQ(samples[3], 0x000);
    uint8_t again[6] = {};
    packed::PackGroups12(samples, StoredGroups(packed::kGroup12, 4), again);
    EXPECT_EQ(0, memcmp(again, bytes, sizeof bytes));

    // An odd count still takes the last group whole.
    uint16_t three[4] = {1, 1, 1, 1};
    packed::UnpackGroups12(bytes, StoredGroups(packed::kGroup12, 3), three);
    EXPECT_EQ(three[3], 0x000);
    uint16_t none[2] = {7, 7};
    packed::UnpackGroups12(bytes, StoredGroups(packed::kGroup12, 0), none);
    EXPECT_EQ(none[0], 7);
}

TEST(SamplePacking, TenBitSamplesFourInFiveBytesLowBitsFirst) {
    // 0x3FF, 0x001, 0x2AA, 0x155 as one 40-bit word: 0x556AA007FF.
    const uint8_t bytes[5] = {0xFF, 0x07, 0xA0, 0x6A, 0x55};
    uint16_t samples[4] = {};
    packed::UnpackGroups10(bytes, StoredGroups(packed::kGroup10, 4), samples);
    EXPECT_EQ(samples[0], 0x3FF);
    EXPECT_EQ(samples[1], 0x001);
    EXPECT_EQ(samples[2], 0x2AA);
    EXPECT_EQ(samples[3], 0x155);
}

TEST(RecordingPaths, PlainNamesOnly) {
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"rec.raw", true},
        {"rec.00.raw", true},
        {"a", true},
        {"", false},
        {"../rec.raw", false},
        {"..", false},
        {"sub/rec.raw", false},
        {"/etc/passwd", false},
        {"a\\b.raw", false},
        {"rec..raw", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

TEST(RecordingPaths, SegmentNamesReplaceTheLastSixCharacters) {
    struct Case {
        const char* image;
        uint32_t segment;
        const char* name;  // null: refused
    };
    const Case cases[] = {
        {"rec.00.raw", 1, "rec.01.raw"},    {"rec.00.raw", 3, "rec.03.raw"}, {"rec.00.raw", 12, "rec.12.raw"},
        {"rec.00.raw", 100, "rec.100.raw"}, {"00.raw", 2, "02.raw"},         {"0.raw", 1, nullptr},
    };
    for (const Case& c : cases) {
        char out[kRawPathBytes];
        EXPECT_EQ(SegmentFileName(c.image, c.segment, out), c.name != nullptr) << c.image;
        if (c.name) {
            EXPECT_STREQ(out, c.name);
        }
    }
}

// A path that does not fit is refused, never cut into the path of another file.
TEST(RecordingPaths, PathsThatDoNotFitAreRefused) {
    char out[kRawPathBytes];
    EXPECT_TRUE(RecordingPath("/root/", "group/rec", "rec.raw", out));
    EXPECT_STREQ(out, "/root/group/rec/rec.raw");
    const std::string root = "/" + std::string(4085, 'r') + "/";  // 4087 characters
    EXPECT_TRUE(RecordingPath(root.c_str(), "ab", "c.raw", out)) << "4095 characters";
    EXPECT_FALSE(RecordingPath(root.c_str(), "ab", "cd.raw", out)) << "4096 characters";
    const std::string image = std::string(4090, 'i') + ".00.raw";
    EXPECT_FALSE(SegmentFileName(image.c_str(), 1, out));
}

}  // namespace
