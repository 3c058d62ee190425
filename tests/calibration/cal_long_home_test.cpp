// A HOME of 4090 characters leaves no room for a calibration file's name: every
// call fails cleanly rather than overrunning a path buffer or using a cut name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"

namespace {

constexpr uint32_t kSerial = 1000000;

// Nothing in this file sets HOME, so it must come from the environment that starts the program.
// The failures expected below hold only at this length.
TEST(LongHome, TheTestRunsWithA4090CharacterHome) { ASSERT_EQ(strlen(getenv("HOME")), 4090u); }

TEST(LongHome, NamesWithTheDirectoryFail) {
    char path[QV_CAL_PATH_SIZE];
    // The fill makes the empty string below meaningful: only a call that clears the buffer on
    // failure can leave it. 4090 + 1 + 22 characters already exceed 4096.
    memset(path, 'x', sizeof path);
    EXPECT_EQ(CreateFileName(kSerial, path, 1), 0);
    EXPECT_STREQ(path, "");
    memset(path, 'x', sizeof path);
    EXPECT_EQ(CreateCurFileName(kSerial, path), 0);
    EXPECT_STREQ(path, "");
    // The bare name needs no directory.
    EXPECT_EQ(CreateFileName(kSerial, path, 0), 1);
    EXPECT_STREQ(path, "qvern_00_0100_0000.dat");

    // The directory itself fits a path buffer, and nothing shorter.
    char directory[QV_CAL_PATH_SIZE];
    EXPECT_EQ(FindCalDirectory(directory, sizeof directory), 0);
    EXPECT_EQ(strlen(directory), 4090u);
    // 4090 characters need 4091 bytes with the terminator, so this buffer is one byte short.
    char shorter[4090];
    EXPECT_EQ(FindCalDirectory(shorter, sizeof shorter), -1);
    EXPECT_STREQ(shorter, "");

    // Starting at -1, the 0 expected below shows that the failing call still wrote its result.
    int exists = -1;
    memset(path, 'x', sizeof path);
    EXPECT_EQ(GetCamCfgFileStatus(kSerial, path, &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(GetCamCurFileStatus(kSerial, path, &exists), 0);
    EXPECT_EQ(CamCfgFileExist(kSerial), 0u);
    EXPECT_EQ(CamCurFileExist(kSerial), 0u);
}

TEST(LongHome, ReadersAndWritersFail) {
    std::vector<uint16_t> samples = {1, 2, 3, 4};
    // One buffer of four 16-bit samples, matching the size of 8 bytes passed below.
    void* const buffers[] = {samples.data()};
    EXPECT_EQ(WriteCamCfgFile(kSerial, 24, 1, DIR_BKG, buffers, 1, 8, 0, nullptr), 0);
    EXPECT_EQ(WriteCamCfgADCOffset(kSerial, 24, 1, buffers, 1, 8), 0);
    EXPECT_EQ(WriteCamDelays(kSerial, 24, 1, samples.data(), 8, 26), 0);
    EXPECT_EQ(WriteCurCfgFile(kSerial, 24, DIR_CUR_BKG, 2, 2, 2, buffers, 1), 0);
    EXPECT_EQ(ReadCamCfgFile(kSerial, 24, DIR_BKG, buffers, 1, 8, nullptr), 0);
    EXPECT_EQ(ReadCamCfgFrame(kSerial, DIR_BKG, 0, 8, samples.data()), 0);
    EXPECT_EQ(ReadCamCfgADCOffset(kSerial, 24, buffers, 1, 8), 0);
    EXPECT_EQ(ReadCamDelays(kSerial, 0, samples.data(), 8, 26), 0);
    EXPECT_EQ(ReadCurCfgFile(kSerial, 24, DIR_CUR_BKG, nullptr, nullptr, buffers, 1), 0);
    EXPECT_EQ(FindDirectoryID(kSerial, DIR_BKG), 0);
    _CCF_DIR dirs[1];
    EXPECT_EQ(GetCamCfgFileDirs(kSerial, dirs, 1), 0);
    _CCF_INFO info{};
    // The call returns no status, so failure shows in the struct. nModel starts at 0 here, so -1
    // proves that the call filled it in.
    GetCamCfgFileInfo(kSerial, &info);
    EXPECT_EQ(info.bValid, 0u);
    EXPECT_EQ(info.nModel, -1);
    // The failed readers were given this same buffer and must have left it untouched.
    EXPECT_EQ(samples, (std::vector<uint16_t>{1, 2, 3, 4}));
}

}  // namespace
