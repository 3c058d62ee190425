// Read-out time, second exposure, overlap, maximum exposure, the real period
// under sync modes and the period and exposure check.
#include <gtest/gtest.h>

#include "camera/exposure_timing.h"
#include "camera_fixture.h"
#include "fake_port_params.h"

namespace {

using qvtest::CameraFixture;
using qvtest::FakePortParams;
using qvtest::kDoubleExposureFlag;

constexpr uint32_t kSyncInFlag = 0x1;

CameraFixture NewGenCamera(uint32_t model, uint32_t clockHz, uint32_t roiWidth, uint32_t roiHeight) {
    CameraFixture c;
    c.id.modelCode = model;
    c.id.newGen = 1;
    c.file.nClockHz = clockHz;
    c.file.nClockDivider = 1;
    c.file.Settings.nRoiWidth = roiWidth;
    c.file.Settings.nRoiHeight = roiHeight;
    return c;
}

TEST(ReadOut, BySensorType) {
    struct Case {
        uint32_t model, sensorType, divider;
        int rows, extraRows, width;
        uint32_t steps;
    };
    constexpr Case kCases[] = {
        {28, 8, 1, 1024, 4, 0, 51600},                                    // (4 + 512) x L
        {28, 13, 1, 1024, 4, 0, 51600},    {28, 8, 1, -3, 4, 0, 300},     // -3 / 2 truncates to -1
        {28, 10, 1, 1024, 4, 1600, 29120},                                // (4 + 256) x (L + 200 - 188)
        {28, 0, 1, 1024, 4, 0, 102800},                                   // (1024 + 4) x L
        {28, 0, 8, 1024, 4, 0, 12850},     {0, 0, 8, 1025, 0, 0, 10763},  // 1025 x 84 clocks / 8
    };
    for (const Case& k : kCases) {
        CameraFixture c = NewGenCamera(k.model, 100000000, 640, 480);
        c.id.sensorType = k.sensorType;
        c.file.nClockDivider = k.divider;
        c.file.nClocksPerRow = 84;
        c.SetSensorRegWord(4, 100);
        EXPECT_EQ(CalculateCameraReadOut(c.View(), k.rows, k.extraRows, k.width), k.steps)
            << "model " << k.model << ", sensor type " << k.sensorType << ", rows " << k.rows;
    }
    // PCI-X: the second exposure of the current settings in steps. Code 46 at
    // 1280 x 720 runs at 100 frames per second: 10 ms, 1000000 steps.
    CameraFixture c = NewGenCamera(46, 100000000, 1280, 720);
    EXPECT_EQ(CalculateCameraReadOut(c.View(), 1, 0, 0), 1000000u);
}

TEST(SecondExposure, RowsOfTheSecondImage) {
    // Oldest families: (m + extra rows) x clocks per row x 1000 / MHz.
    CameraFixture c = NewGenCamera(0, 90000000, 640, 100);
    c.id.newGen = 0;
    c.file.nExtraRows = 5;
    c.file.nClocksPerRow = 84;
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 98000u);  // 105 x 84000 / 90
    // New families count the row time L; the J4 family reads half the rows.
    c = NewGenCamera(28, 100000000, 1024, 1024);
    c.SetSensorRegWord(4, 100);
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 512000u);
    c = NewGenCamera(38, 100000000, 1920, 1080);
    c.SetSensorRegWord(4, 100);
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 540000u);  // H' / 2
    c = NewGenCamera(31, 100000000, 1280, 864);
    c.SetSensorRegWord(4, 100);
    c.file.bRealSize = 1;
    c.file.Settings.bPlus = 1;
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 216000u);  // H' / (2 x 2)
    // PCI-X: the minimum period of a single exposure.
    c = NewGenCamera(46, 100000000, 1280, 720);
    c.file.Settings.nExpMode = 1;
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 10000000u);
    // No clock: no time.
    c = NewGenCamera(28, 0, 1024, 1024);
    c.SetSensorRegWord(4, 100);
    EXPECT_EQ(ComputeSecondExposure(c.View(), c.file.Settings), 0u);
}

