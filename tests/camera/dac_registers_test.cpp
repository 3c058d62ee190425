// DAC sets, their re-adjustment, the ADC tables and the single registers of a
// camera object standing on the fake port.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/clock_steps.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;
using qvtest::FakePort;

// The chain word a register-8 frame shifts out: the data bit of each clock.
uint32_t ShiftedOut(const std::vector<uint16_t>& words, size_t frameStart) {
    uint32_t chain = 0;
    for (size_t i = frameStart + 2; i < frameStart + 2 + 3 * 32; i += 3) chain = chain << 1 | (words[i + 1] & 1u);
    return chain;
}

// The QV5's two chips: 8 frames of 100 words in one write; a value above the
// full scale goes out as code 1023 (0xFFC), 1650 of 3300 mV as code 512.
TEST(DacProgramming, RegisterWordChipsThroughRegister8) {
    CameraObjectFixture f(3, 1280, 512);
    f.File().wDacFullScaleMv = 3300;
    std::vector<uint32_t> values(28, 0);
    values[0] = 4000;  // chip 0, channel 1
    values[8] = 1650;  // chip 1, channel 1
    ASSERT_EQ(f.cam.CameraSetDACs(values.data(), 0), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dataWrites.size(), 1u);
    const std::vector<uint16_t> w = f.fake.dataWrites[0].Words();
    ASSERT_EQ(w.size(), 8u * 100u);
    EXPECT_EQ(ShiftedOut(w, 0), 0x1800u << 16 | 0x1FFCu);
    // Channel 2 of both chips at 0 mV: (2 << 12) each.
    EXPECT_EQ(ShiftedOut(w, 100), 0x2000u << 16 | 0x2000u);
    EXPECT_TRUE(f.fake.dacWrites.empty());

    f.fake.failing.insert("PoWriteData");
    EXPECT_EQ(f.cam.CameraSetDACs(values.data(), 0), QV_ERR_PORT);
}

TEST(DacProgramming, FirstQv3TakesOneFrameAWrite) {
    CameraObjectFixture f(1, 1280, 512);
    f.cam.m_Id.m_nHwRevision = 1;
    f.Resolve();
    f.File().wDacFullScaleMv = 3300;
    std::vector<uint32_t> values(28, 1650);
    ASSERT_EQ(f.cam.CameraSetDACs(values.data(), 0), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dataWrites.size(), 8u);
    for (const auto& write : f.fake.dataWrites) {
        EXPECT_EQ(write.which, 1) << "the first data writer";
        EXPECT_EQ(write.Words().size(), 100u);
    }
}

TEST(DacProgramming, PortPathSendsTheFamilysWordCountAndResetsOnRequest) {
    CameraObjectFixture f(10, 1280, 1024);
    std::vector<uint32_t> values(28);
    for (uint32_t i = 0; i < 28; ++i) values[i] = 100 + i;
    f.cam.m_Control.m_nAdcState = 1;
    ASSERT_EQ(f.cam.CameraSetDACs(values.data(), 1), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dacWrites.size(), 1u);
    EXPECT_EQ(f.fake.dacWrites[0], std::vector<uint32_t>(values.begin(), values.begin() + 17));
    EXPECT_EQ(f.cam.m_Control.m_nAdcState, -1);
    f.fake.failing.insert("PoWriteDACs");
    EXPECT_EQ(f.cam.CameraSetDACs(values.data(), 0), QV_ERR_PORT);
}

// A J4 (model 10) whose read-out r is 1000 steps: 200 rows halved, 10 clocks
// a row, divider 1. Vref (word 0) 1000 mV scales by the period's zone.
CameraObjectFixture& J4(CameraObjectFixture& f, uint32_t period) {
    _CAMERA_FILE& file = f.File();
    file.nExtraRows = 0;
    file.nClocksPerRow = 10;
    file.nClockDivider = 1;
    file.Settings.nRoiHeight = 200;
    file.Settings.nPeriodSteps = period;
    file.Settings.anDacSets[0][0] = 1000;
    file.Settings.anDacSets[0][8] = 77;
    return f;
}

TEST(DacCheck, J4ReferenceByZoneAndNothingWhenUnchanged) {
    ASSERT_EQ(ComputeReadOutSteps(100, 10, 1), 1000u);
    struct Case {
        uint32_t period;
        uint32_t vref;
    };
    constexpr Case kCases[] = {
        {1000, 1200},  // 1.0 read-out: zone 0, x 1.200
        {2500, 942},   // 2.5 read-outs: zone 5, x 0.942
        {1100, 1174},  // 1.1: zone 1
        {3000000, 1230},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(10, 1280, 1024);
        J4(f, c.period);
        ASSERT_EQ(f.cam.CameraCheckDACsJ4(), QV_ERR_NONE) << c.period;
        ASSERT_EQ(f.fake.dacWrites.size(), 1u) << c.period;
        EXPECT_EQ(f.fake.dacWrites[0][0], c.vref) << c.period;
        EXPECT_EQ(f.fake.dacWrites[0][8], 77u) << c.period;
        EXPECT_EQ(f.cam.m_Control.m_anDacCache[0], c.vref);
        // The same timing again sends nothing.
        ASSERT_EQ(f.cam.CameraCheckDACsJ4(), QV_ERR_NONE);
        EXPECT_EQ(f.fake.dacWrites.size(), 1u) << c.period;
    }
}

