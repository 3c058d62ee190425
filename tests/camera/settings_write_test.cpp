// Settings written to a camera object standing on the fake port: the record
// or register words the port receives, the caller's record afterwards, the
// reset, and the port lock on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;
using qvtest::FakePort;
using Words = std::vector<uint16_t>;

// Settings-record offsets the binary write changes on the way out.
constexpr size_t kOffBrocLen = 432, kOffSyncOut = 476, kOffBrocTotLen = 548;

// A QV7 (model 5) with the read-out constants of the register-word examples:
// 512 rows, exposure 1000 and period 5000 steps, hardware revision 1.
void SetUpQv7(CameraObjectFixture& f, uint32_t exposure, uint32_t period) {
    f.cam.m_Id.m_nHwRevision = 1;
    f.cam.m_Id.m_nFirmware = 10;
    _CAMERA_FILE& file = f.File();
    file.nReg50Value = 0x11;
    file.nReg51Value = 0x22;
    file.nReg30Value = 0x33;
    file.nClockHz = 50000000;
    file.nClockDivider = 1;
    file.nClocksPerRow = 1;
    file.Settings.nExposureSteps = exposure;
    file.Settings.nPeriodSteps = period;
    f.Resolve();
}

void ExpectLockBalanced(const FakePort& fake) {
    EXPECT_EQ(fake.locks, fake.unlocks);
    EXPECT_EQ(fake.unheldUnlocks, 0);
    EXPECT_FALSE(fake.Held());
}

TEST(SettingsWrite, Qv7ListBeginsWithTheSensorRegistersAndCarriesTheExposure) {
    CameraObjectFixture f(5, 1280, 512);
    SetUpQv7(f, 1000, 5000);
    ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dataWrites.size(), 1u);
    EXPECT_EQ(f.fake.dataWrites[0].which, 0) << "the second data writer";
    const Words w = f.fake.dataWrites[0].Words();
    ASSERT_GE(w.size(), 7u);
    EXPECT_EQ(w[0], 0x5011);
    EXPECT_EQ(w[1], 0x5122);
    EXPECT_EQ(w[2], 0x3033);
    // Registers 0x04-0x07: 5000 - 2 - 1000 = 3998 = 0x0F9E.
    EXPECT_EQ(Words(w.begin() + 3, w.begin() + 7), (Words{0x049E, 0x050F, 0x0600, 0x0700}));
    ASSERT_EQ(f.fake.frameSizes.size(), 1u);
    EXPECT_EQ(f.fake.frameSizes[0].width, 1280u);
    EXPECT_EQ(f.fake.frameSizes[0].height, 512u);
    ExpectLockBalanced(f.fake);
}

// The text-protocol transports turn the record into many commands: the write
// holds the port lock like every other family's, so that no other transaction
// of the driver runs inside it.
TEST(SettingsWrite, TextProtocolRecordPassesThroughUnderTheLock) {
    for (const uint32_t model : {12u, 15u}) {
        CameraObjectFixture f(model, 1024, 1024);
        f.Settings().nRoiX = 8;
        const _CAMERA_SETTINGS before = f.Settings();
        ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE) << model;
        ASSERT_EQ(f.fake.dataWrites.size(), 1u);
        ASSERT_EQ(f.fake.dataWrites[0].bytes.size(), sizeof(_CAMERA_SETTINGS));
        EXPECT_EQ(std::memcmp(f.fake.dataWrites[0].bytes.data(), &before, sizeof before), 0);
        EXPECT_EQ(f.fake.locks, 1) << model;
        ExpectLockBalanced(f.fake);
        f.fake.failing.insert("PoWriteData");
        EXPECT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_PORT) << model;
        ExpectLockBalanced(f.fake);
    }
}