TEST(Overlap, ReadOutPlusExposureBeyondThePeriod) {
    CameraFixture c = NewGenCamera(0, 100000000, 640, 100);
    c.id.newGen = 0;
    c.file.nClocksPerRow = 10;  // R = 1000 steps
    c.file.Settings.nExposureSteps = 500;
    c.file.Settings.nPeriodSteps = 1500;
    EXPECT_EQ(IsOverlapMode(c.View()), 0);
    c.file.Settings.nPeriodSteps = 1499;
    EXPECT_EQ(IsOverlapMode(c.View()), 1);
}

TEST(MaxExposure, BnByFrameRate) {
    struct Case {
        uint32_t periodNs, videoMode, maxExposure;
    };
    constexpr Case kCases[] = {
        {33333333, 0, 32763000},                           // 30 frames per second, whatever the video mode
        {33333333, 1, 32763000}, {16666667, 1, 16649666},  // 60
        {16666667, 0, 16653000}, {10000000, 0, 7983000},   // 100
        {5000000, 0, 3983000},                             // 200
        {2000000, 0, 1983000},                             // 500
        {1000000, 0, 983000},                              // 1000
        {500000, 0, 483000},                               // 2000
    };
    for (const Case& k : kCases) {
        CameraFixture c = NewGenCamera(16, 100000000, 512, 384);
        c.file.Settings.nPeriodNs = k.periodNs;
        c.file.Settings.nVideoMode = k.videoMode;
        EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), k.maxExposure) << k.periodNs << " ns";
    }
    CameraFixture c = NewGenCamera(16, 100000000, 512, 384);  // no period at all
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 0u);
}

TEST(MaxExposure, MarginsByFamily) {
    struct Case {
        uint32_t model, sensorType, periodNs, maxExposure;
    };
    constexpr Case kCases[] = {
        {12, 0, 1000000, 998000},                           // KF: 2 us
        {12, 0, 1000, 0},                                   // a period below the margin gives 0, not a wrapped value
        {28, 0, 1000000, 997000},                           // new families: 3 us
        {28, 8, 1000000, 998000},                           // sensor types 8 and 9: 2 us
        {21, 0, 1000000, 995000},                           // J6: 1000 x trunc(5 L / MHz) = 5 us
        {28, 0, 2000, 0},         {0, 0, 1000000, 997000},  // others: 3 us
        {4, 0, 1000000, 999000},                            // code 4: 1 us
    };
    for (const Case& k : kCases) {
        CameraFixture c = NewGenCamera(k.model, 100000000, 1024, 1024);
        c.id.sensorType = k.sensorType;
        c.id.hwRevision = 1;
        c.SetSensorRegWord(4, 100);
        c.file.Settings.nPeriodNs = k.periodNs;
        EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), k.maxExposure) << "model " << k.model;
    }
    // The period in steps when no period in ns is set: 50000 steps at 100 MHz.
    CameraFixture kf = NewGenCamera(12, 100000000, 512, 512);
    kf.file.Settings.nPeriodSteps = 50000;
    EXPECT_EQ(ComputeMaxExposure(kf.View(), kf.file.Settings), 498000u);
}

TEST(MaxExposure, IrigSyncUsesTheCorrectedPeriod) {
    CameraFixture c = NewGenCamera(11, 100000000, 1024, 1024);
    c.file.Settings.nPeriodNs = 1000000;
    c.file.Settings.nPeriodSteps = 100000;
    c.file.Settings.nSyncInCfg = 5;
    c.file.nIrigSyncOffset = 1000;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 997000u);  // no IRIG input
    c.id.irigInput = 1;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 986000u);  // 99000 steps, 4 us margin
    c.file.nIrigSyncOffset = 200000;                                    // beyond the period: nothing left, no wrap
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 0u);
}

TEST(MaxExposure, DoubleExposureSubtractsTheSecondImage) {
    // Code 28: overhead words 1000 + 500 + 300 steps = 18 us; second image of
    // 512 rows x L = 100 steps = 512 us.
    CameraFixture c = NewGenCamera(28, 100000000, 1024, 1024);
    c.SetSensorRegWord(4, 100);
    c.SetSensorRegWord(29, 1000);
    c.SetSensorRegWord(18, 500);
    c.SetSensorRegWord(28, 300);
    c.file.Settings.nPeriodNs = 1000000;
    c.file.Settings.nFlags1 = kDoubleExposureFlag;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 467000u);
    // Code 0: t8 = 80 ns and a second image of 100 rows x 10 clocks = 10 us.
    c = NewGenCamera(0, 100000000, 640, 100);
    c.id.newGen = 0;
    c.file.nClocksPerRow = 10;
    c.file.Settings.nPeriodNs = 1000000;
    c.file.Settings.nFlags1 = kDoubleExposureFlag;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 986920u);
}