// The P4 (model 19) by the zone of period x 100 against 200, 167, 133 and
// 105 read-outs; from sensor variant 2 the camera keeps word 0.
TEST(DacCheck, P4ReferenceByZone) {
    struct Case {
        uint32_t variant, period, vref;
    };
    constexpr Case kCases[] = {
        {0, 2001, 1000}, {0, 2000, 1038}, {0, 1500, 1065}, {0, 1100, 1108}, {0, 1000, 1134}, {2, 1000, 1000},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(19, 1280, 1024);
        f.File().nSensorVariant = c.variant;
        f.Resolve();
        J4(f, c.period);
        ASSERT_EQ(f.cam.CameraCheckDACsP4(), QV_ERR_NONE) << c.period;
        ASSERT_EQ(f.fake.dacWrites.size(), 1u) << c.period;
        EXPECT_EQ(f.fake.dacWrites[0][0], c.vref) << c.variant << " " << c.period;
        ASSERT_EQ(f.cam.CameraCheckDACsP4(), QV_ERR_NONE);
        EXPECT_EQ(f.fake.dacWrites.size(), 1u) << "unchanged";
    }
}

TEST(DacCheck, RefusedSetLeavesTheCacheForTheNextTry) {
    CameraObjectFixture f(10, 1280, 1024);
    J4(f, 2500);
    f.fake.failing.insert("PoWriteDACs");
    EXPECT_EQ(f.cam.CameraCheckDACsJ4(), QV_ERR_PORT);
    EXPECT_EQ(f.cam.m_Control.m_anDacCache[0], 0u);
    f.fake.failing.clear();
    EXPECT_EQ(f.cam.CameraCheckDACsJ4(), QV_ERR_NONE);
    EXPECT_EQ(f.fake.dacWrites.size(), 1u);
}

