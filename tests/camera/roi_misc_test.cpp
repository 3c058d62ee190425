// J4 margins, calibration bands, image zoom, the period zone and the trimmed
// means of dark columns.
#include <gtest/gtest.h>

#include "camera/dark_column_mean.h"
#include "camera/period_zone.h"
#include "camera/roi_j4.h"
#include "camera/zoom.h"

// The expected margins are 2 percent of the width and height, cut to whole pixels and raised to at
// least 10: 1024 gives 20 and 600 gives 12. With dkcol 0 the columns take 32 more, 20 + 32 = 52,
// while dy stays at 20.
TEST(J4Deltas, ResizerMarginOfAboutTwoPercent) {
    struct Case {
        uint32_t w, h;
        int dkcol;
        uint32_t dx, dy;
    };
    constexpr Case kCases[] = {
        {1024, 1024, 1, 20, 20}, {1024, 1024, 0, 52, 20}, {100, 100, 1, 10, 10},  // 2 raised to 10
        {400, 300, 1, 10, 10},                                                    // 8 and 6 raised to 10
        {500, 500, 1, 10, 10},                                                    // exactly 10
        {600, 600, 1, 12, 12},
    };
    for (const Case& c : kCases) {
        uint32_t dx = 0, dy = 0;
        J4ResizedToResizedDelta(c.w, c.h, c.dkcol, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.w << " x " << c.h << " dkcol " << c.dkcol;
        EXPECT_EQ(dy, c.dy) << c.w << " x " << c.h << " dkcol " << c.dkcol;
    }
}

// The expected dx brings the width to a multiple of 32: 1016 + 8 = 1024 and 1024 + 64 = 1088.
// Going from dkcol 1 to 0 moves ox from 2 to 34. A height of 0 still gets the row margin of 8.
TEST(J4Deltas, RealSizeMargins) {
    uint32_t dx = 0, dy = 0, ox = 0, oy = 0;
    J4RealToRealDelta(1016, 1016, 1, dx, dy, ox, oy);
    EXPECT_EQ(dx, 8u);
    EXPECT_EQ(dy, 8u);
    EXPECT_EQ(ox, 2u);
    EXPECT_EQ(oy, 8u);
    J4RealToRealDelta(1024, 0, 0, dx, dy, ox, oy);
    EXPECT_EQ(dx, 64u);
    EXPECT_EQ(dy, 8u);
    EXPECT_EQ(ox, 34u);
    EXPECT_EQ(oy, 8u);
}

TEST(CalibrationBands, BandRows) {
    uint32_t y = 0, h = 0;
    ComputeCalibrationROIJ4(1, y, h);
    EXPECT_EQ(y, 88u);
    EXPECT_EQ(h, 824u);
    ComputeCalibrationROIJ4(9, y, h);
    EXPECT_EQ(y, 424u);
    EXPECT_EQ(h, 168u);
    ComputeCalibrationROIZ4(2, y, h);
    EXPECT_EQ(y, 224u);
    EXPECT_EQ(h, 568u);
    ComputeCalibrationROIZ4x(6, y, h);
    EXPECT_EQ(y, 412u);
    EXPECT_EQ(h, 204u);
    // Outside a table nothing is written.
    y = h = 7;
    // 10 is one past J4 band 9 and 7 is one past Z4x band 6, while -1 probes the lower end. The
    // three calls share the preset 7, so a stray write would show in the checks below.
    ComputeCalibrationROIJ4(10, y, h);
    ComputeCalibrationROIZ4(-1, y, h);
    ComputeCalibrationROIZ4x(7, y, h);
    EXPECT_EQ(y, 7u);
    EXPECT_EQ(h, 7u);
}

// The search picks the narrowest band that holds both rows, edges included. J4 band 9 covers rows
// 424 to 592, so 430 to 580 gets 9 but 500 to 600 gets 8. Band 0 is the fallback, even for 0 to
// 2000.
TEST(CalibrationBands, SearchFromTheNarrowestBand) {
    struct Case {
        int (*search)(uint32_t, uint32_t);
        uint32_t top, bottom;
        int band;
    };
    const Case kCases[] = {
        {ComputeJ4BackgroundIndex, 100, 900, 1},  {ComputeJ4BackgroundIndex, 500, 600, 8},
        {ComputeJ4BackgroundIndex, 430, 580, 9},  {ComputeJ4BackgroundIndex, 0, 1016, 0},
        {ComputeJ4BackgroundIndex, 0, 2000, 0},   {ComputeZ4BackgroundIndex, 200, 700, 1},
        {ComputeZ4BackgroundIndex, 224, 792, 2},  {ComputeZ4xBackgroundIndex, 300, 690, 4},
        {ComputeZ4xBackgroundIndex, 412, 616, 6},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.search(c.top, c.bottom), c.band) << c.top << " to " << c.bottom;
}

// The zoom alignment is process-wide; each test restores the value from load.
class Zoom : public ::testing::Test {
protected:
    // gtest runs this even after a failed check. Without it the 16 left by the first test would
    // turn the next one's expected 1500 into 1504.
    void TearDown() override { SetZoomAlignment(4); }
};

// Zoom 100 returns the value as given, so 1001 stays unaligned under both settings.
TEST_F(Zoom, ValuesRoundUpToTheAlignment) {
    EXPECT_EQ(ZoomedValue(150, 1000), 1500);
    EXPECT_EQ(ZoomedValue(100, 1001), 1001);
    EXPECT_EQ(ZoomedValue(50, 13), 8);  // 6 up to 8
    SetZoomAlignment(16);
    EXPECT_EQ(ZoomedValue(150, 1000), 1504);
    EXPECT_EQ(ZoomedValue(100, 1001), 1001);
    EXPECT_EQ(ZoomedValue(50, 13), 16);
}

TEST_F(Zoom, AlignmentMustBeAPowerOfTwo) {
    SetZoomAlignment(3);
    SetZoomAlignment(0);
    SetZoomAlignment(-8);
    EXPECT_EQ(ZoomedValue(150, 1000), 1500);  // still 4
    // 1 counts as a power of two and turns the rounding off: 1501.5 is cut to 1501, where an
    // alignment of 4 would give 1504.
    SetZoomAlignment(1);
    EXPECT_EQ(ZoomedValue(150, 1001), 1501);
}

TEST_F(Zoom, DeltasAndOffsets) {
    uint32_t dx = 32, dy = 8, ox = 13, oy = 9;
    ZoomAdjustDeltaAndOffsets(100, 700, 500, dx, dy, ox, oy);
    EXPECT_EQ(dx, 32u);
    EXPECT_EQ(dy, 8u);
    EXPECT_EQ(ox, 13u);
    EXPECT_EQ(oy, 9u);
    // The new margin is the zoomed size with the margin minus the zoomed size without it: 732
    // gives 366, aligned to 368, and 700 gives 350, aligned to 352. The offsets are halved and cut
    // but not aligned, so 13 becomes 6.
    ZoomAdjustDeltaAndOffsets(50, 700, 500, dx, dy, ox, oy);
    EXPECT_EQ(dx, 16u);  // 368 - 352
    EXPECT_EQ(dy, 4u);   // 256 - 252
    EXPECT_EQ(ox, 6u);
    EXPECT_EQ(oy, 4u);

    dx = 20;
    dy = 0;
    ZoomAdjustDelta(150, 1000, 500, dx, dy);
    EXPECT_EQ(dx, 32u);  // 1532 - 1500
    EXPECT_EQ(dy, 0u);
    // Above 99 the offsets stay as they are.
    ox = 13;
    oy = 9;
    ZoomAdjustDeltaAndOffsets(150, 1000, 500, dx, dy, ox, oy);
    EXPECT_EQ(ox, 13u);
    EXPECT_EQ(oy, 9u);
}

// The cases sit on both sides of the bounds 2.00, 1.67, 1.33 and 1.05. A ratio equal to a bound
// belongs to the next zone, as 167 / 100 gives 2 and 168 / 100 gives 1.
TEST(PeriodZone, ZoneByPeriodOverReadOut) {
    struct Case {
        int a, b, flag, zone;
    };
    constexpr Case kCases[] = {
        {201, 100, 0, 0}, {200, 100, 0, 1},  // exactly twice is not above 2.00
        {168, 100, 0, 1}, {167, 100, 0, 2}, {134, 100, 0, 2}, {133, 100, 0, 3}, {106, 100, 0, 3},
        {105, 100, 0, 4}, {0, 100, 0, 4},   {201, 100, 1, 0}, {100, 100, 1, 0},  // the flag always gives 0
    };
    for (const Case& c : kCases) EXPECT_EQ(P4ZoneIndex(c.a, c.b, c.flag), c.zone) << c.a << " / " << c.b;
}

TEST(PeriodZone, LongPeriodsStayInZoneZero) {
    // 30,000,000 steps x 100 does not fit in 32 bits.
    EXPECT_EQ(P4ZoneIndex(30000000, 1000, 0), 0);
    EXPECT_EQ(P4ZoneIndex(25000000, 12000000, 0), 0);  // 2.5e9 > 2.4e9
    EXPECT_EQ(P4ZoneIndex(25000000, 20000000, 0), 3);  // 1.25 read-outs
    EXPECT_EQ(P4ZoneIndex(2147483647, 2147483647, 0), 4);
}

// One smallest and one largest sample are dropped and the rest averaged, whatever their order: 20
// + 30 + 40 + 50 = 140, and 140 / 4 = 35. The samples of 65535 need a sum wider than 16 bits.
TEST(DarkColumnMean, TrimmedMeans) {
    EXPECT_EQ(ComputeDarkColumnVal(10, 20, 30, 40, 50, 1000), 35);
    EXPECT_EQ(ComputeDarkColumnVal(1000, 50, 10, 40, 30, 20), 35);
    EXPECT_EQ(ComputeDarkColumnVal(7, 7, 7, 7, 7, 7), 7);
    EXPECT_EQ(ComputeDarkColumnVal(65535, 65535, 65535, 65535, 65535, 65535), 65535);
    EXPECT_EQ(ComputeDarkColumnVal(10, 9, 8, 7, 6, 5, 4, 3, 2, 1), 5);  // (2 + ... + 9) >> 3
    EXPECT_EQ(ComputeDarkColumnVal(0, 100, 100, 100, 100, 100, 100, 100, 100, 4000), 100);
}

TEST(DarkColumnMean, TwelveSamplesOfTwoInterleavedColumns) {
    int first = 0, second = 0;
    ComputeDarkColumnVal(10, 5, 20, 5, 30, 5, 40, 5, 50, 5, 1000, 5, first, second);
    EXPECT_EQ(first, 35);
    EXPECT_EQ(second, 5);
    ComputeDarkColumnVal(1, 900, 2, 800, 3, 700, 4, 600, 5, 500, 6, 400, first, second);
    EXPECT_EQ(first, 3);     // (2 + 3 + 4 + 5) >> 2
    EXPECT_EQ(second, 650);  // (500 + 600 + 700 + 800) >> 2
}
