// Dark-column correction over camera views: the per-row levels by model, the
// 16-bit stage's decision table, its interpolated subtraction and kept levels,
// the averages, the 8-bit stage and the offset with clamp, on worked examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "imaging/dark_columns/dark_column_image.h"
#include "imaging/dark_columns/dark_column_samples.h"
#include "imaging/dark_columns/dark_columns_8bit.h"
#include "imaging/dark_columns/dark_level_ramp.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/dark_columns/image_offset.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/isa_levels.h"

namespace {

constexpr uint32_t kJ4Model = 10;   // six-sample levels at samples 0-5 and 8-13
constexpr uint32_t kJ5Model = 11;   // twelve-sample levels, last-row patch
constexpr uint32_t kP5Model = 20;   // twelve-sample levels, last-row patch
constexpr uint32_t kZ5Model = 29;   // twelve-sample levels, no patch
constexpr size_t kImageStart = 32;  // the image part of a 16-bit row, before the skip

// A camera of one model with the dark-column correction on and no camera-side
// processing; rasters of `rows` rows of 32 + width + 8 samples.
struct DarkCamera {
    explicit DarkCamera(uint32_t model, uint32_t procLevel = 0) : procLevel(procLevel) {
        fixture.id.modelCode = model;
        fixture.file.Settings.bNoiseDkCol = 1;
        fixture.darkCols = 40;
    }
    DarkColumnCamera Cam() {
        view.emplace(fixture.View());
        return {*view, procLevel, kDcsOffset};
    }
    static constexpr uint32_t kDcsOffset = 77;
    qvtest::CameraFixture fixture;
    uint32_t procLevel;
    std::optional<CameraView> view;
};

struct Raster {
    Raster(int width, int rows) : width(width), rows(rows), pitch(kImageStart + width + 8) {
        src.assign(pitch * rows, 0);
        dst.assign(pitch * rows + 64, 0xBEEF);  // room for the whole raster copied
    }
    uint16_t* Row(int r) { return src.data() + pitch * r; }
    uint16_t& Image(int r, int j, int skip = 0) { return Row(r)[kImageStart + skip + j]; }
    uint16_t Out(int r, int j) const { return dst[static_cast<size_t>(r) * width + j]; }
    // Both six-sample groups of a J4 row (samples 0-5 and 8-13).
    void SixSampleGroups(int r, uint16_t first, uint16_t second) {
        for (int i = 0; i < 6; ++i) {
            Row(r)[i] = first;
            Row(r)[8 + i] = second;
        }
    }
    DarkColumnRaster Plain(int skip = 0) { return {dst.data(), src.data(), width, rows, pitch, skip}; }