// A lock not had within its wait: nothing is sent and nothing released, on
// every family that takes it.
TEST(SettingsWrite, ALockNeverObtainedSendsNothingAndReleasesNothing) {
    for (const auto script : {FakePort::LockScript::TimeOut, FakePort::LockScript::Fail}) {
        for (const uint32_t model : {5u, 10u, 27u, 12u, 15u}) {
            CameraObjectFixture f(model, 1280, 512);
            SetUpQv7(f, 1000, 5000);
            f.cam.m_Control.m_bWriteDACs = 1;
            f.fake.lockScript = script;
            EXPECT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_PORT) << model;
            EXPECT_TRUE(f.fake.dataWrites.empty()) << model;
            EXPECT_TRUE(f.fake.dacWrites.empty()) << model;
            EXPECT_TRUE(f.fake.registerWrites.empty()) << model;
            EXPECT_EQ(f.fake.unlocks + f.fake.unheldUnlocks, 0) << model;
            for (const std::string& call : f.fake.calls) EXPECT_NE(call, "PoUnlock") << model;
        }
    }
    // Held by another thread of the camera: the wait runs out, the lock stays theirs.
    CameraObjectFixture f(27, 1280, 512);
    f.fake.HoldLockElsewhere();
    EXPECT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_PORT);
    EXPECT_TRUE(f.fake.Held());
    EXPECT_EQ(f.fake.unheldUnlocks, 0);
    EXPECT_TRUE(f.fake.dataWrites.empty());
    f.fake.ReleaseLockElsewhere();
}

// Every outcome: the write done, a step refused, or the lock never had (its
// wait ran out, or the plug-in could not take it); a lock not had is not
// released either.
TEST(SettingsWrite, LockBalancesOnEveryOutcome) {
    using Lock = FakePort::LockScript;
    struct Case {
        uint32_t model;
        const char* failing;  // a port entry that refuses, or nothing
        QV_ERROR result;
        bool dacsRefused;  // the DAC set did not go out
        Lock lock = Lock::Wait;
    };
    const Case kCases[] = {
        {5, nullptr, QV_ERR_NONE, false},
        {5, "PoWriteData", QV_ERR_PORT, true},  // the register-word cameras' DAC chips go by data writes
        {27, nullptr, QV_ERR_NONE, false},
        {27, "PoWriteData", QV_ERR_PORT, false},
        {27, "PoWriteDACs", QV_ERR_PORT, true},
        {10, "PoWriteDACs", QV_ERR_PORT, true},
        {27, "PoWriteRegister", QV_ERR_NONE, false},  // follow-up registers decide nothing
        {5, nullptr, QV_ERR_PORT, true, Lock::TimeOut},
        {27, nullptr, QV_ERR_PORT, true, Lock::TimeOut},
        {10, nullptr, QV_ERR_PORT, true, Lock::Fail},
        {27, nullptr, QV_ERR_PORT, true, Lock::Fail},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 512);
        SetUpQv7(f, 1000, 5000);
        f.cam.m_Control.m_bWriteDACs = 1;
        f.fake.lockScript = c.lock;
        if (c.failing != nullptr) f.fake.failing.insert(c.failing);
        EXPECT_EQ(f.cam.CameraWriteSettings(&f.Settings()), c.result) << c.model << " " << (c.failing ? c.failing : "");
        EXPECT_EQ(f.fake.locks, c.lock == Lock::Wait ? 1 : 0) << c.model;
        ExpectLockBalanced(f.fake);
        // A DAC set that did not go out is tried again at the next write.
        EXPECT_EQ(f.cam.m_Control.m_bWriteDACs, c.dacsRefused ? 1u : 0u) << c.model;
        if (c.dacsRefused) {
            EXPECT_TRUE(f.fake.dataWrites.empty()) << "nothing after a refused DAC set";
        }
    }
}