TEST(MaxExposure, OldestFamiliesSubtractTheReadOut) {
    // Code 2, hardware revision 0: 2 ms - 2 x 88.9 ns - 84000 x 1029 / 90.
    CameraFixture c = NewGenCamera(2, 90000000, 640, 1024);
    c.id.newGen = 0;
    c.file.nClocksPerRow = 84;
    c.file.nExtraRows = 5;
    c.file.Settings.nPeriodNs = 2000000;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 1039422u);
}

TEST(MaxExposure, PciXSecondExposureInMode1) {
    // Code 46 at 128 x 8: A = 109645, B = 100 x 944640 / 1280 = 73800 frames per
    // second; second exposure 1e9 / 73800 = 13550 ns.
    CameraFixture c = NewGenCamera(46, 100000000, 128, 8);
    c.file.Settings.nPeriodNs = 1000000;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 997000u);
    c.file.Settings.nExpMode = 1;
    EXPECT_EQ(ComputeMaxExposure(c.View(), c.file.Settings), 983450u);
}

TEST(RealPeriod, BySyncMode) {
    struct Case {
        uint32_t sync, firmware, extPeriod, extPulse, period, exposure;
    };
    constexpr Case kCases[] = {
        {0, 67, 2000, 300, 1000, 500},  // internal: the settings
        {5, 67, 2000, 300, 3000, 500},  // IRIG: its period
        {7, 0, 2000, 300, 3000, 500},    {8, 67, 2000, 300, 1000, 500},
        {1, 67, 2000, 300, 2000, 500},                                   // measured period
        {2, 67, 2000, 300, 2000, 500},   {3, 67, 2000, 300, 2000, 300},  // and the pulse width as exposure
        {4, 67, 2000, 300, 2000, 1700},                                  // or the period minus the pulse
        {20, 67, 2000, 300, 2000, 1700}, {23, 67, 2000, 300, 2000, 1700},
        {24, 67, 2000, 300, 1000, 500},  {3, 66, 2000, 300, 1000, 500},  // older firmware measures nothing
        {4, 67, 0, 300, 1000, 0},                                        // no measured period: no wrapped exposure
        {4, 67, 2000, 0, 2000, 500},
    };
    for (const Case& k : kCases) {
        CameraFixture c = NewGenCamera(28, 100000000, 640, 480);
        c.id.firmware = k.firmware;
        c.file.Settings.nSyncInCfg = k.sync;
        c.file.Settings.nPeriodSteps = 1000;
        c.file.Settings.nExposureSteps = 500;
        c.file.nIrigPeriodSteps = 3000;
        c.file.nExtPeriodSteps = k.extPeriod;
        c.file.nExtPulseSteps = k.extPulse;
        const PeriodAndExposure r = CameraGetRealPeriodAndExposure(c.View());
        EXPECT_EQ(r.periodSteps, k.period) << "sync " << k.sync << ", firmware " << k.firmware;
        EXPECT_EQ(r.exposureSteps, k.exposure) << "sync " << k.sync << ", firmware " << k.firmware;
    }
}

// Code 28 at 100 MHz, 1024 x 1024: the minimum period of the current settings is
// 416667 ns (g_afdZ3_S1, 2400 frames per second), so mp = NS2Steps(416167) =
// 41617 steps; the exposure margin h is NS2Steps(3000 ns) = 300 steps.
CameraFixture ExternalNewFamily(uint32_t exposureSteps) {
    CameraFixture c = NewGenCamera(28, 100000000, 1024, 1024);
    c.id.firmware = 67;
    c.SetSensorRegWord(4, 100);
    c.file.Settings.nFlags1 = kSyncInFlag;
    c.file.Settings.nPeriodSteps = 100000;
    c.file.Settings.nExposureSteps = exposureSteps;
    return c;
}

