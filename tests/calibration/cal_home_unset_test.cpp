// Without HOME the calibration files live in "/home".
#include <gtest/gtest.h>

#include "QvCalibrationFiles.h"

TEST(CalHomeUnset, TheDirectoryIsSlashHome) {
    char directory[QV_CAL_PATH_SIZE];
    EXPECT_EQ(FindCalDirectory(directory, sizeof directory), 0);
    EXPECT_STREQ(directory, "/home");
    char path[QV_CAL_PATH_SIZE];
    // 1000000 is the lowest serial with the long grouped pattern, and 999999 below still takes the
    // short one, kf and eight zero-padded digits.
    EXPECT_EQ(CreateFileName(1000000, path, 1), 1);
    EXPECT_STREQ(path, "/home/qvern_00_0100_0000.dat");
    EXPECT_EQ(CreateCurFileName(999999, path), 1);
    EXPECT_STREQ(path, "/home/qvcur_kf_00999999.dat");
}