// The new generation's zones compare 100 x period with r x 30900: a period of
// 50 million steps overflows 32 bits there and must still be the last zone.
TEST(DacCheck, J4NewGenerationZoneOfALongPeriod) {
    CameraObjectFixture f(10, 1280, 1024);
    f.cam.m_Id.m_bNewGen = 1;
    f.cam.m_Id.m_nFirmware = 100;
    J4(f, 42949673);  // 100 x period is 2^32 + 4
    ASSERT_EQ(f.cam.CameraCheckDACsJ4(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dacWrites.size(), 1u);
    EXPECT_EQ(f.fake.dacWrites[0][0], 1360u);  // x 1.36
    // From firmware 110 the new generation sets its own reference.
    CameraObjectFixture own(10, 1280, 1024);
    own.cam.m_Id.m_bNewGen = 1;
    own.cam.m_Id.m_nFirmware = 110;
    J4(own, 2500);
    EXPECT_EQ(own.cam.CameraCheckDACsJ4(), QV_ERR_NONE);
    EXPECT_TRUE(own.fake.dacWrites.empty());
}

// Vabl 150 at 100 us with the automatic adjustment: min(450, 600) falling a
// sixth of the way to 150 gives 400.
TEST(DacCheck, Z10VablByExposure) {
    CameraObjectFixture f(30, 2560, 1600);
    f.cam.m_Id.m_nFirmware = 150;
    _CAMERA_SETTINGS& s = f.Settings();
    s.anDacSets[0][5] = 150;
    s.nExposureNs = 100000;
    f.cam.m_Control.m_bVablAuto = 1;
    ASSERT_EQ(f.cam.CameraCheckDACs10(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dacWrites.size(), 1u);
    EXPECT_EQ(f.fake.dacWrites[0][5], 400u);
    ASSERT_EQ(f.cam.CameraCheckDACs10(), QV_ERR_NONE);
    EXPECT_EQ(f.fake.dacWrites.size(), 1u) << "unchanged: nothing sent";
    f.cam.m_Control.m_bVablAuto = 0;
    ASSERT_EQ(f.cam.CameraCheckDACs10(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dacWrites.size(), 2u);
    EXPECT_EQ(f.fake.dacWrites[1][5], 150u);
}

// The one-word re-adjustments: the read-out r of 100 rows at 10 clocks is
// 1000 steps; with exposure 100 a period of 2000 is short, 1000 long.
TEST(DacCheck, OneWordAdjustmentsByPeriod) {
    enum class Check { P5, J5, QV3, J3 };
    struct Case {
        Check check;
        uint32_t model, firmware, period;
        int openEnded;
        uint32_t word, value;  // the word sent and its value
        uint32_t cacheEntry;
    };
    // Sets: word n of set k is 100 k + n, the DAC index (+1038) is 9.
    constexpr Case kCases[] = {
        {Check::P5, 20, 150, 2000, 0, 12, 12, 2},  {Check::P5, 20, 150, 1000, 0, 12, 17, 2},
        {Check::J5, 11, 108, 2000, 0, 12, 112, 2}, {Check::J5, 11, 129, 1000, 0, 12, 118, 2},
        {Check::QV3, 1, 10, 2000, 0, 6, 206, 4},   {Check::QV3, 1, 10, 1000, 0, 6, 209, 4},
        {Check::QV3, 1, 10, 1000, 1, 6, 206, 4},  // open-ended: the short-period word
        {Check::J3, 9, 150, 2000, 0, 2, 202, 3},   {Check::J3, 9, 150, 1000, 0, 2, 209, 3},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 100);
        f.cam.m_Id.m_nFirmware = c.firmware;
        _CAMERA_FILE& file = f.File();
        file.nClocksPerRow = 10;
        file.nClockDivider = 1;
        file.wDacCheckIndex = 9;
        file.wDacFullScaleMv = 3300;
        _CAMERA_SETTINGS& s = file.Settings;
        s.nExposureSteps = 100;
        s.nPeriodSteps = c.period;
        s.nGain = 2;
        s.nClockSpeed = 1;
        for (uint32_t k = 0; k < 4; ++k)
            for (uint32_t n = 0; n < 20; ++n) s.anDacSets[k][n] = 100 * k + n;
        auto run = [&]() -> uint32_t {
            switch (c.check) {
            case Check::P5: return f.cam.CameraCheckDACsP5();
            case Check::J5: return f.cam.CameraCheckDACsJ5();
            case Check::QV3: return f.cam.CameraCheckDACsQV3(c.openEnded);
            case Check::J3: return f.cam.CameraCheckDACsJ3();
            }
            return QV_ERR_FAILED;
        };
        const std::string what = std::to_string(c.model) + " period " + std::to_string(c.period);
        ASSERT_EQ(run(), uint32_t{QV_ERR_NONE}) << what;
        EXPECT_EQ(f.cam.m_Control.m_anDacCache[c.cacheEntry], c.value) << what;
        const size_t sent = f.fake.dacWrites.size() + f.fake.dataWrites.size();
        EXPECT_GE(sent, 1u) << what;
        if (!f.fake.dacWrites.empty()) {
            EXPECT_EQ(f.fake.dacWrites[0][c.word], c.value) << what;
        }
        ASSERT_EQ(run(), uint32_t{QV_ERR_NONE}) << what;
        EXPECT_EQ(f.fake.dacWrites.size() + f.fake.dataWrites.size(), sent) << what << ": unchanged, nothing sent";
    }
    // The J5's adjustment belongs to firmware 108-129 only.
    CameraObjectFixture f(11, 1280, 100);
    f.cam.m_Id.m_nFirmware = 130;
    EXPECT_EQ(f.cam.CameraCheckDACsJ5(), QV_ERR_NONE);
    EXPECT_TRUE(f.fake.dacWrites.empty());
}

// The J3 loads the ADC table of its state (slot 2 x gain + state) when the
// camera holds another; the same state again loads nothing.
TEST(DacCheck, J3LoadsTheAdcTableOfItsState) {
    CameraObjectFixture f(9, 100, 100);
    f.cam.m_Id.m_nFirmware = 150;
    _CAMERA_FILE& file = f.File();
    file.nClocksPerRow = 10;
    file.nClockDivider = 1;
    file.wDacCheckIndex = 9;
    file.Settings.nExposureSteps = 100;
    file.Settings.nPeriodSteps = 1000;  // long: state 1
    file.Settings.nGain = 1;
    for (uint32_t slot = 0; slot < 8; ++slot) {
        ASSERT_TRUE(f.cam.m_Cal.m_apAdcOffsetBuf[slot].Allocate(100));
        std::memset(f.cam.m_Cal.m_apAdcOffsetBuf[slot].Data(), static_cast<int>(10 + slot), 100);
    }
    ASSERT_EQ(f.cam.CameraCheckDACsJ3(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.adcWrites.size(), 1u);
    EXPECT_EQ(f.fake.adcWrites[0], std::vector<uint8_t>(100, 13)) << "slot 2 x 1 + 1";
    EXPECT_EQ(f.cam.m_Control.m_nAdcState, 1);
    ASSERT_EQ(f.cam.CameraCheckDACsJ3(), QV_ERR_NONE);
    EXPECT_EQ(f.fake.adcWrites.size(), 1u);
    file.Settings.nPeriodSteps = 2000;  // short: state 0
    ASSERT_EQ(f.cam.CameraCheckDACsJ3(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.adcWrites.size(), 2u);
    EXPECT_EQ(f.fake.adcWrites[1], std::vector<uint8_t>(100, 12));
    EXPECT_EQ(f.cam.m_Control.m_nAdcState, 0);
    // A refused transfer keeps the state for the next try (over Ethernet: on
    // USB the table read back decides).
    f.cam.m_Id.m_nInterface = 1;
    f.fake.failing.insert("PoWriteADCMemory");
    file.Settings.nPeriodSteps = 1000;
    EXPECT_EQ(f.cam.CameraCheckDACsJ3(), QV_ERR_PORT);
    EXPECT_EQ(f.cam.m_Control.m_nAdcState, 0);
}

// A QV4 (model 2) keeps two bytes per column; slots are the tables allocated.
TEST(AdcMemory, SlotAndSizeAreCheckedAgainstTheTablesKept) {
    CameraObjectFixture f(2, 100, 64);
    f.cam.m_Id.m_nFirmware = 30;
    ASSERT_TRUE(f.cam.m_Cal.m_apAdcOffsetBuf[0].Allocate(200));
    std::memset(f.cam.m_Cal.m_apAdcOffsetBuf[0].Data(), 7, 200);
    struct Case {
        int slot;
        uint32_t size;
        QV_ERROR result;
    };
    constexpr Case kCases[] = {
        {0, 200, QV_ERR_NONE},          {0, 201, QV_ERR_BAD_PARAMETER},      {0, 4096, QV_ERR_BAD_PARAMETER},
        {1, 10, QV_ERR_BAD_PARAMETER},  // not allocated
        {12, 10, QV_ERR_BAD_PARAMETER}, {15, 10, QV_ERR_BAD_PARAMETER},      {16, 10, QV_ERR_BAD_PARAMETER},
        {-2, 10, QV_ERR_BAD_PARAMETER}, {1000000, 10, QV_ERR_BAD_PARAMETER},
    };
    for (const Case& c : kCases) {
        for (const int write : {0, 1}) {
            std::vector<uint8_t> data(4096, 1);
            EXPECT_EQ(f.cam.ReadWriteADCMemory(write, data.data(), c.size, c.slot), c.result)
                << "slot " << c.slot << " size " << c.size << " write " << write;
        }
    }
    // A read of slot 0 gives the table kept (the write above made it 1s).
    std::vector<uint8_t> out(200, 0);
    ASSERT_EQ(f.cam.ReadWriteADCMemory(0, out.data(), 200, 0), QV_ERR_NONE);
    EXPECT_EQ(out, std::vector<uint8_t>(200, 1));
    EXPECT_EQ(f.cam.ReadWriteADCMemory(0, nullptr, 200, 0), QV_ERR_BAD_PARAMETER);
}

TEST(AdcMemory, AnAllZeroTableForTheCameraDoesNothing) {
    CameraObjectFixture f(2, 100, 64);
    f.cam.m_Id.m_nFirmware = 30;
    std::vector<uint8_t> zero(200, 0);
    EXPECT_EQ(f.cam.ReadWriteADCMemory(1, zero.data(), 200, -1), QV_ERR_NONE);
    EXPECT_TRUE(f.fake.calls.empty());
    std::vector<uint8_t> table(200, 3);
    EXPECT_EQ(f.cam.ReadWriteADCMemory(1, table.data(), 200, -1), QV_ERR_NONE);
    ASSERT_EQ(f.fake.adcWrites.size(), 1u);
    EXPECT_EQ(f.fake.adcWrites[0], table);
}

// USB transfers of the camera's table are read back: a write is repeated
// while the table differs, a read until two reads agree.
TEST(AdcMemory, UsbTransfersAreReadBack) {
    CameraObjectFixture f(3, 100, 64);
    f.cam.m_Id.m_nFirmware = 30;
    std::vector<uint8_t> table(100, 9);
    ASSERT_EQ(f.cam.ReadWriteADCMemory(1, table.data(), 100, -1), QV_ERR_NONE);
    EXPECT_EQ(f.fake.adcWrites.size(), 1u);
    EXPECT_EQ(f.fake.adcReads, 1);
    // The long exposure around the transfer: exposure registers, counters,
    // the open-ended start, then the exposure registers again.
    EXPECT_GE(f.fake.dataWrites.size(), 5u);

    std::vector<uint8_t> out(100, 0);
    f.fake.adcReads = 0;
    ASSERT_EQ(f.cam.ReadWriteADCMemory(0, out.data(), 100, -1), QV_ERR_NONE);
    EXPECT_EQ(out, table);
    EXPECT_EQ(f.fake.adcReads, 2) << "one into the scratch copy, one that agrees";
    f.fake.failing.insert("PoReadADCMemory");
    EXPECT_EQ(f.cam.ReadWriteADCMemory(0, out.data(), 100, -1), QV_ERR_PORT);
    // A held camera table is not touched.
    f.cam.m_Control.m_bAdcWriteHold = 1;
    f.fake.adcWrites.clear();
    EXPECT_EQ(f.cam.ReadWriteADCMemory(1, table.data(), 100, -1), QV_ERR_NONE);
    EXPECT_TRUE(f.fake.adcWrites.empty());
}

TEST(AdcMemory, ResetReadsTheCameraTableAgain) {
    CameraObjectFixture f(2, 100, 64);
    f.cam.m_Id.m_nFirmware = 30;
    f.fake.adcMemory.assign(200, 4);
    std::vector<uint8_t> out(300, 0);
    ASSERT_EQ(f.cam.ResetADCMemory(out.data(), 300), QV_ERR_NONE);
    EXPECT_EQ(f.fake.resets, 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 200), std::vector<uint8_t>(200, 4));
    EXPECT_EQ(out[200], 0) << "two bytes a column of 100, no more";
    CameraObjectFixture old(2, 100, 64);
    old.cam.m_Id.m_nFirmware = 20;
    EXPECT_EQ(old.cam.ResetADCMemory(out.data(), 300), QV_ERR_NOT_SUPPORTED);
    CameraObjectFixture none(27, 100, 64);
    none.cam.m_Id.m_nFirmware = 200;
    EXPECT_EQ(none.cam.ResetADCMemory(out.data(), 300), QV_ERR_NOT_SUPPORTED);
}

TEST(ResizeRegisters, ValuesOfASizeAndNothingForASideBelow2) {
    CameraObjectFixture f(27, 2560, 1440);
    f.cam.SendResizeRegisters(1920, 1080);
    const std::vector<FakePort::RegisterWrite> expected = {{688, 1920}, {692, 1079}, {696, 272}, {700, 485}};
    EXPECT_EQ(f.fake.registerWrites, expected);
    for (const auto& [w, h] : {std::pair{1u, 1080u}, std::pair{1920u, 1u}, std::pair{0u, 0u}, std::pair{1920u, 0u}}) {
        CameraObjectFixture g(27, 2560, 1440);
        g.cam.SendResizeRegisters(w, h);
        EXPECT_TRUE(g.fake.registerWrites.empty()) << w << " x " << h;
    }
    // The smallest size with a step: 0x7FE00 / 1.
    CameraObjectFixture g(27, 2560, 1440);
    g.cam.SendResizeRegisters(2, 2);
    EXPECT_EQ(g.fake.registerWrites,
              (std::vector<FakePort::RegisterWrite>{{688, 2}, {692, 1}, {696, 0x7FE00}, {700, 0x7FE00}}));
}

// The sync-in edge mirrored by the polarity; some P cameras read it reversed.
TEST(RegisterRoutines, SyncInPolarityAndDebounce) {
    struct Case {
        uint32_t model, firmware, serial, mode, inverted;
        uint32_t sent;
    };
    constexpr Case kCases[] = {
        {27, 150, 1, 1, 0, 1}, {27, 150, 1, 1, 1, 2},         {27, 150, 1, 2, 1, 1}, {27, 150, 1, 3, 1, 4},
        {27, 150, 1, 4, 1, 3}, {27, 150, 1, 5, 1, 5},         {18, 120, 1, 1, 0, 2}, {18, 128, 1, 3, 1, 3},
        {18, 129, 1, 3, 0, 3}, {20, 100, 209100481, 2, 0, 1},  // the one camera whose unit reads the other way
        {27, 125, 1, 1, 0, 1},                                 // not a P camera
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 1024);
        f.cam.m_Id.m_nFirmware = c.firmware;
        f.cam.m_Id.m_nSerialNo = c.serial;
        _CAMERA_SETTINGS s{};
        s.nSyncInCfg = c.mode;
        s.bSyncInInv = c.inverted;
        f.cam.SetSyncInPolarity(s);
        EXPECT_EQ(s.nSyncInCfg, c.sent) << c.model << " fw " << c.firmware << " mode " << c.mode;
    }
    CameraObjectFixture f(27, 1280, 1024);
    for (uint32_t mode = 0; mode <= 8; ++mode) {
        _CAMERA_SETTINGS s{};
        s.nSyncInCfg = mode;
        s.nSyncInDeb = 9;
        f.cam.SetSyncInDebounce(s);
        EXPECT_EQ(s.nSyncInDeb, mode >= 5 && mode <= 7 ? 0u : 9u) << mode;
    }
}

TEST(RegisterRoutines, FilterRegisterAndItsPipelineBit) {
    struct Case {
        uint32_t colour, format, level;
        uint32_t value;
        bool on;
    };
    constexpr Case kCases[] = {
        {0, 0, 0, 100, false}, {0, 0, 3, (4u << 16) + 100, true}, {0, 0, 7, 100, true}, {0, 0, 8, 100, true},
        {1, 1, 3, 100, false}, {1, 2, 3, (4u << 16) + 100, true},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(27, 2560, 1440);
        f.cam.m_Id.m_bNewGen = 1;
        f.cam.m_Id.m_bColor = c.colour;
        _CAMERA_SETTINGS s{};
        s.nImgFormat = c.format;
        s.nGaussFlt = c.level;
        s.nCiThr = 100;
        s.nPipeFlags = c.on ? 0 : 1u << 21;
        f.cam.WriteFilteringRegisters(s);
        EXPECT_EQ(f.fake.registerWrites, (std::vector<FakePort::RegisterWrite>{{744, c.value}})) << c.level;
        EXPECT_EQ((s.nPipeFlags >> 21) & 1u, c.on ? 1u : 0u) << c.level;
    }
    // The old generation and the TR-M cameras have no such register.
    for (const uint32_t model : {27u, 37u}) {
        CameraObjectFixture f(model, 2560, 1440);
        f.cam.m_Id.m_bNewGen = model == 37 ? 1 : 0;
        _CAMERA_SETTINGS s{};
        f.cam.WriteFilteringRegisters(s);
        EXPECT_TRUE(f.fake.registerWrites.empty()) << model;
    }
}

// Background gains per gain level: the Z cameras keep levels 1 and 2, the D3
// levels 1-3, every other camera one value.
TEST(RegisterRoutines, BackgroundGainPerLevelAndItsRegister) {
    struct Case {
        uint32_t model, level, gain;
    };
    constexpr Case kCases[] = {
        {27, 0, 1000}, {27, 1, 1101}, {27, 2, 1102}, {27, 3, 1000}, {6, 3, 1103},
        {6, 4, 1000},  {37, 1, 1000}, {10, 1, 1000}, {46, 2, 1102},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 1024);
        f.File().nBkgGain = 1000;
        f.cam.m_Sensor.m_anBkgGain[0] = 1101;
        f.cam.m_Sensor.m_anBkgGain[1] = 1102;
        f.cam.m_Sensor.m_anBkgGain[2] = 1103;
        _CAMERA_SETTINGS s{};
        s.nGain = c.level;
        EXPECT_EQ(f.cam.BackgroundGainValue(&s), c.gain) << c.model << " level " << c.level;
        f.Settings().nGain = c.level;
        f.cam.SetBackgroundGainValue(2000);
        EXPECT_EQ(f.cam.BackgroundGainValue(&s), 2000u) << c.model << " level " << c.level;
    }
    // Register 712 up to firmware 166, 711 above; gain << 16 (<< 18 on the J6)
    // plus the sensor type's DCS offset, bit 31 set.
    struct RegCase {
        uint32_t model, sensorType, firmware, flag;
        std::vector<FakePort::RegisterWrite> writes;
    };
    const RegCase kRegCases[] = {
        {27, 13, 166, 0, {{712, 0x80000000u + (1000u << 16) + 240}}},
        {27, 13, 167, 0, {{711, 0x80000000u + (1000u << 16) + 240}}},
        {27, 13, 167, 1, {}},  // the flag asks for the old register only
        {21, 10, 120, 0, {{712, 0x80000000u + (1000u << 18) + 0}}},
        {10, 8, 120, 0, {{712, 0x80000000u + (1000u << 16) + 192}}},
        {27, 5, 150, 0, {{712, 0x80000000u + (1000u << 16) + 0}}},
        {27, 4, 150, 0, {}},  // a sensor type without an offset
    };
    for (const RegCase& c : kRegCases) {
        CameraObjectFixture f(c.model, 1280, 1024);
        f.cam.m_Id.m_bNewGen = 1;
        f.cam.m_Id.m_nSensorType = c.sensorType;
        f.cam.m_Id.m_nFirmware = c.firmware;
        f.File().nBkgGain = 1000;
        f.cam.WriteBkgGainAndDCSOffset(static_cast<int>(c.flag));
        EXPECT_EQ(f.fake.registerWrites, c.writes) << c.model << " type " << c.sensorType << " fw " << c.firmware;
    }
}

TEST(RegisterRoutines, ForwardersAndTheirResults) {
    CameraObjectFixture f(27, 1280, 1024);
    uint32_t value = 5;
    EXPECT_EQ(f.cam.ReadWriteSensorRegister(1, 300, &value), QV_ERR_NONE);
    value = 0;
    EXPECT_EQ(f.cam.ReadWriteSensorRegister(0, 300, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 5u);
    f.fake.failing.insert("PoReadRegister");
    EXPECT_EQ(f.cam.ReadWriteSensorRegister(0, 300, &value), QV_ERR_FAILED);

    // The data writer answers 1 when written.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(f.cam.Write(bytes, 4), 1u);
    f.fake.failing.insert("PoWriteData");
    EXPECT_EQ(f.cam.Write(bytes, 4), 0u);

    // The sensor block and the EEPROM under the lock.
    uint8_t block[256] = {};
    EXPECT_EQ(f.cam.ReadWriteSensorRegs(0, block, sizeof block), QV_ERR_NONE);
    EXPECT_EQ(f.cam.ReadWriteEEPROM(1, block, 16), QV_ERR_NONE);
    EXPECT_EQ(f.fake.locks, 2);
    EXPECT_EQ(f.fake.unlocks, 2);
    f.fake.failing.insert("PoReadWriteEEPROM");
    EXPECT_EQ(f.cam.ReadWriteEEPROM(1, block, 16), QV_ERR_PORT);
    EXPECT_EQ(f.fake.unlocks, 3);
    f.fake.lockScript = FakePort::LockScript::TimeOut;
    const size_t calls = f.fake.calls.size();
    EXPECT_EQ(f.cam.ReadWriteSensorRegs(1, block, sizeof block), QV_ERR_PORT);
    EXPECT_EQ(f.cam.ReadWriteEEPROM(1, block, 16), QV_ERR_PORT);
    EXPECT_EQ(f.fake.calls.size(), calls + 2) << "two lock attempts, nothing else";
    EXPECT_EQ(f.fake.unheldUnlocks, 0);
}

TEST(RegisterRoutines, RecorderDiskAddresses) {
    struct Case {
        uint64_t in;
        int toDevice;
        uint64_t out;
    };
    constexpr Case kCases[] = {
        {0x5000000, 0, 0},
        {0x5000001, 0, 1},
        {0, 1, 0x5000000},
        {0x4FFFFFF, 0, 0},
        {0x1FB000000, 1, 0x200000000},
        {0x200000000, 0, 0x1FB000000},
    };
    CameraObjectFixture f(27, 1280, 1024);
    for (const Case& c : kCases) {
        uint32_t lo = static_cast<uint32_t>(c.in), hi = static_cast<uint32_t>(c.in >> 32);
        f.cam.ConvertSSDAddress(lo, hi, c.toDevice);
        EXPECT_EQ(uint64_t{hi} << 32 | lo, c.out) << std::hex << c.in;
    }
}

// The resizer's input: the J6 of the new generation with an index above 1
// scales from the binned window; the zoom route at 100 % writes nothing.
TEST(ResizeRegisters, RouteByFamily) {
    struct Case {
        uint32_t model, newGen, realSize, index, zoom;
        std::vector<FakePort::RegisterWrite> writes;
    };
    const Case kCases[] = {
        {21, 1, 0, 2, 100, {{688, 1280}, {692, 1023}, {696, 409}, {700, 512}}},
        {21, 0, 0, 2, 100, {}},  // the old J6: the zoom route, unzoomed
        {21, 1, 1, 2, 100, {}},  // real size: the zoom route
        {21, 1, 0, 1, 100, {}},  // index 1: the zoom route
        {10, 0, 0, 0, 100, {}},
        {37, 1, 0, 0, 100, {}},  // the TR-M cameras have no resizer registers
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 1024);
        f.cam.m_Id.m_bNewGen = c.newGen;
        f.File().bRealSize = c.realSize;
        f.Settings().nHdRoi = c.index;
        f.Settings().nImgZoom = c.zoom;
        f.cam.WriteResizeRegisters();
        EXPECT_EQ(f.fake.registerWrites, c.writes)
            << c.model << " gen " << c.newGen << " I " << c.realSize << " index " << c.index;
    }
}

// After a write in the time-code modes: the sync end e = period - margin - W29
// - W18 - 2, and the exposure end no later than e.
TEST(IrigRegisters, SyncAndExposureEnds) {
    for (const uint32_t mode : {0u, 4u, 5u, 6u, 7u, 8u}) {
        CameraObjectFixture f(27, 2560, 1440);
        _CAMERA_FILE& file = f.File();
        file.nIrigSyncOffset = 100;
        file.Settings.nSyncInCfg = mode;
        file.Settings.nPeriodSteps = 100000;
        file.Settings.nExposureSteps = 200000;
        StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[4 * 29], 3);
        StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[4 * 18], 2);
        f.cam.CorrectIRIGSyncRegisters();
        const bool timeCode = mode >= 5 && mode <= 7;
        const std::vector<FakePort::RegisterWrite> expected =
            timeCode ? std::vector<FakePort::RegisterWrite>{{320, 99893}, {332, 99893}}
                     : std::vector<FakePort::RegisterWrite>{};
        EXPECT_EQ(f.fake.registerWrites, expected) << mode;
    }
}