    int width, rows;
    size_t pitch;
    std::vector<uint16_t> src, dst;
};

struct LevelArrays {
    explicit LevelArrays(size_t rows) : a(rows, -7), b(rows, -7), c(rows, -7), d(rows, -7) {}
    DarkLevelArrays Arrays() { return {a.data(), b.data(), c.data(), d.data()}; }
    std::vector<int> a, b, c, d;
};

// The subtract path over a whole raster.
void Subtract(DarkCamera& camera, Raster& raster, uint32_t pedestal = 0) {
    LevelArrays levels(static_cast<size_t>(raster.rows));
    uint32_t count = 0, pedestalOut = 0;
    BuildDCImage(camera.Cam(), raster.Plain(), pedestal, false, levels.Arrays(), count, pedestalOut);
}

TEST(DarkLevels, SamplePositionsByModel) {
    // The first group's samples hold 40 (even positions) and 43 (odd), the
    // second's 60 and 63, every other sample 999.
    struct Case {
        uint32_t model;
        size_t first, second;
        bool twelve;
    };
    const Case cases[] = {
        {11, 0, 12, true},  {20, 0, 12, true},  {29, 0, 12, true},  {31, 1, 9, false},  {34, 1, 9, false},
        {35, 1, 9, false},  {37, 1, 9, false},  {41, 1, 9, false},  {44, 1, 9, false},  {30, 2, 20, false},
        {36, 2, 20, false}, {39, 2, 20, false}, {27, 3, 23, false}, {38, 3, 23, false}, {42, 3, 55, false},
        {43, 3, 55, false}, {45, 3, 55, false}, {10, 0, 8, false},  {26, 0, 8, false},  {21, 0, 8, false},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> row(128, 999);
        const size_t count = c.twelve ? 12 : 6;
        for (size_t i = 0; i < count; ++i) {
            row[c.first + i] = (i % 2 == 0 || !c.twelve) ? 40 : 43;
            row[c.second + i] = (i % 2 == 0 || !c.twelve) ? 60 : 63;
        }
        DarkCamera camera(c.model);
        const DarkLevels expected = c.twelve ? DarkLevels{40, 43, 60, 63} : DarkLevels{40, 40, 60, 60};
        EXPECT_EQ(ComputeDarkColumnsValues(camera.Cam(), row.data()), expected) << "model " << c.model;
        // A camera that processed the frame merges the twelve-sample columns' even levels.
        DarkCamera processed(c.model, 1);
        const DarkLevels merged = c.twelve ? DarkLevels{41, 43, 61, 63} : expected;
        EXPECT_EQ(ComputeDarkColumnsValues(processed.Cam(), row.data()), merged) << "model " << c.model;
    }
}

TEST(DarkColumnImage, SubtractPathAddsThePedestalAndClampsTo10Bits) {
    DarkCamera camera(kJ4Model);
    Raster raster(40, 3);
    // Row 0: dark and image samples 100, pedestal 192: every output is 192.
    std::fill(raster.Row(0), raster.Row(0) + raster.pitch, 100);
    // Row 1: dark 100; an image sample below the level, one 1500 above it.
    raster.SixSampleGroups(1, 100, 100);
    raster.Image(1, 0) = 50;
    raster.Image(1, 1) = 100 + 1500;
    LevelArrays levels(3);
    uint32_t count = 0, pedestal = 555;
    BuildDCImage(camera.Cam(), raster.Plain(), 192, false, levels.Arrays(), count, pedestal);
    for (int j = 0; j < raster.width; ++j) EXPECT_EQ(raster.Out(0, j), 192) << j;
    EXPECT_EQ(raster.Out(1, 0), 142);  // 50 + 192 - 100
    BuildDCImage(camera.Cam(), raster.Plain(), 0, false, levels.Arrays(), count, pedestal);
    EXPECT_EQ(raster.Out(1, 0), 0);
    EXPECT_EQ(raster.Out(1, 1), 1023);
    EXPECT_EQ(count, 40u * 3);
    EXPECT_EQ(pedestal, 555u) << "the subtract path reports no pedestal";
    EXPECT_EQ(levels.a[1], 0);
    EXPECT_EQ(levels.d[2], 0);
}

// The level runs from the first group's to the second group's, truncated
// toward zero: first 100, second 200 over 101 columns gives 150 at column 50.
TEST(DarkColumnImage, InterpolatedLevelEveryColumnAndBothSlopes) {
    struct Case {
        int width;
        uint16_t first, second;
    };
    const Case cases[] = {{101, 100, 200}, {101, 200, 100}, {7, 10, 0},    {37, 3, 1000},  {2, 50, 70},
                          {16, 5, 9},      {300, 3, 1000},  {333, 900, 5}, {1920, 97, 103}};
    for (const Case& c : cases) {
        DarkCamera camera(kJ4Model);
        Raster raster(c.width, 1);
        raster.SixSampleGroups(0, c.first, c.second);
        for (int j = 0; j < c.width; ++j) raster.Image(0, j) = 1000;
        Subtract(camera, raster);
        for (int j = 0; j < c.width; ++j) {
            const int level = c.first + (j * (c.second - c.first)) / (c.width - 1);
            EXPECT_EQ(raster.Out(0, j), 1000 - level) << "width " << c.width << " column " << j;
        }
        EXPECT_EQ(raster.Out(0, c.width), 0xBEEF) << "nothing past the image";
    }
    DarkCamera camera(kJ4Model);
    Raster raster(101, 1);
    raster.SixSampleGroups(0, 100, 200);
    raster.Image(0, 50) = 400;
    raster.Image(0, 51) = 400;
    Subtract(camera, raster);
    EXPECT_EQ(raster.Out(0, 50), 400 - 150);
    EXPECT_EQ(raster.Out(0, 51), 400 - 151);
    // Negative slopes truncate toward zero: 10 - 10 x 1 / 6 is 9, 10 - 10 x 4 / 6 is 4.
    Raster down(7, 1);
    down.SixSampleGroups(0, 10, 0);
    for (int j = 0; j < 7; ++j) down.Image(0, j) = 20;
    Subtract(camera, down);
    const uint16_t expected[7] = {10, 11, 13, 15, 16, 18, 20};
    for (int j = 0; j < 7; ++j) EXPECT_EQ(down.Out(0, j), expected[j]) << j;
}

// A single column (width - 1 is 0) keeps the first group's level.
TEST(DarkColumnImage, OneColumnKeepsTheLeftLevel) {
    DarkCamera camera(kJ4Model);
    Raster raster(1, 2);
    raster.SixSampleGroups(0, 30, 90);
    raster.SixSampleGroups(1, 30, 90);
    raster.Image(0, 0) = 100;
    raster.Image(1, 0) = 100;
    Subtract(camera, raster);
    EXPECT_EQ(raster.Out(0, 0), 70);
    EXPECT_EQ(raster.Out(1, 0), 70);
}

TEST(DarkColumnImage, SkipIndexTwoRepeatsTheColumnsTwoInside) {
    Raster raster(10, 2);
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 12; ++j) raster.Image(r, j) = static_cast<uint16_t>(100 * r + j);
    SkipDarkColumns(raster.dst.data(), raster.src.data(), 10, 2, static_cast<int>(raster.pitch) - 10, 2);
    for (int r = 0; r < 2; ++r) {
        for (int j = 1; j < 9; ++j) EXPECT_EQ(raster.Out(r, j), 100 * r + j + 2);
        EXPECT_EQ(raster.Out(r, 0), raster.Out(r, 2));
        EXPECT_EQ(raster.Out(r, 9), raster.Out(r, 7));
    }
}

