// Calibration images padded to the camera's size and cropped back: rows laid
// out by hand and read back sample by sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/resolution_converters.h"
#include "tests/calibration/converter_fixture.h"

namespace {

using namespace convtest;

using ResolutionConverter = ConverterTest;

// Size of the image without padding, then the samples or rows added at the left, right, top and
// bottom. The padded image is l + w + r by t + h + b, so {1016, 1016, 2, 6, 8, 0} gives 1024 by
// 1024.
struct Geometry {
    uint32_t w, h, l, r, t, b;
};

// An image of 10-bit samples, row by row, that differs per seed.
std::vector<uint32_t> Image(uint32_t w, uint32_t h, uint32_t seed, uint32_t mask = 0x3FF) {
    // Neighbours differ by 7 along a row and by 13 down a column, before the mask, so an image
    // moved by one sample or one row does not match. Seed 1 starts with 32, 39, 46 and its second
    // row with 45. Callers that need 16-bit samples pass 0xFFFF as the mask.
    std::vector<uint32_t> v;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) v.push_back((seed * 31 + x * 7 + y * 13 + 1) & mask);
    return v;
}

// Returns the converter's own result, 1 when it converted the file and 0 when it refused.
int Pad(const std::string& in, const std::string& out, const Geometry& g) {
    return Cvt_ResIn_to_ResOut(in.c_str(), out.c_str(), g.w, g.h, g.l, g.r, g.t, g.b);
}
// Takes the same geometry as Pad: w and h stay the size after cropping, not the size of the padded
// image being read. One Geometry therefore serves a whole round trip.
int Crop(const std::string& in, const std::string& out, const Geometry& g) {
    return Cvt_ResOut_to_ResIn(in.c_str(), out.c_str(), g.w, g.h, g.l, g.r, g.t, g.b);
}

// Background padding is 0 on every side. The test checks each sample of the padded frame, then
// crops it and expects the input file back byte for byte.
TEST_F(ResolutionConverter, BackgroundOf1016SquarePadsToTheCameraFrame) {
    const Geometry g{1016, 1016, 2, 6, 8, 0};
    const std::vector<uint32_t> image = Image(1016, 1016, 1);
    CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_BKG, .buffers = {PackFields(image, 10)}, .bits = 10}).WriteTo(in);
    ASSERT_EQ(Pad(in, out, g), 1);

    const ParsedFile file = Parse(Read(out));
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.sections.size(), 1u);
    // 1024 x 1024 samples at 10 bits are 1310720 bytes, in one buffer. The bits word stays 10.
    EXPECT_EQ(file.sections[0].words, Words(DIR_BKG, 1310720, 1, 1310720, 10));
    const std::vector<uint32_t> padded = UnpackFields(file.sections[0].data, 1024 * 1024, 10);
    // Mismatches are counted and checked once, since a check per sample could print up to a
    // million failures.
    size_t wrong = 0;
    for (uint32_t y = 0; y < 1024; ++y)
        for (uint32_t x = 0; x < 1024; ++x) {
            // There is no lower limit on the rows because this geometry adds none at the bottom: 8
            // + 1016 already reaches 1024.
            const bool inside = y >= 8 && x >= 2 && x < 1018;
            // The source row is 1016 samples wide and the padded one 1024, so padded row 8, sample
            // 2 is image[0] and row 9, sample 2 is image[1016].
            const uint32_t expected = inside ? image[(y - 8) * 1016 + (x - 2)] : 0;
            wrong += padded[y * 1024 + x] != expected;
        }
    EXPECT_EQ(wrong, 0u);

    ASSERT_EQ(Crop(out, back, g), 1);
    EXPECT_EQ(Read(back), Read(in));
}

