// The auto-exposure and motion-trigger units programmed by the camera object:
// the AE registers after a settings write, the motion-trigger start, and the
// luminance and exposure read back.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "camera/clock_steps.h"
#include "tests/camera/acquisition_port.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::AcquisitionPort;
using qvtest::CameraObjectFixture;
using Writes = std::vector<qvtest::FakePort::RegisterWrite>;

// Drives a COrvCamera through a fixture whose fake port records register writes and serves
// register reads, so the tests compare exact words and their order. Make builds the camera, sets
// its identity and clock, and attaches a port; a test then fills the settings and calls one camera
// method. Programming the exposure unit depends on a changed flag, which a completed write clears.
// The remaining tests cover the motion-trigger start sequence, luminance from a register or a
// measured sum, and exposure from the last frame's step count.
class AutoExposure : public testing::Test {
protected:
    // A new-generation camera with the AE unit, in real-size mode, 1280 x 1024,
    // at 100 MHz without divider (10 ns a step).
    void Make(uint32_t model, uint32_t firmware = 160) {
        // A new fixture brings a new fake port, so registers set and writes recorded before a
        // second Make in the same test do not carry over.
        fx_ = std::make_unique<CameraObjectFixture>(model, 1280, 1024);
        COrvCamera& cam = fx_->cam;
        cam.m_Id.m_nFirmware = firmware;
        cam.m_Id.m_bNewGen = 1;
        cam.m_Id.m_nHwVersion = 130;
        fx_->File().bRealSize = 1;
        fx_->File().nClockHz = 100'000'000;
        fx_->File().nClockDivider = 1;
        fx_->Resolve();
        port_ = std::make_unique<AcquisitionPort>(fx_->fake);
        cam.SetPort(&port_->Port());
    }
    // Members are destroyed in reverse order, port_ before fx_, so the camera has to drop its port
    // pointer first or it would be left pointing at a destroyed object. The check covers a test
    // that never called Make.
    void TearDown() override {
        if (fx_) fx_->cam.SetPort(nullptr);
    }
    COrvCamera& Cam() { return fx_->cam; }
    _CAMERA_SETTINGS& S() { return fx_->Settings(); }
    // Returns the first write to the register, so a test that programs the unit twice must clear
    // the record in between. A register never written fails the test but still returns 0, and the
    // remaining checks run.
    uint32_t Written(uint32_t reg) const {
        for (const auto& write : fx_->fake.registerWrites)
            if (write.reg == reg) return write.value;
        ADD_FAILURE() << "register " << reg << " not written";
        return 0;
    }

    std::unique_ptr<CameraObjectFixture> fx_;
    std::unique_ptr<AcquisitionPort> port_;
};

TEST_F(AutoExposure, TheAeUnitGetsItsClampedWindowThresholdsRangeAndControl) {
    Make(27);
    S().nAeEnable = 1;
    // Rows 1000 to 1099 pass the 1024-row limit by 76, hence the start at 924; the width of 2000
    // is cut to 1280.
    S().nAeRoiX = 0, S().nAeRoiY = 1000, S().nAeRoiWidth = 2000, S().nAeRoiHeight = 100;
    S().nAeReference = 128;
    S().nAeSpeed = 2;
    S().nAeMinExp = 1000;
    S().nAeMaxExp = 5000;
    S().nPeriodSteps = 1'000'000;
    EXPECT_EQ(Cam().CameraWriteAERegisters(), QV_ERR_NONE);
    // The window clamped into the ROI: 1280 wide at x 0, moved up to row 924.
    EXPECT_EQ(S().nAeRoiWidth, 1280u);
    EXPECT_EQ(S().nAeRoiY, 924u);
    // The start row sits above bit 12 with the column below it. The end word uses the same layout:
    // row 924 + 100 - 2 = 1022, column 0 + 1280 - 1 = 1279.
    EXPECT_EQ(Written(964), 924u << 12);
    EXPECT_EQ(Written(968), (1022u << 12) + 1279);
    EXPECT_EQ(Written(972), 1280u * 100 / 16);
    // The reference of 128 sits in the middle byte, between an upper threshold 4 above it and a
    // lower one 4 below.
    EXPECT_EQ(Written(976), (132u << 16) | (128u << 8) | 124u);
    EXPECT_EQ(Written(980), 200u) << "2000 ns, the shortest of the 12-bit form";
    EXPECT_EQ(Written(984), 500u) << "5000 ns";
    EXPECT_EQ(Written(960), 24u | 1u) << "speed 2";
    // The control word goes out last, after the window, thresholds and range it puts to use.
    EXPECT_EQ(fx_->fake.registerWrites.back(), (qvtest::FakePort::RegisterWrite{960, 25}));
    EXPECT_EQ(Cam().m_Control.m_bAeChanged, 0u);

    // Nothing changed since: nothing written.
    fx_->fake.registerWrites.clear();
    EXPECT_EQ(Cam().CameraWriteAERegisters(), QV_ERR_NONE);
    EXPECT_TRUE(fx_->fake.registerWrites.empty());
}

