// The BN transport's pure rules: the camera's state codes in the driver's
// numbering, the rate index and frame time of a period, the exposure words,
// and the rebuild of the rows from the order the camera sends them in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ports/bn/bn_dlf_transfer.h"
#include "ports/bn/bn_status.h"
#include "ports/bn/bn_timing.h"

namespace {

TEST(BNConvertStatus, CameraCodesBecomeTheDriversStates) {
    struct Case {
        uint32_t camera;
        uint8_t converted;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 2}, {3, 3},  {4, 4},   {5, 5},   {6, 0},
                          {7, 0}, {8, 0}, {9, 6}, {10, 0}, {255, 0}, {0x11, 0}};
    for (const Case& c : cases) EXPECT_EQ(ConvertStatus(c.camera), c.converted) << c.camera;
}

TEST(BNTiming, RateIndexAndFrameTimeOfAPeriod) {
    struct Case {
        uint32_t periodNs;
        bool videoMode1;
        uint8_t index;
        int32_t frameUs;
    };
    // R = 1e9 / period + 0.5, truncated, lowered to a multiple of 5.
    const Case cases[] = {
        {33333333, true, 1, 33333},  {33333333, false, 1, 40000},  // R 30
        {25252525, false, 2, 20000},                               // R 39.6 rounds to 40
        {20000000, true, 2, 16666},  {20000000, false, 2, 20000},  // R 50
        {12578616, false, 3, 8000},                                // R 79.5 rounds to 80
        {6289308, true, 3, 8000},                                  // R 159
        {6250000, false, 4, 4000},                                 // R 160
        {2506266, false, 4, 4000},                                 // R 399
        {2500000, false, 5, 2000},                                 // R 400
        {1335113, false, 5, 2000},                                 // R 749
        {1333333, false, 6, 1000},                                 // R 750
        {1000000, false, 6, 1000},                                 // R 1000
        {667112, false, 6, 1000},                                  // R 1499
        {666667, false, 7, 500},                                   // R 1500
        {500000, false, 7, 500},                                   // R 2000
    };
    for (const Case& c : cases) {
        const bntiming::BnRate rate = bntiming::RateFromPeriod(c.periodNs, c.videoMode1);
        EXPECT_EQ(rate.index, c.index) << c.periodNs;
        EXPECT_EQ(rate.frameUs, c.frameUs) << c.periodNs;
    }
}

TEST(BNTiming, ExposureCutToTheFrameLoweredToFiveAndHeldInRange) {
    struct Case {
        uint32_t exposureNs;
        int32_t frameUs;
        uint16_t word2;
        uint16_t word1;
    };
    const Case cases[] = {
        {999000, 1000, 980, 980},           // b - 17 = 983, lowered to 980
        {10000, 1000, 23, 23},              // 10 µs is held at 23
        {1000000000, 33333, 32763, 16653},  // 33,316 -> 33,315, held at 32,763; word 1 at 16,653
        {18000000, 16666, 16645, 16645},    // 16,649 -> 16,645
        {18000000, 20000, 18000, 16653},
        {500000, 10, 23, 23},  // a frame shorter than the margin
        {27000, 1000, 25, 25},
    };
    for (const Case& c : cases) {
        const uint16_t word = bntiming::ExposureWord(c.exposureNs, c.frameUs);
        EXPECT_EQ(word, c.word2) << c.exposureNs << " ns in " << c.frameUs << " µs";
        EXPECT_EQ(bntiming::ExposureWord1(word), c.word1) << c.exposureNs;
    }
}

TEST(BNRowPairs, EachGroupOfFourBytesSplitsIntoTwoRows) {
    constexpr uint32_t kRows = 4;
    std::vector<uint8_t> wire(kRows * 512);
    for (size_t i = 0; i < wire.size(); ++i) wire[i] = static_cast<uint8_t>(i * 7 + i / 512);
    std::vector<uint8_t> rows(kRows * 512 + 16, 0xEE);
    RebuildRowPairs(wire.data(), rows.data(), kRows);
    for (uint32_t pair = 0; pair < kRows / 2; ++pair)
        for (size_t k = 0; k < 256; ++k) {
            const size_t from = pair * 1024 + 4 * k;
            const size_t first = (2 * pair) * 512 + 2 * k, second = (2 * pair + 1) * 512 + 2 * k;
            ASSERT_EQ(rows[first], wire[from]) << pair << "/" << k;
            ASSERT_EQ(rows[first + 1], wire[from + 1]) << pair << "/" << k;
            ASSERT_EQ(rows[second], wire[from + 2]) << pair << "/" << k;
            ASSERT_EQ(rows[second + 1], wire[from + 3]) << pair << "/" << k;
        }
    for (size_t i = kRows * 512; i < rows.size(); ++i) EXPECT_EQ(rows[i], 0xEE) << "nothing past the rows";
}

}  // namespace
