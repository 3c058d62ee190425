// Shutter-line and row repair over plain camera records: the row bands, the
// row of the QV and D repairs by its timing, each family's prediction from the
// sensor registers and dark samples, and each repair's rows, levels and clamps.
// Rasters are vectors of exactly width x rows samples, so that a repair reaching
// past its raster shows under the address sanitizer; where a predicted line
// sits at the edge of the raster, the cases say which rows the repair reads.
//
// Timing in every case: period T and exposure E (the written period Tp for the
// QV and D repairs), K1 extra rows, K2 clocks per row, K3 the divider, so that
// S(n) = n x K2 / K3; R16, R72, R108, R112, R116 the sensor registers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "camera/models/sensor_types.h"
#include "imaging/filters/shutter_line_repair.h"
#include "tests/camera/camera_fixture.h"

namespace {

using qvtest::CameraFixture;

// Sensor register words (byte offset / 4).
constexpr uint32_t kR16 = 4, kR72 = 18, kR108 = 27, kR112 = 28, kR116 = 29;
constexpr uint32_t kSyncInExternal = 1, kSyncInTimeBase = 5;

struct Timing {
    uint32_t period = 0, exposure = 0;
    uint32_t extraRows = 0, clocksPerRow = 10, divider = 1;
    uint32_t r16 = 0, r72 = 0, r108 = 0, r112 = 0, r116 = 0;
};

struct RepairCamera : CameraFixture {
    explicit RepairCamera(const Timing& t) {
        file.Settings.nPeriodSteps = t.period;
        file.nWrittenPeriod = t.period;
        file.Settings.nExposureSteps = t.exposure;
        file.nExtraRows = t.extraRows;
        file.nClocksPerRow = t.clocksPerRow;
        file.nClockDivider = t.divider;
        SetSensorRegWord(kR16, t.r16);
        SetSensorRegWord(kR72, t.r72);
        SetSensorRegWord(kR108, t.r108);
        SetSensorRegWord(kR112, t.r112);
        SetSensorRegWord(kR116, t.r116);
    }
};

template <class Sample>
struct Raster {
    uint32_t width, rows;
    std::vector<Sample> s;
    Raster(uint32_t w, uint32_t r, Sample fill = 0) : width(w), rows(r), s(size_t{w} * r, fill) {}
    Sample& At(uint32_t row, uint32_t x) { return s[size_t{row} * width + x]; }
    void FillRow(uint32_t row, Sample v) {
        for (uint32_t x = 0; x < width; ++x) At(row, x) = v;
    }
    // Every row r holds r x r: a repair's result tells which rows it read.
    static Raster Squares(uint32_t w, uint32_t r) {
        Raster img(w, r);
        for (uint32_t y = 0; y < r; ++y) img.FillRow(y, static_cast<Sample>(y * y));
        return img;
    }
    std::vector<Sample> Row(uint32_t row) const {
        return {s.begin() + static_cast<ptrdiff_t>(size_t{row} * width),
                s.begin() + static_cast<ptrdiff_t>(size_t{row + 1} * width)};
    }
};
using Raster8 = Raster<uint8_t>;
using Raster16 = Raster<uint16_t>;

// ---- Row bands

TEST(ShutterBands, BandAroundTheShutterRowOnTheBandSensorsEveryRowElsewhere) {
    struct Case {
        uint32_t sensorType;
        int32_t shutterRow;
        int64_t rows, row;
        bool in;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {kSensorZ9, 10, 100, 7, false},  {kSensorZ9, 10, 100, 8, true},   {kSensorZ9, 10, 100, 13, true},
        {kSensorZ9, 10, 100, 14, false}, {kSensorZ10, 10, 100, 8, true},  {kSensorZ7, 10, 100, 13, true},
        {kSensorZ9, -2, 100, 0, false},  {kSensorZ9, -2, 100, 10, false}, {kSensorZ9, -2, 100, 99, false},
        {kSensorZ9, 0, 100, 0, true},    {kSensorZ9, 1, 100, 0, true},    // the band starts at row 0
        {kSensorZ9, 98, 100, 96, true},  {kSensorZ9, 98, 100, 99, true},  // and ends with the frame
        {kSensorZ9, 98, 100, 95, false}, {kSensorQv5, -2, 100, 0, true},  {kSensorQv5, -2, 100, 99, true},
        {kSensorQv5, 10, 100, 50, true}, {kSensorJ6, 10, 100, 50, true},
    };
    // clang-format on
    for (const Case& c : kCases) {
        CameraFixture cam;
        cam.id.sensorType = c.sensorType;
        EXPECT_EQ(IsInShutterLineRange(cam.View(), c.shutterRow, c.row, c.rows), c.in)
            << "sensor " << c.sensorType << " shutter row " << c.shutterRow << " row " << c.row;
    }
}

TEST(ShutterBands, NarrowBandIsTheShutterRowAndItsNeighbours) {
    struct Case {
        int32_t shutterRow;
        int64_t rows, row;
        bool in;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {0, 100, 0, true}, {0, 100, 1, true},   {0, 100, 2, false}, {10, 100, 8, false}, {10, 100, 9, true},
        {10, 100, 11, true}, {10, 100, 12, false}, {-2, 100, 0, false}, {-2, 100, 1, false},
    };
    // clang-format on
    for (const Case& c : kCases)
        EXPECT_EQ(IsInShutterLineRangeEx(c.shutterRow, c.row, c.rows), c.in) << c.shutterRow << " " << c.row;
}

// ---- The row of the QV and D repairs

TEST(NextExposureRow, RowBeingReadWhenTheNextExposureStarts) {
    struct Case {
        Timing t;
        uint32_t rows;
        std::optional<int64_t> row;
        const char* why;
    };
    // clang-format off
    const Case kCases[] = {
        // S(104) = 1040; (1000 - 600) x 104 / 1040 - 4 = 40 - 4.
        {{.period = 1000, .exposure = 600, .extraRows = 4}, 100, 36, "the extra rows are read first"},
        // 900 + 1040 < 2000: the read-out is over before the next exposure.
        {{.period = 2000, .exposure = 900, .extraRows = 4}, 100, std::nullopt, "no overlap"},
        // 900 + 1040 = 1940: the read-out ends as the next exposure starts, after row 104 - 4.
        {{.period = 1940, .exposure = 900, .extraRows = 4}, 100, 100, "read-out ends as the exposure starts"},
        // S(100) = 300 / 2 = 150; 100 x 100 / 150 = 66.7.
        {{.period = 1000, .exposure = 900, .clocksPerRow = 3, .divider = 2}, 100, 66, "truncated"},
        // S(101) = 303 / 2 = 151.5, taken as 152: 60 x 101 / 152 = 39.9 (40.1 with 151).
        {{.period = 1000, .exposure = 940, .clocksPerRow = 3, .divider = 2}, 101, 39, "S rounds halves up"},
        // 10 x 104 / 1040 - 4.
        {{.period = 1000, .exposure = 990, .extraRows = 4}, 100, -3, "inside the extra rows"},
        {{.period = 1000, .exposure = 600, .divider = 0}, 100, std::nullopt, "a read-out of no steps"},
        {{.period = 1000, .exposure = 600, .clocksPerRow = 0}, 100, std::nullopt, "a read-out of no steps"},
        // Unsigned, 500 - 600 would place the row near 2^32.
        {{.period = 500, .exposure = 600}, 100, std::nullopt, "exposure beyond the period"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(c.t);
        EXPECT_EQ(NextExposureRow(cam.View(), c.rows), c.row) << c.why;
    }
}

// The written period and the settings' exposure place the row, not the period
// the settings ask for: (100 - 50) x 10 / 100 = 5 with K2 10.
TEST(NextExposureRow, TakesThePeriodLastWrittenToTheCamera) {
    RepairCamera cam({.period = 100, .exposure = 50});
    cam.file.Settings.nPeriodSteps = 5000;
    EXPECT_EQ(NextExposureRow(cam.View(), 10), 5);
    cam.file.nWrittenPeriod = 90;
    EXPECT_EQ(NextExposureRow(cam.View(), 10), 4);
}

// With K1 0 and K3 1 the row is (Tp - E) / K2 whatever the rows: 5 here.
const Timing kRow5 = {.period = 100, .exposure = 50};
// The row (Tp - E) / 10 for a row wanted.
Timing RowAt(uint32_t e) { return {.period = 100 + 10 * e, .exposure = 100}; }

// ---- W5

TEST(W5Row, MonoExtrapolatesFromBothSidesColourAveragesTheSamePhase) {
    struct Case {
        uint8_t above2, above1, below1, below2;
        bool colour;
        uint8_t rebuilt;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {10, 20, 20, 10, false, 30},  // (2 x 40 - 20) / 2
        {10, 20, 20, 10, true, 10},   // (10 + 10) >> 1
        {11, 20, 20, 10, false, 29},  // 59 / 2
        {0, 200, 200, 0, false, 255}, {255, 0, 0, 255, false, 0}, {255, 0, 0, 254, true, 254},
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(kRow5);
        Raster8 img(3, 10, 77);
        img.FillRow(3, c.above2);
        img.FillRow(4, c.above1);
        img.FillRow(6, c.below1);
        img.FillRow(7, c.below2);
        const Raster8 before = img;
        CameraRemoveW5Row(cam.View(), img.s.data(), img.width, img.rows, c.colour, false, false);
        for (uint32_t r = 0; r < img.rows; ++r)
            EXPECT_EQ(img.Row(r), r == 5 ? std::vector<uint8_t>(3, c.rebuilt) : before.Row(r))
                << "row " << r << " colour " << c.colour << " " << int{c.above2};
    }
}

TEST(W5Row, ShiftMovesEveryRowBelowByFourBeforeTheRebuild) {
    struct Case {
        bool darken;
        uint8_t low, high;      // two columns of every row below the line
        uint8_t lowAt, highAt;  // what they become
    };
    // clang-format off
    constexpr Case kCases[] = {
        {false, 250, 251, 254, 255},  // up: above 250 saturates
        {true, 4, 5, 0, 1},           // down: up to 4 goes to 0
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(kRow5);
        Raster8 img(2, 10, 0);
        for (uint32_t r = 6; r < 10; ++r) {
            img.At(r, 0) = c.low;
            img.At(r, 1) = c.high;
        }
        img.FillRow(3, 10);
        img.FillRow(4, 20);
        CameraRemoveW5Row(cam.View(), img.s.data(), img.width, img.rows, false, true, c.darken);
        for (uint32_t r = 6; r < 10; ++r) {
            EXPECT_EQ(img.At(r, 0), c.lowAt) << r;
            EXPECT_EQ(img.At(r, 1), c.highAt) << r;
        }
        EXPECT_EQ(img.Row(3), std::vector<uint8_t>(2, 10));
        EXPECT_EQ(img.Row(4), std::vector<uint8_t>(2, 20));
    }
    // Mono from 10, 20 and the shifted 20 + 4, 10 + 4: (2 x 44 - 24) / 2.
    const RepairCamera cam(kRow5);
    Raster8 img(1, 10, 0);
    const uint8_t column[] = {0, 0, 0, 10, 20, 99, 20, 10, 0, 0};
    for (uint32_t r = 0; r < 10; ++r) img.At(r, 0) = column[r];
    CameraRemoveW5Row(cam.View(), img.s.data(), 1, 10, false, true, false);
    EXPECT_EQ(img.At(5, 0), 32);
    EXPECT_EQ(img.At(9, 0), 4);
    EXPECT_EQ(img.At(4, 0), 20);
}

// Rows 2 to rows - 3 only: the rebuild reads two rows on each side.
TEST(W5Row, OnlyRowsWithTwoRowsOnEachSide) {
    struct Case {
        uint32_t e, rows;
        bool repaired;
    };
    // clang-format off
    constexpr Case kCases[] = {{1, 10, false}, {2, 10, true}, {7, 10, true}, {8, 10, false}, {9, 10, false}};
    for (const Case& c : kCases) {
        const RepairCamera cam(RowAt(c.e));
        Raster8 img = Raster8::Squares(2, c.rows);
        const Raster8 before = img;
        CameraRemoveW5Row(cam.View(), img.s.data(), img.width, img.rows, true, true, false);
        EXPECT_EQ(img.s != before.s, c.repaired) << "row " << c.e;
    }
}

// ---- D5

// Rows e + 1 and e + 2 to the level of rows e and e + 4: delta = A / 2w - B / 2w.
TEST(D5Row, LevelsTheTwoRowsAfterTheLineAndClamps) {
    struct Case {
        uint8_t around;                  // rows 5 and 9
        uint8_t first[2], second[2];     // rows 6 and 7
        uint8_t firstAt[2], secondAt[2];
    };
    // clang-format on
    // clang-format off
    constexpr Case kCases[] = {
        {100, {50, 50}, {50, 50}, {100, 100}, {100, 100}},      // delta 100 - 50
        {200, {250, 10}, {10, 10}, {255, 140}, {140, 140}},     // delta 200 - 280 / 4 = 130: 380 clamps
        {0, {100, 20}, {20, 20}, {60, 0}, {0, 0}},              // delta 0 - 160 / 4 = -40: -20 clamps
        {30, {31, 31}, {33, 33}, {29, 29}, {31, 31}},           // 120 / 4 - 128 / 4 = 30 - 32
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(kRow5);
        Raster8 img(2, 10, 7);
        img.FillRow(5, c.around);
        img.FillRow(9, c.around);
        img.At(6, 0) = c.first[0];
        img.At(6, 1) = c.first[1];
        img.At(7, 0) = c.second[0];
        img.At(7, 1) = c.second[1];
        img.FillRow(8, 222);  // neither measured nor changed
        CameraRemoveD5Row(cam.View(), img.s.data(), img.width, img.rows);
        EXPECT_EQ(img.At(6, 0), c.firstAt[0]) << int{c.around};
        EXPECT_EQ(img.At(6, 1), c.firstAt[1]) << int{c.around};
        EXPECT_EQ(img.At(7, 0), c.secondAt[0]) << int{c.around};
        EXPECT_EQ(img.At(7, 1), c.secondAt[1]) << int{c.around};
        EXPECT_EQ(img.Row(8), std::vector<uint8_t>(2, 222));
        EXPECT_EQ(img.Row(5), std::vector<uint8_t>(2, c.around));
    }
}

// The measure reads row e + 4: e up to rows - 5, from 1.
TEST(D5Row, OnlyLinesWhoseMeasureRowIsInTheRaster) {
    struct Case {
        uint32_t e, rows;
        bool repaired;
    };
    // clang-format off
    constexpr Case kCases[] = {{0, 10, false}, {1, 10, true}, {5, 10, true}, {5, 9, false}, {6, 10, false}};
    for (const Case& c : kCases) {
        const RepairCamera cam(RowAt(c.e));
        Raster8 img(2, c.rows, 100);
        img.FillRow(c.e + 1, 50);
        const Raster8 before = img;
        CameraRemoveD5Row(cam.View(), img.s.data(), img.width, img.rows);
        EXPECT_EQ(img.s != before.s, c.repaired) << "row " << c.e << " of " << c.rows;
    }
}

TEST(D5Row2, MeanOfTheNeighboursOrOfTheRowsTwoAway) {
    struct Case {
        uint32_t e, rows;
        bool wide;
        int rebuilt;  // -1: nothing done
    };
    // clang-format on
    // clang-format off
    constexpr Case kCases[] = {
        {5, 10, false, (16 + 36) / 2}, {5, 10, true, (9 + 49) / 2},
        {0, 10, false, -1},            {1, 10, false, (0 + 4) / 2},
        {5, 7, false, (16 + 36) / 2},  {5, 6, false, -1},  // reads row e + 1
        {1, 10, true, -1},             {2, 10, true, (0 + 16) / 2},
        {5, 8, true, (9 + 49) / 2},    {5, 7, true, -1},   // reads row e + 2
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(RowAt(c.e));
        Raster8 img = Raster8::Squares(3, c.rows);
        const Raster8 before = img;
        CameraRemoveD5Row2(cam.View(), img.s.data(), img.width, img.rows, c.wide);
        for (uint32_t r = 0; r < img.rows; ++r) {
            const bool rebuilt = c.rebuilt >= 0 && r == c.e;
            EXPECT_EQ(img.Row(r), rebuilt ? std::vector<uint8_t>(3, static_cast<uint8_t>(c.rebuilt)) : before.Row(r))
                << "row " << r << " line " << c.e << " of " << c.rows << " wide " << c.wide;
        }
    }
}

// ---- P4

// q = (1000 - 800) / 10 = 20: L = 2q - 6 = 34 (2q - 4 = 36 in plus mode).
// S(rows / 2) = rows / 2 x 20 steps, so 800 + S2 >= 1000 from 20 rows.
const Timing kP4 = {.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 10};
constexpr uint32_t kP4Pitch = 8;  // two picture samples and six dark samples

// A raster whose pairs of rows from `first` have those dark levels.
Raster16 P4Frame(uint32_t rows, uint32_t first, std::initializer_list<uint16_t> pairLevels) {
    Raster16 img(kP4Pitch, rows, 500);
    uint32_t r = first;
    for (const uint16_t level : pairLevels)
        for (int k = 0; k < 2; ++k, ++r)
            for (uint32_t x = 2; x < kP4Pitch; ++x) img.At(r, x) = level;
    return img;
}

TEST(P4Position, DarkerPairAfterThePredictionIsTheLine) {
    struct Case {
        uint16_t C, A, B, D;
        int32_t line;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {50, 40, 50, 50, 34},  // A darkest: L
        {50, 50, 40, 50, 36},  // B darker than A and D: L + 2
        {50, 50, 50, 50, 0},   {40, 40, 50, 50, 0}, {50, 45, 40, 40, 0}, {50, 40, 40, 50, 0},
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(kP4);
        const Raster16 img = P4Frame(50, 32, {c.C, c.A, c.B, c.D});
        EXPECT_EQ(ComputeP4ShutterLinePosition(cam.View(), img.s.data(), kP4Pitch, 50), c.line)
            << c.C << " " << c.A << " " << c.B << " " << c.D;
    }
}

// Each row's level is the mean of the middle four of its six dark samples.
TEST(P4Position, RowLevelsDropTheSmallestAndLargestDarkSample) {
    const RepairCamera cam(kP4);
    Raster16 img = P4Frame(50, 32, {50, 40, 50, 50});
    // Row 34: 0, 40, 40, 40, 40, 1023 still reads 40; row 36: 0 and 1023 around 50 still 50.
    img.At(34, 2) = 0;
    img.At(34, 7) = 1023;
    img.At(36, 3) = 1023;
    img.At(36, 5) = 0;
    EXPECT_EQ(ComputeP4ShutterLinePosition(cam.View(), img.s.data(), kP4Pitch, 50), 34);
    // The picture samples do not count: a dark picture in rows 36 and 37 changes nothing.
    img.At(36, 0) = img.At(37, 1) = 1;
    EXPECT_EQ(ComputeP4ShutterLinePosition(cam.View(), img.s.data(), kP4Pitch, 50), 34);
}

// A raster dark in the pair from `dip`: found as the line from L = dip, and as
// L + 2 from L = dip - 2. Each case reads both, so that a line placed two rows
// off either way shows.
Raster16 P4Dip(uint32_t rows, uint32_t dip) {
    Raster16 img(kP4Pitch, rows, 500);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t x = 2; x < kP4Pitch; ++x) img.At(r, x) = r == dip || r == dip + 1 ? 40 : 50;
    return img;
}

TEST(P4Position, TimingPlacesTheLineOrNone) {
    struct Case {
        Timing t;
        bool plus, twoExposures;
        uint32_t rows;
        uint32_t line;  // L by the timing
        bool found;
        const char* why;
    };
    // clang-format off
    const Case kCases[] = {
        {kP4, false, false, 50, 34, true, "2q - 6"},
        {kP4, true, false, 50, 36, true, "plus mode: 2q - 4"},
        // T = 1000 - S(25) = 500; q = (500 - 400 - R112 50) / 10 = 5: L = 4.
        {{.period = 1000, .exposure = 400, .clocksPerRow = 20, .r16 = 10, .r112 = 50}, false, true, 50, 4, true,
         "two exposures: less half a read-out and the second exposure"},
        // 800 + S(19) = 1180; q = (1000 - 150 - 800 - 10) / 10 = 4: L = 2, rows 0 to 7.
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 10, .r72 = 150, .r108 = 10}, false, false, 38,
         2, true, "the delays move it up"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 10, .r72 = 170}, false, false, 50, 2, false,
         "q = 3: L = 0"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 0}, false, false, 50, 34, false,
         "no row-pair time"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 10, .r108 = 300}, false, false, 50, 34, false,
         "delays beyond the period"},
        // (1000 - 300 - 500) / 10 = 20 either way; 500 + S(25) reaches the period, 499 does not.
        {{.period = 1000, .exposure = 500, .clocksPerRow = 20, .r16 = 10, .r72 = 300}, false, false, 50, 34, true,
         "the read-out ends as the exposure starts"},
        {{.period = 1000, .exposure = 499, .clocksPerRow = 20, .r16 = 10, .r72 = 300}, false, false, 50, 34, false,
         "499 + S(25) < 1000: no overlap"},
        {kP4, false, false, 40, 34, true, "rows L - 2 to L + 5: the last row"},
        {kP4, false, false, 39, 34, false, "row L + 5 beyond the raster"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        RepairCamera cam(c.t);
        cam.file.Settings.bPlus = c.plus ? 1 : 0;
        if (c.twoExposures) cam.file.Settings.nFlags1 = qvtest::kDoubleExposureFlag;
        for (const uint32_t dip : {c.line, c.line + 2}) {
            const Raster16 img = P4Dip(c.rows, dip);
            EXPECT_EQ(ComputeP4ShutterLinePosition(cam.View(), img.s.data(), kP4Pitch, c.rows),
                      c.found ? static_cast<int32_t>(dip) : 0)
                << c.why << ", dark pair at " << dip;
        }
    }
}