TEST_F(AutoExposure, AMinimumAboveTheMaximumTakesTheRecordsMaximumExposure) {
    Make(27);
    S().nAeEnable = 1;
    S().nAeRoiWidth = 256, S().nAeRoiHeight = 64;
    S().nAeMinExp = 5000;
    S().nAeMaxExp = 1000;
    S().nPeriodSteps = 1'000'000;
    EXPECT_EQ(Cam().CameraWriteAERegisters(), QV_ERR_NONE);
    EXPECT_EQ(Written(980), 500u) << "the minimum, 5000 ns";
    const uint32_t maximum = NS2Steps(100'000'000, 1, Cam().ComputeMaxExposure(&S()));
    // At 10 ns a step, the requested 1000 ns would have been 100 steps, below the minimum of 500.
    EXPECT_NE(Written(984), 100u) << "not the 1000 ns asked";
    uint32_t period = 0, exposure = 0;
    Cam().CameraGetRealPeriodAndExposure(period, exposure);
    // A maximum that reaches the period is held 500 steps, or 5000 ns, below it.
    EXPECT_EQ(Written(984), maximum < period ? maximum : period - 500);
}

TEST_F(AutoExposure, AnAeUnitOffKeepsTheWindowUnclampedAndTheControlWord18) {
    Make(27);
    S().nAeEnable = 0;
    S().nAeRoiY = 1000, S().nAeRoiWidth = 256, S().nAeRoiHeight = 100;
    EXPECT_EQ(Cam().CameraWriteAERegisters(), QV_ERR_NONE);
    // Rows 1000 to 1099 pass the sensor's 1024 here too, but with the unit off the setting stays
    // as given.
    EXPECT_EQ(S().nAeRoiY, 1000u);
    EXPECT_EQ(Written(964), 1000u << 12);
    EXPECT_EQ(Written(960), 18u);
    for (const auto& write : fx_->fake.registerWrites) EXPECT_NE(write.reg, 976u) << "no thresholds";
}

TEST_F(AutoExposure, CamerasWithoutTheUnitAreNotProgrammed) {
    Make(27);
    Cam().m_Id.m_nHwVersion = 123;
    EXPECT_EQ(Cam().CameraWriteAERegisters(), QV_ERR_NONE);
    EXPECT_TRUE(fx_->fake.registerWrites.empty());
    // The change stays pending, since no write took place.
    EXPECT_EQ(Cam().m_Control.m_bAeChanged, 1u);
}

