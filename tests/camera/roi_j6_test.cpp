// J6 predefined windows, calibration windows and background gains.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "camera/roi_j6.h"
#include "tests/camera/roi_test_support.h"

using qvtest::Rect;

TEST(J6Windows, ExactIndex) {
    struct Case {
        int newgen;
        uint32_t w, h;
        int index;
    };
    constexpr Case kCases[] = {{0, 1504, 1128, 0}, {0, 1280, 720, 3}, {0, 256, 256, 10}, {0, 700, 500, -1},
                               {1, 1280, 720, -1}, {1, 800, 600, 6},  {1, 512, 512, 9},  {1, 1280, 1024, 3}};
    for (const Case& c : kCases)
        EXPECT_EQ(J6ROIIndex(c.newgen, c.w, c.h), c.index) << c.w << " x " << c.h << " newgen " << c.newgen;
}

TEST(J6Windows, LastIndexAndSlotsOfAGeneration) {
    EXPECT_EQ(J6LastROIIndex(0), 10);
    EXPECT_EQ(J6LastROIIndex(1), 9);
    EXPECT_EQ(J6SlotsPerBank(0), 33u);
    EXPECT_EQ(J6SlotsPerBank(1), 36u);
}

TEST(J6Windows, SmallestWindowThatFits) {
    struct Case {
        int newgen;
        uint32_t w, h;
        int index;
    };
    constexpr Case kCases[] = {{0, 700, 500, 6},   {0, 256, 256, 10},  {0, 481, 100, 8},
                               {0, 1500, 1100, 0}, {0, 2000, 2000, 0}, {1, 700, 500, 6},
                               {1, 513, 100, 6},   {1, 100, 100, 9},   {1, 1300, 1000, 0}};
    for (const Case& c : kCases)
        EXPECT_EQ(J6ROIIndexFit(c.newgen, c.w, c.h), c.index) << c.w << " x " << c.h << " newgen " << c.newgen;
}

TEST(J6Windows, PredefinedSizes) {
    EXPECT_TRUE(J6IsPredefinedROI(512, 512));
    EXPECT_TRUE(J6IsPredefinedROI(800, 600));
    EXPECT_TRUE(J6IsPredefinedROI(1280, 1024));
    EXPECT_TRUE(J6IsPredefinedROI(1473, 10));
    EXPECT_FALSE(J6IsPredefinedROI(1472, 1128));
    EXPECT_FALSE(J6IsPredefinedROI(1280, 720));
}

TEST(J6Windows, ResizedToRealSize) {
    struct Case {
        int newgen, realsize;
        uint32_t w, h, rw, rh;
    };
    constexpr Case kCases[] = {
        {0, 0, 1504, 1128, 1504, 1128}, {0, 0, 700, 500, 732, 500},     {0, 1, 800, 600, 832, 600},
        {1, 1, 700, 500, 700, 500},     {1, 0, 1600, 1200, 1504, 1128}, {1, 0, 1920, 1080, 1504, 848},
        {1, 0, 800, 600, 800, 600},     {1, 0, 700, 500, 732, 500},     {1, 0, 1480, 1000, 1480, 1000},
    };
    for (const Case& c : kCases) {
        uint32_t rw = 0, rh = 0;
        J6ResizedToRealSize(c.newgen, c.realsize, c.w, c.h, rw, rh);
        EXPECT_EQ(rw, c.rw) << c.w << " x " << c.h << " newgen " << c.newgen << " realsize " << c.realsize;
        EXPECT_EQ(rh, c.rh) << c.w << " x " << c.h << " newgen " << c.newgen << " realsize " << c.realsize;
    }
}