// A refused clock change leaves the clock, the steps and the background gain
// as they were, and the DACs not re-armed.
TEST(ClockSpeed, ARefusedChangeChangesNothing) {
    CameraObjectFixture f(11, 1280, 1024);
    f.File().nSensorVariant = 1;
    f.Resolve();
    f.cam.m_Sensor.m_anClockMul[2] = 3;
    f.cam.m_Sensor.m_anClockDiv[2] = 4;
    f.File().nClockHz = 90000000;
    f.File().nBkgGain = 1000;
    f.Settings().nClockSpeed = 2;
    f.Settings().nExposureSteps = 77;
    f.fake.failing.insert("PoWriteClockSpeed");
    f.cam.WriteClockSpeedRegisters(&f.Settings());
    EXPECT_EQ(f.File().nClockHz, 90000000u);
    EXPECT_EQ(f.File().nBkgGain, 1000u);
    EXPECT_EQ(f.Settings().nExposureSteps, 77u);
    EXPECT_EQ(f.cam.m_Control.m_bWriteDACs, 0u);
    EXPECT_EQ(f.cam.m_Control.m_nClockSpeedIdx, 100u);
    // Accepted: 3 x 200 MHz / 4, the gain of choice 2, the steps from the ns values.
    f.fake.failing.clear();
    f.Settings().nExposureNs = 1000;
    f.cam.WriteClockSpeedRegisters(&f.Settings());
    EXPECT_EQ(f.File().nClockHz, 150000000u);
    EXPECT_EQ(f.cam.m_Id.m_nItemClockHz, 150000000u);
    EXPECT_EQ(f.File().nBkgGain, 1237u);
    EXPECT_EQ(f.cam.m_Control.m_nClockSpeedIdx, 2u);
}