// Rows 0 to 7 around a line at 2, two samples a row.
struct P4RepairCase {
    uint32_t sync;
    uint16_t rows[8][2];
    uint16_t after[8][2];
};

TEST(P4Repair, LevelsThePairsAndSkipsSamplesAt0Or1023) {
    // Rows 4 and 5 to rows 6 and 7 over the valid pairs (the two positions with
    // a 0 or a 1023 left out): delta = 200 / 2 - 160 / 2 = 20. Then rows 2 and 3: with
    // external sync the mean of the rows two above and two below; else levelled
    // to the mean of rows 0-1 and the levelled 4-5 over the positions where all
    // three are valid: ((300 / 3 + 300 / 3) >> 1) - 180 / 3 = 40, 1023 + 40 clamps.
    constexpr uint16_t kBefore[8][2] = {{100, 100}, {100, 100}, {60, 60},   {60, 1023},
                                        {80, 80},   {80, 0},    {100, 100}, {1023, 100}};
    // clang-format off
    const P4RepairCase kCases[] = {
        {0,
         {},
         {{100, 100}, {100, 100}, {100, 100}, {100, 1023}, {100, 100}, {100, 20}, {100, 100}, {1023, 100}}},
        {kSyncInExternal,
         {},
         {{100, 100}, {100, 100}, {100, 100}, {100, 60}, {100, 100}, {100, 20}, {100, 100}, {1023, 100}}},
    };
    // clang-format on
    for (const P4RepairCase& c : kCases) {
        RepairCamera cam({});
        cam.file.Settings.nSyncInCfg = c.sync;
        Raster16 img(2, 8);
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t x = 0; x < 2; ++x) img.At(r, x) = kBefore[r][x];
        RemoveP4ShutterLine(cam.View(), img.s.data(), 2, 8, 2);
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t x = 0; x < 2; ++x)
                EXPECT_EQ(img.At(r, x), c.after[r][x]) << "sync " << c.sync << " row " << r;
    }
}

