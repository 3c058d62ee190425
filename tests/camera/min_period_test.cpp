// Minimum period: table choice, lookup size, the J6 windows, the KF, BN and
// PCI-X formulas, the read-out formula, the clock-speed choice and the
// disk-streaming period.
#include <gtest/gtest.h>

#include "camera/j6_periods.h"
#include "camera/min_period.h"
#include "camera/rate_lookup.h"
#include "camera_fixture.h"

namespace {

using qvtest::CameraFixture;
using qvtest::kDoubleExposureFlag;

CameraFixture Camera(uint32_t model, uint32_t clockHz, uint32_t roiWidth, uint32_t roiHeight) {
    CameraFixture c;
    c.id.modelCode = model;
    c.file.nClockHz = clockHz;
    c.file.nClockDivider = 1;
    c.file.Settings.nRoiWidth = roiWidth;
    c.file.Settings.nRoiHeight = roiHeight;
    return c;
}

uint32_t MinPeriod(const CameraFixture& c, int useClockSpeed = 0) {
    return ComputeMinPeriod(c.View(), c.file.Settings, useClockSpeed);
}

TEST(MinPeriod, J6FullFramePredefinedPeriods) {
    CameraFixture c = Camera(21, 0, 1504, 1128);
    EXPECT_EQ(MinPeriod(c), 833333u);  // old generation: class 0, third period
    c.id.newGen = 1;
    EXPECT_EQ(MinPeriod(c), 666666u);  // new generation: entry 8
    // A predefined period is the period, also in double exposure.
    c.file.Settings.nFlags1 = kDoubleExposureFlag;
    EXPECT_EQ(MinPeriod(c), 666666u);
}

TEST(MinPeriod, J6NewGenerationWindowWithoutAPeriodUsesTheRateTables) {
    // 512 x 512 is class 9; its new-generation entry (35) is 0 in the table, so
    // the rate tables give the period: a rate between the tables' ends (rows
    // 40000 to 1000, columns x 4.24 to x 1.0, so 169600 to 1000 frames per
    // second), halved in double exposure as no predefined period is.
    CameraFixture c = Camera(21, 0, 512, 512);
    c.id.newGen = 1;
    const uint32_t single = MinPeriod(c);
    EXPECT_GE(single, 5896u);                       // 1e9 / 169600
    EXPECT_LE(single, 1000000u);                    // 1e9 / 1000
    c.file.Settings.nFlags1 = kDoubleExposureFlag;  // about twice the period (the halved rate is truncated)
    const uint32_t doubled = MinPeriod(c);
    EXPECT_GE(doubled, 2 * single - 1);
    EXPECT_LE(doubled, single * 21 / 10);
}

TEST(MinPeriod, J6PeriodsBelongToTheCamera) {
    // The calibration of another camera may replace the process-wide table; a
    // camera already open keeps its own periods.
    const CameraFixture oldGen = Camera(21, 0, 1504, 1128);
    CameraFixture newGen = Camera(21, 0, 1504, 1128);
    newGen.id.newGen = 1;
    const int32_t saved2 = g_anPerJ6[2], saved8 = g_anPerJ6[8];
    g_anPerJ6[2] = 1;
    g_anPerJ6[8] = 2;
    EXPECT_EQ(MinPeriod(oldGen), 833333u);
    EXPECT_EQ(MinPeriod(newGen), 666666u);
    g_anPerJ6[2] = saved2;
    g_anPerJ6[8] = saved8;
}

TEST(MinPeriod, J6PeriodsComeFromTheSetTheCameraRunsWith) {
    // Whatever the exported tables hold (the application may write any of
    // them, and opening a camera overwrites two), the periods come from the set
    // the camera was opened with: class 0's third period, or entry 8 on the
    // new generation.
    struct Case {
        J6Tables set;
        uint32_t newGen;
        uint32_t period;
    };
    const Case cases[] = {
        {J6Tables::Standard, 0, 833333},
        {J6Tables::SecondFirmware, 0, 833333},
        {J6Tables::NewGen, 1, 666666},
    };
    int32_t(*const exported[])[kJ6PeriodEntries] = {&g_anPerJ6, &g_anPerJ6_2, &g_anPerJ6_3};
    int32_t saved[3][2];
    for (size_t t = 0; t < 3; ++t) {
        saved[t][0] = (*exported[t])[2];
        saved[t][1] = (*exported[t])[8];
        (*exported[t])[2] = 1;
        (*exported[t])[8] = 2;
    }
    for (const Case& c : cases) {
        CameraFixture cam = Camera(21, 0, 1504, 1128);
        cam.id.newGen = c.newGen;
        cam.j6Tables = c.set;
        EXPECT_EQ(MinPeriod(cam), c.period) << static_cast<int>(c.set);
    }
    for (size_t t = 0; t < 3; ++t) {
        (*exported[t])[2] = saved[t][0];
        (*exported[t])[8] = saved[t][1];
    }
}

TEST(MinPeriod, J6OtherWindowsCombineRowAndColumnRates) {
    // A window without a predefined period combines the row rate K of its height
    // (g_afdJ6_3, new generation; g_afdJ6_1 and, above firmware 100, g_afdJ6_2,
    // old generation) with the column factor X of its width (g_afdJ6_Ey / Ex,
    // x 10000): rate = X x K / 10000. Windows at the ends of the tables read their
    // documented first and last rows: g_afdJ6_3 40000 (8 rows) and 1000 (1128),
    // g_afdJ6_1 52000 (16) and 1200 (1128), g_afdJ6_2 48000 (16) and 1150 (1128),
    // both column tables 10000 at 1504 columns and g_afdJ6_Ex 63335 at 32.
    struct Case {
        uint32_t newGen, firmware, width, height, periodNs;
    };
    constexpr Case kCases[] = {
        {1, 0, 1504, 1124, 1000000},   // 1000 frames per second
        {1, 0, 1504, 8, 25000},        // 40000
        {0, 100, 1504, 16, 19231},     // 52000: 19230.8 ns to the nearest
        {0, 101, 1504, 1120, 869565},  // 1150: 869565.2 ns
        {0, 101, 1504, 16, 20833},     // 48000: 20833.3 ns
        {0, 100, 0, 16, 3036},         // the 32 dark columns alone: 63335 x 52000 / 10000 = 329342
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(21, 0, k.width, k.height);
        c.id.newGen = k.newGen;
        c.id.firmware = k.firmware;
        EXPECT_EQ(MinPeriod(c), k.periodNs) << k.width << " x " << k.height << ", generation " << k.newGen;
    }
}

TEST(MinPeriod, DoubleExposureHalvesTheTableRate) {
    // Code 28 at 120 MHz reads g_afdJ4_S1; 1024 rows: rate 3000.
    CameraFixture c = Camera(28, 120000000, 1024, 1024);
    c.id.newGen = 1;
    EXPECT_EQ(MinPeriod(c), 333333u);
    c.file.Settings.nFlags1 = kDoubleExposureFlag;
    EXPECT_EQ(MinPeriod(c), 666667u);  // 1500 frames per second
}

TEST(MinPeriod, QvTablesOnlyAtTheirExactClock) {
    // Code 2 (QV4), 512 rows, 84 clocks per row.
    CameraFixture c = Camera(2, 90000000, 512, 512);
    c.file.nClocksPerRow = 84;
    EXPECT_EQ(MinPeriod(c), 194932u);  // the table's last row, 5130 frames per second
    c.file.nClockHz = 89999999;
    // 84000 x 512 / 89.999999 + 2 x 8e9 / 89999999 = 478044.45, x 1.01.
    EXPECT_EQ(MinPeriod(c), 482824u);
}

TEST(MinPeriod, QvTableBeyondItsRowsGivesTheSmallestPeriod) {
    // 520 rows lie beyond g_afdQV4's rows: its end row, rate 0, gives 1 ns.
    const CameraFixture c = Camera(2, 90000000, 512, 520);
    EXPECT_EQ(MinPeriod(c), 1u);
}

TEST(MinPeriod, ReadOutFormulaOfTheOldestFamilies) {
    // Code 3 away from 90 MHz: rows = 1024 + 5 extra rows at 84 clocks each,
    // 84000 x 1029 / 85 + 2 x 8e9 / 85e6 = 1017082.35 ns, x 1.01.
    CameraFixture c = Camera(3, 85000000, 1024, 1024);
    c.file.nClocksPerRow = 84;
    c.file.nExtraRows = 5;
    EXPECT_EQ(MinPeriod(c), 1027253u);
    // Codes 6-8 add 0.5 %: code 7 has no table.
    c.id.modelCode = 7;
    EXPECT_EQ(MinPeriod(c), 1022167u);  // 1017082.35 x 1.005
}

TEST(MinPeriod, ReadOutFormulaOfTheNewFamilies) {
    // Code 26 always takes the formula. Sensor type 0: R = (rows + extra) x L
    // steps; 100 rows, L = 200, 100 MHz, divider 1: R = 20000 steps = 200 us;
    // overhead words 29 and 18: 1000 + 500 steps = 15 us; x 100.2 %.
    CameraFixture c = Camera(26, 100000000, 640, 100);
    c.SetSensorRegWord(4, 200);
    c.SetSensorRegWord(29, 1000);
    c.SetSensorRegWord(18, 500);
    c.SetSensorRegWord(28, 300);
    EXPECT_EQ(MinPeriod(c), 215430u);  // 215000 x 1.002
    c.file.Settings.nFlags1 = kDoubleExposureFlag;
    EXPECT_EQ(MinPeriod(c), 418836u);  // (400000 + 18000) x 1.002
    c.file.Settings.nFlags1 = 0;
    c.id.sensorType = 5;
    EXPECT_EQ(MinPeriod(c), 217150u);  // x 1.01
}

TEST(MinPeriod, TrMiniFormula) {
    // With the rate tables switched off, code 43 counts 24 frames per second of
    // (dark columns + 1920) x 10 x 1080 clocks: 864000, x 1.001.
    CameraFixture c = Camera(43, 100000000, 1920, 1080);
    c.file.nMaxWidth = 1920;
    c.noRateTables = 1;
    EXPECT_EQ(MinPeriod(c), 864864u);
    // Codes 44 and 45 count 60 frames per second: 1280 x 10 x 864 / 60 x 1.001,
    // rows by the TR7M window of 1280 x 864: 864 x 38 / 45 + 4 = 733, to 728.
    c = Camera(44, 100000000, 1280, 864);
    c.file.nMaxWidth = 1280;
    c.noRateTables = 1;
    EXPECT_EQ(MinPeriod(c), 155461u);  // 12800 x 728 / 60 = 155306 (integer), x 1.001
}

TEST(MinPeriod, KfAndBn) {
    CameraFixture c = Camera(12, 0, 1504, 1128);
    EXPECT_EQ(MinPeriod(c), 970874u);  // 1030 frames per second
    c = Camera(14, 0, 752, 564);
    EXPECT_EQ(MinPeriod(c), 526316u);  // 1900 frames per second
    c = Camera(15, 0, 512, 384);
    // BN: 64 groups, 192 rows: 192 x (16.67 x 64 + 267) + 7467 = 263572 ns;
    // 3794 frames per second, 3790.
    EXPECT_EQ(MinPeriod(c), 263852u);
    // A size so large that the rate rounds down to 0 gives 10 ns.
    c = Camera(12, 0, 8000, 24000);
    EXPECT_EQ(MinPeriod(c), 10u);
}

TEST(MinPeriod, PciX) {
    // Code 46, 1280 x 720: A = 5 x (nearest(1e9 / (16 x (41 x 722 + 160))) / 5) =
    // 2100; B = 100 x 944640 / (1312 x 720) = 100; the rate is min(A - 5, B).
    CameraFixture c = Camera(46, 0, 1280, 720);
    c.pcxSpeedLimit = 100;
    EXPECT_EQ(MinPeriod(c), 10000000u);
    c.file.Settings.nExpMode = 1;  // two exposures: half the rate
    EXPECT_EQ(MinPeriod(c), 20000000u);
    // No rows: no transfer rate, and no division by zero.
    c = Camera(46, 0, 1280, 0);
    EXPECT_EQ(MinPeriod(c), 1u);
}

TEST(MinPeriod, NoRateTablesTakesTheFormula) {
    CameraFixture c = Camera(28, 120000000, 1024, 1024);
    c.id.newGen = 1;
    c.SetSensorRegWord(4, 120);  // 1024 rows x 120 steps at 120 MHz = 1024 us
    c.noRateTables = 1;
    EXPECT_EQ(MinPeriod(c), 1026048u);  // 1024000 x 1.002
}

TEST(MinPeriod, NewGenerationJ4AtFullHeightStopsAtTheLastRow) {
    // Code 10, new generation, full height 1024 without super-1024: 1024 + 8
    // rows, beyond g_afdJ4_S1's last row (1024, 3000 frames per second).
    CameraFixture c = Camera(10, 100000000, 1024, 1024);
    c.id.newGen = 1;
    c.file.nMaxHeight = 1024;
    EXPECT_EQ(RateLookupSize(c.View(), c.file.Settings), 1032u);
    EXPECT_EQ(MinPeriod(c), 333333u);
    c.file.nMaxHeight = 1100;  // not the full height: + 16
    EXPECT_EQ(RateLookupSize(c.View(), c.file.Settings), 1040u);
    EXPECT_EQ(MinPeriod(c), 333333u);
}

TEST(MinPeriod, LookupSizes) {
    struct Case {
        uint32_t model, subModel, width, height, darkRows, plus, realSize, size;
    };
    constexpr Case kCases[] = {
        {26, 0, 640, 480, 4, 0, 0, 484},                                         // m = H' + dark rows
        {26, 0, 640, 480, 4, 1, 0, 242},                                         // plus mode halves it
        {31, 0, 1920, 1280, 0, 0, 0, 856},                                       // Z7 window of 1920 x 1280
        {31, 0, 1920, 1280, 0, 1, 0, 428},  {38, 0, 1920, 1080, 6, 1, 0, 1080},  // H' itself
        {27, 0, 2560, 1440, 6, 1, 0, 1080},                                      // Z9 window, no plus division
        {31, 0, 1280, 864, 0, 0, 1, 864},                                        // real-size mode: m
        {11, 0, 2560, 1920, 0, 0, 0, 1920},                                      // P5 without an HD window: m
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(k.model, 0, k.width, k.height);
        c.id.subModel = k.subModel;
        c.darkRows = k.darkRows;
        c.file.Settings.bPlus = k.plus;
        c.file.bRealSize = k.realSize;
        EXPECT_EQ(RateLookupSize(c.View(), c.file.Settings), k.size) << "model " << k.model << ", plus " << k.plus;
    }
    // P5 with HD window 3: the height of its real window (2304 x 1296).
    CameraFixture c = Camera(11, 0, 2560, 1440);
    c.file.Settings.nHdRoi = 3;
    EXPECT_EQ(RateLookupSize(c.View(), c.file.Settings), 1296u);
}

struct ChoiceCase {
    uint32_t model, subModel, clockMHz;
    uint32_t newGen, realSize, capabilities, hwRevision, firmware;
    const _FRQ_DESCR* table;  // null: the formula
};

TEST(MinPeriod, TableChoice) {
    constexpr uint32_t kCap13 = 1u << 13;
    const ChoiceCase kCases[] = {
        {1, 0, 90, 0, 0, 0, 1, 0, g_afdQV3B},
        {1, 0, 90, 0, 0, 0, 2, 0, g_afdQV3C},
        {1, 0, 90, 0, 0, 0, 3, 0, g_afdQV3D90},
        {1, 0, 85, 0, 0, 0, 3, 0, g_afdQV3D85},
        {1, 0, 80, 0, 0, 0, 3, 0, nullptr},
        {3, 0, 90, 0, 0, 0, 0, 0, g_afdQV5},
        {4, 0, 50, 0, 0, 0, 0, 0, g_afdQV6},
        {6, 0, 40, 0, 0, 0, 0, 0, g_afdD3},
        {8, 0, 40, 0, 0, 0, 0, 0, g_afdD5},
        {0, 0, 40, 0, 0, 0, 0, 0, nullptr},
        {39, 0, 40, 1, 0, 0, 0, 0, nullptr},
        {9, 1, 151, 1, 0, 0, 0, 0, g_afdJ3_S2},
        {9, 2, 150, 1, 0, 0, 0, 0, g_afdJ4_S1},
        {9, 1, 115, 1, 0, 0, 0, 0, g_afdJ3_S1},
        {9, 0, 200, 1, 0, 0, 0, 0, g_afdJ3_CL},
        {10, 0, 250, 0, 0, 0, 0, 0, g_afdJ4},
        {22, 0, 231, 1, 0, 0, 0, 0, g_afdJ4_S5},
        {24, 0, 176, 1, 0, 0, 0, 0, g_afdJ4_S3},
        {33, 0, 135, 1, 0, 0, 0, 0, g_afdJ4_S1},
        {18, 0, 100, 0, 0, 0, 0, 0, nullptr},  // compressed, old generation
        {18, 0, 64, 1, 0, 0, 0, 0, g_afdP3L},
        {18, 2, 65, 1, 0, 0, 0, 0, g_afdJ3_CL},
        {18, 3, 66, 1, 0, 0, 0, 0, g_afdP4_S2},
        {19, 0, 100, 0, 0, 0, 0, 0, g_afdP4_S3},
        {19, 0, 151, 1, 0, 0, 0, 0, g_afdP4_S4},
        {20, 0, 200, 0, 0, 0, 0, 0, nullptr},
        {20, 0, 200, 1, 0, kCap13, 0, 0, g_afdP5_HD},
        {29, 0, 200, 1, 1, kCap13, 0, 0, g_afdP5_S2},
        {29, 1, 150, 1, 0, 0, 0, 0, g_afdJ5_H3},
        {20, 0, 100, 1, 0, 0, 0, 0, g_afdP5_S1},
        {21, 0, 0, 1, 0, 0, 0, 0, g_afdJ6_3},
        {21, 0, 0, 0, 0, 0, 0, 101, g_afdJ6_2},
        {21, 0, 0, 0, 0, 0, 0, 100, g_afdJ6_1},
        {23, 0, 101, 1, 1, 0, 0, 0, g_afdP4_S3},
        {23, 0, 101, 1, 0, 0, 0, 0, g_afdP7_3},
        {23, 0, 65, 1, 0, 0, 0, 0, g_afdP7_1},
        {25, 4, 50, 1, 0, kCap13, 0, 0, g_afdP8_3},
        {25, 3, 50, 1, 0, kCap13, 0, 0, g_afdiP8_S3},
        {25, 1, 50, 1, 0, kCap13, 0, 0, g_afdiP8_S1},
        {25, 0, 66, 1, 0, 0, 0, 0, g_afdP8_2},
        {25, 0, 66, 1, 1, kCap13, 0, 0, g_afdP4_S2},
        {27, 0, 150, 1, 0, 0, 0, 0, g_afdZ9_S2},
        {38, 0, 190, 1, 0, 0, 0, 0, g_afdZ9_S3},
        {27, 0, 149, 1, 0, 0, 0, 0, g_afdZ9_S1},
        {28, 0, 217, 1, 0, 0, 0, 0, g_afdJ4_S4},
        {40, 0, 201, 1, 0, 0, 0, 0, g_afdZ3_S3},
        {28, 0, 111, 1, 0, 0, 0, 0, g_afdJ4_S1},
        {28, 0, 61, 1, 0, 0, 0, 0, g_afdZ3_S1},
        {28, 0, 60, 1, 0, 0, 0, 0, g_afdZ4_S1A},
        {30, 5, 100, 1, 0, 0, 0, 0, g_afdZ10_S1},
        {31, 0, 166, 1, 0, 0, 0, 0, g_afdZ7_S5},
        {34, 0, 148, 1, 0, 0, 0, 0, g_afdZ7_TR40},
        {35, 1, 100, 1, 0, 0, 0, 0, g_afdZ7_S1},
        {35, 0, 100, 1, 0, 0, 0, 0, g_afdZ7_TR20},
        {31, 1, 100, 1, 1, 0, 0, 0, g_afdZ7_TR20},
        {31, 1, 46, 1, 0, 0, 0, 0, g_afdZ7_S1},
        {31, 1, 45, 1, 0, 0, 0, 0, g_afdZ7_TR10},
        {32, 0, 201, 1, 0, 0, 0, 0, g_afdJ4_S4},
        {32, 0, 136, 1, 0, 0, 0, 0, g_afdJ4_S2},
        {32, 0, 60, 1, 1, 0, 0, 0, g_afdZ4_S1A},
        {32, 0, 60, 1, 0, 0, 0, 0, g_afdZ8_S1A},
        {32, 2, 100, 1, 0, 0, 0, 0, g_afdJ4_S1},
        {32, 0, 100, 1, 0, 0, 0, 0, g_afdZ8_S1},
        {37, 0, 100, 1, 0, 0, 0, 0, g_afdZ7_TR10},
        {41, 0, 100, 1, 0, 0, 0, 0, g_afdZ7_TR20},
        {42, 0, 100, 1, 0, 0, 0, 0, g_afdZ9_TR10},
        {43, 0, 100, 1, 0, 0, 0, 0, g_afdZ9_TR10},
        {44, 0, 100, 1, 0, 0, 0, 0, g_afdZ7_TRM40},
        {45, 0, 100, 1, 0, 0, 0, 0, g_afdZ9_TRM25},
        {12, 0, 100, 0, 0, 0, 0, 0, nullptr},
        {46, 0, 100, 0, 0, 0, 0, 0, nullptr},
    };
    for (const ChoiceCase& k : kCases) {
        CameraFixture c = Camera(k.model, k.clockMHz * 1000000, 640, 480);
        c.id.subModel = k.subModel;
        c.id.newGen = k.newGen;
        c.id.capabilities = k.capabilities;
        c.id.hwRevision = k.hwRevision;
        c.id.firmware = k.firmware;
        c.file.bRealSize = k.realSize;
        const std::span<const _FRQ_DESCR> t = ChooseRateTable(c.View(), c.file.Settings, 0);
        EXPECT_EQ(t.empty() ? nullptr : t.data(), k.table)
            << "model " << k.model << ", sub-model " << k.subModel << ", " << k.clockMHz << " MHz";
    }
}

TEST(MinPeriod, TableChoiceBySpecialWords) {
    CameraFixture c = Camera(37, 100000000, 640, 480);
    c.fwInfo[77] = 0x20;
    EXPECT_EQ(ChooseRateTable(c.View(), c.file.Settings, 0).data(), g_afdZ7_TRM11);
    c = Camera(43, 100000000, 640, 480);
    c.SetProductCodeTrmh();
    EXPECT_EQ(ChooseRateTable(c.View(), c.file.Settings, 0).data(), g_afdZ9_TR10pov);
    c.id.modelCode = 42;  // the product code counts on code 43 only
    EXPECT_EQ(ChooseRateTable(c.View(), c.file.Settings, 0).data(), g_afdZ9_TR10);
    c = Camera(18, 100000000, 640, 480);
    c.id.noCompression = 1;
    EXPECT_EQ(ChooseRateTable(c.View(), c.file.Settings, 0).data(), g_afdP3L);
    c.id.modelCode = 19;
    EXPECT_EQ(ChooseRateTable(c.View(), c.file.Settings, 0).data(), g_afdP4_S2);
}

TEST(MinPeriod, J5TablesByClockSpeed) {
    struct Case {
        uint32_t subModel, variant, hwVersion, clockSpeed, realSize;
        int useClockSpeed;
        const _FRQ_DESCR* table;
    };
    const Case kCases[] = {
        {0, 0, 124, 0, 0, 0, g_afdJ5O1}, {0, 0, 123, 0, 0, 0, nullptr},
        {1, 1, 0, 0, 0, 0, g_afdJ5_H3},  // fastest table unless asked for the clock speed
        {0, 1, 0, 0, 0, 0, g_afdJ5_S3},  {0, 1, 0, 0, 1, 0, g_afdJ5_S1},  // real-size mode: by the clock speed
        {0, 1, 0, 1, 0, 1, g_afdJ5_S2},  {1, 1, 0, 1, 0, 1, g_afdJ5_H2},
        {1, 1, 0, 2, 0, 1, g_afdJ5_H3},  {0, 1, 0, 2, 0, 1, g_afdJ5_S3},
        {1, 1, 0, 3, 0, 1, g_afdJ5_S1},
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(11, 100000000, 640, 480);
        c.id.subModel = k.subModel;
        c.id.hwVersion = k.hwVersion;
        c.file.nSensorVariant = k.variant;
        c.file.bRealSize = k.realSize;
        c.file.Settings.nClockSpeed = k.clockSpeed;
        const std::span<const _FRQ_DESCR> t = ChooseRateTable(c.View(), c.file.Settings, k.useClockSpeed);
        EXPECT_EQ(t.empty() ? nullptr : t.data(), k.table) << "sub-model " << k.subModel << ", speed " << k.clockSpeed;
    }
}

TEST(ClockSpeed, SlowestClockThatAllowsThePeriod) {
    // J5 sub-model 0 at 1728 rows: clock speed 1 reads g_afdJ5_S2 (545 frames
    // per second, b = 1834862 ns), 0 reads g_afdJ5_S1 (325, c = 3076923 ns).
    CameraFixture c = Camera(11, 100000000, 2336, 1728);
    c.file.nSensorVariant = 1;
    struct Case {
        uint32_t firmware, requested, choice;
    };
    constexpr Case kCases[] = {
        {129, 4000000, 0},                     // the slowest clock is fast enough
        {129, 2000000, 1}, {130, 4000000, 1},  // newer firmware never chooses 0
        {130, 1834862, 1}, {130, 1834861, 2},
    };
    for (const Case& k : kCases) {
        c.id.firmware = k.firmware;
        c.file.Settings.nClockSpeed = 7;
        ComputeClockSpeed(c.View(), k.requested, c.file.Settings);
        EXPECT_EQ(c.file.Settings.nClockSpeed, k.choice) << k.firmware << ", " << k.requested << " ns";
    }
    c.id.modelCode = 20;
    c.file.Settings.nClockSpeed = 7;
    ComputeClockSpeed(c.View(), 1000, c.file.Settings);
    EXPECT_EQ(c.file.Settings.nClockSpeed, 0u);
}

TEST(StreamToDisk, DiskSpeedLimitsThePeriod) {
    // Code 27 in real-size mode, 1920 x 1080: ceil10(1080 x 1920) = 2592000
    // bytes, a multiple of 1280. At 259200000 bytes per second: 100 frames per
    // second, 10 ms.
    CameraFixture c = Camera(27, 100000000, 1920, 1080);
    c.id.newGen = 1;
    c.file.bRealSize = 1;
    c.file.nSsdSpeed = 259200000;
    EXPECT_EQ(ComputeStreamToDiskPeriod(c.View(), c.file.Settings), 10000000u);
    c.file.Settings.nExpMode = 1;
    EXPECT_EQ(ComputeStreamToDiskPeriod(c.View(), c.file.Settings), 20000000u);
    c.file.Settings.nExpMode = 0;
    // A fast disk: 8 rows of 19200 bytes at 4294967295 bytes per second, 223696
    // frames per second, 4000 ns; the minimum period (g_afdZ9_S1 at 8 rows:
    // 110000 frames per second, 9091 ns) limits instead.
    CameraFixture fast = c;
    fast.file.Settings.nRoiHeight = 8;
    fast.file.nSsdSpeed = 0xFFFFFFFFu;
    EXPECT_EQ(ComputeStreamToDiskPeriod(fast.View(), fast.file.Settings), 9091u);
    // No disk, or another model.
    c.file.nSsdSpeed = 0;
    EXPECT_EQ(ComputeStreamToDiskPeriod(c.View(), c.file.Settings), 100000000u);
    c.file.nSsdSpeed = 259200000;
    c.id.modelCode = 26;
    EXPECT_EQ(ComputeStreamToDiskPeriod(c.View(), c.file.Settings), 100000000u);
    // A frame size of 0 divides nothing.
    c = Camera(27, 100000000, 0, 0);
    c.id.newGen = 1;
    c.file.bRealSize = 1;
    c.file.nSsdSpeed = 259200000;
    EXPECT_EQ(ComputeStreamToDiskPeriod(c.View(), c.file.Settings), 100000000u);
}

}  // namespace
