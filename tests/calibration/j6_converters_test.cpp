// The model-code-21 packs: a background section of nine buffers a region
// turned into reference records and 160-bit packs and back, against values
// worked out by hand from the pack's fields and its curve.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/j6_converters.h"
#include "tests/calibration/converter_fixture.h"

namespace {

using namespace convtest;

using J6Converter = ConverterTest;

// Two regions: 4 x 3 and 4 x 2 pixels.
constexpr uint32_t kRegions = 2;
// Pixels run row by row, so with a width of 4 pixel j lies at row j / 4, column j % 4, and pixel 8
// is row 2, column 0. A changed width would move pixels to other rows and columns, and so to other
// reference levels, and the positions worked out below would no longer hold.
constexpr uint32_t kWidths[kRegions] = {4, 4};
constexpr uint32_t kHeights[kRegions] = {3, 2};
// Width times height, kept by hand: 4 x 3 = 12 and 4 x 2 = 8. The knot and position tables have
// exactly this many rows, and RegionValues reads one row per pixel, so a changed size must be made
// in all of them.
constexpr uint32_t kPixels[kRegions] = {12, 8};

// The nine values A to I of each pixel of a region.
using Letters = std::array<std::vector<uint16_t>, 9>;
// Indices into Letters. The order matters: letter / 3 is the group in the section and letter % 3
// the place within it, so E (4) is the middle buffer of the second group, and G + n is knot n.
enum { A, B, C, D, E, F, G, H, I };

// Knots (G, H, I) of each pixel; the first four pixels are the region's
// reference pixels, whose knots are its levels.
// clang-format off
const uint16_t kKnots0[12][3] = {
    {100, 600, 1500}, {200, 700, 1400}, {300, 800, 1300}, {400, 300, 1200},  // reference pixels 0-3
    {50, 300, 1000},   // row 1, column 0: levels of pixel 0
    {150, 150, 600},   // row 1, column 1: levels of pixel 1; equal knots
    {0, 400, 900},     // row 1, column 2: pixel 0; first knot 0
    {100, 500, 1300},  // row 1, column 3: pixel 1
    {200, 400, 700},   // row 2, column 0: levels of pixel 3, a falling curve
    {290, 800, 1300},  // row 2, column 1: pixel 2
    {300, 330, 1000},  // row 2, column 2: pixel 3, falling
    {300, 800, 1300},  // row 2, column 3: pixel 2
};
// Same rule in two rows: the first four pixels give the levels, and the second row takes those of
// pixels 0 and 1 in turn. Pixels 5 to 7 repeat the knots of the pixel whose levels they take, so
// their slopes are all 1024 and they come back unchanged; pixel 4 is the one that shifts.
const uint16_t kKnots1[8][3] = {
    {100, 600, 1500}, {120, 620, 1520}, {140, 640, 1540}, {160, 660, 1560},
    {3000, 3500, 4000},  // pixel 0's levels far below the knots
    {120, 620, 1520}, {100, 600, 1500}, {120, 620, 1520},
};
// The positions at which each pixel's curve reaches its levels, worked out
// from the stored slopes (each quotient truncated, then +0.5 and truncated
// again, so a negative one ends one higher):
//   pixel 4: slopes 2048, 2048, 921600/700 = 1316 -> 50, 300, 300 + 921600/1316 = 1000
//   pixel 5: slopes 204800/150 = 1365, 0, 716800/450 = 1592 -> 150, 150 (as the knot before), 150 + 450 = 600
//   pixel 6: slopes 0, 1280, 1843 -> 0, 400, 400 + 921600/1843 = 900
//   pixel 8: slopes 2048, -102400/200 = -512 -> -511, 3072 -> 200, 200 + 102400/511 = 400, 700
//   pixel 10: slopes 1365, -3413 -> -3412, 921600/670 = 1375 -> 300, 330, 330 + 670 = 1000
//   region 1, pixel 4: slopes 102400/3000 = 34, 1024, 1843 -> 102400/34 = 3011, 3511, 3511 + 500 = 4011
const uint16_t kPositions0[12][3] = {
    {100, 600, 1500}, {200, 700, 1400}, {300, 800, 1300}, {400, 300, 1200},
    {50, 300, 1000}, {150, 150, 600}, {0, 400, 900}, {100, 500, 1300},
    {200, 400, 700}, {290, 800, 1300}, {300, 330, 1000}, {300, 800, 1300},
};
// Only pixel 4 differs from the knots put in. Its first slope loses its fraction, 34.13 to 34,
// which moves the first position from 3000 to 3011; each later position is added to the one
// before, so all three end 11 higher.
const uint16_t kPositions1[8][3] = {
    {100, 600, 1500}, {120, 620, 1520}, {140, 640, 1540}, {160, 660, 1560},
    {3011, 3511, 4011}, {120, 620, 1520}, {100, 600, 1500}, {120, 620, 1520},
};
// clang-format on

Letters RegionValues(uint32_t region, const uint16_t (*knots)[3]) {
    Letters v;
    for (uint32_t j = 0; j < kPixels[region]; ++j) {
        // Region 1 starts at 16, past region 0's last value of 11, so no pixel of one region has
        // the same k as a pixel of the other and swapped regions show up in the comparisons.
        const uint16_t k = static_cast<uint16_t>(j + 16 * region);
        v[A].push_back(static_cast<uint16_t>(100 + k));
        // Odd pixels are negative: pixel 1 of region 0 gets 0x8002, which is -2 and has to appear
        // in its pack as 0xFFFE.
        v[B].push_back(static_cast<uint16_t>(j % 2 ? 0x8000 | (k + 1) : k + 1));  // sign and magnitude
        v[C].push_back(static_cast<uint16_t>(0x7FFF - k));
        // D has a 12-bit field in the pack. It starts at 4095, the largest value that fits, and
        // falls to 4072 at k = 23, so the field's top bits are in use.
        v[D].push_back(static_cast<uint16_t>(4095 - k));
        // E is negative in every pixel. Pixel 1 gets 0x8065, which is -101 and is packed as
        // 0xFF9B.
        v[E].push_back(static_cast<uint16_t>(0x8000 | (100 + k)));
        v[F].push_back(static_cast<uint16_t>(3 * k));
        for (int n = 0; n < 3; ++n) v[G + n].push_back(knots[j][n]);
    }
    return v;
}

std::array<Letters, kRegions> Regions() { return {RegionValues(0, kKnots0), RegionValues(1, kKnots1)}; }

Bytes U16(const std::vector<uint16_t>& v) { return LE16(v); }

// The background section as a model-21 file stores it: group 1 holds A, B, C
// of each region, group 2 D, E, F, group 3 G, H, I.
CalSectionSpec Backgrounds(const std::array<Letters, kRegions>& regions) {
    // The size table is needed because the buffers are not all of one size: region 0's take 24
    // bytes and region 1's 16.
    CalSectionSpec s{.id = DIR_BKG, .bits = 16, .sizeTable = true};
    // Buffer m is 6 * group + 3 * region + letter, so region 1's B is buffer 4 and region 0's G is
    // buffer 12. The refusal cases below change buffers by these numbers.
    for (int group = 0; group < 3; ++group)
        for (uint32_t i = 0; i < kRegions; ++i)
            for (int letter = 0; letter < 3; ++letter) s.buffers.push_back(U16(regions[i][3 * group + letter]));
    return s;
}

// Returns the converter's own result, 1 when the file was converted and 0 when it was refused. The
// geometry handed over is the two-region one above, so a test that needs other widths calls Cvt_J6
// directly.
int ToPacks(const std::string& in, const std::string& out, uint32_t regions = kRegions) {
    return Cvt_J6(in.c_str(), out.c_str(), regions, kWidths, kHeights);
}
int FromPacks(const std::string& in, const std::string& out, uint32_t regions = kRegions) {
    return Cvt_J6_Rev(in.c_str(), out.c_str(), regions, kWidths, kHeights);
}

// The third triple of each region is pixel 3's and the fourth pixel 2's, so the records go round
// the 2 x 2 reference block in the order 0, 1, 3, 2. The knots of the four pixels differ within a
// region, so any other order fails.
TEST_F(J6Converter, ReferenceRecordsHoldTheLevelsOfPixels0132AndRegion0sFirstD) {
    const auto regions = Regions();
    CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(regions)).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_REF_TABLE, DIR_PACKED_J6}));
    const ParsedSection& refs = file.sections[0];
    // A record is four pixels of three 16-bit levels, 24 bytes. There is one for each of the two
    // regions and a last one that starts with region 0's first D, 4095, and is zero after it: 3 x
    // 24 = 72 bytes.
    EXPECT_EQ(refs.words, Words(DIR_REF_TABLE, 72, 3, 24, 16));
    // clang-format off
    EXPECT_EQ(refs.data, LE16({100, 600, 1500, 200, 700, 1400, 400, 300, 1200, 300, 800, 1300,
                               100, 600, 1500, 120, 620, 1520, 160, 660, 1560, 140, 640, 1540,
                               4095, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // clang-format on
}

// The second argument of CamCfg is the colour flag. With 0 the records keep their size and number,
// but all four triples of a region are pixel 0's levels; the last record is the same as on a
// colour camera.
TEST_F(J6Converter, MonochromeRecordsRepeatTheFirstPixelsLevels) {
    CalFileBuilder::CamCfg(21, 0).Add(Backgrounds(Regions())).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.sections.size(), 2u);
    // clang-format off
    EXPECT_EQ(file.sections[0].data, LE16({100, 600, 1500, 100, 600, 1500, 100, 600, 1500, 100, 600, 1500,
                                           100, 600, 1500, 100, 600, 1500, 100, 600, 1500, 100, 600, 1500,
                                           4095, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // clang-format on
}

TEST_F(J6Converter, PacksCarryEachPixelsValuesKnotsAndSlopes) {
    CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(Regions())).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.sections.size(), 2u);
    const ParsedSection& packs = file.sections[1];
    // A pack is 20 bytes, so 12 pixels take 240 and 8 take 160, 400 in all. The regions differ in
    // size, hence the size table, whose entry after the two regions is checked to be zero.
    EXPECT_EQ(packs.words, Words(DIR_PACKED_J6, 400, 2, 240, 160, 2));
    ASSERT_EQ(packs.table.size(), 128u);
    EXPECT_EQ(packs.table[0], 240u);
    EXPECT_EQ(packs.table[1], 160u);
    EXPECT_EQ(packs.table[2], 0u);

    // Region 0, pixels 1, 4 and 8: the fields at their bits.
    const struct {
        uint32_t pixel;
        uint32_t a, b, c, d, e, f, knot1, knot2, slope0, slope1, slope2;
    } cases[] = {
        // pixel 1 (row 0, column 1) takes the levels of pixel 2: slopes
        // 307200/200, 512000/500, 512000/700; B -2 and E -101 in two's complement
        {1, 101, 0xFFFE, 0x7FFE, 4094, 0xFF9B, 3, 200, 700, 1536, 1024, 731},
        {4, 104, 5, 0x7FFB, 4091, 0xFF98, 12, 50, 300, 2048, 2048, 1316},
        // a falling curve: slope 1 -512 ends one higher, -511
        {8, 108, 9, 0x7FF7, 4087, 0xFF94, 24, 200, 400, 2048, 0xFE01, 3072},
    };
    // The fields fill the pack without a gap: 12 + 16 + 16 + 12 + 16 + 16 + 12 + 12 bits for A to
    // F and two knots make 112, and three 16-bit slopes bring it to 160. The third knot has no
    // field of its own; the way back gets it from the second position and the last slope.
    for (const auto& c : cases) {
        // A bit offset, not a byte offset: pixel 4 starts at bit 640, which is byte 80.
        const size_t at = c.pixel * 160;
        EXPECT_EQ(Field(packs.data, at + 0, 12), c.a) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 12, 16), c.b) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 28, 16), c.c) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 44, 12), c.d) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 56, 16), c.e) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 72, 16), c.f) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 88, 12), c.knot1) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 100, 12), c.knot2) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 112, 16), c.slope0) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 128, 16), c.slope1) << c.pixel;
        EXPECT_EQ(Field(packs.data, at + 144, 16), c.slope2) << c.pixel;
    }
}