TEST(PeriodCheck, ExternalSyncNewFamilies) {
    FakePortParams port;
    port.values = {{kPortParamExtPeriod, 50200}, {kPortParamExtPulse, 7}};
    CameraFixture c = ExternalNewFamily(50000);
    c.port = port.Bind();
    _CAMERA_SETTINGS S = c.file.Settings;
    PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
    // h + e = 50300; the measured 50200 lies between mp and h + e: P = 50200 -
    // NS2Steps(200 ns) = 50180, and the exposure fills P - h.
    EXPECT_EQ(r.periodSteps, 50180u);
    EXPECT_EQ(S.nExposureSteps, 49880u);
    EXPECT_TRUE(r.externalRead);
    EXPECT_EQ(r.extPeriodSteps, 50200u);
    EXPECT_EQ(r.extPulseSteps, 7u);
    EXPECT_EQ(port.reads, (std::vector<uint32_t>{kPortParamExtPeriod, kPortParamExtPulse}));
    EXPECT_EQ(r.periodPhase, 0u);

    // A measured period beyond h + e does not count.
    port.values[kPortParamExtPeriod] = 60000;
    S = c.file.Settings;
    r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.periodSteps, 50300u);
    EXPECT_EQ(S.nExposureSteps, 50000u);

    // An exposure shorter than the minimum period: P = mp, the exposure stays.
    c = ExternalNewFamily(10000);
    c.port = port.Bind();
    S = c.file.Settings;
    r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.periodSteps, 41617u);
    EXPECT_EQ(S.nExposureSteps, 10000u);
}

TEST(PeriodCheck, ExternalSyncWithoutMeasurement) {
    FakePortParams port;
    port.values = {{kPortParamExtPeriod, 50200}, {kPortParamExtPulse, 7}};
    CameraFixture c = ExternalNewFamily(50000);
    c.id.firmware = 66;  // measures nothing: both words cleared
    c.file.nExtPeriodSteps = 50200;
    c.port = port.Bind();
    _CAMERA_SETTINGS S = c.file.Settings;
    PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_TRUE(port.reads.empty());
    EXPECT_TRUE(r.externalRead);
    EXPECT_EQ(r.extPeriodSteps, 0u);
    EXPECT_EQ(r.periodSteps, 50300u);
    // A port that does not answer measures nothing either.
    c.id.firmware = 67;
    FakePortParams silent;  // answers nothing
    c.port = silent.Bind();
    S = c.file.Settings;
    r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.extPeriodSteps, 0u);
    EXPECT_EQ(r.extPulseSteps, 0u);
    EXPECT_EQ(r.periodSteps, 50300u);
}

TEST(PeriodCheck, MinimumPeriodBelow500NsDoesNotWrap) {
    // Code 26 takes the read-out formula; with a row time of 0 its minimum
    // period is 0 ns. mp is then 0 steps, not NS2Steps of a wrapped difference.
    CameraFixture c = NewGenCamera(26, 100000000, 640, 480);
    c.file.Settings.nFlags1 = kSyncInFlag;
    c.file.Settings.nPeriodSteps = 100000;
    c.file.Settings.nExposureSteps = 1000;
    _CAMERA_SETTINGS S = c.file.Settings;
    const PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.periodSteps, 1300u);  // h + e
    EXPECT_EQ(S.nExposureSteps, 1000u);
}

TEST(PeriodCheck, ExternalSyncOtherFamilies) {
    struct Case {
        uint32_t model, flags, period, exposure, outPeriod, outExposure;
    };
    // Read-out R = 100 rows x 10 clocks = 1000 steps.
    constexpr Case kCases[] = {
        {0, 0x1, 5000, 2000, 2003, 1998},  // min(e + 3, 99 % of the period), e limited to P - 5
        {0, 0x9, 5000, 2000, 3003, 2000},  // double: min(e + R + 3, ...)
        {0, 0x1, 5000, 500, 1001, 500},    // R >= e: R + 1
        {0, 0x9, 5000, 500, 2001, 500},    // double: 2R + 1
        {0, 0x1, 1000, 500, 998, 500},     // a settings period not above P: 2 below it
        {6, 0x1, 5000, 2000, 2300, 2000},  // f = 1016 x 1.005 = 1021 < e: 3 us + e
        {6, 0x1, 5000, 500, 1021, 500},
    };
    for (const Case& k : kCases) {
        CameraFixture c = NewGenCamera(k.model, 100000000, 640, 100);
        c.id.newGen = 0;
        c.file.nClocksPerRow = 10;
        c.file.Settings.nFlags1 = k.flags;
        c.file.Settings.nPeriodSteps = k.period;
        c.file.Settings.nExposureSteps = k.exposure;
        _CAMERA_SETTINGS S = c.file.Settings;
        const PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
        EXPECT_EQ(r.periodSteps, k.outPeriod) << "model " << k.model << ", flags " << k.flags << ", e " << k.exposure;
        EXPECT_EQ(S.nExposureSteps, k.outExposure) << "model " << k.model << ", e " << k.exposure;
    }
}