TEST(DarkColumnImage, DecisionTable) {
    enum Action { Copy, Skip, Keep, Subtract };
    struct Case {
        uint32_t correction, procLevel;
        bool keep;
        Action action;
        uint32_t count, pedestal;
    };
    constexpr int kWidth = 8, kRows = 2;
    constexpr uint32_t kPitch = kImageStart + kWidth + 8;
    constexpr uint32_t kUnchanged = 999;
    const Case cases[] = {
        {1, 2, true, Copy, kRows * kPitch, DarkCamera::kDcsOffset},
        {1, 2, false, Skip, kWidth * kRows, DarkCamera::kDcsOffset},
        {1, 0, true, Keep, kWidth * kRows, 240},
        {1, 0, false, Subtract, kWidth * kRows, kUnchanged},
        {0, 1, true, Copy, kRows * kPitch, DarkCamera::kDcsOffset},
        {0, 1, false, Skip, kWidth * kRows, 0},
        {0, 0, true, Skip, kWidth * kRows, 0},
        {0, 0, false, Skip, kWidth * kRows, 0},
    };
    for (const Case& c : cases) {
        DarkCamera camera(kJ4Model, c.procLevel);
        camera.fixture.file.Settings.bNoiseDkCol = c.correction;
        camera.fixture.darkCols = kPitch - kWidth;
        Raster raster(kWidth, kRows);
        for (size_t i = 0; i < raster.src.size(); ++i) raster.src[i] = static_cast<uint16_t>(i % 500);
        raster.SixSampleGroups(0, 20, 20);
        raster.SixSampleGroups(1, 20, 20);
        LevelArrays levels(kRows);
        uint32_t count = 0, pedestal = kUnchanged;
        BuildDCImage(camera.Cam(), raster.Plain(), 240, c.keep, levels.Arrays(), count, pedestal);
        const std::string at = "correction " + std::to_string(c.correction) + " level " + std::to_string(c.procLevel) +
                               " keep " + std::to_string(c.keep);
        EXPECT_EQ(count, c.count) << at;
        EXPECT_EQ(pedestal, c.pedestal) << at;
        if (c.action == Copy) {
            for (size_t i = 0; i < raster.src.size(); ++i) ASSERT_EQ(raster.dst[i], raster.src[i]) << at;
            continue;
        }
        for (int r = 0; r < kRows; ++r)
            for (int j = 0; j < kWidth; ++j) {
                const int s = raster.Image(r, j);
                EXPECT_EQ(raster.Out(r, j), c.action == Subtract ? std::clamp(s + 240 - 20, 0, 1023) : s) << at;
            }
        EXPECT_EQ(levels.a[0], c.action == Keep ? 20 : c.action == Subtract ? 0 : -7) << at;
    }
}