TEST_F(J6Converter, PacksAndBackGiveAToFExactlyAndTheKnotsAsTheCurvesPositions) {
    const auto regions = Regions();
    CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(regions)).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    ASSERT_EQ(FromPacks(out, back), 1);

    const ParsedFile file = Parse(Read(back));
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.sections.size(), 1u);
    const ParsedSection& bkg = file.sections[0];
    // 2 bytes x 9 letters x 20 pixels of both regions = 360 bytes in 18 buffers, the first of 24
    // bytes.
    EXPECT_EQ(bkg.words, Words(DIR_BKG, 2 * 9 * 20, 18, 24, 16, 18));
    // m / 3 counts runs of three letters, and the runs alternate between the regions: buffers 0 to
    // 2 are region 0's, 3 to 5 region 1's, 6 to 8 region 0's again.
    for (uint32_t m = 0; m < 18; ++m) EXPECT_EQ(bkg.table[m], (m / 3) % 2 == 0 ? 24u : 16u) << m;

    std::array<Letters, kRegions> expected = regions;
    for (uint32_t j = 0; j < 12; ++j)
        for (int n = 0; n < 3; ++n) expected[0][G + n][j] = kPositions0[j][n];
    for (uint32_t j = 0; j < 8; ++j)
        for (int n = 0; n < 3; ++n) expected[1][G + n][j] = kPositions1[j][n];
    // m counts buffers in the order Backgrounds() laid them out, so the three loops must nest the
    // same way as there.
    uint32_t m = 0;
    for (int group = 0; group < 3; ++group)
        for (uint32_t i = 0; i < kRegions; ++i)
            for (int letter = 0; letter < 3; ++letter, ++m)
                EXPECT_EQ(Samples16(bkg.Buffer(m)), expected[i][3 * group + letter]) << "region " << i << " letter "
                                                                                     << "ABCDEFGHI"[3 * group + letter];
}