TEST_F(AutoExposure, TheMotionTriggerStartsWithItsPulses) {
    Make(27);
    S().nMtCfg = 4;
    S().nMtThreshold = 400;
    // Threshold 100 gives 1024 further down; at that scale 400 would be 4096, and the word holds
    // 4095, the largest 12-bit value.
    const uint32_t value = (4095u << 4) + 0x1000C;
    // The status register reads 0: the arming pair is sent once more.
    Cam().SetMTConfigurationAndStart(&S());
    EXPECT_EQ(fx_->fake.registerWrites,
              (Writes{{928, value}, {928, value | 1}, {928, value}, {928, value | 1}, {928, value | 2}}));
    fx_->fake.registerWrites.clear();
    // A nonzero status shows the first arming pair was taken, so the repeat is left out.
    fx_->fake.registers[940] = 1;
    Cam().SetMTConfigurationAndStart(&S());
    EXPECT_EQ(fx_->fake.registerWrites, (Writes{{928, value}, {928, value | 1}, {928, value | 2}}));

    // Firmware 96 uses control register 768 and status register 780 in place of 928 and 940.
    Make(27, 96);
    S().nMtCfg = 1;
    S().nMtThreshold = 100;
    fx_->fake.registers[780] = 1;
    Cam().SetMTConfigurationAndStart(&S());
    EXPECT_EQ(fx_->fake.registerWrites, (Writes{{768, 1024u << 4}, {768, (1024u << 4) | 1}, {768, (1024u << 4) | 2}}));

    // This model carries the threshold from bit 16 up, sends bit 1 before bit 0, and does not
    // repeat the pair although no status was set.
    Make(37);
    S().nMtCfg = 2;
    S().nMtThreshold = 100;
    Cam().SetMTConfigurationAndStart(&S());
    const uint32_t tr = (1024u << 16) + 4;
    EXPECT_EQ(fx_->fake.registerWrites, (Writes{{928, tr}, {928, tr | 2}, {928, tr | 1}}));
}

TEST_F(AutoExposure, TheLuminanceIsReadOrMeasured) {
    Make(27, 140);
    S().nAeRoiWidth = 256, S().nAeRoiHeight = 64;
    fx_->fake.registers[1012] = 0x1234;
    EXPECT_EQ(Cam().CalculateAECurrentLuma(), 0x1234u);
    Make(37, 140);
    S().nAeRoiWidth = 256, S().nAeRoiHeight = 64;
    fx_->fake.registers[1012] = 0x1234;
    EXPECT_EQ(Cam().CalculateAECurrentLuma(), 0x34u) << "the TR-M cameras' low byte";
    // Older firmware measures the window's sum: 65536 x 16 / (256 x 64).
    Make(27, 120);
    S().nAeRoiWidth = 256, S().nAeRoiHeight = 64;
    fx_->fake.registers[940] = 65536;
    EXPECT_EQ(Cam().CalculateAECurrentLuma(), 64u);
    // The measuring path must give back every port lock it takes.
    EXPECT_EQ(fx_->fake.locks, fx_->fake.unlocks);
    Make(27, 140);
    S().nAeRoiWidth = 0;
    EXPECT_EQ(Cam().CalculateAECurrentLuma(), 0u) << "an empty window";
}

TEST_F(AutoExposure, TheExposureTheCameraChoseIsReadFromTheLastFrame) {
    struct Case {
        uint32_t steps, minNs, ns;
    };
    // A step is 10 ns: 1234 steps are 12340 ns, kept as they are with a 400 ns minimum but given
    // as 12000 with 600. Ten steps, 100 ns, rise to the minimum, while zero steps stay 0.
    constexpr Case kCases[] = {
        {1000, 600, 10000}, {1234, 600, 12000},  // rounded to whole microseconds above a 500 ns minimum
        {1234, 400, 12340}, {10, 600, 600},      // never below the minimum
        {0, 600, 0},
    };
    for (const Case& c : kCases) {
        Make(27);
        S().nAeEnable = 1;
        fx_->File().nMinExposureNs = c.minNs;
        Cam().m_LastFrame.m_nFrameAeSteps = c.steps;
        EXPECT_EQ(Cam().ReadAECurrentExposure(), c.ns) << c.steps << " steps";
    }
    Make(27);
    Cam().m_LastFrame.m_nFrameAeSteps = 1000;
    EXPECT_EQ(Cam().ReadAECurrentExposure(), 0u) << "AE off";
}

}  // namespace
