// The CRC-32 of the packed calibration and the frame CRCs over the camera's
// word layouts, against a CRC computed one bit at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "calibration/crc32.h"
#include "calibration/ddr_cal_crc.h"
#include "tests/support/cal_file_builder.h"

namespace {

// The CRC spelled out: each byte enters at the top, then eight shifts, each
// XOR-ing the polynomial in when the bit shifted out was 1.
uint32_t BitwiseCrc(uint32_t crc, const std::vector<uint8_t>& bytes) {
    for (uint8_t byte : bytes) {
        crc ^= uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Words as the CRC takes them: each from its most significant byte down.
std::vector<uint8_t> BigEndianBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

TEST(Crc32, TheBytes12345678FromAllOnes) {
    const uint32_t words[] = {0x31323334, 0x35363738};
    EXPECT_EQ(ComputeCRC32(0xFFFFFFFF, words, 2), 0x49E3C2FBu);
}

TEST(Crc32, NoWordsLeaveTheCrcAsItWas) {
    const uint32_t word = 0x12345678;
    for (uint32_t crc : {0x00000000u, 0xFFFFFFFFu, 0x49E3C2FBu}) EXPECT_EQ(ComputeCRC32(crc, &word, 0), crc);
}

TEST(Crc32, TableEntriesAreTheCrcsOfSingleBytes) {
    const Crc32Table table = CreateCrc32Table();
    // clang-format off
    const struct { size_t index; uint32_t entry; } known[] = {
        {0, 0x00000000}, {1, 0x04C11DB7}, {2, 0x09823B6E}, {0x80, 0x690CE0EE}, {255, 0xB1F740B4},
    };
    // clang-format on
    for (const auto& k : known) EXPECT_EQ(table[k.index], k.entry) << k.index;
    for (uint32_t i = 0; i < kCrc32TableEntries; ++i)
        EXPECT_EQ(table[i], BitwiseCrc(0, {static_cast<uint8_t>(i)})) << i;
}

TEST(Crc32, AgreesWithTheBitwiseCrcOnRandomWordsAndStarts) {
    std::mt19937 random(20240611);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint32_t> words(random() % 20);
        for (uint32_t& w : words) w = random();
        const uint32_t start = random();
        ASSERT_EQ(ComputeCRC32(start, words.data(), static_cast<uint32_t>(words.size())),
                  BitwiseCrc(start, BigEndianBytes(words)))
            << trial;
    }
}

TEST(Crc32, ThreadsThatUseItFirstAtTheSameTimeAllAgree) {
    // Each test runs in a process of its own, so these are the first calls.
    const uint32_t words[] = {0x31323334, 0x35363738};
    std::vector<uint32_t> results(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { results[t] = ComputeCRC32(0xFFFFFFFF, words, 2); });
    for (auto& thread : threads) thread.join();
    for (uint32_t r : results) EXPECT_EQ(r, 0x49E3C2FBu);
}

// A frame of 16-bit sources.
struct Frame16 {
    std::vector<uint8_t> bkg, ref0, ref1, par[4];
    CAL_FRM_PTRS Pointers() {
        const auto p = [](std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); };
        return {p(bkg), {p(ref0), p(ref1)}, {p(par[0]), p(par[1]), p(par[2]), p(par[3])}};
    }
};
constexpr CAL_BIT_WIDTH kSources16 = {16, 16, 16};

TEST(DdrFrameCrc, NoComponentsOverThreeFourAndFivePixelsCoverOneWordOfNeutralSlots) {
    Frame16 none;
    const CAL_FRM_PTRS p = none.Pointers();
    for (uint32_t pixels : {3u, 4u, 5u})
        EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, pixels, &kSources16), 0xE8D80F04u) << pixels;
}

