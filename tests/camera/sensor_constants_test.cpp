// Per-model lookups: formats and depths, binned sizes, ROI steps, dark columns,
// the period formula of the oldest families and the full sensor frame.
#include <gtest/gtest.h>

#include "camera/camera_view.h"
#include "camera/sensor_constants.h"
#include "tests/camera/camera_fixture.h"

TEST(FormatAndDepth, FormatsGiveTheirBitsPerPixel) {
    struct Case {
        uint32_t format, depth;
    };
    // Formats 3 and 4 share a depth of 32 bits, so a depth does not identify its format. The last
    // case shows that an unknown format counts as 8 bits.
    constexpr Case kCases[] = {{0, 8}, {1, 10}, {2, 24}, {3, 32}, {4, 32},
                               {5, 8}, {6, 10}, {7, 30}, {8, 8},  {0xFFFFFFFF, 8}};
    for (const Case& c : kCases) EXPECT_EQ(ImgFmt2PixDepth(c.format), c.depth) << "format " << c.format;
}

TEST(FormatAndDepth, DepthsGiveTheSmallestFormatThatHoldsThem) {
    struct Case {
        uint32_t depth, format;
    };
    // The pairs sit on both sides of each step: up to 8 gives format 0, 9 to 16 gives 1, 17 to 24
    // gives 2, and from 25 on it is 7. This does not invert the lookup above: depth 16 gives
    // format 1, which counts 10 bits there.
    constexpr Case kCases[] = {{0, 0}, {8, 0}, {9, 1}, {16, 1}, {17, 2}, {24, 2}, {25, 7}, {48, 7}};
    for (const Case& c : kCases) EXPECT_EQ(PixDepth2ImgFmt(c.depth), c.format) << "depth " << c.depth;
}

TEST(BinnedMaximumSize, TableOfModelsAndBinningIndexes) {
    struct Case {
        uint32_t model, subModel, variant;
        int super1024;
        uint32_t binning, width, height;
    };
    // Sizes come from the table, not from plain division: a third of 512 is 170.67, yet model 2 at
    // index 2 gives 168. The last two rows use binning indexes 7 and 4, which give the full size,
    // and the unknown code 48 at index 1 gives 640 x 512.
    constexpr Case kCases[] = {
        {2, 0, 0, 0, 0, 512, 512},    {2, 0, 0, 0, 2, 168, 168},    {13, 0, 0, 0, 1, 368, 560},
        {4, 0, 0, 0, 0, 2352, 1728},  {11, 0, 1, 0, 0, 2336, 1728}, {20, 0, 1, 0, 2, 768, 576},
        {29, 0, 0, 0, 2, 784, 576},   {29, 1, 0, 0, 1, 1920, 1080}, {8, 0, 0, 0, 0, 2320, 1728},
        {8, 0, 3, 0, 3, 572, 432},    {8, 0, 3, 0, 1, 1144, 864},   {9, 0, 0, 0, 2, 416, 340},
        {18, 3, 0, 0, 3, 320, 256},   {40, 0, 0, 0, 0, 1280, 1024}, {10, 0, 0, 0, 1, 512, 512},
        {10, 0, 1, 0, 1, 496, 512},   {24, 0, 2, 0, 2, 320, 320},   {25, 0, 2, 0, 1, 496, 496},
        {10, 0, 1, 1, 0, 1024, 1024}, {19, 0, 0, 0, 0, 1016, 1016}, {28, 0, 0, 1, 0, 1024, 1024},
        {33, 0, 0, 1, 1, 496, 496},   {12, 0, 0, 0, 3, 352, 280},   {21, 0, 0, 0, 1, 736, 560},
        {14, 0, 0, 0, 3, 184, 140},   {15, 0, 0, 0, 2, 168, 128},   {17, 0, 0, 0, 3, 128, 96},
        {22, 0, 0, 0, 3, 480, 270},   {27, 0, 0, 0, 2, 832, 480},   {47, 0, 0, 0, 3, 640, 360},
        {30, 0, 0, 0, 1, 1920, 1200}, {30, 5, 0, 0, 2, 832, 512},   {36, 0, 0, 0, 3, 640, 400},
        {31, 0, 0, 0, 2, 640, 420},   {32, 0, 0, 0, 3, 384, 300},   {44, 0, 0, 0, 2, 480, 340},
        {43, 0, 0, 0, 3, 480, 268},   {38, 0, 0, 0, 0, 1920, 1080}, {39, 0, 0, 0, 3, 1176, 864},
        {46, 0, 0, 0, 2, 416, 240},   {26, 0, 0, 0, 2, 424, 340},   {1, 0, 0, 0, 0, 1280, 1024},
        {48, 0, 0, 0, 1, 640, 512},   {45, 0, 0, 0, 7, 2560, 1440}, {2, 0, 0, 0, 4, 512, 512},
    };
    for (const Case& c : kCases) {
        // The last argument selects the answer, 1 for the width and 0 for the height, so each case
        // needs two calls with otherwise equal arguments.
        EXPECT_EQ(Binning2WidHgt(c.model, c.subModel, c.variant, c.super1024, c.binning, 1), c.width)
            << "code " << c.model << " sub-model " << c.subModel << " variant " << c.variant << " binning "
            << c.binning;
        EXPECT_EQ(Binning2WidHgt(c.model, c.subModel, c.variant, c.super1024, c.binning, 0), c.height)
            << "code " << c.model << " sub-model " << c.subModel << " variant " << c.variant << " binning "
            << c.binning;
    }
}