TEST(P4Repair, ClampsTo0And1023) {
    RepairCamera cam({});
    Raster16 img(1, 8);
    const uint16_t column[8] = {1000, 1000, 1000, 200, 10, 1, 500, 500};
    for (uint32_t r = 0; r < 8; ++r) img.At(r, 0) = column[r];
    // Valid everywhere: upper (10 + 1) / 2 = 5, lower 500: delta 495 -> 505, 496.
    // Then above 1000, line (1000 + 200) / 2 = 600, below (505 + 496) / 2 = 500: delta 150.
    RemoveP4ShutterLine(cam.View(), img.s.data(), 1, 8, 2);
    EXPECT_EQ(img.At(4, 0), 505);
    EXPECT_EQ(img.At(5, 0), 496);
    EXPECT_EQ(img.At(2, 0), 1023);  // 1000 + 150
    EXPECT_EQ(img.At(3, 0), 350);
    // Far below the rows under it: 5 - 600 stays 0.
    Raster16 low(1, 8);
    const uint16_t lowColumn[8] = {500, 500, 500, 500, 900, 5, 300, 300};
    for (uint32_t r = 0; r < 8; ++r) low.At(r, 0) = lowColumn[r];
    // delta = 300 - (900 + 5) / 2 = 300 - 452 = -152: 748 and 0.
    RemoveP4ShutterLine(cam.View(), low.s.data(), 1, 8, 2);
    EXPECT_EQ(low.At(4, 0), 748);
    EXPECT_EQ(low.At(5, 0), 0);
}