// The keep path of models 11 and 20 gives the last row the levels of the row
// two above it; model 29 (the same twelve-sample form) and model 10 do not.
TEST(DarkColumnImage, KeepPathLastRowOfModels11And20) {
    for (uint32_t model : {kJ5Model, kP5Model, kZ5Model, kJ4Model}) {
        DarkCamera camera(model);
        Raster raster(16, 10);
        for (int r = 0; r < 10; ++r) std::fill(raster.Row(r), raster.Row(r) + 24, static_cast<uint16_t>(100 + 10 * r));
        LevelArrays levels(10);
        uint32_t count = 0, pedestal = 0;
        BuildDCImage(camera.Cam(), raster.Plain(), 192, true, levels.Arrays(), count, pedestal);
        EXPECT_EQ(pedestal, 192u);
        const bool patched = model == kJ5Model || model == kP5Model;
        for (auto* array : {&levels.a, &levels.b, &levels.c, &levels.d}) {
            EXPECT_EQ((*array)[8], 180) << "model " << model;
            EXPECT_EQ((*array)[9], patched ? (*array)[7] : 190) << "model " << model;
        }
        EXPECT_EQ(levels.a[7], 170);
    }
}

TEST(DarkLevelAverages, RowMeansAndTheirSplits) {
    // Rows of levels 100, 110, ... on both sides; the row value is the level less the offset 10.
    DarkCamera camera(kJ4Model);
    Raster raster(16, 8);
    for (int r = 0; r < 8; ++r)
        raster.SixSampleGroups(r, static_cast<uint16_t>(100 + 10 * r), static_cast<uint16_t>(100 + 10 * r));
    const DarkColumnCamera cam = camera.Cam();
    const uint16_t* data = raster.src.data();
    // Rows 0-5: values 90 .. 140, mean 115.
    EXPECT_EQ(ComputeDCAverage(cam, data, raster.pitch, 8, 10), 115);
    EXPECT_EQ(ComputeDCAverage(cam, data, raster.pitch, 2, 10), 0);
    // Rows 0-5: even rows 90, 110, 130; odd rows 100, 120, 140.
    const EvenOddAverages evenOdd = ComputeDCAveragesEvOd(cam, data, raster.pitch, 8, 10);
    EXPECT_EQ(evenOdd.even, 110);
    EXPECT_EQ(evenOdd.odd, 120);
    // Seven rows: 5 rows rounded down to 4, rows 0-3.
    const EvenOddAverages seven = ComputeDCAveragesEvOd(cam, data, raster.pitch, 7, 10);
    EXPECT_EQ(seven.even, 100);
    EXPECT_EQ(seven.odd, 110);
    EXPECT_EQ(ComputeDCAveragesEvOd(cam, data, raster.pitch, 3, 10).even, 0);
    // Split 2: rows 0-1 above (95), rows 2-6 below (90+20 .. 90+60: mean 130).
    const UpperLowerAverages split = ComputeDCAveragesUpDn(cam, data, raster.pitch, 8, 2, 10);
    EXPECT_EQ(split.upper, 95);
    EXPECT_EQ(split.lower, 130);
    // Split -1: the same value twice.
    const UpperLowerAverages none = ComputeDCAveragesUpDn(cam, data, raster.pitch, 8, -1, 10);
    EXPECT_EQ(none.upper, 115);
    EXPECT_EQ(none.lower, 115);
    // A split past the counted rows puts them all above; row 6 alone below.
    const UpperLowerAverages late = ComputeDCAveragesUpDn(cam, data, raster.pitch, 8, 7, 10);
    EXPECT_EQ(late.upper, 115);
    EXPECT_EQ(late.lower, 150);
}