// The rows above a reference image are copies of its padded first row, not zeros. With t = 8 that
// row appears nine times, in rows 0 to 8.
TEST_F(ResolutionConverter, ReferenceFirstRowIsWrittenTopPlusOneTimesAndCropsBack) {
    // The first row carries the reference levels in its first samples: four of
    // them on a colour camera, two on a monochrome one.
    const Geometry g{1016, 1016, 2, 6, 8, 0};
    const std::vector<uint32_t> image = Image(1016, 1016, 2);
    // The second CamCfg argument selects colour or monochrome, which changes how many leading
    // samples are kept in place.
    for (uint32_t color : {1u, 0u}) {
        CalFileBuilder::CamCfg(24, color)
            .Add({.id = DIR_REF, .buffers = {PackFields(image, 10)}, .bits = 10})
            .WriteTo(in);
        ASSERT_EQ(Pad(in, out, g), 1);
        const ParsedFile file = Parse(Read(out));
        ASSERT_EQ(file.sections.size(), 1u);
        const Bytes& data = file.sections[0].data;
        // Stops before the slices below, which need all the rows to be there.
        ASSERT_EQ(data.size(), 1310720u);
        // A padded row is 1024 x 10 / 8 = 1280 bytes, and row 8 is the first one that comes from
        // the image.
        const Bytes firstRow(data.begin() + 8 * 1280, data.begin() + 9 * 1280);
        for (uint32_t row = 0; row < 8; ++row)
            EXPECT_EQ(Bytes(data.begin() + row * 1280, data.begin() + (row + 1) * 1280), firstRow) << row;
        const std::vector<uint32_t> first = UnpackFields(firstRow, 1024, 10);
        const uint32_t levels = color ? 4 : 2;
        for (uint32_t k = 0; k < 1024; ++k) {
            uint32_t expected = k >= 2 && k < 1018 ? image[k - 2] : 0;
            // The levels stay at the start of the row, over the left padding and the shifted
            // samples. On colour, samples 0 to 3 are image[0] to image[3] and sample 4 is image[2]
            // again. On monochrome the two levels just fill the padding, and sample 2 is image[0].
            if (k < levels) expected = image[k];
            EXPECT_EQ(first[k], expected) << "colour " << color << " sample " << k;
        }
        ASSERT_EQ(Crop(out, back, g), 1);
        // Cropping has to take the levels from the start of the row. On colour, padded samples 2
        // and 3 hold image[2] and image[3], so a plain shift by the left padding would lose
        // image[0] and image[1].
        EXPECT_EQ(Read(back), Read(in)) << color;
    }
}

// The geometry describes the full image, and the second bank takes half of its height and of its
// top rows: 508 rows under 8 / 2 = 4 padding rows make 512. The width and the side padding are not
// halved.
TEST_F(ResolutionConverter, SecondBankBackgroundOfHalfHeightGetsHalfTheTopRows) {
    const Geometry g{1016, 1016, 2, 6, 8, 0};
    const std::vector<uint32_t> image = Image(1016, 508, 3);
    CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_BKG2, .buffers = {PackFields(image, 10)}, .bits = 10}).WriteTo(in);
    ASSERT_EQ(Pad(in, out, g), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.sections.size(), 1u);
    EXPECT_EQ(file.sections[0].words, Words(DIR_BKG2, 512 * 1280, 1, 512 * 1280, 10));
    const std::vector<uint32_t> padded = UnpackFields(file.sections[0].data, 512 * 1024, 10);
    EXPECT_EQ(std::vector<uint32_t>(padded.begin(), padded.begin() + 4 * 1024), std::vector<uint32_t>(4 * 1024, 0));
    // The first image sample lands in row 4 after the two samples of left padding.
    EXPECT_EQ(padded[4 * 1024 + 2], image[0]);
    ASSERT_EQ(Crop(out, back, g), 1);
    EXPECT_EQ(Read(back), Read(in));
}