TEST(DdrFrameCrc, NoPixelsOrNoFullWordGiveTheStartValue) {
    Frame16 none;
    const CAL_FRM_PTRS p = none.Pointers();
    EXPECT_EQ(kDdrCalCrcStart, 0xFFFFFFFFu);
    // clang-format off
    const struct { _DDR_CAL_FMT format; uint32_t pixels; } cases[] = {
        {DDR_CAL_FMT_84, 0}, {DDR_CAL_FMT_84, 2}, {DDR_CAL_FMT_80, 1},
        {DDR_CAL_FMT_84_POLY, 2}, {DDR_CAL_FMT_64, 3},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(CalcDdrCalFrameCrc(c.format, &p, c.pixels, &kSources16), 0xFFFFFFFFu) << c.format << " " << c.pixels;
}

TEST(DdrFrameCrc, OneFullWordOfNeutralSlotsInEachLayout) {
    // The CRC of one word of neutral slots (background 0, references 1023,
    // parameters 1024), each u32 of the word loaded little-endian.
    // clang-format off
    const struct { _DDR_CAL_FMT format; uint32_t slots; uint32_t crc; } cases[] = {
        {DDR_CAL_FMT_84,      3, 0xE8D80F04},
        {DDR_CAL_FMT_80,      2, 0x907AD25E},
        {DDR_CAL_FMT_84_POLY, 3, 0xC45E9C92},
        {DDR_CAL_FMT_64,      4, 0x66F5BACF},
    };
    // clang-format on
    Frame16 none;
    const CAL_FRM_PTRS p = none.Pointers();
    for (const auto& c : cases) EXPECT_EQ(CalcDdrCalFrameCrc(c.format, &p, c.slots, &kSources16), c.crc) << c.format;
}

TEST(DdrFrameCrc, TenPixelsCoverThreeWordsAndLeaveTheTenthOut) {
    Frame16 frame;
    frame.bkg = qvtest::LE16({0x123, 0x456, 0x789, 0xABC, 0xDEF, 0x111, 0x222, 0x333, 0x444, 0x555});
    CAL_FRM_PTRS p = frame.Pointers();
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, 10, &kSources16), 0x8E593209u);
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, 9, &kSources16), 0x8E593209u);
    // The tenth pixel changes nothing; the ninth does.
    frame.bkg[18] ^= 0x01;
    p = frame.Pointers();
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, 10, &kSources16), 0x8E593209u);
    frame.bkg[16] ^= 0x01;
    p = frame.Pointers();
    EXPECT_NE(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, 10, &kSources16), 0x8E593209u);
}

TEST(DdrFrameCrc, ValuesEnterAsTheStreamCarriesThem) {
    // A 12-bit background 0xABC in a 10-bit stream is 0x2BC in the camera.
    Frame16 wide, narrow;
    wide.bkg = qvtest::LE16({0xABC, 0xABC, 0xABC});
    narrow.bkg = qvtest::LE16({0x2BC, 0x2BC, 0x2BC});
    const CAL_BIT_WIDTH stream = {10, 10, 16};
    const CAL_FRM_PTRS w = wide.Pointers(), n = narrow.Pointers();
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &w, 3, &kSources16, &stream), 0x05A3204Du);
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &n, 3, &kSources16), 0x05A3204Du);
    EXPECT_NE(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &w, 3, &kSources16), 0x05A3204Du);
}

TEST(DdrFrameCrc, ABackgroundWithGainsFourPixels) {
    // Background at 10 bits and gains in a 26-bit stream: one word of three
    // slots whose references are neutral.
    Frame16 frame;
    frame.bkg = qvtest::LE16({0x001, 0x3FF, 0x155, 0x2AA});
    frame.par[0] = qvtest::LE16({1024, 0x8001, 0xFFFF, 0});
    const CAL_BIT_WIDTH stream = {10, 10, 16};
    const CAL_FRM_PTRS p = frame.Pointers();
    EXPECT_EQ(CalcDdrCalFrameCrc(DDR_CAL_FMT_84, &p, 4, &kSources16, &stream), 0xA888EAB4u);
}

}  // namespace