TEST(J6Windows, CalibrationWindowWithRowSkipAndOffset) {
    uint32_t offset = 0, skip = 0;
    // 700 x 500 -> window 6 (800 x 600): real 732 x 500 in 832 x 600.
    EXPECT_EQ(J6ROIIndexEx(0, 0, 700, 500, offset, skip), 6);
    EXPECT_EQ(skip, 100u);
    EXPECT_EQ(offset, 41650u);  // 50 + (100 x 832) / 2
    // New generation, real size: 700 x 500 in 800 x 600.
    EXPECT_EQ(J6ROIIndexEx(1, 1, 700, 500, offset, skip), 6);
    EXPECT_EQ(skip, 100u);
    EXPECT_EQ(offset, 40050u);  // 50 + (100 x 800) / 2
    // The full sensor.
    EXPECT_EQ(J6ROIIndexEx(1, 0, 1504, 1128, offset, skip), 0);
    EXPECT_EQ(skip, 0u);
    EXPECT_EQ(offset, 0u);
}

TEST(J6Windows, CalibrationWindowBeyondTheSensorLeavesOutputsAlone) {
    uint32_t offset = 7, skip = 9;
    EXPECT_EQ(J6ROIIndexEx(0, 0, 1600, 1200, offset, skip), -1);
    EXPECT_EQ(J6ROIIndexEx(1, 0, 1505, 100, offset, skip), -1);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(skip, 9u);
}

TEST(J6Windows, CalibrationWindowHoldsTheRequestInSensorPixels) {
    // New generation without real size: 1270 x 1000 is not predefined and needs
    // 1302 real columns; window 3 has 1280, so the row skip would be negative.
    // The full sensor holds it.
    uint32_t offset = 0, skip = 0;
    EXPECT_EQ(J6ROIIndexEx(1, 0, 1270, 1000, offset, skip), 0);
    EXPECT_EQ(skip, 202u);
    EXPECT_EQ(offset, 96357u);  // 101 + (128 x 1504) / 2
}

TEST(J6Windows, CalibrationWindowAtTheSensorsWidth) {
    // Old-generation requests below 1504 columns carry 32 dark columns, so from
    // 1473 on their real rows (1505 to 1535) are wider than the full sensor's
    // 1504: they get the full sensor, no row skip, and only their rows centred
    // (the column part of the offset stops at 0 instead of wrapping). On the new
    // generation widths above 1472 are predefined and carry no dark columns.
    struct Case {
        int newgen, realsize;
        uint32_t w, h;
        int index;
        uint32_t skip, offset;
    };
    constexpr Case kCases[] = {
        {0, 0, 1408, 600, 1, 0, 0},        // window 1 exactly: 1440 x 600 real
        {0, 0, 1409, 600, 0, 63, 397087},  // 1441 in 1504: 31 + (528 x 1504) / 2
        {0, 0, 1472, 1000, 0, 0, 96256},   // 1504 in 1504: (128 x 1504) / 2
        {0, 0, 1473, 1000, 0, 0, 96256},   // 1505 real columns
        {0, 0, 1490, 1000, 0, 0, 96256},   // 1522
        {0, 0, 1503, 1000, 0, 0, 96256},   // 1535
        {0, 0, 1503, 1128, 0, 0, 0},       // the whole height
        {0, 0, 1503, 1, 0, 0, 847504},     // (1127 x 1504) / 2
        {0, 0, 1504, 1000, 0, 0, 96256},   // the full sensor carries no dark columns
        {1, 0, 1472, 1000, 0, 0, 96256},   // not predefined: 1504 real columns
        {1, 0, 1473, 1000, 0, 31, 96271},  // predefined: 15 + (128 x 1504) / 2
        {1, 0, 1503, 1000, 0, 1, 96256},   // 0 + (128 x 1504) / 2
        {1, 0, 1504, 1128, 0, 0, 0},        {1, 1, 1473, 1000, 0, 31, 96271},  // real size: as given
        {0, 0, 1505, 1000, -1, 0xAA, 0xBB},                                    // beyond the sensor: outputs untouched
        {0, 0, 1473, 1129, -1, 0xAA, 0xBB}, {1, 0, 1505, 1000, -1, 0xAA, 0xBB},
    };
    for (const Case& c : kCases) {
        uint32_t offset = 0xBB, skip = 0xAA;
        EXPECT_EQ(J6ROIIndexEx(c.newgen, c.realsize, c.w, c.h, offset, skip), c.index)
            << c.w << " x " << c.h << " newgen " << c.newgen << " realsize " << c.realsize;
        EXPECT_EQ(skip, c.skip) << c.w << " x " << c.h << " newgen " << c.newgen;
        EXPECT_EQ(offset, c.offset) << c.w << " x " << c.h << " newgen " << c.newgen;
    }
}