// Rows L - 2 to L + 5 in the raster, else nothing.
TEST(P4Repair, OnlyLinesWithAllEightRowsInTheRaster) {
    struct Case {
        int32_t line;
        uint32_t rows;
        bool repaired;
    };
    // clang-format off
    constexpr Case kCases[] = {{0, 20, false}, {1, 20, false}, {2, 8, true}, {2, 7, false}, {14, 20, true},
                               {15, 20, false}};
    for (const Case& c : kCases) {
        RepairCamera cam({});
        Raster16 img = Raster16::Squares(2, c.rows);
        const Raster16 before = img;
        RemoveP4ShutterLine(cam.View(), img.s.data(), 2, c.rows, c.line);
        EXPECT_EQ(img.s != before.s, c.repaired) << c.line << " of " << c.rows;
    }
}

// ---- J5 and P5

// q = (1000 - 900) / 10 = 10 over 20 rows: 900 + 20 x 10 >= 1000.
const Timing kJp5 = {.period = 1000, .exposure = 900, .r16 = 10};

TEST(JP5Row, RebuildsTheLineRowsBySyncMode) {
    struct Case {
        uint32_t sync, roiY, plus;
        std::vector<std::pair<uint32_t, uint16_t>> changed;  // rows of squares that change, and to what
    };
    // clang-format on
    // clang-format off
    const Case kCases[] = {
        // Rows 9 and 10 from two above and two below: (49 + 121) / 2, (64 + 144) / 2.
        {0, 0, 0, {{9, 85}, {10, 104}}},
        // Row 10 from 8 and 12, then rows 9 and 11 from four away: (25 + 169) / 2, (49 + 225) / 2.
        {kSyncInExternal, 0, 0, {{9, 97}, {10, 104}, {11, 137}}},
        // The time base: one row later, rows 10 and 11.
        {kSyncInTimeBase, 0, 0, {{10, 104}, {11, 125}}},
        // The region 4 rows down: rows 5 and 6 too, (9 + 49) / 2, (16 + 64) / 2.
        {0, 4, 0, {{5, 29}, {6, 40}, {9, 85}, {10, 104}}},
        {0, 8, 1, {{5, 29}, {6, 40}, {9, 85}, {10, 104}}},  // plus mode: ROI y counts half rows
        {0, 10, 0, {{9, 85}, {10, 104}}},                    // y not above the line
    };
    // clang-format on
    for (const Case& c : kCases) {
        RepairCamera cam(kJp5);
        cam.file.Settings.nSyncInCfg = c.sync;
        cam.file.nIrigPeriodSteps = kJp5.period;  // the time base imposes the period
        cam.file.Settings.nRoiY = c.roiY;
        cam.file.Settings.bPlus = c.plus;
        Raster16 img = Raster16::Squares(2, 20);
        const Raster16 before = img;
        CameraRemoveJP5Row(cam.View(), img.s.data(), 2, 20);
        for (uint32_t r = 0; r < 20; ++r) {
            std::vector<uint16_t> want = before.Row(r);
            for (const auto& [row, value] : c.changed)
                if (row == r) want.assign(2, value);
            EXPECT_EQ(img.Row(r), want) << "sync " << c.sync << " y " << c.roiY << " row " << r;
        }
    }
}