TEST_F(ResolutionConverter, SixteenBitSectionsGetTheirPadValueInTopAndBottomRowsAndZeroAtTheSides) {
    // Rows grow from 8 to 2 + 8 + 6 = 16 samples, which is 32 bytes at 16 bits.
    const Geometry g{8, 4, 2, 6, 8, 2};
    const struct {
        uint32_t id;
        uint32_t pad;
        // Rows of the image and the padding rows above and below it. The second-bank case has half
        // of each: 2, 4 and 1 against 4, 8 and 2.
        uint32_t rows, topRows, bottomRows;
    } cases[] = {
        {DIR_PARAM, 1024, 4, 8, 2},
        {DIR_POLY, 1024, 4, 8, 2},
        {DIR_PARAM2, 1024, 2, 4, 1},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> image = Image(8, c.rows, c.id, 0xFFFF);
        // The bits word is not set and is expected as 0 in the output, yet the samples are still
        // handled as 16 bits wide. The second buffer has another seed, so the two cannot be
        // swapped unnoticed in the round trip.
        CalFileBuilder::CamCfg(24, 1)
            .Add({.id = c.id, .buffers = {PackFields(image, 16), PackFields(Image(8, c.rows, 9, 0xFFFF), 16)}})
            .WriteTo(in);
        ASSERT_EQ(Pad(in, out, g), 1) << c.id;
        const ParsedFile file = Parse(Read(out));
        ASSERT_EQ(file.sections.size(), 1u);
        const uint32_t rows = c.topRows + c.rows + c.bottomRows;
        // For the full-height kinds 8 + 4 + 2 = 14 rows make 448 bytes a buffer and 896 in all.
        // The second bank has 7 rows, so 224 and 448.
        EXPECT_EQ(file.sections[0].words, Words(c.id, 2 * 32 * rows, 2, 32 * rows, 0)) << c.id;
        const std::vector<uint16_t> values = Samples16(file.sections[0].Buffer(0));
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const bool padRow = y < c.topRows || y >= c.topRows + c.rows;
                const bool side = x < 2 || x >= 10;
                // The padding row is tested first, so the corners take the pad value. Zero is only
                // for the sides of rows that hold image samples.
                const uint32_t expected = padRow ? c.pad : side ? 0 : image[(y - c.topRows) * 8 + (x - 2)];
                EXPECT_EQ(values[y * 16 + x], expected) << c.id << " " << y << " " << x;
            }
        ASSERT_EQ(Crop(out, back, g), 1) << c.id;
        EXPECT_EQ(Read(back), Read(in)) << c.id;
    }
}

// These sections state their own size in the header, and padding must update it: 8 by 4 becomes 16
// by 8. Those words follow the buffer size, at byte offsets 16 and 20.
TEST_F(ResolutionConverter, CurrentConditionsSectionsTakeTheirWidthAndHeightFromWords16And20) {
    const Geometry g{8, 4, 2, 6, 2, 2};
    const struct { uint32_t id, pad; } cases[] = {{DIR_CUR_BKG, 0}, {DIR_CUR_GAIN, 1024}};
    for (const auto& c : cases) {
        const std::vector<uint32_t> image = Image(8, 4, c.id, 0xFFFF);
        CalFileBuilder::CurCfg(24)
            .Add({.id = c.id, .buffers = {PackFields(image, 16)}, .width = 8, .height = 4})
            .WriteTo(in);
        ASSERT_EQ(Pad(in, out, g), 1) << c.id;
        const ParsedFile file = Parse(Read(out), 0, false);
        ASSERT_EQ(file.sections.size(), 1u);
        // 16 x 8 samples of two bytes are 256 bytes.
        EXPECT_EQ(file.sections[0].words, Words(c.id, 256, 1, 256, 16, 8)) << c.id;
        const std::vector<uint16_t> values = Samples16(file.sections[0].data);
        // Four samples stand for the whole image: the first padding row, the left side, the first
        // image sample and the end of the last padding row. Only the gain case, with its pad of
        // 1024, tells a padding row from a side.
        EXPECT_EQ(values[0], c.pad);
        EXPECT_EQ(values[2 * 16 + 1], 0u);
        EXPECT_EQ(values[2 * 16 + 2], image[0]);
        EXPECT_EQ(values[7 * 16 + 15], c.pad);
        // Cropping has no rule for them.
        EXPECT_EQ(Crop(out, back, g), 0) << c.id;
    }
}