// The DAC set of the gain level goes out with its extended set; the
// re-adjustment cache restarts from it.
TEST(SettingsWrite, DacSetOfTheGainLevelAndTheCacheAfterIt) {
    struct Case {
        uint32_t model, variant, gain, clockChoice;
        uint32_t set;             // the set programmed
        uint32_t entry4, entry5;  // words in cache entries 4 and 5
    };
    constexpr Case kCases[] = {
        {27, 0, 2, 0, 2, 7, 0}, {27, 0, 3, 0, 3, 7, 0}, {27, 0, 4, 0, 0, 7, 0},
        {27, 0, 0, 0, 0, 7, 0}, {11, 1, 0, 1, 1, 7, 0},  // the J5 with a sensor variant: the set of the clock choice
        {11, 0, 3, 1, 3, 7, 0}, {2, 0, 1, 0, 1, 7, 13}, {1, 0, 2, 0, 2, 6, 0},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 1280, 512);
        SetUpQv7(f, 1000, 5000);
        f.File().nSensorVariant = c.variant;
        f.File().wDacFullScaleMv = 3300;
        f.Resolve();
        _CAMERA_SETTINGS& s = f.Settings();
        s.nGain = c.gain;
        s.nClockSpeed = c.clockChoice;
        for (uint32_t k = 0; k < 4; ++k) {
            for (uint32_t n = 0; n < 20; ++n) s.anDacSets[k][n] = 1000 * k + n;
            for (uint32_t n = 0; n < 8; ++n) s.anDacExSets[k][n] = 1000 * k + 500 + n;
        }
        f.cam.m_Control.m_anDacCache[0] = 77;
        f.cam.m_Control.m_bWriteDACs = 1;
        const std::string what = std::to_string(c.model) + " gain " + std::to_string(c.gain);
        ASSERT_EQ(f.cam.CameraWriteSettings(&s), QV_ERR_NONE) << what;
        EXPECT_EQ(f.cam.m_Control.m_bWriteDACs, 0u) << what;
        if (!f.fake.dacWrites.empty()) {
            const std::vector<uint32_t>& sent = f.fake.dacWrites[0];
            for (size_t i = 0; i < sent.size(); ++i)
                EXPECT_EQ(sent[i], 1000 * c.set + (i < 20 ? i : 500 + i - 20)) << what << " word " << i;
        }
        const uint32_t* cache = f.cam.m_Control.m_anDacCache;
        const uint32_t base = 1000 * c.set;
        EXPECT_EQ(cache[0], 77u) << what << ": Vref keeps its value";
        EXPECT_EQ(cache[1], base + 8) << what;
        EXPECT_EQ(cache[2], base + 12) << what;
        EXPECT_EQ(cache[3], base + 2) << what;
        EXPECT_EQ(cache[4], base + c.entry4) << what;
        EXPECT_EQ(cache[5], c.entry5 != 0 ? base + c.entry5 : 0u) << what;
    }
}

// Reset leaves a lock held elsewhere held: the settings write after the reset
// pulse waits for it and gives up; the camera is idle all the same.
TEST(SettingsWrite, ResetNeverReleasesALockItDoesNotHold) {
    CameraObjectFixture f(27, 1280, 512);
    f.cam.m_Acq.m_nCamState = QV_STATE_RECORDING;
    f.fake.HoldLockElsewhere();
    EXPECT_EQ(f.cam.Reset(), QV_ERR_PORT);
    EXPECT_TRUE(f.fake.Held());
    EXPECT_EQ(f.fake.unheldUnlocks, 0);
    for (const std::string& call : f.fake.calls) EXPECT_NE(call, "PoUnlock");
    EXPECT_EQ(f.fake.resets, 1);
    EXPECT_EQ(f.cam.m_Acq.m_nCamState.load(), static_cast<uint32_t>(QV_STATE_IDLE));
    f.fake.ReleaseLockElsewhere();

    // Free, it is taken once and released once; the DACs are armed and written.
    f.cam.m_Acq.m_nCamState = QV_STATE_RECORDING;
    EXPECT_EQ(f.cam.Reset(), QV_ERR_NONE);
    ExpectLockBalanced(f.fake);
    EXPECT_EQ(f.fake.dacWrites.size(), 1u);
    EXPECT_EQ(f.cam.m_Control.m_bWriteDACs, 0u);
    EXPECT_EQ(f.cam.m_Control.m_nAdcState, -1);
    EXPECT_EQ(f.cam.m_Acq.m_nCamState.load(), static_cast<uint32_t>(QV_STATE_IDLE));
}

// The register-word cameras' reset pulse: register 0xFE set, then cleared.
TEST(SettingsWrite, ResetPulseOfTheRegisterWordCameras) {
    CameraObjectFixture f(5, 1280, 512);
    SetUpQv7(f, 1000, 5000);
    ASSERT_EQ(f.cam.CameraReset(), QV_ERR_NONE);
    ASSERT_EQ(f.fake.dataWrites.size(), 2u);
    EXPECT_EQ(f.fake.dataWrites[0].Words(), Words{0xFE01});
    EXPECT_EQ(f.fake.dataWrites[1].Words(), Words{0xFE00});
    f.fake.failing.insert("PoWriteData");
    EXPECT_EQ(f.cam.CameraReset(), QV_ERR_PORT);
    CameraObjectFixture binary(27, 1280, 512);
    EXPECT_EQ(binary.cam.CameraReset(), QV_ERR_NONE);
    EXPECT_TRUE(binary.fake.dataWrites.empty());
}