TEST(JP5Row, TimingPlacesTheLineOrNone) {
    struct Case {
        Timing t;
        uint32_t rows;
        int64_t line;  // -1: none
        const char* why;
    };
    // clang-format off
    const Case kCases[] = {
        // (rows + K1) x K2 without the divider: 900 + 200 >= 1050 (900 + 100 would not).
        {{.period = 1050, .exposure = 900, .divider = 2, .r16 = 10}, 20, 15, "K2 steps a row, no divider"},
        {{.period = 1101, .exposure = 900, .r16 = 10}, 20, -1, "900 + 200 < 1101"},
        {{.period = 1000, .exposure = 900, .r16 = 0}, 20, -1, "no row-pair time"},
        {{.period = 1000, .exposure = 900, .r16 = 10, .r108 = 150}, 20, -1, "delays beyond the period"},
        {{.period = 1000, .exposure = 900, .r16 = 10, .r72 = 10, .r108 = 20}, 20, 7, "(100 - 30) / 10"},
        {{.period = 1000, .exposure = 800, .r16 = 10}, 20, -1, "q = 20 = rows"},
        {{.period = 1000, .exposure = 830, .r16 = 10}, 20, 17, "c = rows - 3: reads row 19"},
        {{.period = 1000, .exposure = 820, .r16 = 10}, 20, -1, "c = rows - 2"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        RepairCamera cam(c.t);
        Raster16 img = Raster16::Squares(1, c.rows);
        const Raster16 before = img;
        CameraRemoveJP5Row(cam.View(), img.s.data(), 1, c.rows);
        for (uint32_t r = 0; r < c.rows; ++r) {
            const bool line = c.line >= 0 && (int64_t{r} == c.line || int64_t{r} == c.line - 1);
            EXPECT_EQ(img.At(r, 0) != before.s[r], line) << c.why << ": row " << r;
        }
    }
}

// c = 17 of 20 repairs rows 16 and 17 (reads rows 14 to 19); c = 18 does nothing.
TEST(JP5Row, OnlyRowsInsideTheRaster) {
    for (const uint32_t exposure : {830u, 820u}) {
        for (const uint32_t sync : {0u, kSyncInExternal}) {
            RepairCamera cam({.period = 1000, .exposure = exposure, .r16 = 10});
            cam.file.Settings.nSyncInCfg = sync;
            Raster16 img = Raster16::Squares(1, 20);
            const Raster16 before = img;
            CameraRemoveJP5Row(cam.View(), img.s.data(), 1, 20);
            const bool inside = exposure == 830;  // c = 17
            EXPECT_EQ(img.s != before.s, inside) << exposure << " sync " << sync;
        }
    }
}

// ---- J6 and J7

struct J6Case {
    uint32_t newGen = 0, firmware = 0, roiWidth = 0, roiHeight = 0, binning = 0;
    uint32_t width = 0, rows = 0;
    Timing t{};
    std::optional<J6ShutterLines> lines{};
    const char* why = "";
};

RepairCamera J6Camera(const J6Case& c) {
    RepairCamera cam(c.t);
    cam.id.newGen = c.newGen;
    cam.id.firmware = c.firmware;
    cam.file.Settings.nRoiWidth = c.roiWidth;
    cam.file.Settings.nRoiHeight = c.roiHeight;
    cam.file.Settings.nBinning = c.binning;
    return cam;
}

TEST(J6Lines, TwoRowsSymmetricAboutTheMiddle) {
    // Full sensor, 1504 x 1128: row time 300 + 1504 / 8 - 188 = 300; S(282) =
    // 84600 steps with it. T - E = 80200 (delays net 0): q = (80200 - offset)
    // / 300, lines 564 - 2q and 564 + 2q - 2.
    const Timing full = {.period = 90000, .exposure = 9800, .r16 = 300, .r72 = 100, .r108 = 150, .r116 = 50};
    // Window 800 x 600 (index 6): 100 + 800 / 8 - 188 = 12, taken as 28; S(150) = 4200.
    // q = (5000 - 1000 - 200) / 28 = 135: 300 - 270 and 300 + 270 - 2.
    const Timing narrow = {.period = 5000, .exposure = 1000, .r16 = 100};
    // clang-format off
    const J6Case kCases[] = {
        {0, 101, 1504, 1128, 0, 1504, 1128, full, J6ShutterLines{32, 1094}, "offset 120: q = 266"},
        {0, 100, 1504, 1128, 0, 1504, 1128, full, J6ShutterLines{30, 1096}, "early firmware, offset 50: q = 267"},
        {1, 100, 1504, 1128, 0, 1504, 1128, full, J6ShutterLines{33, 1095}, "new generation: both one row down"},
        {0, 101, 800, 600, 0, 800, 600, narrow, J6ShutterLines{30, 568}, "row time 28"},
        {1, 101, 800, 600, 0, 800, 600, narrow, J6ShutterLines{31, 569}, "row time 28, new generation"},
        {0, 101, 400, 300, 1, 800, 600, narrow, J6ShutterLines{30, 568}, "binned 2 x 2: the 800 x 600 window"},
        // 400 x 300 fits window 9 (offset 240): 3760 / 28 = 134.
        {0, 101, 400, 300, 0, 800, 600, narrow, J6ShutterLines{32, 566}, "the 480 x 320 window"},
        {0, 101, 800, 600, 0, 800, 600, {.period = 5201, .exposure = 1000, .r16 = 100}, std::nullopt,
         "1000 + 4200 < 5201"},
        {0, 101, 800, 600, 0, 800, 600, {.period = 5000, .exposure = 4900, .r16 = 100}, std::nullopt,
         "5000 - 4900 - 200 < 0"},
        {0, 101, 800, 600, 0, 800, 600, {.period = 5000, .exposure = 1000, .r16 = 0}, std::nullopt,
         "no row-pair time"},
    };
    // clang-format on
    for (const J6Case& c : kCases) {
        const RepairCamera cam = J6Camera(c);
        EXPECT_EQ(FindJ6ShutterLinePos(cam.View(), c.width, c.rows), c.lines) << c.why;
    }
}

// A raster of 20 rows 8 wide, window 9 or 10 of the generation (offset 230 or
// 250): row time 215 + 1 - 188 = 28, S(5) = 140, so 900 + 140 >= 1000; q = 4
// from R72. Lines 10 - 8 and 10 + 8 - 2 (one row down on the new generation).
J6Case J67Case(uint32_t newGen, uint32_t rows) {
    const uint32_t offset = newGen != 0 ? 230 : 250;
    return {.newGen = newGen,
            .firmware = 101,
            .roiWidth = 8,
            .roiHeight = rows,
            .width = 8,
            .rows = rows,
            .t = {.period = 1000, .exposure = 900, .r16 = 215, .r72 = 4 * 28 + offset - 100}};
}

TEST(J67Row, RebuildsEachLineRowAndTheNextFromTwoRowsAway) {
    const J6Case c = J67Case(0, 20);
    const RepairCamera cam = J6Camera(c);
    ASSERT_EQ(FindJ6ShutterLinePos(cam.View(), 8, 20), (J6ShutterLines{2, 16}));
    Raster16 img = Raster16::Squares(8, 20);
    img.FillRow(19, 4095);
    img.FillRow(15, 4095);
    const Raster16 before = img;
    CameraRemoveJ67Row(cam.View(), img.s.data(), 8, 20, true);
    for (uint32_t r = 0; r < 20; ++r) {
        std::vector<uint16_t> want = before.Row(r);
        if (r == 2 || r == 3 || r == 16 || r == 17)
            want.assign(8, static_cast<uint16_t>((before.s[size_t{r - 2} * 8] + before.s[size_t{r + 2} * 8]) >> 1));
        EXPECT_EQ(img.Row(r), want) << r;
    }
    EXPECT_EQ(img.At(17, 0), 4095);  // (4095 + 4095) >> 1

    Raster16 off = Raster16::Squares(8, 20);
    CameraRemoveJ67Row(cam.View(), off.s.data(), 8, 20, false);
    EXPECT_EQ(off.s, Raster16::Squares(8, 20).s);
}

// Rows d and d + 1 read rows d - 2 to d + 3: both lines in rows 2 to rows - 4.
TEST(J67Row, OnlyLinesWhoseRowsAreInTheRaster) {
    struct Case {
        uint32_t newGen, rows;
        J6ShutterLines lines;
        bool repaired;
    };
    // clang-format off
    constexpr Case kCases[] = {
        {0, 20, {2, 16}, true},
        {1, 20, {3, 17}, false},  // row 17 + 3 is row 20
        {1, 21, {3, 17}, true},
        {0, 19, {1, 15}, false},  // row 1 - 2
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam = J6Camera(J67Case(c.newGen, c.rows));
        EXPECT_EQ(FindJ6ShutterLinePos(cam.View(), 8, c.rows), c.lines) << c.rows;
        Raster16 img = Raster16::Squares(8, c.rows);
        const Raster16 before = img;
        CameraRemoveJ67Row(cam.View(), img.s.data(), 8, c.rows, true);
        EXPECT_EQ(img.s != before.s, c.repaired) << "new generation " << c.newGen << " rows " << c.rows;
    }
}

// ---- J4

// q = (1000 - 800) / 20 = 10: L = 20. S(rows / 2) = rows / 2 x 20 steps.
const Timing kJ4 = {.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 20};
constexpr uint32_t kJ4Pitch = 16;

// Rows whose dark bytes 12 and 13 average to 64, except where `levels` says.
Raster8 J4Frame(uint32_t rows, std::initializer_list<std::pair<uint32_t, std::pair<uint8_t, uint8_t>>> levels) {
    Raster8 img(kJ4Pitch, rows, 200);
    for (uint32_t r = 0; r < rows; ++r) img.At(r, 12) = img.At(r, 13) = 64;
    for (const auto& [row, bytes] : levels) {
        img.At(row, 12) = bytes.first;
        img.At(row, 13) = bytes.second;
    }
    return img;
}

TEST(J4Position, LineRowWithTheLevelStepsOfItsDarkBytes) {
    struct Case {
        Raster8 img;
        std::optional<std::pair<int32_t, int32_t>> corrections;
        const char* why;
    };
    // clang-format off
    const Case kCases[] = {
        {J4Frame(40, {}), std::pair{0, 0}, "flat: a line without steps"},
        // Rows 20, 21 at 60 (59 and 61 average), rows 22, 23 at 70: b - a = -4, d - c = 6.
        {J4Frame(40, {{20, {59, 61}}, {21, {60, 60}}, {22, {70, 70}}, {23, {70, 70}}}), std::pair{-4, 6}, "both"},
        // Brighter line rows and darker rows after them give no step.
        {J4Frame(40, {{20, {70, 70}}, {21, {70, 70}}, {22, {60, 60}}, {23, {60, 60}}}), std::pair{0, 0}, "none"},
        // a = (64 + 64 + 64 + 67) >> 2 = 64: rows 20, 21 at 63 give -1.
        {J4Frame(40, {{24, {67, 67}}, {20, {63, 63}}, {21, {63, 63}}}), std::pair{-1, 0}, "truncated means"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        const RepairCamera cam(kJ4);
        const std::optional<J4ShutterLine> line = FindJ4ShutterLinePos(cam.View(), c.img.s.data(), kJ4Pitch, 40);
        ASSERT_TRUE(line.has_value()) << c.why;
        EXPECT_EQ(line->row, 20) << c.why;
        EXPECT_EQ(line->corrections[0], c.corrections->first) << c.why;
        EXPECT_EQ(line->corrections[1], c.corrections->second) << c.why;
    }
}

TEST(J4Position, TimingPlacesTheLineInsideTheRasterOrNone) {
    struct Case {
        Timing t;
        bool twoExposures;
        uint32_t rows;
        int32_t row;  // 0: none
        const char* why;
    };
    // clang-format off
    const Case kCases[] = {
        {kJ4, false, 29, 20, "rows L - 4 to L + 7 end at row 27"},
        {kJ4, false, 28, 0, "L > rows - 9"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 20, .r72 = 130}, false, 40, 6, "q = 3"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 20, .r72 = 150}, false, 40, 4, "from row 0"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 20, .r72 = 170}, false, 40, 0, "L = 2 <= 3"},
        // T = 1000 - S(20) = 600: q = (600 - 500 - 20) / 20 = 4.
        {{.period = 1000, .exposure = 500, .clocksPerRow = 20, .r16 = 20, .r112 = 20}, true, 40, 8,
         "two exposures"},
        // (1000 - 300 - 600) / 20 = 5 and (1000 - 300 - 500) / 20 = 10, but 500 + S(20) < 1000.
        {{.period = 1000, .exposure = 600, .clocksPerRow = 20, .r16 = 20, .r72 = 300}, false, 40, 10, "600 + 400"},
        {{.period = 1000, .exposure = 500, .clocksPerRow = 20, .r16 = 20, .r72 = 300}, false, 40, 0, "500 + 400"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 0}, false, 40, 0, "no row-pair time"},
        {{.period = 1000, .exposure = 800, .clocksPerRow = 20, .r16 = 20, .r108 = 201}, false, 40, 0,
         "delays beyond the period"},
    };
    // clang-format on
    for (const Case& c : kCases) {
        RepairCamera cam(c.t);
        if (c.twoExposures) cam.file.Settings.nFlags1 = qvtest::kDoubleExposureFlag;
        const Raster8 img = J4Frame(c.rows, {});
        const std::optional<J4ShutterLine> line = FindJ4ShutterLinePos(cam.View(), img.s.data(), kJ4Pitch, c.rows);
        EXPECT_EQ(line.has_value() ? line->row : 0, c.row) << c.why;
    }
}