// Sections that are padded and sections that are only copied are mixed in one file, so a wrong
// size in either would displace whatever follows it.
TEST_F(ResolutionConverter, EverySectionOfALongFileIsConvertedAndLongOpaqueSectionsCopiedWhole) {
    const Geometry g{8, 4, 2, 6, 2, 2};
    const Bytes opaque = qvtest::Pattern(5000, 12);
    CalFileBuilder file = CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_OPAQUE12, .buffers = {opaque}});
    const uint32_t samples[] = {DIR_BKG, DIR_REF, DIR_BKG2, DIR_REF2};
    for (uint32_t id : samples) {
        // Second-bank sections have half of the 4 rows.
        const uint32_t rows = id == DIR_BKG2 || id == DIR_REF2 ? 2 : 4;
        // The two buffers take different seeds, so each has to be padded from its own data.
        file.Add({.id = id,
                  .buffers = {PackFields(Image(8, rows, id), 10), PackFields(Image(8, rows, id + 1), 10)},
                  .bits = 10});
    }
    file.Add({.id = DIR_PARAM, .buffers = {PackFields(Image(8, 4, 40, 0xFFFF), 16)}, .bits = 16})
        .Add({.id = DIR_POLY, .buffers = {PackFields(Image(8, 4, 41, 0xFFFF), 16)}, .bits = 16})
        .Add({.id = DIR_PARAM2, .buffers = {PackFields(Image(8, 2, 42, 0xFFFF), 16)}, .bits = 16})
        .Add({.id = DIR_OPAQUE13, .buffers = {Bytes{1, 2, 3}}})
        .Add({.id = DIR_OPAQUE20, .buffers = {Bytes{4, 5}}})
        .Add({.id = DIR_OPAQUE12, .buffers = {Bytes{6}}})
        .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(3000, 13)}})
        .WriteTo(in);
    ASSERT_EQ(Pad(in, out, g), 1);
    const ParsedFile padded = Parse(Read(out));
    ASSERT_TRUE(padded.whole);
    // Order is kept, and the repeated opaque sections at the end stay separate instead of being
    // merged.
    EXPECT_EQ(padded.Ids(), (std::vector<uint32_t>{12, 1, 6, 8, 9, 7, 22, 10, 13, 20, 12, 12}));
    // Only the first opaque section is compared directly. The others are covered by comparing the
    // whole file after cropping.
    EXPECT_EQ(padded.sections[0].data, opaque);
    ASSERT_EQ(Crop(out, back, g), 1);
    EXPECT_EQ(Read(back), Read(in));
}

// There is no crop back here, since the dropped section would be missing from the result and the
// file could not equal the input.
TEST_F(ResolutionConverter, TheCrcSectionIsDropped) {
    const Geometry g{8, 4, 2, 6, 2, 2};
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_CRC, .buffers = {LE32({1, 2})}})
        .Add({.id = DIR_BKG, .buffers = {PackFields(Image(8, 4, 1), 10)}, .bits = 10})
        .WriteTo(in);
    ASSERT_EQ(Pad(in, out, g), 1);
    EXPECT_EQ(Parse(Read(out)).Ids(), (std::vector<uint32_t>{DIR_BKG}));
}

// Table entries of a 40-byte background that, read as image data and then as
// sections, would make a copied section of the rest of the table and the data.
std::vector<uint32_t> TableAsSection() {
    // 128 entries of four bytes make a table of 512 bytes. The first entry is the true size of the
    // background, so the table is valid when read as a table.
    std::vector<uint32_t> entries(128, 0);
    entries[0] = 40;
    // What would be left if the table were taken for data: 512 bytes less 40 read as the image and
    // 32 read as a header, plus the real 40 bytes of image, which is 480.
    const uint32_t rest = 512 - 40 - 32 + 40;
    const uint32_t header[8] = {DIR_OPAQUE12, rest, 1, rest, 0, 0, 0, 0};
    // Entry 10 is byte 40, just where a 40-byte image would end, so the false header would be
    // found there and its section would reach exactly to the end of the real data.
    std::copy(std::begin(header), std::end(header), entries.begin() + 10);
    return entries;
}

