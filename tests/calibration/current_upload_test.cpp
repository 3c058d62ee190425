// The CurCfg section in the camera's block form: how many blocks and units a
// section takes, the words as stored, negated, and as (offset, gain) pairs,
// and the sections refused before anything is allocated from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/current_upload.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;
using qvtest::LE16;

constexpr uint32_t kZ9Model = 27;  // a camera with 384-pixel units
constexpr uint32_t kJ6Model = 21;  // the one with 128-pixel units

uint16_t WordAt(const CurUpload& upload, size_t wordIndex) {
    return static_cast<uint16_t>(upload.data[2 * wordIndex] | (upload.data[2 * wordIndex + 1] << 8));
}

Bytes Words(size_t count, uint16_t value) { return LE16(std::vector<uint16_t>(count, value)); }

class CurUploadFile : public testing::Test {
protected:
    qvtest::TempDir dir;
    std::string path = dir.Path("qvcur_test.dat");
};

struct BlockCase {
    uint32_t model, section, width, height;
    uint32_t blocks, units;
};
// 1536-byte blocks: data bytes / 1536 + 1 of them; units of 384 pixels (128
// for the J6 files) a block, one word a background pixel, two a gain pixel.
constexpr BlockCase kBlockCases[] = {
    {kZ9Model, DIR_CUR_GAIN, 1024, 1024, 2731, 1},  // 4194304 bytes: 2730 full blocks and one more
    {kZ9Model, DIR_CUR_BKG, 1024, 1024, 1366, 2},   // 2097152 bytes
    {kJ6Model, DIR_CUR_GAIN, 1024, 1024, 2731, 3}, {kJ6Model, DIR_CUR_BKG, 1024, 1024, 1366, 6},
    {kZ9Model, DIR_CUR_BKG, 768, 1, 2, 2},  // exactly one block of data still gets a block of zeros after it
};

TEST_F(CurUploadFile, BlocksAndUnitsFollowTheSectionAndTheFileModel) {
    for (const auto& c : kBlockCases) {
        const uint32_t pixels = c.width * c.height;
        CalFileBuilder::CurCfg(c.model)
            .Add({.id = DIR_CUR_BKG, .buffers = {Words(pixels, 7)}, .width = c.width, .height = c.height})
            .Add({.id = DIR_CUR_GAIN, .buffers = {Words(pixels, 1024)}, .width = c.width, .height = c.height})
            .WriteTo(path);
        const auto upload = BuildCurUpload(path, c.section, c.width, c.height, {});
        ASSERT_TRUE(upload) << c.model << " " << c.section;
        EXPECT_EQ(upload->blocks, c.blocks) << c.model << " " << c.section << " " << c.width;
        EXPECT_EQ(upload->units, c.units) << c.model << " " << c.section;
        EXPECT_EQ(upload->gains, c.section == DIR_CUR_GAIN);
        EXPECT_EQ(upload->data.size(), size_t{c.blocks} * 1536);
        // The pixels' words, then zeros to the end of the last block.
        const size_t words = size_t{pixels} * (c.section == DIR_CUR_GAIN ? 2 : 1);
        EXPECT_EQ(WordAt(*upload, words - 1), c.section == DIR_CUR_GAIN ? 1024 : 7);
        for (size_t i = words; i < upload->data.size() / 2; ++i) ASSERT_EQ(WordAt(*upload, i), 0) << i;
    }
}

TEST_F(CurUploadFile, BackgroundsGoAsStoredOrNegated) {
    const std::vector<uint16_t> stored = {0, 1, 0x100, 0x7FFF, 0x8000, 0xFFFF};
    CalFileBuilder::CurCfg(kZ9Model)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16(stored), Words(6, 99)}, .width = 3, .height = 2})
        .WriteTo(path);

    const auto plain = BuildCurUpload(path, DIR_CUR_BKG, 3, 2, {});
    ASSERT_TRUE(plain);
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(WordAt(*plain, i), stored[i]) << i;

    // 16-bit two's complement of each word.
    const std::vector<uint16_t> negated = {0, 0xFFFF, 0xFF00, 0x8001, 0x8000, 0x0001};
    const auto upload = BuildCurUpload(path, DIR_CUR_BKG, 3, 2, {.negated = true});
    ASSERT_TRUE(upload);
    for (size_t i = 0; i < negated.size(); ++i) EXPECT_EQ(WordAt(*upload, i), negated[i]) << i;
    EXPECT_EQ(WordAt(*upload, negated.size()), 0) << "only the first buffer goes out";
}

TEST_F(CurUploadFile, GainsGoAsPairsOfBackgroundAndGain) {
    CalFileBuilder::CurCfg(kZ9Model)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({10, 20, 30, 40})}, .width = 2, .height = 2})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1000, 1024, 2048, 900})}, .width = 2, .height = 2})
        .WriteTo(path);
    const auto upload = BuildCurUpload(path, DIR_CUR_GAIN, 2, 2, {});
    ASSERT_TRUE(upload);
    const std::vector<uint16_t> pairs = {10, 1000, 20, 1024, 30, 2048, 40, 900};
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(WordAt(*upload, i), pairs[i]) << i;
}