TEST(J6Windows, SelectByIndex) {
    struct Case {
        int newgen;
        uint32_t index;
        Rect expected;
    };
    constexpr Case kCases[] = {
        {1, 0, {0, 0, 1504, 1128}},          {1, 2, {0, 0, 1504, 1128}},    {1, 4, {112, 52, 1280, 1024}},
        {1, 8, {352, 264, 800, 600}},        {1, 11, {496, 308, 512, 512}}, {1, 12, {0, 0, 1504, 1128}},
        {1, 0xFFFFFFFF, {0, 0, 1504, 1128}}, {0, 0, {0, 0, 1504, 1128}},    {0, 1, {48, 264, 1408, 600}},
        {0, 10, {624, 436, 256, 256}},       {0, 11, {0, 0, 1504, 1128}},
    };
    for (const Case& c : kCases) {
        Rect r{};
        J6SelectROI(c.newgen, c.index, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << "index " << c.index << " newgen " << c.newgen;
    }
}

TEST(J6Windows, FrameSizes) {
    EXPECT_EQ(J6ROISize(0, 6), 998400u);  // 2 x 832 x 600
    EXPECT_EQ(J6ROISize(1, 6), 960000u);  // 2 x 800 x 600
    uint32_t rw = 0, rh = 0;
    J6OldIndexToRealSize(7, rw, rh);
    EXPECT_EQ(rw, 672u);
    EXPECT_EQ(rh, 480u);
    J6OldIndexToRealSize(11, rw, rh);
    EXPECT_EQ(rw, 1504u);
    EXPECT_EQ(rh, 1128u);
}

TEST(J6Windows, SizeArrayHasThreeBanks) {
    std::array<uint32_t, kJ6RoiSizeSlots> sizes;
    sizes.fill(0xDEADBEEF);
    J6InitROISizeArray(1, sizes);
    for (uint32_t i : {0u, 1u, 2u, 36u, 37u, 38u, 72u, 73u, 74u}) EXPECT_EQ(sizes[i], 3393024u) << i;
    EXPECT_EQ(sizes[9], 2621440u);   // index 3: 1280 x 1024
    EXPECT_EQ(sizes[107], 524288u);  // last slot, index 11: 512 x 512
    for (uint32_t i = 0; i < 36; ++i) {
        EXPECT_EQ(sizes[36 + i], sizes[i]) << i;
        EXPECT_EQ(sizes[72 + i], sizes[i]) << i;
    }

    sizes.fill(0xDEADBEEF);
    J6InitROISizeArray(0, sizes);
    EXPECT_EQ(sizes[0], 3393024u);
    EXPECT_EQ(sizes[3], 1728000u);  // index 1: 1440 x 600
    EXPECT_EQ(sizes[98], 147456u);  // 2 x 288 x 256
    EXPECT_EQ(sizes[33], sizes[0]);
    EXPECT_EQ(sizes[66], sizes[0]);
    for (uint32_t i = 99; i < kJ6RoiSizeSlots; ++i) EXPECT_EQ(sizes[i], 0xDEADBEEFu) << i;
}

TEST(J6Windows, CalibrationBufferSize) {
    struct Case {
        uint32_t w, h, bytes;
    };
    constexpr Case kCases[] = {{288, 256, 147456},    {700, 500, 998400}, {1312, 700, 1889280}, {1440, 601, 3393024},
                               {1500, 1100, 3393024}, {1505, 10, 0},      {10, 1129, 0}};
    for (const Case& c : kCases) EXPECT_EQ(J6RealCalBuffSize(c.w, c.h), c.bytes) << c.w << " x " << c.h;
}

TEST(J6Windows, RealAndResizedWindowsAreCentred) {
    Rect r{};
    J6RealToResizedROI(732, 500, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{402, 314, 700, 500}));
    J6RealToResizedROI(1504, 1128, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{0, 0, 1504, 1128}));
    // Wider than the sensor: placed at 0 rather than wrapping.
    J6RealToResizedROI(1600, 100, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{0, 514, 1600, 100}));

    J6ResizedToRealROI(0, 0, 700, 500, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{386, 314, 732, 500}));

    uint32_t rw = 0, rh = 0;
    Rect win{70, 50, 350, 250};
    J6ResizedToRealAutoROI(700, 500, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 732u);
    EXPECT_EQ(win, (Rect{73, 50, 366, 250}));
}