TEST(PeriodCheck, EarlyRegisterWordModelsIgnoreSyncWithBit5) {
    // Code 2, hardware revision 0, flags bits 0 and 5: internally timed.
    FakePortParams port;
    CameraFixture c = NewGenCamera(2, 100000000, 640, 100);
    c.id.newGen = 0;
    c.id.firmware = 100;
    c.file.nClocksPerRow = 10;
    c.port = port.Bind();
    c.file.Settings.nFlags1 = 0x21;
    c.file.Settings.nPeriodSteps = 5000;
    c.file.Settings.nExposureSteps = 4999;
    _CAMERA_SETTINGS S = c.file.Settings;
    const PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.periodSteps, 5000u);
    EXPECT_EQ(S.nExposureSteps, 4995u);
    EXPECT_FALSE(r.externalRead);
    EXPECT_TRUE(port.reads.empty());
}

// Internally timed code 28 with the phase of its period within the row time
// L = 300 steps; one row (t = L) and word 29 make the frame's own length h.
PeriodCheck PhaseOf(uint32_t sensorType, uint32_t firmware, uint32_t rowTime, uint32_t word29, uint32_t period) {
    CameraFixture c = NewGenCamera(28, 100000000, 640, 1);
    c.id.sensorType = sensorType;
    c.id.firmware = firmware;
    c.SetSensorRegWord(4, rowTime);
    c.SetSensorRegWord(29, word29);
    c.file.Settings.nPeriodSteps = period;
    c.file.Settings.nExposureSteps = 100;
    _CAMERA_SETTINGS S = c.file.Settings;
    const PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
    EXPECT_EQ(r.periodSteps, period);  // the phase never changes the period
    return r;
}

TEST(PeriodCheck, PeriodPhase) {
    // Firmware 180, sensor type 11: quantum 2, q = L / 3 = 100; P = 1050 rounds
    // to 1100, phase (1100 / 100) mod 3 = 2.
    EXPECT_EQ(PhaseOf(11, 180, 300, 0, 1050).periodPhase, 2u);
    // The frame needs h = 100 + 300 = 400 steps: 200 is raised to 400, phase 1.
    EXPECT_EQ(PhaseOf(11, 180, 300, 100, 150).periodPhase, 1u);
    // Firmware 170: q = L >> 2 = 75; 1050 is a multiple of L / 2 = 150: phase 1.
    EXPECT_EQ(PhaseOf(11, 170, 300, 0, 1050).periodPhase, 1u);
    EXPECT_EQ(PhaseOf(11, 170, 300, 0, 1200).periodPhase, 0u);  // a multiple of L
    EXPECT_EQ(PhaseOf(11, 170, 300, 0, 1125).periodPhase, 2u);  // a multiple of L / 4 only
    // Sensor type 7 with quantum 3 (the low bits of sensor register byte 16, the
    // row time's low byte, clear): q = 304 >> 3 = 38, 1026 is no multiple of
    // L / 4 = 76: phase 3.
    EXPECT_EQ(PhaseOf(7, 170, 304, 0, 1026).periodPhase, 3u);
    EXPECT_EQ(PhaseOf(7, 170, 300, 0, 1026).periodPhase, 0u);  // low bits set: quantum 0
}

TEST(PeriodCheck, PeriodPhaseWithDegenerateRowTimes) {
    // A row time below the quantum gives q = 0: no phase, no division by zero.
    EXPECT_EQ(PhaseOf(11, 170, 3, 0, 1050).periodPhase, 0u);
    EXPECT_EQ(PhaseOf(11, 180, 0, 0, 1050).periodPhase, 0u);
    // q = 1 and a frame length near 2^32: raised in one step, not 4 billion.
    // h = 0xFFFFFF00 + 3 = 4294967043, a multiple of 3: phase 0.
    EXPECT_EQ(PhaseOf(11, 180, 3, 0xFFFFFF00u, 10).periodPhase, 0u);
}