struct NegatedCase {
    uint16_t background, gain;
    uint32_t bkgGain;
    uint16_t offset, scaledGain;
};
// g = gain / 1024 x bkgGain / 1024 x 1024; offset = -background / 1024 x g,
// both truncated toward zero.
constexpr NegatedCase kNegatedCases[] = {
    {512, 2048, 1024, 0xFC00, 2048},  // offset -1024
    {512, 2048, 1536, 0xFA00, 3072},  // g 3072, offset -1536
    {100, 1000, 1024, 0xFF9F, 1000},  // -97.65625 -> -97
    {0, 1024, 512, 0, 512},           // g 512, no offset
    {1023, 1, 1024, 0, 1},            // -0.999 -> 0
    {3, 1500, 2000, 0xFFF8, 2929},    // g 2929.6875 -> 2929; offset -8.583 -> -8
};

TEST(CurUploadPairs, NegatedPairsScaleByTheBackgroundGain) {
    for (const auto& c : kNegatedCases) {
        const CurGainPair pair = NegatedGainPair(c.background, c.gain, c.bkgGain);
        EXPECT_EQ(pair.offset, c.offset) << c.background << " " << c.gain << " " << c.bkgGain;
        EXPECT_EQ(pair.gain, c.scaledGain) << c.background << " " << c.gain << " " << c.bkgGain;
    }
}

TEST_F(CurUploadFile, NegatedGainsComeFromTheFileSections) {
    CalFileBuilder::CurCfg(kZ9Model)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({512, 100})}, .width = 2, .height = 1})
        .Add({.id = DIR_CUR_GAIN, .buffers = {LE16({2048, 1000})}, .width = 2, .height = 1})
        .WriteTo(path);
    const auto upload = BuildCurUpload(path, DIR_CUR_GAIN, 2, 1, {.negated = true, .bkgGain = 1024});
    ASSERT_TRUE(upload);
    EXPECT_EQ(WordAt(*upload, 0), 0xFC00);
    EXPECT_EQ(WordAt(*upload, 1), 2048);
    EXPECT_EQ(WordAt(*upload, 2), 0xFF9F);
    EXPECT_EQ(WordAt(*upload, 3), 1000);
}

TEST_F(CurUploadFile, GainsWithoutABackgroundOfTheirWindowHaveOffsetsOfZero) {
    const std::vector<CalSectionSpec> backgrounds = {
        {.id = 0},                                                                     // none at all
        {.id = DIR_CUR_BKG, .buffers = {LE16({5, 6})}, .width = 2, .height = 1},       // another window
        {.id = DIR_CUR_BKG, .buffers = {Bytes{5, 6, 7, 8}}, .width = 4, .height = 1},  // 8-bit samples
    };
    for (const auto& bkg : backgrounds) {
        auto file = CalFileBuilder::CurCfg(kZ9Model);
        if (bkg.id != 0) file.Add(bkg);
        file.Add({.id = DIR_CUR_GAIN, .buffers = {LE16({1100, 1200, 1300, 1400})}, .width = 4, .height = 1})
            .WriteTo(path);
        const auto upload = BuildCurUpload(path, DIR_CUR_GAIN, 4, 1, {});
        ASSERT_TRUE(upload) << bkg.width;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(WordAt(*upload, 2 * i), 0) << bkg.width << " pixel " << i;
            EXPECT_EQ(WordAt(*upload, 2 * i + 1), 1100 + 100 * i) << bkg.width << " pixel " << i;
        }
    }
}

TEST_F(CurUploadFile, SectionsNotOfTheExpectedWindowAreRefused) {
    struct Refused {
        const char* what;
        CalSectionSpec section;
    };
    const std::vector<Refused> cases = {
        // The header's window is what the camera would be sent, whatever the caller expects.
        {"larger window", {.id = DIR_CUR_BKG, .buffers = {Words(64, 1)}, .width = 8, .height = 8}},
        {"wider", {.id = DIR_CUR_BKG, .buffers = {Words(32, 1)}, .width = 8, .height = 4}},
        {"taller", {.id = DIR_CUR_BKG, .buffers = {Words(32, 1)}, .width = 4, .height = 8}},
        // The window matches but the data does not hold it.
        {"8-bit samples", {.id = DIR_CUR_BKG, .buffers = {Bytes(16, 1)}, .width = 4, .height = 4}},
        {"claims more than the file holds",
         {.id = DIR_CUR_BKG, .buffers = {Words(4, 1)}, .width = 4, .height = 4, .dataBytes = 32, .bufferBytes = 32}},
        {"huge window, little data",
         {.id = DIR_CUR_BKG, .buffers = {Words(16, 1)}, .width = 0x10000, .height = 0x10000}},
    };
    for (const auto& c : cases) {
        CalFileBuilder::CurCfg(kZ9Model).Add(c.section).WriteTo(path);
        EXPECT_FALSE(BuildCurUpload(path, DIR_CUR_BKG, 4, 4, {})) << c.what;
    }
    EXPECT_FALSE(BuildCurUpload(dir.Path("missing.dat"), DIR_CUR_BKG, 4, 4, {}));
    CalFileBuilder::CurCfg(kZ9Model)
        .Add({.id = DIR_CUR_GAIN, .buffers = {Words(16, 1024)}, .width = 4, .height = 4})
        .WriteTo(path);
    EXPECT_FALSE(BuildCurUpload(path, DIR_CUR_BKG, 4, 4, {})) << "no background section";
}

}  // namespace
