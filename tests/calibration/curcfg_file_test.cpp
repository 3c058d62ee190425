// The CurCfg file: sections of width x height pixels, rebuilt when the region
// of a section changes, and read through a form bounded by the caller's
// buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/curcfg_file.h"
#include "tests/calibration/cal_file_fixture.h"
#include "tests/support/cal_file_builder.h"

namespace {

using caltest::Buffers;
using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;
using qvtest::LE16;

using CurCfgFile = caltest::CalFileTest;

TEST_F(CurCfgFile, AHandMadeFileReadsExactly) {
    // Word 20 is the height here: a CamCfg walk would take it for a size
    // count and skip a table that is not there.
    CalFileBuilder::CurCfg(24)
        .Add({.id = DIR_CUR_BKG,
              .buffers = {LE16({1, 2, 3, 4, 5, 6}), LE16({7, 8, 9, 10, 11, 12})},
              .width = 3,
              .height = 2})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1025, 1026, 1027, 1028, 1029})}, .width = 3, .height = 2})
        .WriteTo(curCfg);

    uint32_t width = 0, height = 0;
    Buffers<uint16_t> gain(1, 6);
    EXPECT_EQ(ReadCurCfgFile(serial, 24, DIR_CUR_GAIN, &width, &height, gain.Get(), 1), 1);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(gain.data[0], (std::vector<uint16_t>{1024, 1025, 1026, 1027, 1028, 1029}));

    // More buffers than stored repeat the stored ones in turn.
    Buffers<uint16_t> background(5, 6);
    EXPECT_EQ(ReadCurCfgFile(serial, 24, DIR_CUR_BKG, nullptr, nullptr, background.Get(), 5), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(background.data[k][0], k % 2 == 0 ? 1 : 7) << k;

    // A file written for another model code is refused.
    EXPECT_EQ(ReadCurCfgFile(serial, 25, DIR_CUR_GAIN, &width, &height, gain.Get(), 1), 0);
    EXPECT_EQ(ReadCurCfgFile(serial, 24, DIR_BKG, &width, &height, gain.Get(), 1), 0);
}

TEST_F(CurCfgFile, SectionsAreWrittenByteForByte) {
    auto background = Buffers<uint16_t>::Of({{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_BKG, 2, 2, 2, background.Get(), 2), 1);
    auto gain = Buffers<uint16_t>::Of({{1024, 1024, 1024, 1024}});
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_GAIN, 2, 2, 2, gain.Get(), 1), 1);
    const CalSectionSpec bkg{
        .id = DIR_CUR_BKG, .buffers = {LE16({1, 2, 3, 4}), LE16({5, 6, 7, 8})}, .width = 2, .height = 2};
    const CalSectionSpec gainSection{
        .id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1024, 1024, 1024})}, .width = 2, .height = 2};
    EXPECT_EQ(qvtest::ReadFileBytes(curCfg), CalFileBuilder::CurCfg(24).Add(bkg).Add(gainSection).FileBytes());

    // The same region: the section is replaced where it was, and another
    // buffer count keeps the section after it.
    auto single = Buffers<uint16_t>::Of({{9, 9, 9, 9}});
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_BKG, 2, 2, 2, single.Get(), 1), 1);
    const CalSectionSpec bkg1{.id = DIR_CUR_BKG, .buffers = {LE16({9, 9, 9, 9})}, .width = 2, .height = 2};
    EXPECT_EQ(qvtest::ReadFileBytes(curCfg), CalFileBuilder::CurCfg(24).Add(bkg1).Add(gainSection).FileBytes());

    // The header stays as it was, even for another model code.
    EXPECT_EQ(WriteCurCfgFile(serial, 30, DIR_CUR_GAIN, 2, 2, 2, gain.Get(), 1), 1);
    EXPECT_EQ(qvtest::ReadFileBytes(curCfg), CalFileBuilder::CurCfg(24).Add(bkg1).Add(gainSection).FileBytes());
}

// The other sections belong to the old region: a new width or height starts
// the file afresh with the new section alone.
TEST_F(CurCfgFile, ANewRegionDropsTheOtherSections) {
    struct Case {
        uint32_t width, height;
    };
    for (const Case c : {Case{4, 1}, Case{2, 2}}) {
        CalFileBuilder::CurCfg(30)
            .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2, 3, 4})}, .width = 2, .height = 2})
            .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1024, 1024, 1024})}, .width = 2, .height = 2})
            .WriteTo(curCfg);
        auto background = Buffers<uint16_t>::Of({{5, 6, 7, 8}});
        EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_BKG, c.width, c.height, 2, background.Get(), 1), 1);
        const bool sameRegion = c.width == 2 && c.height == 2;
        auto expected = CalFileBuilder::CurCfg(sameRegion ? 30 : 24);
        expected.Add({.id = DIR_CUR_BKG, .buffers = {LE16({5, 6, 7, 8})}, .width = c.width, .height = c.height});
        if (sameRegion)
            expected.Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1024, 1024, 1024, 1024})}, .width = 2, .height = 2});
        EXPECT_EQ(qvtest::ReadFileBytes(curCfg), expected.FileBytes()) << c.width << " x " << c.height;
        EXPECT_EQ(FindDirectoryID(serial, DIR_CUR_GAIN), 0);  // a CurCfg section is not in the CamCfg file
    }
}

// The driver's own reads state what its buffers hold: a section with longer
// buffers is refused instead of overrunning them.
TEST_F(CurCfgFile, TheDriversReadIsBoundedByItsBuffers) {
    CalFileBuilder::CurCfg(24)
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1, 2, 3, 4, 5, 6})}, .width = 3, .height = 2})
        .WriteTo(curCfg);
    Buffers<uint16_t> small(1, 4, 0xEEEE);
    uint32_t width = 0, height = 0;
    EXPECT_EQ(ReadCurCfgSection(serial, 24, DIR_CUR_GAIN, &width, &height, small.Get(), 1, 8), 0);
    EXPECT_EQ(small.data[0], std::vector<uint16_t>(4, 0xEEEE));
    Buffers<uint16_t> enough(1, 6);
    EXPECT_EQ(ReadCurCfgSection(serial, 24, DIR_CUR_GAIN, &width, &height, enough.Get(), 1, 12), 1);
    EXPECT_EQ(enough.data[0], (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CurCfgFile, WritersRefuseSizesBeyondAWordAndMissingBuffers) {
    auto one = Buffers<uint16_t>::Of({{1, 2}});
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_BKG, 65536, 65536, 2, one.Get(), 1), 0);
    EXPECT_EQ(WriteCurCfgFile(serial, 24, DIR_CUR_BKG, 1, 1, 2, nullptr, 1), 0);
    EXPECT_FALSE(qvtest::FileExists(curCfg));
    uint32_t width = 0;
    EXPECT_EQ(ReadCurCfgFile(serial, 24, DIR_CUR_BKG, &width, nullptr, one.Get(), 1), 0);
}

}  // namespace
