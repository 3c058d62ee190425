// The current-conditions calibration of a camera object on the P plug-in's
// entry points over the simulated camera: the blocks the camera takes, the
// reset through the opcode dispatch, and a silenced camera that leaves the
// CurCfg file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QvCalibrationFiles.h"
#include "QvDriver.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/sim_bound_camera.h"

namespace {

using qvsim::Fault;
using qvtest::CalFileBuilder;
using qvtest::LE16;

constexpr uint32_t kZ9 = 27;
constexpr uint32_t kCameraSideFirmware = 162;

class CurrentConditionsCamera : public testing::Test {
protected:
    CurrentConditionsCamera() {
        camera.cam.m_Id.m_nSerialNo = serial;
        camera.cam.m_Id.m_bNewGen = 1;
        // Comes after the serial number and the generation are set, so that resolving sees the
        // identity the tests mean.
        camera.Resolve();
    }
    // Has to stay the first member: files and curCfg are initialised from it, and members are
    // initialised in the order of their declaration.
    uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    std::string curCfg = qvtest::CurCfgPath(serial);
    qvtest::SimBoundCamera camera{kZ9, 32, 8, kCameraSideFirmware};
};

// Joins two bytes, low byte first: 0xE8 at 2 * word and 0x03 after it give 1000.
uint16_t BlockWord(const std::array<uint8_t, 1536>& data, size_t word) {
    return static_cast<uint16_t>(data[2 * word] | (data[2 * word + 1] << 8));
}

TEST_F(CurrentConditionsCamera, TheCameraTakesTheGainSectionAsPairsInOneBlock) {
    // 32 x 8 is 256 pixels. Each background is the pixel's index and each gain 1000 more, so a
    // swapped pair or a shifted pixel shows in the values.
    std::vector<uint16_t> backgrounds(32 * 8), gains(32 * 8);
    for (uint16_t i = 0; i < 32 * 8; ++i) {
        backgrounds[i] = i;
        gains[i] = static_cast<uint16_t>(1000 + i);
    }
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(backgrounds)}, .width = 32, .height = 8})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16(gains)}, .width = 32, .height = 8})
        .WriteTo(curCfg);

    // Only the gain section is asked for, yet the backgrounds travel with it, which is why the
    // file needs both sections.
    EXPECT_EQ(camera.cam.UploadCurrCalibFile(serial, kZ9, DIR_CUR_GAIN, 32, 8), 1);

    // 1024 bytes of pairs: one block of one unit, the rest of it zeros.
    const auto blocks = camera.sim.CurrentCalibrationBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].block, 0u);
    EXPECT_EQ(blocks[0].blocks, 1u);
    EXPECT_EQ(blocks[0].units, 1u);
    EXPECT_EQ(blocks[0].gainFlag, 1u);
    EXPECT_EQ(BlockWord(blocks[0].data, 0), 0);
    EXPECT_EQ(BlockWord(blocks[0].data, 1), 1000);
    // Pixel n has its background at word 2n and its gain at 2n + 1. The last pixel, 255, therefore
    // fills words 510 and 511, and word 512, at byte 1024, is the first of the zeros.
    EXPECT_EQ(BlockWord(blocks[0].data, 2 * 255), 255);
    EXPECT_EQ(BlockWord(blocks[0].data, 2 * 255 + 1), 1255);
    EXPECT_EQ(BlockWord(blocks[0].data, 2 * 256), 0);
    EXPECT_TRUE(camera.LockFree());
}

TEST_F(CurrentConditionsCamera, ARefusedBlockFailsTheUpload) {
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(std::vector<uint16_t>(32 * 8, 5))}, .width = 32, .height = 8})
        .WriteTo(curCfg);
    // The silence is repeated 100 times so that further attempts at sending the block meet it too.
    camera.sim.Rescript({{.fault = Fault::Silence, .code = 0xD4, .times = 100}});
    {
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_EQ(camera.cam.UploadCurrCalibFile(serial, kZ9, DIR_CUR_BKG, 32, 8), 0);
    }
    EXPECT_TRUE(camera.LockFree());
}

TEST_F(CurrentConditionsCamera, ResetThroughTheDispatchNeutralisesTheBuffersAndDeletesTheFile) {
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2})}, .width = 2, .height = 1})
        .WriteTo(curCfg);
    auto& cal = camera.cam.m_Cal;
    ASSERT_TRUE(cal.m_apCurBkgBuf[0].Allocate(16));
    // 77 is neither of the neutral values checked below, 0 for a background and 1024 for a gain,
    // so the reset must really have written them.
    cal.m_apCurBkgBuf[0].Data()[3] = 77;
    ASSERT_TRUE(cal.m_pCurGainBuf.Allocate(16));
    cal.m_pCurGainBuf.Data()[3] = 77;

    EXPECT_EQ(camera.cam.CalibrateNoiseReduction(nullptr, nullptr, QV_NR_RESET_CURRENT), QV_ERR_NONE);
    EXPECT_FALSE(qvtest::FileExists(curCfg));
    EXPECT_EQ(cal.m_apCurBkgBuf[0].Data()[3], 0);
    EXPECT_EQ(cal.m_pCurGainBuf.Data()[3], 1024);
    // Again, with no file left.
    EXPECT_EQ(camera.cam.CalibrateNoiseReduction(nullptr, nullptr, QV_NR_RESET_CURRENT), QV_ERR_NONE);
}

TEST_F(CurrentConditionsCamera, ASilencedCameraLeavesTheCurCfgFileAsItWas) {
    CalFileBuilder::CurCfg(kZ9)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2, 3, 4})}, .width = 2, .height = 2})
        .WriteTo(curCfg);
    const qvtest::Bytes before = qvtest::ReadFileBytes(curCfg);
    // The settings as a write leaves them (it fills in the sensor window).
    ASSERT_EQ(camera.cam.CameraWriteSettings(&camera.Settings()), QV_ERR_NONE);
    // A copy, not a reference: each failed acquisition has to leave the camera's settings equal to
    // it byte for byte.
    const _CAMERA_SETTINGS settings = camera.Settings();
    // The repeat count is set high enough for both opcodes in the loop, which run against the same
    // script.
    camera.sim.Rescript({{.fault = Fault::Silence, .code = 0, .times = 1000000}});
    const qvtest::ShortExchangeWaits shortWaits;

    for (const uint32_t opcode : {QV_NR_ACQUIRE_CUR_BKG, QV_NR_ACQUIRE_CUR_PSC}) {
        EXPECT_NE(camera.cam.CalibrateNoiseReduction(nullptr, nullptr, opcode), QV_ERR_NONE) << opcode;
        EXPECT_EQ(qvtest::ReadFileBytes(curCfg), before) << opcode;
        EXPECT_EQ(std::memcmp(&camera.Settings(), &settings, sizeof settings), 0) << opcode;
        EXPECT_TRUE(camera.sim.CurrentCalibrationBlocks().empty());
        EXPECT_TRUE(camera.LockFree());
    }
}

}  // namespace