// A Z camera above firmware 170 whose gain sets are all equal tells the camera
// so (register 4369); one differing byte in set 3 leaves it unwritten.
TEST(OpenCorrections, EqualGainSetsAreAnnouncedOnce) {
    for (const bool differs : {false, true}) {
        CameraObjectFixture f(27, 2560, 1440);
        f.cam.m_Id.m_nFirmware = 171;
        _CAMERA_SETTINGS& d = f.cam.m_Settings.m_DefSettings;
        for (auto& set : d.anDacSets)
            for (uint32_t i = 0; i < 20; ++i) set[i] = 1000 + i;
        for (auto& set : d.anDacExSets) set[5] = 0x1234, set[6] = 0x5678;
        if (differs) d.anDacSets[3][19] ^= 0x100;
        f.cam.CorrectCameraRegsAndDACs();
        bool wrote4369 = false;
        for (const auto& r : f.fake.registerWrites) wrote4369 |= r.reg == 4369;
        EXPECT_EQ(wrote4369, !differs);
        EXPECT_EQ(f.cam.m_Sensor.m_bDacSetsEqual, differs ? 0u : 1u);
        EXPECT_EQ(f.fake.sensorRegWrites.size(), differs ? 0u : 2u);
        if (!differs) {
            EXPECT_EQ(LoadLE32(&f.fake.sensorRegWrites[0][0]) & 1u, 1u);
            EXPECT_EQ(LoadLE32(&f.fake.sensorRegWrites[1][0]) & 1u, 0u);
            EXPECT_EQ(LoadLE32(&f.fake.sensorRegWrites[1][240]), 0x56781234u);
        }
    }
}