// A line at 4 in 12 rows: rows 0-3 and 8-11 around it.
struct J4RepairCase {
    uint32_t bits;
    int32_t darker;  // correction 0
    bool keepSecond;
    uint16_t lineRows, nextRows;  // rows 4-5 and 6-7 (the rest at `level`)
    uint16_t level;
    uint16_t lineAfter, nextAfter;
};

TEST(J4Repair, LevelsTheLineRowsAndTheTwoAfter) {
    // clang-format off
    constexpr J4RepairCase kCases[] = {
        {8, -10, false, 90, 110, 100, 100, 100},   // darker line raised, brighter rows after lowered
        {8, -10, true, 90, 110, 100, 90, 110},     // keep-second with a darker line: nothing
        {8, 0, true, 110, 110, 100, 100, 110},     // no step: a brighter line lowered, the rows after kept
        {8, 0, false, 90, 90, 100, 90, 90},        // no step and darker: kept; darker rows after are kept too
        {8, -3, false, 110, 100, 100, 110, 100},   // a step, but the line is brighter: kept
        {10, -1, false, 900, 1100, 1000, 1000, 1000},  // 16-bit samples
    };
    // clang-format on
    for (const J4RepairCase& c : kCases) {
        const J4ShutterLine line{.row = 4, .corrections = {c.darker, 0}};
        std::vector<uint16_t> column(12, c.level);
        column[4] = column[5] = c.lineRows;
        column[6] = column[7] = c.nextRows;
        std::vector<uint16_t> after = column;
        after[4] = after[5] = c.lineAfter;
        after[6] = after[7] = c.nextAfter;
        if (c.bits <= 8) {
            Raster8 img(3, 12);
            for (uint32_t r = 0; r < 12; ++r) img.FillRow(r, static_cast<uint8_t>(column[r]));
            RemoveJ4ShutterLine(img.s.data(), 3, 12, c.bits, line, c.keepSecond);
            for (uint32_t r = 0; r < 12; ++r)
                EXPECT_EQ(img.Row(r), std::vector<uint8_t>(3, static_cast<uint8_t>(after[r])))
                    << "row " << r << " line " << c.lineRows << " keep " << c.keepSecond;
        } else {
            Raster16 img(3, 12);
            for (uint32_t r = 0; r < 12; ++r) img.FillRow(r, column[r]);
            RemoveJ4ShutterLine(img.s.data(), 3, 12, c.bits, line, c.keepSecond);
            for (uint32_t r = 0; r < 12; ++r)
                EXPECT_EQ(img.Row(r), std::vector<uint16_t>(3, after[r])) << "row " << r << " line " << c.lineRows;
        }
    }
}

