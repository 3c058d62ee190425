// COrvCamera::CameraReadData: the camera object hands its read-out the nine
// arguments in their order and a context made of its own parts.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/xport_readout.h"
#include "driver/xport.h"
#include "imaging/readout/readout_dispatch.h"
#include "tests/imaging/recording_read_outs.h"

namespace {

TEST(CameraReadData, TheReadOutGetsTheNineArgumentsInOrderAndTheCamerasParts) {
    COrvCamera cam;
    cam.m_Id.m_nModelCode = 19;  // an old-generation P camera: its read-out receives all nine
    cam.ResolveTraits();
    CXPort port;
    cam.SetPort(&port);
    ASSERT_TRUE(cam.m_Cal.m_apWorkBuf[0].Allocate(64));
    ASSERT_TRUE(cam.m_Cal.m_apWorkBuf[2].Allocate(32));
    _CAMERA_FILE recorded{};
    uint8_t buffer[16];

    qvtest::g_readOutCalls.clear();
    qvtest::g_readOutResult = QV_ERR_TIMEOUT;
    // The read-out's port reads through the camera's binding.
    const CXPort* binding = nullptr;
    // The row repairs find the shutter row the last settings write placed.
    cam.m_Control.m_nShutterRow = 37;
    int32_t shutterRow = 0;
    qvtest::g_duringReadOut = [&](const ReadOutContext& ctx) {
        const auto* readOutPort = dynamic_cast<const XPortReadOut*>(ctx.port);
        binding = readOutPort != nullptr ? readOutPort->Binding() : nullptr;
        shutterRow = ctx.options.shutterRow;
    };
    const QV_ERROR result = cam.CameraReadData(qvtest::RecordingReadOuts(), &recorded, 0x1'2345'6780, buffer, 1, 3, 4,
                                               0x4000'0001, 5000, 4096);
    qvtest::g_readOutResult = QV_ERR_NONE;
    qvtest::g_duringReadOut = nullptr;

    EXPECT_EQ(result, QV_ERR_TIMEOUT);
    ASSERT_EQ(qvtest::g_readOutCalls.size(), 1u);
    const qvtest::ReadOutCall& call = qvtest::g_readOutCalls.front();
    EXPECT_STREQ(qvtest::ReadOutName(call.variant), "P");
    EXPECT_EQ(call.args.file, &recorded);
    EXPECT_EQ(call.args.address, 0x1'2345'6780);
    EXPECT_EQ(call.args.buffer, buffer);
    EXPECT_EQ(call.args.pairIndex, 1);
    EXPECT_EQ(call.args.mode1, 3);
    EXPECT_EQ(call.args.mode2, 4);
    EXPECT_EQ(call.args.flags, 0x4000'0001);
    EXPECT_EQ(call.args.timeoutMs, 5000);
    EXPECT_EQ(call.args.frameIndex, 4096);

    // The camera's view, port binding, calibration store and work buffers; the
    // last-frame record and statistics it writes are the camera's own.
    EXPECT_EQ(call.modelCode, 19u);
    EXPECT_EQ(call.viewFile, &cam.m_Settings.m_CamFile);
    EXPECT_EQ(binding, &port);
    EXPECT_EQ(shutterRow, 37);
    EXPECT_EQ(call.cal, &cam.m_Cal);
    EXPECT_EQ(call.lastFrame, &cam.m_LastFrame);
    EXPECT_EQ(call.stats, &cam.m_Stats);
    for (uint32_t i = 0; i < kWorkBuffers; ++i) {
        EXPECT_EQ(call.work[i].data(), cam.m_Cal.m_apWorkBuf[i].Data()) << i;
        EXPECT_EQ(call.work[i].size(), cam.m_Cal.m_apWorkBuf[i].Count()) << i;
    }
    EXPECT_EQ(call.work[0].size(), 64u);
    EXPECT_EQ(call.work[1].size(), 0u);
    EXPECT_EQ(call.work[2].size(), 32u);
    cam.SetPort(nullptr);
}

}  // namespace