struct AlignCase {
    uint32_t sensorType, firmware, rowTime, roiHeight, roiWidth, period, exposure, clockSpeed, aligned;
};

TEST(PeriodCheck, ExposureAlignedToTheRowTime) {
    // Internally timed code 28, exposure offsets 7, 11, 13, 17 per phase.
    constexpr AlignCase kCases[] = {
        // Type 5, L = 300, R = 10 x 300 = 3000: 2900 -> 3000 + 7.
        {5, 100, 300, 10, 640, 5000, 2900, 0, 3007},
        // 4900 -> 4800 + 7 = 4807 is above P - L = 4700: one unit less.
        {5, 100, 300, 10, 640, 5000, 4900, 0, 4507},
        {5, 100, 300, 10, 640, 5000, 100, 0, 100},    // the unit is not below e
        {5, 100, 300, 1, 640, 5000, 2900, 0, 2900},   // R + e within the period
        {5, 169, 300, 10, 640, 5000, 2900, 0, 2900},  // newer firmware aligns in the camera
        // Types 6, 7: the offset of the clock speed, limit P - NS2Steps(2500 ns).
        {6, 100, 300, 10, 640, 5000, 2900, 1, 3011},
        // Types 8, 9: unit 2 L = 600, R = 5 rows x 300 = 1500: 3700 -> 3600 + 7.
        {8, 100, 300, 10, 640, 5000, 3700, 0, 3607},
        // Type 10: unit L + 800 / 8 - 188 = 212, R = 2 x 212; 4700 -> 4664, above
        // P - 2 u = 4576: 4452.
        {10, 100, 300, 10, 800, 5000, 4700, 0, 4452},
        // A unit of 0 or below (L = 0) divides nothing: the exposure stays.
        {10, 100, 0, 10, 800, 5000, 4700, 0, 4700},
        {5, 100, 0, 10, 640, 5000, 5100, 0, 5100},
        // A period shorter than the limit margin: lowered to the last whole unit.
        {5, 100, 300, 10, 640, 200, 350, 0, 7},
    };
    for (const AlignCase& k : kCases) {
        CameraFixture c = NewGenCamera(28, 100000000, k.roiWidth, k.roiHeight);
        c.id.sensorType = k.sensorType;
        c.id.firmware = k.firmware;
        c.expPhaseOfs = {7, 11, 13, 17};
        c.SetSensorRegWord(4, k.rowTime);
        c.file.Settings.nPeriodSteps = k.period;
        c.file.Settings.nExposureSteps = k.exposure;
        c.file.Settings.nClockSpeed = k.clockSpeed;
        _CAMERA_SETTINGS S = c.file.Settings;
        const PeriodCheck r = CameraCheckPeriodAndExposure(c.View(), S);
        EXPECT_EQ(S.nExposureSteps, k.aligned) << "type " << k.sensorType << ", e " << k.exposure;
        EXPECT_EQ(r.periodSteps, k.period);
    }
}

TEST(PeriodCheck, Code4ExposureGrid) {
    // R = 100 rows x 100 clocks = 10000 steps, so R + e always exceeds P = 1000.
    constexpr struct {
        uint32_t exposure, aligned;
    } kCases[] = {
        {900, 903},   // 998 - 19 x floor(110 / 19)
        {995, 995},   // 998, limited to P - 5
        {1100, 995},  // beyond the period: limited to P - 5
    };
    for (const auto& k : kCases) {
        CameraFixture c = NewGenCamera(4, 100000000, 640, 100);
        c.id.newGen = 0;
        c.id.hwRevision = 4;
        c.file.nClocksPerRow = 100;
        c.file.Settings.nPeriodSteps = 1000;
        c.file.Settings.nExposureSteps = k.exposure;
        _CAMERA_SETTINGS S = c.file.Settings;
        CameraCheckPeriodAndExposure(c.View(), S);
        EXPECT_EQ(S.nExposureSteps, k.aligned) << k.exposure;
    }
}

}  // namespace