// Each row moves by its own mean against the means around it, sample by sample.
TEST(J4Repair, RowMeansAreTruncatedAndEverySampleMovesByTheStep) {
    Raster8 img(3, 12, 100);
    img.At(4, 0) = 80;
    img.At(4, 1) = 90;
    img.At(4, 2) = 96;  // mean 266 / 3 = 88: raised by 12
    RemoveJ4ShutterLine(img.s.data(), 3, 12, 8, {.row = 4, .corrections = {-1, 0}}, false);
    EXPECT_EQ(img.Row(4), (std::vector<uint8_t>{92, 102, 108}));
}

// A row raised by its mean's step clamps at 255, or at 1023 above 8 bits.
TEST(J4Repair, RaisedSamplesClampAtTheTopOfTheirDepth) {
    Raster8 bytes(3, 12, 200);
    bytes.At(4, 0) = 250;
    bytes.At(4, 1) = bytes.At(4, 2) = 100;  // mean 150: raised by 50
    RemoveJ4ShutterLine(bytes.s.data(), 3, 12, 8, {.row = 4, .corrections = {-1, 0}}, false);
    EXPECT_EQ(bytes.Row(4), (std::vector<uint8_t>{255, 150, 150}));

    Raster16 words(3, 12, 1000);
    words.At(4, 0) = 1000;
    words.At(4, 1) = words.At(4, 2) = 900;  // mean 933: raised by 67
    RemoveJ4ShutterLine(words.s.data(), 3, 12, 10, {.row = 4, .corrections = {-1, 0}}, false);
    EXPECT_EQ(words.Row(4), (std::vector<uint16_t>{1023, 967, 967}));
}

// The row means read rows L - 4 to L + 7.
TEST(J4Repair, OnlyLinesWithTheirTwelveRowsInTheRaster) {
    struct Case {
        int32_t line;
        uint32_t rows;
        bool repaired;
    };
    // clang-format off
    constexpr Case kCases[] = {{3, 20, false}, {4, 12, true}, {4, 11, false}, {5, 12, false}, {12, 20, true},
                               {13, 20, false}};
    for (const Case& c : kCases) {
        Raster8 img(2, c.rows, 100);
        img.FillRow(static_cast<uint32_t>(c.line), 50);
        const Raster8 before = img;
        RemoveJ4ShutterLine(img.s.data(), 2, c.rows, 8, {.row = c.line, .corrections = {-1, 0}}, false);
        EXPECT_EQ(img.s != before.s, c.repaired) << c.line << " of " << c.rows;
    }
}

}  // namespace