TEST(RoiParameters, StepsByModel) {
    struct Case {
        uint32_t model, x, y, w, h;
    };
    // Codes 48 and 1000 get the same steps as 0, 1 and 7, which makes 16, 8, 4, 8 the answer for
    // codes without an entry of their own.
    constexpr Case kCases[] = {{0, 16, 8, 4, 8},         {1, 16, 8, 4, 8},    {7, 16, 8, 4, 8},    {4, 32, 8, 32, 8},
                               {11, 32, 8, 32, 8},       {12, 32, 16, 32, 8}, {13, 32, 16, 16, 8}, {14, 32, 16, 16, 4},
                               {16, 512, 144, 512, 144}, {18, 32, 8, 32, 8},  {21, 32, 8, 16, 8},  {45, 32, 8, 32, 8},
                               {46, 16, 4, 16, 4},       {47, 16, 4, 16, 4},  {48, 16, 8, 4, 8},   {1000, 16, 8, 4, 8}};
    for (const Case& c : kCases) {
        // No expected step is 0, so an output that was not written fails its check.
        uint32_t x = 0, y = 0, w = 0, h = 0;
        // The height step comes back twice, as the return value and through the last pointer; line
        // by line the two are compared with the same number.
        EXPECT_EQ(ROIParameters(c.model, &x, &y, &w, &h), c.h) << "code " << c.model;
        EXPECT_EQ(x, c.x) << "code " << c.model;
        EXPECT_EQ(y, c.y) << "code " << c.model;
        EXPECT_EQ(w, c.w) << "code " << c.model;
        EXPECT_EQ(h, c.h) << "code " << c.model;
    }
}

TEST(RoiParameters, NullOutputsAreSkipped) {
    uint32_t y = 0;
    // A caller that needs just the height step can pass null for the outputs; the return value
    // still arrives.
    EXPECT_EQ(ROIParameters(14, nullptr, &y, nullptr, nullptr), 4u);
    EXPECT_EQ(y, 16u);
    EXPECT_EQ(ROIParameters(48, nullptr, nullptr, nullptr, nullptr), 8u);
}

TEST(DarkColumns, CountAndSkipBySensorType) {
    struct Case {
        int type, count, skip;
    };
    // Types 6 to 14 have dark columns, except 10. Types outside that range, the negative one
    // included, must give 0 for both lookups.
    constexpr Case kCases[] = {{0, 0, 0},   {5, 0, 0},   {6, 24, 4},  {7, 24, 4},  {8, 14, 0}, {9, 14, 0}, {10, 0, 0},
                               {11, 28, 2}, {12, 16, 1}, {13, 32, 3}, {14, 28, 2}, {15, 0, 0}, {-1, 0, 0}};
    for (const Case& c : kCases) {
        EXPECT_EQ(DarkColsNumber(c.type), c.count) << "type " << c.type;
        EXPECT_EQ(DarkColsSkipNumber(c.type), c.skip) << "type " << c.type;
    }
}