// The 8-bit stage: frames of width + 40 bytes a row, after 8 dark rows.
struct EightBitFrame {
    static constexpr uint32_t kDarkCols = 40;
    static constexpr uint32_t kDarkRows = 8;
    EightBitFrame(int width, int rows, uint32_t variant) : width(width), rows(rows) {
        camera.fixture.darkCols = kDarkCols;
        camera.fixture.darkRows = kDarkRows;
        camera.fixture.file.nSensorVariant = variant;
        work0.assign(RowBytes() * (rows + kDarkRows) + 64, 0);
        work1.assign(work0.size(), 0xEE);
    }
    size_t RowBytes() const { return static_cast<size_t>(width) + kDarkCols; }
    // Byte `at` of frame row r (after the dark rows).
    uint8_t& At(int r, size_t at) { return work0[(kDarkRows + r) * RowBytes() + at]; }
    void Groups(int r, uint8_t left, uint8_t right) {
        for (size_t at : {12, 13, 14, 15, 32, 33}) At(r, at) = left;
        for (size_t i = 1; i <= 6; ++i) At(r, RowBytes() - i) = right;
    }
    uint32_t Run(LevelArrays& levels, CalibrationWindow window = {}) {
        return RemoveDarkColumns8Bit(camera.Cam(), work0, work1, window, width, rows, levels.Arrays());
    }
    uint8_t Out(int r, int j) const { return work0[static_cast<size_t>(r) * width + j]; }

    int width, rows;
    DarkCamera camera{kJ4Model};
    std::vector<uint8_t> work0, work1;
};

TEST(DarkColumns8Bit, SubtractPathClampsTo255AndZero) {
    EightBitFrame frame(20, 2, 2);
    frame.Groups(0, 0, 0);
    frame.Groups(1, 200, 200);
    for (int j = 0; j < 20; ++j) {
        frame.At(0, 34 + j) = 250;  // 250 + 32 above a level of 0
        frame.At(1, 34 + j) = 100;  // 100 + 32 below a level of 200
    }
    LevelArrays levels(2);
    EXPECT_EQ(frame.Run(levels), 0u);
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(frame.Out(0, j), 255) << j;
        EXPECT_EQ(frame.Out(1, j), 0) << j;
    }
    EXPECT_EQ(levels.a[0], 0);
}

TEST(DarkColumns8Bit, KeepPathKeepsLeftAndRightLevelsWithPedestal32) {
    EightBitFrame frame(20, 3, 2);
    frame.camera.fixture.file.Settings.bNoiseRed = 1;
    for (int r = 0; r < 3; ++r) {
        frame.Groups(r, static_cast<uint8_t>(10 + r), static_cast<uint8_t>(50 + r));
        for (int j = 0; j < 20; ++j) frame.At(r, 34 + j) = static_cast<uint8_t>(j);
    }
    LevelArrays levels(3);
    EXPECT_EQ(frame.Run(levels), 32u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(levels.a[r], 10 + r);
        EXPECT_EQ(levels.b[r], 10 + r);
        EXPECT_EQ(levels.c[r], 50 + r);
        EXPECT_EQ(levels.d[r], 50 + r);
        for (int j = 1; j < 19; ++j) EXPECT_EQ(frame.Out(r, j), j);
        EXPECT_EQ(frame.Out(r, 0), 2);
        EXPECT_EQ(frame.Out(r, 19), 17);
    }
    // The calibration window of the frame's size keeps them too, with the automatic noise reduction.
    frame.camera.fixture.file.Settings.bNoiseRed = 0;
    frame.camera.fixture.file.Settings.bNoiseAuto = 1;
    for (int r = 0; r < 3; ++r) frame.Groups(r, 10, 50);
    EXPECT_EQ(frame.Run(levels, {20, 3}), 32u);
}