TEST_F(J6Converter, MonochromePacksComeBackWithAToFAndTheFirstPixelsLevels) {
    const auto regions = Regions();
    CalFileBuilder::CamCfg(21, 0).Add(Backgrounds(regions)).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    ASSERT_EQ(FromPacks(out, back), 1);
    const ParsedFile file = Parse(Read(back));
    ASSERT_EQ(file.sections.size(), 1u);
    uint32_t m = 0;
    for (int group = 0; group < 3; ++group)
        for (uint32_t i = 0; i < kRegions; ++i)
            for (int letter = 0; letter < 3; ++letter, ++m) {
                const std::vector<uint16_t> values = Samples16(file.sections[0].Buffer(m));
                if (group < 2)
                    EXPECT_EQ(values, regions[i][3 * group + letter]) << m;
                else
                    EXPECT_EQ(values[0], regions[i][3 * group + letter][0]) << m;
            }
}

TEST_F(J6Converter, EverySectionIsWalkedAndLongSectionsCopiedWhole) {
    // Longer than the other sections by far, with a patterned content, so a copy that stops early
    // or repeats a part does not compare equal.
    const Bytes longOpaque = qvtest::Pattern(5000, 21);
    CalFileBuilder file = CalFileBuilder::CamCfg(21, 1);
    for (uint32_t k = 0; k < 10; ++k) file.Add({.id = DIR_OPAQUE13, .buffers = {Bytes{static_cast<uint8_t>(k)}}});
    file.Add({.id = DIR_CRC, .buffers = {LE32({7})}})
        .Add({.id = DIR_PSC, .buffers = {Bytes(16, 1)}, .bits = 16, .sizeTable = true})
        .Add({.id = DIR_OPAQUE20, .buffers = {longOpaque}})
        .Add(Backgrounds(Regions()))
        .WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    const ParsedFile packed = Parse(Read(out));
    ASSERT_TRUE(packed.whole);
    std::vector<uint32_t> ids(10, DIR_OPAQUE13);
    // The checksum and gain sections are gone from the packed file, and the background's place is
    // taken by the reference table and the packs, in that order.
    ids.insert(ids.end(), {DIR_OPAQUE20, DIR_REF_TABLE, DIR_PACKED_J6});
    ASSERT_EQ(packed.Ids(), ids);
    EXPECT_EQ(packed.sections[10].data, longOpaque);

    ASSERT_EQ(FromPacks(out, back), 1);
    const ParsedFile unpacked = Parse(Read(back));
    // Keeps the ten small sections and the long one and drops the two that the way back turns into
    // a background section again.
    ids.resize(11);
    ids.push_back(DIR_BKG);
    ASSERT_EQ(unpacked.Ids(), ids);
    EXPECT_EQ(unpacked.sections[10].data, longOpaque);
}

