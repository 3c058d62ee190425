// The camera object's timing and frame-size methods: what its view carries and
// what the methods keep in the object.
#include <gtest/gtest.h>

#include <memory>

#include "camera/j6_periods.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"

namespace {

// Returns a model 21 camera with a 1504 x 1128 window. The model code and generation are set
// before ResolveTraits(), which works from them, so a later change to m_Id would need another
// call.
std::unique_ptr<COrvCamera> J6Camera(uint32_t newGen) {
    auto cam = std::make_unique<COrvCamera>();
    cam->m_Id.m_nModelCode = 21;
    cam->m_Id.m_bNewGen = newGen;
    cam->m_Settings.m_CamFile.Settings.nRoiWidth = 1504;
    cam->m_Settings.m_CamFile.Settings.nRoiHeight = 1128;
    cam->ResolveTraits();
    return cam;
}

TEST(CameraObjectTiming, ViewCarriesTheTimingMembers) {
    auto cam = std::make_unique<COrvCamera>();
    // Indexes 0 and 3 get different values, so a copy with a shifted index fails.
    cam->m_Sensor.m_anExpPhaseOfs[0] = 1;
    cam->m_Sensor.m_anExpPhaseOfs[3] = 4;
    cam->m_Sensor.m_bNoRateTables = 1;
    cam->m_Sensor.m_nPcxSpeedLimit = 77;
    cam->m_Id.m_bIrigInput = 1;
    const CameraView view = cam->View();
    EXPECT_EQ(view.expPhaseOfs[0], 1u);
    EXPECT_EQ(view.expPhaseOfs[3], 4u);
    EXPECT_EQ(view.noRateTables, 1u);
    EXPECT_EQ(view.pcxSpeedLimit, 77u);
    EXPECT_EQ(view.id.irigInput, 1u);
    uint32_t value = 0;
    EXPECT_FALSE(view.port.Read(46, value));  // no port bound
    CXPort port;                              // a binding without a library answers nothing
    cam->SetPort(&port);
    EXPECT_EQ(cam->View().port.context, &port);
    EXPECT_FALSE(cam->View().port.Read(46, value));
    // Locals die in reverse order, so port goes before cam; unbinding here keeps the camera from
    // holding a pointer to a dead port.
    cam->SetPort(nullptr);
}

TEST(CameraObjectTiming, EachJ6CameraKeepsItsOwnPeriods) {
    auto oldGen = J6Camera(0);
    auto newGen = J6Camera(1);
    // 833333 is 1e9 / 1200 and 666666 is 1e9 / 1500, both rounded down.
    EXPECT_EQ(oldGen->ComputeMinPeriod(&oldGen->m_Settings.m_CamFile.Settings), 833333u);
    EXPECT_EQ(newGen->ComputeMinPeriod(&newGen->m_Settings.m_CamFile.Settings), 666666u);
    // Whatever another open writes into the shared table.
    const int32_t saved2 = g_anPerJ6[2], saved8 = g_anPerJ6[8];
    // Overwritten between the creation of oldGen and third, so cameras resolved before and after
    // the change are both covered.
    g_anPerJ6[2] = g_anPerJ6[8] = 5;
    auto third = J6Camera(1);
    EXPECT_EQ(oldGen->ComputeMinPeriod(&oldGen->m_Settings.m_CamFile.Settings), 833333u);
    EXPECT_EQ(third->ComputeMinPeriod(&third->m_Settings.m_CamFile.Settings), 666666u);
    // The table is global, so without this later tests in the same process would see the 5s.
    g_anPerJ6[2] = saved2;
    g_anPerJ6[8] = saved8;
}

TEST(CameraObjectTiming, PeriodCheckKeepsTheMeasuredSyncWordsAndThePhase) {
    CXPort port;  // answers nothing: the measured words become 0
    auto cam = std::make_unique<COrvCamera>();
    cam->SetPort(&port);
    cam->m_Id.m_nModelCode = 28;
    cam->m_Id.m_bNewGen = 1;
    cam->m_Id.m_nFirmware = 180;
    cam->m_Id.m_nSensorType = 11;
    cam->ResolveTraits();
    cam->m_Settings.m_CamFile.nClockHz = 100000000;
    cam->m_Settings.m_CamFile.nClockDivider = 1;
    // Low byte first: 44 + 1 x 256 = 300.
    cam->m_Sensor.m_abSensorRegs[16] = 44;  // row time L = 300 steps (0x12C)
    cam->m_Sensor.m_abSensorRegs[17] = 1;
    // Nonzero markers: they tell words left alone (first check) from words overwritten with 0
    // (second check).
    cam->m_Settings.m_CamFile.nExtPeriodSteps = 123;
    cam->m_Settings.m_CamFile.nExtPulseSteps = 45;
    // A reference into the camera's own record, so the writes below change cam itself.
    _CAMERA_SETTINGS& S = cam->m_Settings.m_CamFile.Settings;
    S.nRoiWidth = 640;
    S.nRoiHeight = 1;
    S.nPeriodSteps = 1050;
    S.nExposureSteps = 100;

    // Internally timed: quantum 2, q = 100, 1050 rounds to 1100, phase 2.
    uint32_t period = 0;
    EXPECT_EQ(cam->CameraCheckPeriodAndExposure(&S, period), 0);
    // The period comes back as requested; the rounding to 1100 shows only in the phase.
    EXPECT_EQ(period, 1050u);
    EXPECT_EQ(cam->m_Control.m_nPeriodPhase, 2u);
    EXPECT_EQ(cam->m_Settings.m_CamFile.nExtPeriodSteps, 123u);

    // Externally synced: the phase is 0 and the words are what the port measured.
    S.nFlags1 = 0x1;
    // Runs on the same camera after the first check, so the phase has to go from 2 back to 0.
    EXPECT_EQ(cam->CameraCheckPeriodAndExposure(&S, period), 0);
    EXPECT_EQ(cam->m_Control.m_nPeriodPhase, 0u);
    EXPECT_EQ(cam->m_Settings.m_CamFile.nExtPeriodSteps, 0u);
    EXPECT_EQ(cam->m_Settings.m_CamFile.nExtPulseSteps, 0u);
    cam->SetPort(nullptr);
}

TEST(CameraObjectTiming, XedrDepthChangesTheCurrentSettings) {
    auto cam = std::make_unique<COrvCamera>();
    cam->ResolveTraits();  // code 0: 10 sensor bits
    cam->SetXEDRPixelDepth(24);
    // The requested 24 becomes 30, which is 3 x the 10 sensor bits.
    EXPECT_EQ(cam->m_Settings.m_CamFile.Settings.nPixDepth, 30u);
    EXPECT_EQ(cam->m_Settings.m_CamFile.Settings.nImgFormat, 7u);
    // 3500 / 1000 = 3.5 gives 4, so the ratio is not truncated.
    EXPECT_EQ(CXdr::ComputeXRatio(1000, 3500), 4);
}

}  // namespace