TEST(DarkColumns8Bit, PlainPathLowersTheFirstAndLastTwoRows) {
    EightBitFrame frame(16, 6, 0);  // no variant word: the image starts at byte 32
    for (int r = 0; r < 6; ++r) {
        frame.At(r, 12) = 10;
        frame.At(r, 13) = 20;  // a level of 15
        for (int j = 0; j < 16; ++j) frame.At(r, 32 + j) = static_cast<uint8_t>(12 + j);
    }
    LevelArrays levels(6);
    EXPECT_EQ(frame.Run(levels), 0u);
    for (int r = 0; r < 6; ++r) {
        const bool levelled = r < 2 || r >= 4;
        for (int j = 0; j < 16; ++j) {
            const int expected = levelled ? std::max(12 + j - 15, 0) : 12 + j;
            EXPECT_EQ(frame.Out(r, j), expected) << r << "," << j;
        }
    }
}

TEST(ImageOffset, AddsAndClampsAtTheSamplesBits) {
    uint8_t bytes[3] = {10, 250, 0};
    EXPECT_EQ(AddImageOffset(bytes, 3, 8, 10), 255u);
    EXPECT_EQ(bytes[0], 20);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(AddImageOffset(bytes, 3, 8, -15), 255u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[2], 0);
    uint16_t words[3] = {1020, 5, 600};
    EXPECT_EQ(AddImageOffset(words, 2, 10, 10), 1023u);
    EXPECT_EQ(words[0], 1023);
    EXPECT_EQ(words[1], 15);
    EXPECT_EQ(words[2], 600) << "only count samples";
    EXPECT_EQ(AddImageOffset(words, 2, 10, -20), 1023u);
    EXPECT_EQ(words[1], 0);
}

// Each average reads two rows more than it counts: with fewer rows than it
// needs it gives 0 rather than a mean of nothing.
TEST(DarkLevelAverages, TooFewRowsGiveZero) {
    DarkCamera camera(kJ4Model);
    Raster raster(16, 4);
    for (int r = 0; r < 4; ++r) raster.SixSampleGroups(r, 300, 300);
    const DarkColumnCamera cam = camera.Cam();
    const uint16_t* data = raster.src.data();
    for (int rows : {0, 1, 2}) {
        EXPECT_EQ(ComputeDCAverage(cam, data, raster.pitch, rows, 0), 0) << rows;
        for (int split : {-1, 0, 1, 2}) {
            const UpperLowerAverages ud = ComputeDCAveragesUpDn(cam, data, raster.pitch, rows, split, 0);
            EXPECT_EQ(ud.upper, 0) << rows << " split " << split;
            EXPECT_EQ(ud.lower, 0) << rows << " split " << split;
        }
    }
    for (int rows : {0, 1, 2, 3}) EXPECT_EQ(ComputeDCAveragesEvOd(cam, data, raster.pitch, rows, 0).odd, 0) << rows;
    // Three rows: one counted row, above the split or below it.
    EXPECT_EQ(ComputeDCAverage(cam, data, raster.pitch, 3, 0), 300);
    EXPECT_EQ(ComputeDCAveragesUpDn(cam, data, raster.pitch, 3, 1, 0).upper, 300);
}

// An image of one or two columns has no columns two inside its edges: the
// skipped edges keep what the row gives them.
TEST(DarkColumnImage, NarrowImagesKeepTheirEdges) {
    for (int width : {1, 2}) {
        Raster raster(width, 3);
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < width; ++j) raster.Image(r, j, 2) = static_cast<uint16_t>(10 * r + j + 1);
        SkipDarkColumns(raster.dst.data(), raster.src.data(), width, 3, static_cast<int>(raster.pitch) - width, 2);
        for (int r = 0; r < 3; ++r)
            for (int j = 0; j < width; ++j)
                EXPECT_EQ(raster.Out(r, j), 10 * r + j + 1) << width << ": " << r << "," << j;
        EXPECT_EQ(raster.dst[static_cast<size_t>(3 * width)], 0xBEEF) << "nothing past the image";
    }
}