// Both directions get the same input, which holds nothing for either to convert. That is a
// success, not a refusal; the gain section is still left out of both outputs.
TEST_F(J6Converter, AFileWithoutTheirSectionsGivesTheHeaderAndTheCopiedSections) {
    const CalFileBuilder file = CalFileBuilder::CamCfg(21, 1)
                                    .Add({.id = DIR_OPAQUE12, .buffers = {Bytes{1, 2}}})
                                    .Add({.id = DIR_PSC, .buffers = {Bytes(4, 0)}});
    file.WriteTo(in);
    const Bytes expected =
        CalFileBuilder::CamCfg(21, 1).Add({.id = DIR_OPAQUE12, .buffers = {Bytes{1, 2}}}).FileBytes();
    ASSERT_EQ(ToPacks(in, out), 1);
    EXPECT_EQ(Read(out), expected);
    ASSERT_EQ(FromPacks(in, back), 1);
    EXPECT_EQ(Read(back), expected);
}

TEST_F(J6Converter, BackgroundSectionsItCannotPackAreRefusedWithNoOutputLeft) {
    const auto regions = Regions();
    CalSectionSpec nine = Backgrounds(regions);
    // Leaves both regions' A, B, C and region 0's D, E, F: the right number for one region, half
    // of what two need.
    nine.buffers.resize(9);
    CalSectionSpec untabled = Backgrounds(regions);
    untabled.sizeTable = false;
    CalSectionSpec uneven = Backgrounds(regions);
    // 22 bytes where the other buffers of region 1 have 16.
    uneven.buffers[4] = U16(std::vector<uint16_t>(11, 0));  // region 1's B
    CalSectionSpec odd = Backgrounds(regions);
    // These are all nine buffers of region 0. Each grows from 24 to 25 bytes, so they still agree
    // with each other and only the half sample at the end is wrong.
    for (uint32_t m : {0u, 1u, 2u, 6u, 7u, 8u, 12u, 13u, 14u}) odd.buffers[m].push_back(0);
    // Eighteen buffers of one size would pass for one region of nine.
    CalSectionSpec equal{.id = DIR_BKG, .bits = 16, .sizeTable = true};
    for (uint32_t m = 0; m < 18; ++m) equal.buffers.push_back(U16(std::vector<uint16_t>(12, static_cast<uint16_t>(m))));
    const uint32_t zeroWidths[kRegions] = {0, 4};
    const struct {
        const char* name;
        CalFileBuilder file;
        uint32_t regions;
        const uint32_t* widths;
    } cases[] = {
        {"nine buffers for two regions", CalFileBuilder::CamCfg(21, 1).Add(nine), kRegions, kWidths},
        {"eighteen buffers of one size for one region", CalFileBuilder::CamCfg(21, 1).Add(equal), 1, kWidths},
        {"eighteen buffers for three regions", CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(regions)), 3, kWidths},
        {"no size table", CalFileBuilder::CamCfg(21, 1).Add(untabled), kRegions, kWidths},
        {"a region whose buffers differ in size", CalFileBuilder::CamCfg(21, 1).Add(uneven), kRegions, kWidths},
        {"buffers of an odd length", CalFileBuilder::CamCfg(21, 1).Add(odd), kRegions, kWidths},
        {"a second background section",
         CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(regions)).Add(Backgrounds(regions)), kRegions, kWidths},
        {"a colour region of width 0", CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(regions)), kRegions, zeroWidths},
        {"the magic in lower case",
         CalFileBuilder::CamCfg(21, 1).Magic(std::string("orv-ccf") + '\0').Add(Backgrounds(regions)), kRegions,
         kWidths},
    };
    // No conversion in this test succeeds before or during the loop, so a file found at the output
    // path can only come from a refused one.
    for (const auto& c : cases) {
        c.file.WriteTo(in);
        EXPECT_EQ(Cvt_J6(in.c_str(), out.c_str(), c.regions, c.widths, kHeights), 0) << c.name;
        EXPECT_FALSE(Exists(out)) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
    EXPECT_EQ(Cvt_J6(dir.Path("missing").c_str(), out.c_str(), kRegions, kWidths, kHeights), 0);
}

