// The names of the calibration files and the checks of their presence.
#include <gtest/gtest.h>

#include <string>

#include "QvCalibrationFiles.h"
#include "calibration/cal_paths.h"
#include "tests/support/cal_file_builder.h"

namespace {

using qvtest::CalFileBuilder;
using qvtest::CalHome;

struct NameCase {
    uint32_t serial;
    const char* camCfg;
    const char* curCfg;
    const char* pattern;
};

// clang-format off
constexpr NameCase kNames[] = {
    {1000000,    "qvern_00_0100_0000.dat", "qvcur_00_0100_0000.dat", "00_0100_0000"},
    {999999,     "qvern_kf_00999999.dat",  "qvcur_kf_00999999.dat",  "00_0099_9999"},
    {4294967295, "qvern_42_9496_7295.dat", "qvcur_42_9496_7295.dat", "42_9496_7295"},
    {5,          "qvern_kf_00000005.dat",  "qvcur_kf_00000005.dat",  "00_0000_0005"},
    {123456789,  "qvern_01_2345_6789.dat", "qvcur_01_2345_6789.dat", "01_2345_6789"},
};
// clang-format on

TEST(CalFileNames, LongPatternAbove999999ShortOneBelow) {
    for (const auto& c : kNames) {
        char name[QV_CAL_PATH_SIZE] = "x";
        EXPECT_EQ(CreateFileName(c.serial, name, 0), 1);
        EXPECT_STREQ(name, c.camCfg) << c.serial;

        char path[QV_CAL_PATH_SIZE] = "x";
        EXPECT_EQ(CreateFileName(c.serial, path, 1), 1);
        EXPECT_EQ(std::string(path), CalHome() + "/" + c.camCfg);
        EXPECT_EQ(CreateCurFileName(c.serial, path), 1);
        EXPECT_EQ(std::string(path), CalHome() + "/" + c.curCfg);

        char pattern[16] = "x";
        EXPECT_EQ(FormatSerialNo(c.serial, pattern), 1);
        EXPECT_STREQ(pattern, c.pattern) << c.serial;
    }
}

TEST(CalFileNames, TheDirectoryIsHome) {
    char directory[QV_CAL_PATH_SIZE] = "x";
    EXPECT_EQ(FindCalDirectory(directory, sizeof directory), 0);
    EXPECT_EQ(std::string(directory), CalHome());

    // A buffer too short for the directory gets nothing rather than a cut name.
    char shortBuffer[4] = "xyz";
    EXPECT_EQ(FindCalDirectory(shortBuffer, sizeof shortBuffer), -1);
    EXPECT_STREQ(shortBuffer, "");
}

// A path and its longest derived name (".tmp.tmp", 8 characters) fit in 4096
// characters, or the path is refused whole.
TEST(CalFileNames, APathLeavesRoomForItsDerivedNames) {
    const std::string name = "qvern_00_0100_0000.dat";  // 22 characters
    struct Case {
        size_t directoryChars;
        bool fits;
    };
    // directory + "/" + 22 characters + 8 <= 4096
    for (const Case c : {Case{4065, true}, Case{4066, false}, Case{4090, false}, Case{1, true}}) {
        const auto path = JoinCalPath(std::string(c.directoryChars, 'd'), name);
        EXPECT_EQ(path.has_value(), c.fits) << c.directoryChars;
        if (path) {
            EXPECT_EQ(path->size(), c.directoryChars + 1 + name.size());
        }
    }
}

class CalFilePresence : public ::testing::Test {
protected:
    uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
};

TEST_F(CalFilePresence, EachKindIsFoundByItsOwnName) {
    char path[QV_CAL_PATH_SIZE];
    int exists = -1;
    EXPECT_EQ(CamCfgFileExist(serial), 0u);
    EXPECT_EQ(CamCurFileExist(serial), 0u);
    EXPECT_EQ(GetCamCfgFileStatus(serial, path, &exists), 1);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(std::string(path), qvtest::CamCfgPath(serial));

    CalFileBuilder::CamCfg(24, 1).WriteTo(qvtest::CamCfgPath(serial));
    EXPECT_EQ(CamCfgFileExist(serial), 1u);
    EXPECT_EQ(CamCurFileExist(serial), 0u);
    EXPECT_EQ(GetCamCfgFileStatus(serial, path, &exists), 1);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(GetCamCurFileStatus(serial, path, &exists), 1);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(std::string(path), qvtest::CurCfgPath(serial));

    CalFileBuilder::CurCfg(24).WriteTo(qvtest::CurCfgPath(serial));
    EXPECT_EQ(CamCurFileExist(serial), 1u);
    EXPECT_EQ(GetCamCurFileStatus(serial, path, &exists), 1);
    EXPECT_EQ(exists, 1);
}

TEST_F(CalFilePresence, AValidFileHasTheSerialsLongPatternAndTheMagic) {
    const std::string path = qvtest::CamCfgPath(serial);
    CalFileBuilder::CamCfg(24, 1).WriteTo(path);
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 1);
    // The serial must be the file's own.
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial + 1), 0);

    // The magic is compared without regard to case, as text up to its zero byte.
    CalFileBuilder::CamCfg(24, 1).Magic(std::string("orv-Ccf") + '\0').WriteTo(path);
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 1);
    CalFileBuilder::CamCfg(24, 1).Magic("ORV-CCFX").WriteTo(path);
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 0);
    CalFileBuilder::CamCfg(24, 1).Magic(std::string("ORV-CC") + '\0').WriteTo(path);
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 0);

    std::remove(path.c_str());
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 0);
    EXPECT_EQ(IsValidCamCfgFile(nullptr, 0, serial), 0);
}

// The check always looks for the long pattern, which a short name never
// carries: such a file is not accepted even with the right magic.
TEST(CalFileValidity, AShortNameFileIsRefused) {
    const uint32_t serial = qvtest::ShortTestSerial();
    qvtest::CalFilesOfSerial files(serial);
    const std::string path = qvtest::CamCfgPath(serial);
    CalFileBuilder::CamCfg(13, 0).WriteTo(path);
    EXPECT_EQ(CamCfgFileExist(serial), 1u);
    EXPECT_EQ(IsValidCamCfgFile(path.c_str(), 0, serial), 0);
}

}  // namespace