TEST(DarkColumns8Bit, NarrowImagesKeepTheirEdges) {
    // The levelled path of the wide band and the plain path with the camera's
    // raw edge bytes: neither reaches past a row of two bytes.
    for (uint32_t variant : {2u, 1u}) {
        EightBitFrame frame(2, 3, variant);
        for (int r = 0; r < 3; ++r) {
            frame.Groups(r, 0, static_cast<uint8_t>(200 + r));
            for (size_t at : {12, 13, 14, 15, 32, 33}) frame.At(r, at) = 0;
            frame.At(r, 34) = static_cast<uint8_t>(10 * r + 7);
            frame.At(r, 35) = static_cast<uint8_t>(10 * r + 9);
        }
        frame.camera.fixture.file.Settings.bNoiseRed = 1;  // the levelled path keeps the samples as they are
        LevelArrays levels(3);
        frame.Run(levels);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(frame.Out(r, 0), 10 * r + 7) << "variant " << variant << " row " << r;
            EXPECT_EQ(frame.Out(r, 1), 10 * r + 9) << "variant " << variant << " row " << r;
        }
    }
}

// The stage leaves the frame as it is, with pedestal 0, when the frame or the
// image does not fit its work buffers or its rows have no room for the image.
TEST(DarkColumns8Bit, FramesLargerThanTheWorkBuffersAreLeftAlone) {
    struct Case {
        const char* what;
        int width, rows;
        uint32_t darkCols, darkRows;
        int64_t work0Less, work1Less;  // bytes short of the frame's own needs
    };
    // Frame bytes: (width + darkCols) x (rows + darkRows); the stage reads rows
    // x (width + darkCols) bytes of the copy, the last row's image to byte 34 + width.
    const Case cases[] = {
        {"rows shorter than the image's start", 2, 4, 20, 0, 0, -20},
        {"fewer rows than the dark rows dropped", 16, 1, 40, 1, 0, 0},
        {"a copy too short for the rows read", 16, 8, 40, 4, 0, 3},
        {"a frame longer than work buffer 0", 16, 4, 40, 8, 1, 0},
        {"a copy longer than work buffer 1", 16, 4, 40, 16, 0, 1},
        {"a last row whose image ends past the copy", 16, 4, 33, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DarkCamera camera(kJ4Model);
        camera.fixture.darkCols = c.darkCols;
        camera.fixture.darkRows = c.darkRows;
        camera.fixture.file.nSensorVariant = 2;
        const int64_t perRow = c.width + static_cast<int64_t>(c.darkCols);
        const int64_t frameBytes = perRow * (c.rows + c.darkRows);
        const int64_t dropped = c.darkRows != 0 ? 8 * perRow : 0;
        const int64_t copyBytes = std::max<int64_t>(frameBytes - dropped, perRow * c.rows);
        std::vector<uint8_t> work0(
            static_cast<size_t>(std::max<int64_t>(frameBytes, int64_t{c.width} * c.rows) - c.work0Less));
        std::vector<uint8_t> work1(static_cast<size_t>(copyBytes - c.work1Less), 0xEE);
        for (size_t i = 0; i < work0.size(); ++i) work0[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> before0 = work0, before1 = work1;
        LevelArrays levels(static_cast<size_t>(c.rows));
        EXPECT_EQ(RemoveDarkColumns8Bit(camera.Cam(), work0, work1, {}, c.width, c.rows, levels.Arrays()), 0u)
            << c.what;
        EXPECT_EQ(work0, before0) << c.what;
        EXPECT_EQ(work1, before1) << c.what;
    }
}

// The dark samples for the application come from as many rows as the
// X-calibration buffer holds, each held at 255 at 8 bits.
TEST(DarkColumnSamples, WithinTheXCalibrationBufferAndHeldAt255) {
    qvtest::CameraFixture fixture;
    fixture.file.Settings.nRoiHeight = 6;
    fixture.file.Settings.nPixDepth = 16;
    std::vector<uint16_t> backing(6 * 32, 0x7777);
    for (size_t i = 0; i < 2 * 32; ++i) backing[i] = static_cast<uint16_t>(i);
    const std::span<const uint16_t> xcal(backing.data(), 2 * 32);
    std::vector<uint16_t> out(6 * 32, 0xCDCD);
    ASSERT_EQ(ReadDarkColumns(fixture.View(), xcal, reinterpret_cast<uint8_t*>(out.data()),
                              static_cast<uint32_t>(out.size() * 2)),
              QV_ERR_NONE);
    for (size_t i = 0; i < 2 * 32; ++i) EXPECT_EQ(out[i], i);
    for (size_t i = 2 * 32; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCDCD) << "past the buffer's rows: " << i;
    // 8 bits at pixel gain 2 (no shift): 1000 is held at 255, not wrapped to 232.
    fixture.file.Settings.nPixDepth = 8;
    fixture.file.Settings.nPixGain = 2;
    backing[3] = 1000;
    std::vector<uint8_t> bytes(6 * 32, 0xCD);
    ASSERT_EQ(ReadDarkColumns(fixture.View(), xcal, bytes.data(), static_cast<uint32_t>(bytes.size())), QV_ERR_NONE);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(bytes[2], 2);
}

// Bits outside 1 to 16 limit 16-bit samples at 16 bits: nothing wraps, and
// nothing is zeroed by a limit of 0.
TEST(ImageOffset, BitsOutsideTheWordAreSixteen) {
    for (int bits : {0, -3, 17, 20, 32}) {
        uint16_t words[2] = {65530, 1000};
        EXPECT_EQ(AddImageOffset(words, 2, bits, 10), 65535u) << bits;
        EXPECT_EQ(words[0], 65535) << bits;
        EXPECT_EQ(words[1], 1010) << bits;
    }
}

// The ramp's subtraction as the two stages call it, under each build the
// process may run: every build gives the plain build's samples, and those are
// the rule's, for every width up to past three passes of 64 columns (every
// tail of a pass and of a block of 16) and a full HD row, samples over the
// whole range of their type, levels rising, falling and flat, and the
// pedestals and limits of both stages.
template <typename Sample>
void RampBuildsAgree(int32_t addend, int32_t limit, unsigned seed) {
    std::mt19937 random(seed);
    constexpr int kLargest = std::numeric_limits<Sample>::max();
    std::uniform_int_distribution<int> sample(0, kLargest);
    std::vector<int> widths;
    for (int width = 1; width <= 200; ++width) widths.push_back(width);
    widths.insert(widths.end(), {1920, 1921, 1983});
    for (const int width : widths)
        for (int slope = 0; slope < 3; ++slope) {
            // Even columns rising, falling or flat (slope 0, 1, 2); odd ones anyhow.
            const int a = sample(random), b = sample(random), low = std::min(a, b), high = std::max(a, b);
            const DarkLevels levels{slope == 1 ? high : low, sample(random), slope == 0 ? high : low, sample(random)};
            std::vector<Sample> src(static_cast<size_t>(width));
            for (Sample& s : src) s = static_cast<Sample>(sample(random));
            const auto results = qvtest::ResultsPerIsaLevel([&] {
                std::vector<Sample> dst(src.size());
                dark_ramp::SubtractRow(src.data(), dst.data(), width, levels, addend, limit);
                return dst;
            });
            const int64_t divisor = width >= 2 ? width - 1 : 1;
            for (int j = 0; j < width; ++j) {
                const bool odd = j % 2 == 1;
                const int64_t first = odd ? levels.firstOdd : levels.firstEven;
                const int64_t second = odd ? levels.secondOdd : levels.secondEven;
                const int64_t level = first + j * (second - first) / divisor;
                const int64_t expected = std::clamp<int64_t>(src[static_cast<size_t>(j)] + addend - level, 0, limit);
                ASSERT_EQ(results[0][static_cast<size_t>(j)], expected) << "width " << width << " column " << j;
            }
            for (size_t level = 1; level < results.size(); ++level)
                ASSERT_EQ(results[level], results[0])
                    << qvtest::IsaLevelName(qvtest::RunnableIsaLevels()[level]) << ", width " << width;
        }
}

TEST(DarkLevelRamp, EveryBuildGivesThePlainBuildsSamples) {
    RampBuildsAgree<uint8_t>(32, 255, 1);
    RampBuildsAgree<uint8_t>(0, 255, 2);
    RampBuildsAgree<uint16_t>(555, 1023, 3);
    RampBuildsAgree<uint16_t>(0, 65535, 4);
}

}  // namespace