TEST(SettingsWrite, MemoryCountersRefuseAFrameLengthOfZero) {
    CameraObjectFixture f(3, 1280, 512);
    SetUpQv7(f, 1000, 5000);
    f.Settings().nRoiHeight = 0;
    EXPECT_EQ(f.cam.CameraSetMemoryCounters(1, 0, 2500, 5), QV_ERR_BAD_PARAMETER);
    EXPECT_TRUE(f.fake.dataWrites.empty());
    EXPECT_EQ(f.cam.CameraSetMemoryCounters(1, 0, -1, -1), QV_ERR_NONE);
    EXPECT_EQ(f.fake.dataWrites.size(), 1u);
}

// The binary-protocol cameras get sensor coordinates, doubled burst lengths
// and a sync-out that follows a parameter; the caller reads back what it set,
// on every model and sub-model row.
TEST(SettingsWrite, CallersRecordReadsTheSameAfterAWriteOnEveryBinaryModel) {
    std::vector<uint32_t> models = {9, 10, 11};
    for (uint32_t m = 18; m <= 45; ++m) models.push_back(m);
    for (const uint32_t model : models) {
        for (uint32_t sub = 0; sub <= 5; ++sub) {
            for (const uint32_t realSize : {0u, 1u}) {
                CameraObjectFixture f(model, 1280, 1024);
                f.cam.m_Id.m_nSubModel = sub;
                f.cam.m_Id.m_nFirmware = 150;
                f.cam.m_Control.m_bSyncOutOverride = 1;
                _CAMERA_FILE& file = f.File();
                file.bRealSize = realSize;
                file.nClockHz = 100000000;
                file.nClockDivider = 1;
                _CAMERA_SETTINGS& s = file.Settings;
                s.nRoiX = 64;
                s.nRoiY = 32;
                s.nRoiWidth = 640;
                s.nRoiHeight = 480;
                s.nBinning = 1;
                s.nSyncOutCfg = 2;
                s.nExpMode = 3;
                s.nBrocLen = 10;
                s.nBrocTotLen = 40;
                s.nHdRoi = 2;
                f.Resolve();
                const std::string what =
                    std::to_string(model) + "/" + std::to_string(sub) + "/I" + std::to_string(realSize);
                ASSERT_EQ(f.cam.CameraWriteSettings(&s), QV_ERR_NONE) << what;
                EXPECT_EQ(s.nRoiX, 64u) << what;
                EXPECT_EQ(s.nRoiY, 32u) << what;
                EXPECT_EQ(s.nRoiWidth, 640u) << what;
                EXPECT_EQ(s.nRoiHeight, 480u) << what;
                EXPECT_EQ(s.nBinning, 1u) << what;
                EXPECT_EQ(s.nSyncOutCfg, 2u) << what;
                EXPECT_EQ(s.nBrocLen, 10u) << what;
                EXPECT_EQ(s.nBrocTotLen, 40u) << what;
                ExpectLockBalanced(f.fake);
                // What went out: the record in the camera's terms.
                ASSERT_EQ(f.fake.dataWrites.size(), 1u) << what;
                const std::vector<uint8_t>& sent = f.fake.dataWrites[0].bytes;
                ASSERT_EQ(sent.size(), sizeof(_CAMERA_SETTINGS)) << what;
                EXPECT_EQ(LoadLE32(&sent[kOffBrocLen]), 20u) << what;
                EXPECT_EQ(LoadLE32(&sent[kOffBrocTotLen]), 80u) << what;
                EXPECT_EQ(LoadLE32(&sent[kOffSyncOut]), 4u) << what;
                // The real sync-out follows as camera parameter 13.
                ASSERT_FALSE(f.fake.portParameterWrites.empty()) << what;
                EXPECT_EQ(f.fake.portParameterWrites[0], (std::pair<uint32_t, uint32_t>{13, 2})) << what;
                EXPECT_EQ(f.cam.m_Control.m_bSyncOutOverride, 0u) << what;
            }
        }
    }
}