TEST(MinimumPeriod, ReadOutFormulaOfTheOldestFamilies) {
    struct Case {
        uint32_t clockHz, rows, clocksPerRow, doubleExposure, ns;
    };
    // The gap is 8 clocks, 88.89 ns at 90 MHz, taken twice for a single exposure and three times
    // for a double one. The result is cut, not rounded: the first row comes to 960577.88 and gives
    // 960577. The third row fixes the 32-bit wrap of the product as expected behaviour, so
    // computing it in 64 bits would change the answer.
    constexpr Case kCases[] = {
        {90000000, 1029, 84, 0, 960577},      // 84000 x 1029 / 90 + 2 x 88.89 + 0.1
        {90000000, 1029, 84, 1, 1921066},     // 2 x 84000 x 1029 / 90 + 3 x 88.89 + 0.1
        {1000000000, 1, 5000000, 0, 705048},  // 5e9 wraps to 705032704 in 32 bits; / 1000 + 16 + 0.1
        {45000000, 0, 84, 0, 355},            // only the gaps: 2 x 177.78 + 0.1
    };
    for (const Case& c : kCases)
        EXPECT_EQ(MinimumPeriodNS(c.clockHz, c.rows, c.clocksPerRow, c.doubleExposure), c.ns)
            << c.clockHz << " Hz, " << c.rows << " rows";
}

TEST(MinimumPeriod, NoClockOrOverlongPeriodStaysDefined) {
    // A clock of 0 is answered with 0 instead of being divided by.
    EXPECT_EQ(MinimumPeriodNS(0, 1024, 84, 0), 0u);
    // At 1 Hz the row takes 10^9 ns and the two gaps 8 x 10^9 ns each. The sum of 1.7 x 10^10 does
    // not fit in 32 bits and stays at the largest value.
    EXPECT_EQ(MinimumPeriodNS(1, 1, 1, 0), 0xFFFFFFFFu);
}

TEST(SensorFrameSize, FullFrameOfTenBitSamplesRoundedToTheTransferBlock) {
    struct Case {
        uint32_t model, darkCols, block, bytes;
    };
    // Models 37 and 43 add the camera's dark columns to the image width: 1280 + 16 = 1296 and 1920
    // + 24 = 1944. The other rows with a size add a fixed 32, so the 99 of model 29 has no effect.
    // The last three codes have no full frame size and give 0.
    constexpr Case kCases[] = {
        {28, 0, 0, 1351680},      // ceil(1024 x 10 x 1056 / 8), a multiple of 4096 already
        {37, 16, 0, 1400832},     // 864 x 10 x 1296 / 8 = 1399680 raised to 4096
        {43, 24, 0, 2625536},     // 1080 x 10 x 1944 / 8 = 2624400 raised to 4096
        {39, 0, 4096, 20459520},  // 3456 x 10 x 4736 / 8
        {30, 0, 1000, 5210000},   // 1608 x 10 x 2592 / 8 = 5209920 raised to 1000
        {29, 99, 0, 5115904},     // 1728 x 10 x 2368 / 8 = 5114880: 32 dark columns, not the camera's
        {9, 0, 0, 0},
        {46, 0, 0, 0},
        {100, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        qvtest::CameraFixture cam;
        cam.id.modelCode = c.model;
        cam.darkCols = c.darkCols;
        // Firmware word 24 carries the transfer block. A 0 there stands for 4096, as the rows with
        // block 0 show.
        cam.SetFwInfoWord(24, c.block);
        EXPECT_EQ(ComputeSensorFrameSize(cam.View()), c.bytes) << "code " << c.model;
    }
}
