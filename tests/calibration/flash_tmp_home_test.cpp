// The calibration transfer in a HOME whose path holds ".tmp" (ctest sets it):
// the user's own CamCfg file is no temporary of the transfer's, so it is still
// there after an upload, whether it went as it is or through conversions, and
// a download replaces it and leaves nothing else behind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "QvCalibrationFiles.h"
#include "calibration/flash_transfer.h"
#include "tests/calibration/converter_fixture.h"
#include "tests/calibration/memory_flash.h"
#include "tests/support/cal_file_builder.h"

namespace {

using qvtest::Bytes;

TEST(FlashTransferInATmpHome, TheUsersFileSurvivesEveryUpload) {
    ASSERT_NE(qvtest::CalHome().find(".tmp"), std::string::npos) << "ctest sets such a HOME";
    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files(serial);
    const std::string path = qvtest::CamCfgPath(serial);
    const qvtest::CalFileBuilder file =
        qvtest::CalFileBuilder::CamCfg(24, 0)
            .Add({.id = DIR_BKG, .buffers = {convtest::PackFields(std::vector<uint32_t>(64, 100), 10)}, .bits = 10})
            .Add({.id = DIR_PSC, .buffers = {Bytes(128, 4)}, .bits = 16});
    for (const bool converted : {false, true}) {
        file.WriteTo(path);
        const Bytes before = qvtest::ReadFileBytes(path);
        CalibrationFlashCamera camera{.form = CalibrationFlash::Pipe84, .serial = serial, .firmware = 150};
        camera.newGen = converted;  // packed on its way
        flashtest::MemoryFlash flash;
        ASSERT_EQ(CopyCalibrationToFlash(camera, flash), QV_ERR_NONE) << converted;
        EXPECT_EQ(qvtest::ReadFileBytes(path), before) << converted;
        EXPECT_TRUE(qvtest::TemporariesOf(path).empty()) << converted;

        ASSERT_EQ(std::remove(path.c_str()), 0);
        ASSERT_EQ(CopyCalibrationFromFlash(camera, flash), QV_ERR_NONE) << converted;
        EXPECT_EQ(qvtest::ReadFileBytes(path), before) << converted;
        EXPECT_TRUE(qvtest::TemporariesOf(path).empty()) << converted;
    }
}

}  // namespace