// The window the camera receives, in sensor coordinates, by model row.
TEST(SettingsWrite, RecordCarriesTheSensorWindow) {
    constexpr size_t kOffRoi = 16, kOffBinning = 36, kOffFormat = 32, kOffDepth = 44, kOffStartLo = 540;
    struct Case {
        uint32_t model, sub, realSize, binning, x, y, width, height;
        uint32_t sentX, sentY, sentWidth, sentHeight, sentBinning;
        uint32_t darkCols;  // the camera object's dark columns afterwards (0: unchanged)
        const char* what;
    };
    const Case kCases[] = {
        {27, 0, 0, 0, 0, 0, 2560, 1440, 0, 0, 1920, 1080, 0, 0, "Z9 resized to real"},
        {29, 1, 0, 0, 0, 0, 3840, 2160, 0, 240, 2208, 1248, 0, 0, "Z5 resized to real"},
        // Width rule: 640 + 32 / (1 + 1), dark rows 6 added, binning kept.
        {40, 0, 1, 1, 64, 32, 640, 480, 64, 32, 656, 486, 1, 64, "J3S real size"},
        {40, 0, 1, 0, 64, 32, 1016, 480, 64, 32, 1024, 486, 0, 40, "J3S real size, 1016 wide"},
        // The old J4 bins 3 x 3 in the driver: the camera reads 3 x the window.
        {10, 0, 0, 2, 10, 10, 300, 200, 28, 28, 900, 600, 0, 0, "J4 unfolded"},
        {26, 0, 0, 1, 10, 10, 300, 200, 10, 10, 300, 200, 1, 0, "nothing on the 26"},
    };
    for (const Case& c : kCases) {
        CameraObjectFixture f(c.model, 4096, 3072);
        f.cam.m_Id.m_nSubModel = c.sub;
        f.cam.m_Sensor.m_nDarkRows = 6;
        f.cam.m_Sensor.m_nDarkCols = 0;
        _CAMERA_FILE& file = f.File();
        file.bRealSize = c.realSize;
        _CAMERA_SETTINGS& s = file.Settings;
        s.nRoiX = c.x;
        s.nRoiY = c.y;
        s.nRoiWidth = c.width;
        s.nRoiHeight = c.height;
        s.nBinning = c.binning;
        s.nImgFormat = 3;
        s.nPixDepth = 12;
        f.Resolve();
        ASSERT_EQ(f.cam.CameraWriteSettings(&s), QV_ERR_NONE) << c.what;
        ASSERT_EQ(f.fake.dataWrites.size(), 1u) << c.what;
        const uint8_t* sent = f.fake.dataWrites[0].bytes.data();
        EXPECT_EQ(LoadLE32(&sent[kOffRoi]), c.sentX) << c.what;
        EXPECT_EQ(LoadLE32(&sent[kOffRoi + 4]), c.sentY) << c.what;
        EXPECT_EQ(LoadLE32(&sent[kOffRoi + 8]), c.sentWidth) << c.what;
        EXPECT_EQ(LoadLE32(&sent[kOffRoi + 12]), c.sentHeight) << c.what;
        EXPECT_EQ(LoadLE32(&sent[kOffBinning]), c.sentBinning) << c.what;
        EXPECT_EQ(f.cam.m_Sensor.m_nDarkCols, c.darkCols) << c.what;
        if (c.model == 10) {
            // The old J4 reads 8-bit grey frames; the caller keeps its own.
            EXPECT_EQ(LoadLE32(&sent[kOffFormat]), 0u);
            EXPECT_EQ(LoadLE32(&sent[kOffDepth]), 8u);
        }
        EXPECT_EQ(s.nImgFormat, 3u) << c.what;
        EXPECT_EQ(s.nPixDepth, 12u) << c.what;
        EXPECT_EQ(LoadLE32(&sent[kOffStartLo]), 0u) << c.what;
    }
}

// Recording to the recorder disk: the start address goes out in the device form.
TEST(SettingsWrite, RecorderDiskStartAddressInTheDeviceForm) {
    for (const uint32_t mode : {0u, 1u, 2u, 3u, 4u, 5u}) {
        CameraObjectFixture f(27, 2560, 1440);
        f.Settings().nProp = mode;
        f.Settings().nStartAddrLo = 0x100;
        ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE);
        const bool disk = mode == 2 || mode == 3 || mode == 5;
        EXPECT_EQ(LoadLE32(&f.fake.dataWrites.at(0).bytes[540]), disk ? 0x5000100u : 0x100u) << mode;
        EXPECT_EQ(f.Settings().nStartAddrLo, 0x100u) << mode;
    }
}

// Once after open the sensor register block is read and written back unchanged.
TEST(SettingsWrite, SensorRegistersAreWrittenBackOnce) {
    CameraObjectFixture f(27, 1280, 1024);
    f.fake.sensorRegs[8] = 0x5A;
    ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE);
    ASSERT_EQ(f.fake.sensorRegWrites.size(), 1u);
    EXPECT_EQ(f.fake.sensorRegWrites[0], f.fake.sensorRegs);
    EXPECT_EQ(f.cam.m_Sensor.m_abSensorRegs[8], 0x5A);
    ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE);
    EXPECT_EQ(f.fake.sensorRegWrites.size(), 1u);
}

}  // namespace
