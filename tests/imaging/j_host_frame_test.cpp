// The start of a host-pipeline read: what the working state takes from the
// plan, the camera and the frame, the cleared row levels, and the refusals
// that leave no calibration set named.
#include <gtest/gtest.h>

#include <algorithm>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "imaging/readout/j_host_frame.h"
#include "tests/camera/camera_fixture.h"
#include "tests/imaging/fake_readout_host.h"

namespace {

struct HostRead {
    qvtest::CameraFixture camera;
    qvtest::FakeReadOutHost host;
    CalibrationStore cal;
    LastFrame lastFrame;
    TRANSFER_STATS stats;
    _CAMERA_FILE frameFile{};
    JDecodedFrame decoded;

    HostRead() {
        camera.id.modelCode = 11;
        decoded.plan.width = 64;
        decoded.plan.height = 32;
        decoded.plan.samples = 64 * 32;
        decoded.plan.bits = 10;
    }
    QV_ERROR Begin(JHostFrame& out, ReadOutHost* withHost) {
        const ReadOutContext ctx{.cam = camera.View(),
                                 .port = nullptr,
                                 .cal = cal,
                                 .work = {},
                                 .lastFrame = lastFrame,
                                 .stats = stats,
                                 .host = withHost};
        return BeginJHostFrame(ctx, ReadOutArgs{.file = &frameFile}, decoded, out);
    }
};

TEST(JHostFrame, TakesThePlanTheCameraAndTheFrame) {
    HostRead read;
    read.camera.darkCols = 32;
    read.camera.darkRows = 8;
    read.camera.id.color = 1;
    read.camera.file.nBayerPattern = BAYER_GBRG;
    read.frameFile.Settings.bPlus = 1;
    read.frameFile.Settings.nRoiX = 3;  // odd column: the columns swap
    read.frameFile.Settings.nRoiY = 2;  // row 2 of a plus frame is its second pair: the rows swap
    read.frameFile.Settings.nRoiWidth = 64;
    for (uint32_t i = 0; i < 9; ++i) read.host.wb[i] = 0x10000 + i;
    // What the previous read of a taller frame left in the row levels.
    const DarkLevelArrays earlier = read.host.levels.Rows(100);
    std::fill_n(earlier.firstEven, 400, -7);

    JHostFrame out;
    ASSERT_EQ(read.Begin(out, &read.host), QV_ERR_NONE);
    EXPECT_EQ(out.W, 64u);
    EXPECT_EQ(out.H, 32u);
    EXPECT_EQ(out.N, 2048u);
    EXPECT_EQ(out.B, 10u);
    EXPECT_EQ(out.darkCols, 32u);
    EXPECT_EQ(out.darkRows, 8u);
    EXPECT_TRUE(out.colour);
    EXPECT_EQ(out.bayer, static_cast<uint32_t>(BAYER_GBRG ^ 3));
    EXPECT_EQ(out.frame.nRoiX, 3u);
    EXPECT_EQ(out.frame.nRoiWidth, 64u);
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(out.wb[i], 0x10000 + i) << i;
    // Every raster row's levels start at 0, the dark rows' included.
    for (uint32_t row = 0; row < 40; ++row) EXPECT_EQ(out.levels.Get(row), (DarkLevels{0, 0, 0, 0})) << "row " << row;
}

TEST(JHostFrame, NoCalibrationSetIsNamedWhenTheReadBegins) {
    struct Case {
        const char* what;
        bool bound, refuseLevels;
        uint32_t interface;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"a live read", true, false, 0, QV_ERR_NONE},
        {"no camera object bound", false, false, 0, QV_ERR_FAILED},
        {"no row levels on a live camera", true, true, 0, QV_ERR_FAILED},
        {"no row levels on the raw-file player", true, true, kInterfaceRawPlayer, QV_ERR_BAD_STORED_DATA},
    };
    for (const Case& c : cases) {
        HostRead read;
        read.host.refuseLevels = c.refuseLevels;
        read.decoded.plan.rawPlayer = c.interface == kInterfaceRawPlayer;
        read.lastFrame.m_nActiveCalIndex = 5;
        const uint16_t previous[2] = {};  // frames a previous read named
        read.lastFrame.m_pActiveBkgBuf = &previous[0];
        read.lastFrame.m_pActiveGainBuf = &previous[1];
        JHostFrame out;
        EXPECT_EQ(read.Begin(out, c.bound ? &read.host : nullptr), c.result) << c.what;
        EXPECT_EQ(read.lastFrame.m_nActiveCalIndex, 0u) << c.what;
        EXPECT_EQ(read.lastFrame.m_pActiveBkgBuf, nullptr) << c.what;
        EXPECT_EQ(read.lastFrame.m_pActiveGainBuf, nullptr) << c.what;
    }
}

}  // namespace