TEST(OpenCorrections, ExtendedWordsFromSensorWord60WhereTheDefaultsLeaveThem0) {
    CameraObjectFixture f(30, 2560, 1600);
    f.cam.m_Id.m_nFirmware = 200;
    StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[240], 0xAAAA5555);
    f.cam.m_Settings.m_DefSettings.anDacExSets[1][5] = 9;
    f.cam.CorrectCameraRegsAndDACs();
    const _CAMERA_SETTINGS& d = f.cam.m_Settings.m_DefSettings;
    EXPECT_EQ(d.anDacExSets[0][5], 0x5555u);
    EXPECT_EQ(d.anDacExSets[0][6], 0xAAAAu);
    EXPECT_EQ(f.Settings().anDacExSets[2][6], 0xAAAAu);
    EXPECT_EQ(d.anDacExSets[1][5], 9u);
    EXPECT_EQ(d.anDacExSets[1][6], 0u);
}

// The clock-speed choice equal to the last one, with the DAC write not armed,
// writes nothing.
TEST(ClockSpeed, AnUnchangedChoiceWritesNothing) {
    CameraObjectFixture f(11, 1280, 1024);
    f.File().nSensorVariant = 1;
    f.Resolve();
    f.cam.m_Sensor.m_anClockMul[1] = 3;
    f.cam.m_Sensor.m_anClockDiv[1] = 4;
    f.Settings().nClockSpeed = 1;
    f.cam.m_Control.m_nClockSpeedIdx = 1;
    f.cam.WriteClockSpeedRegisters(&f.Settings());
    EXPECT_TRUE(f.fake.clockWrites.empty());
    f.cam.m_Control.m_nClockSpeedIdx = 100;
    f.cam.WriteClockSpeedRegisters(&f.Settings());
    ASSERT_EQ(f.fake.clockWrites.size(), 1u);
    EXPECT_EQ(f.File().nClockHz, 150000000u);  // 3 x 200 MHz / 4
    EXPECT_EQ(f.cam.m_Control.m_nClockSpeedIdx, 1u);
    EXPECT_EQ(f.cam.m_Control.m_bWriteDACs, 1u);
}