TEST_F(J6Converter, PackSectionsItCannotUnpackAreRefusedWithNoOutputLeft) {
    CalFileBuilder::CamCfg(21, 1).Add(Backgrounds(Regions())).WriteTo(in);
    ASSERT_EQ(ToPacks(in, out), 1);
    const ParsedFile packed = Parse(Read(out));
    ASSERT_EQ(packed.sections.size(), 2u);
    const ParsedSection& refs = packed.sections[0];
    const ParsedSection& packs = packed.sections[1];
    const CalSectionSpec refSection{.id = DIR_REF_TABLE, .buffers = {refs.data}, .bits = 16};
    // Without its last 24 bytes the section holds the records of the two regions but not the one
    // that follows them.
    const CalSectionSpec shortRefs{.id = DIR_REF_TABLE, .buffers = {Bytes(refs.data.begin(), refs.data.end() - 24)}};
    const CalSectionSpec packSection{
        .id = DIR_PACKED_J6, .buffers = {packs.Buffer(0), packs.Buffer(1)}, .bits = 160, .sizeTable = true};
    CalSectionSpec partPack = packSection;
    // 150 bytes are seven and a half packs of 20; the region had eight.
    partPack.buffers[1].resize(150);
    // Gives each case a fresh header to add its sections to, so the cases do not build on one
    // another.
    const auto file = [] { return CalFileBuilder::CamCfg(21, 1); };
    const struct {
        const char* name;
        CalFileBuilder file;
        uint32_t regions;
    } cases[] = {
        {"no reference section", file().Add(packSection), kRegions},
        {"the reference section after the packs", file().Add(packSection).Add(refSection), kRegions},
        {"a reference section short of a record", file().Add(shortRefs).Add(packSection), kRegions},
        {"packs of two regions for three", file().Add(refSection).Add(packSection), 3},
        {"packs of two regions for one", file().Add(refSection).Add(packSection), 1},
        {"a region of part of a pack", file().Add(refSection).Add(partPack), kRegions},
        {"two pack sections", file().Add(refSection).Add(packSection).Add(packSection), kRegions},
    };
    // These conversions write to back, because out already holds the good packs made above and
    // would always exist.
    for (const auto& c : cases) {
        c.file.WriteTo(in);
        EXPECT_EQ(Cvt_J6_Rev(in.c_str(), back.c_str(), c.regions, kWidths, kHeights), 0) << c.name;
        EXPECT_FALSE(Exists(back)) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
    // The same sections in their order convert.
    file().Add(refSection).Add(packSection).WriteTo(in);
    // Shows that the sections rebuilt by hand are sound, so each refusal above comes from the one
    // thing its case changed.
    EXPECT_EQ(FromPacks(in, back), 1);
}

}  // namespace