namespace {

// A frame whose eight middle rows hold outer (rows 0, 1, 6, 7) and middle
// (rows 2-5) values; other rows hold rest.
std::vector<uint16_t> Frame(uint32_t width, uint32_t height, uint16_t outer, uint16_t middle, uint16_t rest) {
    std::vector<uint16_t> frame(size_t{width} * height, rest);
    const uint32_t first = height / 2 - 4;
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < width; ++c) frame[(first + r) * width + c] = (r >= 2 && r <= 5) ? middle : outer;
    return frame;
}

}  // namespace

TEST(J6BackgroundGains, GainsFromTheEightMiddleRows) {
    struct Case {
        uint32_t width, height;
        uint16_t outer, middle;
        uint32_t first, second;
    };
    constexpr Case kCases[] = {
        {4, 8, 1024, 2048, 5461, 8192},    // 16777216 / 3072, 16777216 / 2048
        {6, 12, 0, 4095, 4096, 16777216},  // a middle of 4095 leaves 4096 - 4095 = 1
        {5, 9, 96, 0, 4194, 4096},         // odd height: rows 0..7; 16777216 / 4000
    };
    for (const Case& c : kCases) {
        const std::vector<uint16_t> frame = Frame(c.width, c.height, c.outer, c.middle, 4095);
        uint32_t first = 0, second = 0;
        EXPECT_TRUE(J6BackgroundGains(frame.data(), c.width, c.height, first, second));
        EXPECT_EQ(first, c.first) << c.width << " x " << c.height;
        EXPECT_EQ(second, c.second) << c.width << " x " << c.height;
    }
}

TEST(J6BackgroundGains, RefusesSamplesAtFullScaleAndShortFrames) {
    uint32_t first = 11, second = 22;
    std::vector<uint16_t> frame = Frame(4, 8, 100, 100, 0);
    frame[3 * 4 + 2] = 4096;  // would make the divisor 0 for an all-4096 group
    EXPECT_FALSE(J6BackgroundGains(frame.data(), 4, 8, first, second));
    const std::vector<uint16_t> saturated = Frame(4, 8, 4096, 4096, 0);
    EXPECT_FALSE(J6BackgroundGains(saturated.data(), 4, 8, first, second));
    const std::vector<uint16_t> low = Frame(4, 8, 100, 100, 0);
    EXPECT_FALSE(J6BackgroundGains(low.data(), 4, 7, first, second));  // 7 rows: the eight would start at -1
    EXPECT_FALSE(J6BackgroundGains(low.data(), 0, 8, first, second));
    EXPECT_FALSE(J6BackgroundGains(nullptr, 4, 8, first, second));
    EXPECT_EQ(first, 11u);
    EXPECT_EQ(second, 22u);
}