// The shutter row of a frame whose read-out runs into the next exposure: the
// row time and delays come from the camera; no row outside the frame. Period
// 1000 steps, a frame of 100 rows read in 100 x W4 steps.
TEST(ShutterLine, RowTimeOf0OrDelaysBeyondThePeriodPlaceNoLine) {
    struct Case {
        uint32_t model, sensorType, w4, w18, exposure;
        int32_t row;
    };
    // The J4 (model 10, sensor type 8) reads its frame in 100 x 10 clocks
    // in 50 x W4 steps, the Z9 (27) in 100 x W4; the J6 (21) adds steps for
    // the width, so its read-out takes time even with W4 = 0.
    constexpr Case kCases[] = {
        {10, 8, 0, 0, 900, -2},     // no row time
        {21, 10, 0, 0, 900, -2},    // the J6 reads by its width even then
        {27, 0, 0, 0, 1001, -2},    //
        {27, 0, 10, 200, 900, -2},  // the delays end after the period
        {10, 8, 10, 200, 999, -2},  // the same on a J4, whose early rows would read as row 0
        {27, 0, 1, 0, 901, -2},     // r = 99: row 100 of a frame of 100 rows
        {27, 0, 1, 0, 902, 99},     // r = 98: the last row, r - DR + 1
        {27, 0, 10, 0, 900, 11},    // r = (1000 - 900) / 10 = 10
        {10, 8, 10, 0, 900, 12},    // the J4's row pairs: 2r - 8
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 2560, 100);
        f.cam.m_Id.m_nSensorType = c.sensorType;
        _CAMERA_FILE& file = f.File();
        file.nClocksPerRow = 10;
        file.nClockDivider = 1;
        file.nClockHz = 100000000;
        file.Settings.nPeriodSteps = 1000;
        file.Settings.nExposureSteps = c.exposure;
        StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[16], c.w4);
        StoreLE32(&f.cam.m_Sensor.m_abSensorRegs[72], c.w18);
        f.cam.WriteShutterLineRegister(100);
        EXPECT_EQ(f.cam.m_Control.m_nShutterRow, c.row) << c.model << ": " << c.w4 << " " << c.w18 << " " << c.exposure;
    }
}

}  // namespace
