// The exported life-cycle and close functions where they meet the inside of
// the driver: the zoom alignment chosen before loading, and a camera object's
// trace settings, attach and close, with the camera built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QvDriver.h"
#include "camera/zoom.h"
#include "driver/driver_log.h"
#include "driver/driver_state.h"
#include "driver/orv_camera.h"
#include "driver/xport.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

TEST(PreLoadDriver, CalibrationModeAsksForAZoomAlignmentOfSixteen) {
    // Half of 40 is 20: a multiple of the load-time alignment 4, rounded up to
    // 32 once calibration mode has set the alignment to 16.
    struct Case {
        uint32_t version, mode;
        QV_ERROR result;
        int calibrate;
        int halfOf40;
    };
    const Case cases[] = {
        {2, 1, QV_ERR_BAD_ARGUMENT, 0, 20}, {0, 1, QV_ERR_BAD_ARGUMENT, 0, 20}, {1, 0, QV_ERR_NONE, 0, 20},
        {1, 1, QV_ERR_NONE, 1, 32},         {1, 5, QV_ERR_NONE, 5, 32},
    };
    for (const Case& c : cases) {
        g_bIsXCalibrate = 0;
        EXPECT_EQ(QvPreLoadDriver(c.version, c.mode), c.result) << c.version << "," << c.mode;
        EXPECT_EQ(g_bIsXCalibrate, c.calibrate) << c.version << "," << c.mode;
        EXPECT_EQ(ZoomedValue(50, 40), c.halfOf40) << c.version << "," << c.mode;
    }
}

// A camera object with its binding to the J-family USB stub, opened by hand.
class CameraWithStubPort : public testing::Test {
protected:
    void SetUp() override {
        camera_ = new COrvCamera();
        camera_->SetPort(new CXPort());
        ASSERT_EQ(camera_->Port()->LoadPortLibrary((StubPluginDir() + "/QvPortJUSB.so").c_str()), 1);
        _QV_ENUMITEMEX record = StubCamera(0x90003, 123456);
        ASSERT_EQ(camera_->Port()->Open(&record), 0);
        camera_->m_Id.m_nCameraId = 0x90003;
        camera_->m_Id.m_nSerialNo = 123456;
    }
    void TearDown() override {
        if (camera_) {
            delete camera_->Port();
            delete camera_;
        }
        g_Log.EnableTrace("", QV_TRACE_OFF);
    }
    std::vector<std::string> TraceLines() const { return qvtest::ReadTraceLines(log_); }

    StubPlugin stub_{"libQvPortJUSB.so"};
    COrvCamera* camera_ = nullptr;
    qvtest::TempDir dir_;
    const std::string log_ = dir_.Path("driver.log");
};

TEST_F(CameraWithStubPort, TraceSettingsReachTheCamerasPlugin) {
    std::string path = log_;
    EXPECT_EQ(QvEnableDiagnosticTrace(camera_, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoEnablePortLog");
    EXPECT_EQ(call.nCalls, 1u);
    EXPECT_EQ(call.hPort, QV_STUB_PORT_HANDLE);
    EXPECT_EQ(call.anArgs[0], 123456u);
    EXPECT_STREQ(call.szText, log_.c_str());
    EXPECT_EQ(call.anArgs[2], 1u);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"0003 USB  J API: QvEnableDiagnosticTrace (1)"});
}

// A null path reaches the plug-in as an empty text, never as a null pointer.
TEST_F(CameraWithStubPort, NullTracePathReachesThePluginAsAnEmptyText) {
    EXPECT_EQ(QvEnableDiagnosticTrace(camera_, nullptr, QV_TRACE_OFF), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoEnablePortLog");
    EXPECT_EQ(call.nCalls, 1u);
    EXPECT_NE(call.anArgs[1], 0u);
    EXPECT_STREQ(call.szText, "");
    EXPECT_EQ(call.anArgs[2], 0u);
}

TEST_F(CameraWithStubPort, AttachGivesTheCamerasAnswerAndTracesItsId) {
    std::string path = log_;
    QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE);
    EXPECT_EQ(QvAttach(camera_), QV_ERR_NOT_SUPPORTED);  // attaching waits for the camera's open
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0003 USB  J API: QvAttach = 2");
}

// Closing releases the camera's binding (PoLinkDeinit, unload) and takes the
// camera out of the open list, so the next enumeration no longer lists it.
TEST_F(CameraWithStubPort, CloseReleasesTheBindingAndTheOpenEntry) {
    strcpy(g_szModuleDir, StubPluginDir().c_str());
    camera_->m_Id.m_bOpen = 1;
    const _QV_ENUMITEMEX record = StubCamera(0x90003, 123456);
    g_CamFinder.AddOpenCamera(camera_, &record);
    _QV_ENUMITEM items[4];
    uint32_t count = 4;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].bOpen, 1u);

    std::string path = log_;
    QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE);
    const uint32_t deinitBefore = stub_.Calls("PoLinkDeinit");
    EXPECT_EQ(QvCloseCamera(camera_), QV_ERR_NONE);
    camera_ = nullptr;
    EXPECT_EQ(stub_.Calls("PoLinkDeinit"), deinitBefore + 1);
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0003 USB  J API: QvCloseCamera = 0");

    count = 4;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stub_.Call("PoEnumerate").anArgs[2], 0u);
}

}  // namespace