// Both directions must refuse each file. The causes are kinds without a rule, size tables, sizes
// that disagree with the geometry or with each other, and a wrong magic.
TEST_F(ResolutionConverter, FilesItCannotConvertAreRefusedWithNoOutputLeft) {
    const Geometry g{8, 4, 2, 6, 2, 2};
    // 8 x 4 samples at 10 bits are 40 bytes, the size that the cases below depart from.
    const Bytes bkg = PackFields(Image(8, 4, 1), 10);
    const auto file = [] { return CalFileBuilder::CamCfg(24, 1); };
    const struct {
        const char* name;
        CalFileBuilder file;
        // Held per case because two refusals come from the geometry. Four 10-bit samples fill 5
        // bytes, so a width has to be a multiple of 4: 6 is not, and neither is 1 + 8 + 6 = 15.
        Geometry geometry;
    } cases[] = {
        {"a single-point gain section", file().Add({.id = DIR_PSC, .buffers = {LE16({1024})}}), g},
        {"ADC offsets", file().Add({.id = DIR_ADC_OFFSET, .buffers = {Bytes{1, 2}}}), g},
        {"a packed section", file().Add({.id = DIR_PACKED_BKG_PSC, .buffers = {Bytes{1}}}), g},
        {"a background with a size table", file().Add({.id = DIR_BKG, .buffers = {bkg}, .bits = 10, .sizeTable = true}),
         g},
        {"a size table that would read as a copied section",
         file().Add({.id = DIR_BKG, .buffers = {bkg}, .bits = 10, .sizeTable = true, .tableEntries = TableAsSection()}),
         g},
        {"an opaque section with a size table",
         file().Add({.id = DIR_OPAQUE12, .buffers = {Bytes{1}}, .sizeTable = true}), g},
        {"a background of another size", file().Add({.id = DIR_BKG, .buffers = {Bytes(bkg.size() - 5, 0)}}), g},
        {"data bytes other than the buffers'",
         file().Add({.id = DIR_BKG, .buffers = {bkg, Bytes(3, 0)}, .bufferCount = 1, .bufferBytes = 40}), g},
        {"buffers past the end of the file",
         file().Add({.id = DIR_BKG, .buffers = {bkg}, .dataBytes = 80, .bufferCount = 2}), g},
        {"a width that is not whole groups of samples",
         file().Add({.id = DIR_BKG, .buffers = {Bytes(7 * 4, 0)}, .bits = 10}), Geometry{6, 4, 2, 6, 2, 2}},
        {"a padded width that is not whole groups of samples", file().Add({.id = DIR_BKG, .buffers = {bkg}}),
         Geometry{8, 4, 1, 6, 2, 2}},
        {"the magic in lower case", file().Magic(std::string("orv-ccf") + '\0'), g},
    };
    for (const auto& c : cases) {
        c.file.WriteTo(in);
        EXPECT_EQ(Pad(in, out, c.geometry), 0) << c.name;
        // Cropping reads the same input and would write to the same output path, so the checks
        // below cover both calls.
        EXPECT_EQ(Crop(in, out, c.geometry), 0) << c.name;
        EXPECT_FALSE(Exists(out)) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
    // A null path on either side is reported by 0, like any other refusal.
    EXPECT_EQ(Cvt_ResIn_to_ResOut(nullptr, out.c_str(), 8, 4, 2, 6, 2, 2), 0);
    EXPECT_EQ(Cvt_ResIn_to_ResOut(in.c_str(), nullptr, 8, 4, 2, 6, 2, 2), 0);
}

}  // namespace
