// The calibration file functions through libQuavernDrv.so and the public
// header alone, as an application calls them; and the header's records as C
// and C++ see them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "QvCalibrationFiles.h"
#include "tests/calibration/cal_header_c99.h"

namespace {

// Checks the public header from the outside: record sizes and field offsets, section ids, and one
// section written and read back through the library. The records mirror bytes in the file, so a
// shifted field would make existing files unreadable. The sizes are taken once in C++ and once
// from a function compiled as C, which catches a layout that differs between the two languages.
TEST(CalFilesApi, RecordLayouts) {
    EXPECT_EQ(sizeof(_CCF_HEADER), 16u);
    EXPECT_EQ(offsetof(_CCF_HEADER, nModel), 8u);
    EXPECT_EQ(offsetof(_CCF_HEADER, nColor), 12u);
    EXPECT_EQ(sizeof(_CCF_DIR), 32u);
    EXPECT_EQ(offsetof(_CCF_DIR, nDataBytes), 4u);
    EXPECT_EQ(offsetof(_CCF_DIR, nBufCount), 8u);
    EXPECT_EQ(offsetof(_CCF_DIR, nBufBytes), 12u);
    EXPECT_EQ(offsetof(_CCF_DIR, nBits), 16u);
    EXPECT_EQ(offsetof(_CCF_DIR, nSizeCount), 20u);
    EXPECT_EQ(sizeof(_CUR_DIR), 32u);
    EXPECT_EQ(offsetof(_CUR_DIR, nWidth), 16u);
    EXPECT_EQ(offsetof(_CUR_DIR, nHeight), 20u);
    EXPECT_EQ(sizeof(_CCF_INFO), 20u);
    EXPECT_EQ(QV_CCF_SIZE_TABLE_ENTRIES * sizeof(uint32_t), 512u);
    size_t c[4];
    // Filled in the order file header, section record, CurCfg record, info.
    QvCalHeaderC99Sizes(c);
    EXPECT_EQ(c[0], 16u);
    EXPECT_EQ(c[1], 32u);
    EXPECT_EQ(c[2], 32u);
    EXPECT_EQ(c[3], 20u);
}

// The ids are stored in files, so their numbers must not shift. The array lists them in order,
// which makes id k + 1 the entry at k.
TEST(CalFilesApi, SectionIds) {
    // clang-format off
    const int ids[] = {DIR_BKG, DIR_PSC, DIR_ADC_OFFSET, DIR_CUR_BKG, DIR_CUR_GAIN, DIR_REF, DIR_PARAM, DIR_BKG2,
                       DIR_REF2, DIR_PARAM2, DIR_PSC2, DIR_OPAQUE12, DIR_OPAQUE13, DIR_PACKED_BKG_PSC,
                       DIR_PACKED_BKG_REF_PAR, DIR_PACKED_BKG_PSC2, DIR_PACKED_BKG_REF_PAR2, DIR_REF_TABLE,
                       DIR_PACKED_J6, DIR_OPAQUE20, DIR_CRC, DIR_POLY, DIR_PACKED_BKG_POLY, DIR_PACKED_POLY};
    // clang-format on
    for (int k = 0; k < 24; ++k) EXPECT_EQ(ids[k], k + 1);
    EXPECT_EQ(DIR_LAST, 28);
}

TEST(CalFilesApi, ASectionWrittenReadsBack) {
    // The process id keeps test runs at the same time off each other's files.
    const uint32_t serial = 3000000000u + static_cast<uint32_t>(getpid());
    // 1023 is the largest value 10 bits can hold, so a lost top bit would show.
    std::vector<uint16_t> samples = {1, 2, 3, 1023};
    void* const in[] = {samples.data()};
    ASSERT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, in, 1, 8, 10, nullptr), 1);
    EXPECT_EQ(CamCfgFileExist(serial), 1u);
    std::vector<uint16_t> back(4);
    void* const out[] = {back.data()};
    EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_BKG, out, 1, 8, nullptr), 1);
    EXPECT_EQ(back, samples);
    char path[QV_CAL_PATH_SIZE];
    ASSERT_EQ(CreateFileName(serial, path, 1), 1);
    // Removal succeeds only if the path names an existing file, which also confirms the name the
    // library gave.
    EXPECT_EQ(std::remove(path), 0);
}

}  // namespace
