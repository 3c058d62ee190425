// The packed calibration file: hand-built unpacked files packed and compared
// with the packed file laid out by hand, the packed sections read back field
// by field, and packing then unpacking giving back every buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/pipe_calibration.h"
#include "tests/calibration/converter_fixture.h"

namespace {

using namespace convtest;

using PackedFile = ConverterTest;

// Writes the low 16 bits of each value, low byte first; bits above them are dropped. It takes
// 32-bit values so that the same vectors can also go through PackFields and be compared with
// Field.
Bytes U16(const std::vector<uint32_t>& values) {
    Bytes b;
    for (uint32_t v : values) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    return b;
}

const Bytes kOpaque12 = {0xDE, 0xAD, 0xBE, 0xEF};
const Bytes kOpaque20 = {0x01, 0x02, 0x03};

// Packing writes the copied sections first, then the packed bank, then the checksums. The input's
// own checksum and reference table sections are not carried over: the checksum is worked out anew,
// and this single-point bank gives no reference table.
TEST_F(PackedFile, SinglePointBankEqualsTheFileLaidOutByHand) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}})
        .Add({.id = DIR_BKG, .buffers = {LE16({0x001, 0x3FF, 0x155, 0x2AA})}})
        .Add({.id = DIR_PSC, .buffers = {LE16({1024, 0x8001, 0xFFFF, 0})}, .bits = 16})
        .Add({.id = DIR_CRC, .buffers = {LE32({0x12345678})}})
        .Add({.id = DIR_REF_TABLE, .buffers = {Bytes(16, 7)}, .bits = 16})
        .Add({.id = DIR_OPAQUE20, .buffers = {kOpaque20}})
        .WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);

    // Four pixels of a 10-bit background and a 16-bit gain, 104 bits; the CRC
    // of the one full 256-bit word (three pixels) of the 84-bit layout.
    const Bytes stream = {0x01, 0x00, 0x10, 0xFC, 0x1F, 0x00, 0x58, 0xD5, 0xFF, 0xBF, 0xAA, 0x00, 0x00};
    // The stream fills from the low bit up, background below gain, 26 bits a pixel. Pixel 0 is 1 |
    // 1024 << 10 = 0x100001, hence 01 00 10. Pixel 1 starts at bit 26, so its background 0x3FF
    // fills the top six bits of byte 3 (FC) and the low four of byte 4, where the lowest gain bit
    // makes 1F. Four pixels take 104 bits, 13 bytes with nothing left over.
    const Bytes expected = CalFileBuilder::CamCfg(24, 1)
                               .Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}})
                               .Add({.id = DIR_OPAQUE20, .buffers = {kOpaque20}})
                               .Add({.id = DIR_PACKED_BKG_PSC, .buffers = {stream}, .bits = 26})
                               .Add({.id = DIR_CRC, .buffers = {LE32({0xA888EAB4})}})
                               .FileBytes();
    EXPECT_EQ(Read(out), expected);
}

// A multi-point bank of one frame of 8 pixels with 12-bit backgrounds and
// references.
const std::vector<uint32_t> kBkg12 = {0xA01, 0x0FF, 0x3FF, 0xC00, 0x123, 0x456, 0x789, 0xFFF};
// Bit 11 is set in every value, so the packed ten bits always differ from the sample: 0x821 is
// packed as 0x021. The reference table must still show 0x821.
const std::vector<uint32_t> kRef0 = {0x800, 0x821, 0x842, 0x863, 0x884, 0x8A5, 0x8C6, 0x8E7};
// Steps of 0x133, unlike the 0x21 of the first reference, so the two cannot be taken for each
// other in the pairs of the reference table.
const std::vector<uint32_t> kRef1 = {0x100, 0x233, 0x366, 0x499, 0x5CC, 0x6FF, 0x832, 0x965};
// The three parameter series rise by 1, fall by 7 and rise by 1000, so fields read in the wrong
// order or from a neighbouring pixel do not match. This first one also serves as a set of gains
// near 1024 in the single-point tests.
const std::vector<uint32_t> kPar0 = {1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031};
const std::vector<uint32_t> kPar1 = {2048, 2041, 2034, 2027, 2020, 2013, 2006, 1999};
const std::vector<uint32_t> kPar2 = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000};

CalFileBuilder MultiPointFile(uint32_t color) {
    // One frame of a multi-point bank is one background, two references and three parameter
    // buffers. The builder is returned so that a test can add further sections, as the bank-B test
    // does.
    return CalFileBuilder::CamCfg(28, color)
        .Add({.id = DIR_BKG, .buffers = {PackFields(kBkg12, 12)}, .bits = 12})
        .Add({.id = DIR_REF, .buffers = {PackFields(kRef0, 12), PackFields(kRef1, 12)}, .bits = 12})
        .Add({.id = DIR_PARAM, .buffers = {U16(kPar0), U16(kPar1), U16(kPar2)}, .bits = 16});
}

TEST_F(PackedFile, MultiPointTwelveBitBankPacksIntoSeventyEightBitsKeepingTheLowTenBits) {
    MultiPointFile(1).WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_TRUE(file.whole);
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_PACKED_BKG_REF_PAR, DIR_CRC, DIR_REF_TABLE}));

    const ParsedSection& packed = file.sections[0];
    // A pixel is three 10-bit and three 16-bit fields, 78 bits. Eight pixels make 624 bits, which
    // is 78 bytes, so here the section size, the frame size and the bits per pixel are all the
    // same number.
    EXPECT_EQ(packed.words, Words(DIR_PACKED_BKG_REF_PAR, 78, 1, 78, 78));
    // Fields lie at bits 0, 10 and 20 for the background and the two references and at 30, 46 and
    // 62 for the parameters. The first background, 0xA01, must read back as 0x201.
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = i * 78;
        EXPECT_EQ(Field(packed.data, at, 10), kBkg12[i] & 0x3FF) << i;
        EXPECT_EQ(Field(packed.data, at + 10, 10), kRef0[i] & 0x3FF) << i;
        EXPECT_EQ(Field(packed.data, at + 20, 10), kRef1[i] & 0x3FF) << i;
        EXPECT_EQ(Field(packed.data, at + 30, 16), kPar0[i]) << i;
        EXPECT_EQ(Field(packed.data, at + 46, 16), kPar1[i]) << i;
        EXPECT_EQ(Field(packed.data, at + 62, 16), kPar2[i]) << i;
    }
    // Two full words of three slots each; the last two pixels are not covered.
    EXPECT_EQ(file.sections[1].words, Words(DIR_CRC, 4, 1, 4, 0));
    EXPECT_EQ(file.sections[1].data, LE32({0x07423A41}));
}

TEST_F(PackedFile, ReferenceTableOfColourAndMonochromeCameras) {
    // Pairs (reference 0 sample k, reference 1 sample k) at the references'
    // own width: k = 0, 3, 1, 2 on a colour camera, the first pair four times
    // on a monochrome one.
    const struct {
        uint32_t color;
        Bytes table;
    } cases[] = {
        {1, LE16({0x800, 0x100, 0x863, 0x499, 0x821, 0x233, 0x842, 0x366})},
        {0, LE16({0x800, 0x100, 0x800, 0x100, 0x800, 0x100, 0x800, 0x100})},
    };
    // The sections are the same in both cases, so the colour flag alone decides which samples go
    // into the table.
    for (const auto& c : cases) {
        MultiPointFile(c.color).WriteTo(in);
        ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
        const ParsedFile file = Parse(Read(out));
        const ParsedSection* table = file.Find(DIR_REF_TABLE);
        ASSERT_NE(table, nullptr);
        // Four pairs of 16-bit values make 16 bytes for the single frame. The samples keep all 12
        // bits: sample 3 of reference 0 is 0x863 in the table, while the packed stream carries
        // only 0x063 of it.
        EXPECT_EQ(table->words, Words(DIR_REF_TABLE, 16, 1, 16, 16)) << c.color;
        EXPECT_EQ(table->data, c.table) << c.color;
    }
}

// The same bank and pack width as in the 84-bit test give another checksum, because the checksum
// is taken over the memory words as the chosen layout fills them and not over the packed section's
// bytes.
TEST_F(PackedFile, EightyBitLayoutCrcOfTheMultiPointBank) {
    MultiPointFile(1).WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_80), 1);
    const ParsedFile file = Parse(Read(out));
    const ParsedSection* crc = file.Find(DIR_CRC);
    ASSERT_NE(crc, nullptr);
    EXPECT_EQ(crc->data, LE32({0xCA7CCBCD}));
}

// Polynomial parameters alone: two frames of four pixels, buffers 4i to 4i + 3.
std::vector<std::vector<uint32_t>> PolyBuffers() {
    // The high byte tells the buffer and the low byte the pixel: buffer 5, pixel 2 holds 0x602. A
    // misplaced value in the packed section can thus be traced to its source.
    std::vector<std::vector<uint32_t>> buffers;
    for (uint32_t b = 0; b < 8; ++b)
        buffers.push_back({0x100 * (b + 1), 0x100 * (b + 1) + 1, 0x100 * (b + 1) + 2, 0x100 * (b + 1) + 3});
    return buffers;
}

CalFileBuilder PolyFile() {
    // Eight buffers, four to a frame, and no background: polynomial parameters are packed even
    // when they stand alone.
    CalSectionSpec poly{.id = DIR_POLY, .bits = 16};
    for (const auto& b : PolyBuffers()) poly.buffers.push_back(U16(b));
    return CalFileBuilder::CamCfg(46, 0).Add(poly);
}

TEST_F(PackedFile, PolynomialParametersAlonePackLastBufferFirst) {
    PolyFile().WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84_POLY), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_PACKED_POLY, DIR_CRC}));
    const ParsedSection& packed = file.sections[0];
    // Four 16-bit parameters make 64 bits a pixel, so a frame of four pixels takes 32 bytes and
    // two frames 64.
    EXPECT_EQ(packed.words, Words(DIR_PACKED_POLY, 64, 2, 32, 64));
    const auto buffers = PolyBuffers();
    // A frame starts every 256 bits and a pixel every 64. Field q comes from buffer 4f + 3 - q, so
    // in frame 1 the lowest 16 bits are from buffer 7 and the highest from buffer 4.
    for (uint32_t f = 0; f < 2; ++f)
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t q = 0; q < 4; ++q)
                EXPECT_EQ(Field(packed.data, f * 256 + i * 64 + q * 16, 16), buffers[4 * f + 3 - q][i])
                    << f << " " << i << " " << q;
    // One 4-byte checksum for each frame, in frame order.
    EXPECT_EQ(file.sections[1].words, Words(DIR_CRC, 8, 2, 4, 0));
    EXPECT_EQ(file.sections[1].data, LE32({0xB0F0624B, 0x6F0986F7}));
}

TEST_F(PackedFile, SixtyFourBitLayoutLeavesSixteenZeroBytesAfterTheHeader) {
    PolyFile().WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_64), 1);
    // Parse has to be told about the 16 bytes, since nothing in the header tells of them; without
    // that it would take them for the start of the first section.
    const ParsedFile file = Parse(Read(out), 16);
    ASSERT_TRUE(file.whole);
    EXPECT_EQ(file.gap, Bytes(16, 0));
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_PACKED_POLY, DIR_CRC}));
    EXPECT_EQ(file.sections[1].data, LE32({0xA0A1223B, 0xA113C9AE}));

    // Told to skip them, the unpacker and the format test see the sections.
    EXPECT_EQ(IsCombinedCalibFormat(out.c_str(), 16), 1);
    // The gap belongs to the packed file only. The unpacked file has its sections right after the
    // header again and equals the input byte for byte.
    ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 16), 1);
    EXPECT_EQ(Read(back), Read(in));
}

TEST_F(PackedFile, BackgroundsAlonePackIntoAnEmptyCrcSectionAndAreKept) {
    // Nothing to pack: the background goes into the packed file as it is,
    // after the other copied sections, and the CRC section is empty.
    const CalSectionSpec bkg{.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}};
    // The background is put ahead of the other section on purpose: in the expected file it comes
    // after it.
    CalFileBuilder::CamCfg(24, 1).Add(bkg).Add({.id = DIR_OPAQUE13, .buffers = {kOpaque12}}).WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    // The checksum section is spelled out as its eight header words: no data, no buffers, but
    // still an entry size of 4.
    const Bytes expected = qvtest::Concat(
        {CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_OPAQUE13, .buffers = {kOpaque12}}).Add(bkg).FileBytes(),
         LE32({DIR_CRC, 0, 0, 4, 0, 0, 0, 0})});
    EXPECT_EQ(Read(out), expected);
}

TEST_F(PackedFile, SectionsWithSizeTablesAreCopiedWhole) {
    // Two buffers of 2 and 3 bytes, which a single buffer size could not describe, so the section
    // is only whole if its size table is copied with it.
    const CalSectionSpec delays{.id = 25, .buffers = {Bytes{1, 2}, Bytes{3, 4, 5}}, .bits = 8, .sizeTable = true};
    CalFileBuilder::CamCfg(24, 1).Add(delays).Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}}).WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    const Bytes copied = CalFileBuilder::CamCfg(24, 1).SectionBytes(delays);
    const Bytes file = Read(out);
    // Keeps the slice below inside the file when the output is too short. The first section starts
    // at byte 16, after the file header.
    ASSERT_GE(file.size(), 16 + copied.size());
    EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 16 + static_cast<long>(copied.size())), copied);
}

TEST_F(PackedFile, BankBFollowsBankAAndTheCrcsFollowBoth) {
    // Bank B is single-point while bank A is multi-point, so each bank is packed by the sections
    // it has. Bank B brings two frames against bank A's one, which lets the checksum count tell
    // them apart.
    MultiPointFile(1)
        .Add({.id = DIR_BKG2, .buffers = {LE16({1, 2, 3, 4, 5, 6, 7, 8}), LE16({9, 10, 11, 12, 13, 14, 15, 16})}})
        .Add({.id = DIR_PSC2, .buffers = {U16(kPar0), U16(kPar1)}, .bits = 16})
        .WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_PACKED_BKG_REF_PAR, DIR_PACKED_BKG_PSC2, DIR_CRC, DIR_REF_TABLE}));
    // 8 pixels of 26 bits in 26 bytes, two frames.
    EXPECT_EQ(file.sections[1].words, Words(DIR_PACKED_BKG_PSC2, 52, 2, 26, 26));
    // Three checksums of 4 bytes: bank A's single frame, then bank B's two. The first must equal
    // the one bank A gets when packed alone, so a second bank does not disturb the first bank's
    // checksum.
    EXPECT_EQ(file.sections[2].words, Words(DIR_CRC, 12, 3, 4, 0));
    EXPECT_EQ(Bytes(file.sections[2].data.begin(), file.sections[2].data.begin() + 4), LE32({0x07423A41}));
}

// Packing bank B does not depend on bank A having been packed. The one checksum section is still
// written, and the background kept from bank A goes ahead of the packed bank.
TEST_F(PackedFile, BankBAloneIsPacked) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}})
        .Add({.id = DIR_BKG2, .buffers = {LE16({5, 6, 7, 8})}})
        .Add({.id = DIR_PSC2, .buffers = {LE16({1024, 1025, 1026, 1027})}})
        .WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    // Bank A's background alone has no packed form: it is kept as it is.
    EXPECT_EQ(Parse(Read(out)).Ids(), (std::vector<uint32_t>{DIR_BKG, DIR_PACKED_BKG_PSC2, DIR_CRC}));
}

TEST_F(PackedFile, FramesBeyondTheGainsCarryNeutralGainsAndKeepTheirLength) {
    // Two background frames and one gain buffer: the second frame carries a
    // gain of 1024 in every pixel, as its CRC takes it, and keeps 26 bits a pixel.
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4}), LE16({5, 6, 7, 8})}})
        .Add({.id = DIR_PSC, .buffers = {LE16({1024, 1025, 1026, 1027})}})
        .WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    const ParsedFile file = Parse(Read(out));
    ASSERT_EQ(file.Ids(), (std::vector<uint32_t>{DIR_PACKED_BKG_PSC, DIR_CRC}));
    // Each frame is four pixels of 26 bits, 13 bytes, and both have that size although only the
    // first had gains in the input.
    EXPECT_EQ(file.sections[0].words, Words(DIR_PACKED_BKG_PSC, 26, 2, 13, 26));
    // Pixel 0 is 5 | 1024 << 10 = 0x100005, hence 05 00 10. Pixel 1 starts at bit 26, so its
    // background 6 shows as 0x18 in byte 3, and its gain's single set bit falls on bit 46, the
    // 0x40 of byte 5. Pixels 2 and 3 follow from bits 52 and 78 in the same way.
    EXPECT_EQ(file.sections[0].Buffer(1),
              (Bytes{0x05, 0x00, 0x10, 0x18, 0x00, 0x40, 0x70, 0x00, 0x00, 0x01, 0x02, 0x00, 0x04}));
    EXPECT_EQ(file.sections[1].data, LE32({0x8DD388A2, 0x9FA05A83}));
}

// ---------------------------------------------------------------------------
// Refused banks and arguments

struct RefusedCase {
    const char* name;
    CalFileBuilder file;
    // Width and layout default to values that the other tests pack with, so a case that names
    // neither is refused for its sections alone.
    uint32_t width = 10;
    _DDR_CAL_FMT format = DDR_CAL_FMT_84;
};

// Builds each bad bank from parts that fit together, one frame of four pixels each, so that a case
// has a single fault. The background and gains used here form a valid bank, which lets the last
// cases vary only the width or the layout.
std::vector<RefusedCase> RefusedPacks() {
    const CalSectionSpec bkg{.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}};
    const CalSectionSpec refs{.id = DIR_REF, .buffers = {LE16({1, 2, 3, 4}), LE16({5, 6, 7, 8})}};
    // References come in pairs, two to a frame; one buffer leaves a pair unfinished.
    const CalSectionSpec oddRefs{.id = DIR_REF, .buffers = {LE16({1, 2, 3, 4})}};
    const CalSectionSpec par{
        .id = DIR_PARAM, .buffers = {LE16({1, 2, 3, 4}), LE16({1, 2, 3, 4}), LE16({1, 2, 3, 4})}, .bits = 16};
    CalSectionSpec poly{.id = DIR_POLY, .bits = 16};
    for (int k = 0; k < 4; ++k) poly.buffers.push_back(LE16({1, 2, 3, 4}));
    const CalSectionSpec gains{.id = DIR_PSC, .buffers = {LE16({1024, 1024, 1024, 1024})}};
    // Two gains for the four pixels of a frame. A missing gain buffer is filled with 1024, as the
    // test above shows, but a short one is refused.
    const CalSectionSpec shortGains{.id = DIR_PSC, .buffers = {LE16({1024, 1024})}};
    // 20 bytes at 40 bits are four samples, the same number as the gains have, so only the sample
    // width is out of range.
    const CalSectionSpec wideBits{.id = DIR_BKG, .buffers = {Bytes(20, 0)}, .bits = 40};
    return {
        {"polynomial beside multi-point sections", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(refs).Add(par).Add(poly)},
        {"polynomial beside multi-point sections, no background",
         CalFileBuilder::CamCfg(1, 1).Add(refs).Add(par).Add(poly)},
        {"a reference section with an odd count", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(oddRefs).Add(par)},
        {"a second background section", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(gains).Add(bkg)},
        {"a second bank-B gain section", CalFileBuilder::CamCfg(1, 1)
                                             .Add({.id = DIR_PSC2, .buffers = {LE16({1})}})
                                             .Add({.id = DIR_PSC2, .buffers = {LE16({1})}})},
        {"gains shorter than the frames' pixels", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(shortGains)},
        {"a bits word wider than a field", CalFileBuilder::CamCfg(1, 1).Add(wideBits).Add(gains)},
        {"pack width 0", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(gains), 0},
        {"pack width 33", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(gains), 33},
        {"an unknown word layout", CalFileBuilder::CamCfg(1, 1).Add(bkg).Add(gains), 10, static_cast<_DDR_CAL_FMT>(4)},
    };
}

TEST_F(PackedFile, RefusedBanksAndArgumentsLeaveNoOutput) {
    // Nothing is packed successfully in this test, so an output file found after any case was left
    // by a refused call.
    for (const RefusedCase& c : RefusedPacks()) {
        c.file.WriteTo(in);
        EXPECT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), c.width, c.format), 0) << c.name;
        EXPECT_FALSE(Exists(out)) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
    // A null or missing input gives the same result as a refused bank: 0 and no output file.
    EXPECT_EQ(PackPipeCalibration(nullptr, out.c_str(), 10, DDR_CAL_FMT_84), 0);
    EXPECT_EQ(PackPipeCalibration(dir.Path("missing").c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 0);
    EXPECT_FALSE(Exists(out));
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(PackedFile, SinglePointBankUnpacksIntoTenBitBackgroundsAndSixteenBitGains) {
    // The 12-bit backgrounds do not fit the pack width of 10, so this round trip cannot give back
    // the input; the expected file is built by hand instead.
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}})
        .Add({.id = DIR_BKG, .buffers = {PackFields(kBkg12, 12)}, .bits = 12})
        .Add({.id = DIR_PSC, .buffers = {U16(kPar0)}})
        .WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    // The packed bank is the second section, after the copied one. Eight pixels of 26 bits take 26
    // bytes.
    EXPECT_EQ(Parse(Read(out)).sections[1].words, Words(DIR_PACKED_BKG_PSC, 26, 1, 26, 26));
    ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 0), 1);

    // What is left of a sample after packing: 0xA01 comes back as 0x201. The samples are also
    // stored differently, as a stream of 10-bit fields where the input had 12-bit ones.
    std::vector<uint32_t> low;
    for (uint32_t v : kBkg12) low.push_back(v & 0x3FF);
    const Bytes expected = CalFileBuilder::CamCfg(24, 1)
                               .Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}})
                               .Add({.id = DIR_BKG, .buffers = {PackFields(low, 10)}, .bits = 10})
                               .Add({.id = DIR_PSC, .buffers = {U16(kPar0)}, .bits = 16})
                               .FileBytes();
    EXPECT_EQ(Read(back), expected);
}

// The packed pixel holds the frame's four parameters last buffer first, and the unpacker has to
// turn that round. All of them are 16 bits wide in both forms, so unlike the backgrounds they lose
// nothing and the whole files can be compared.
TEST_F(PackedFile, PolynomialParametersComeBackInTheirOrder) {
    PolyFile().WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84_POLY), 1);
    ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 0), 1);
    EXPECT_EQ(Read(back), Read(in));
}

TEST_F(PackedFile, PackThenUnpackGivesBackEveryBufferAtTheStreamWidth) {
    // Two banks of two frames of 12 pixels, 10-bit samples: multi-point bank A
    // (or backgrounds with polynomial parameters) and single-point bank B,
    // after the sections that are copied through, which keep their place
    // before the unpacked ones.
    const auto samples = [](uint32_t seed, uint32_t bits) {
        // Repeatable values that differ from buffer to buffer through the seed, cut to the sample
        // width: seed 1 at 10 bits starts with 0x9E37 & 0x3FF = 0x237. The mask needs a width
        // below 32, as a shift by 32 is undefined.
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 12; ++i) v.push_back((seed * 0x9E37 + i * 0x2F1) & ((1u << bits) - 1));
        return v;
    };
    const auto bkgs = [&](uint32_t seed) {
        // The samples are already as wide as the pack width of 10, so packing cuts nothing off and
        // the files can be compared byte for byte.
        return CalSectionSpec{.id = DIR_BKG,
                              .buffers = {PackFields(samples(seed, 10), 10), PackFields(samples(seed + 1, 10), 10)},
                              .bits = 10};
    };
    const auto series = [&](uint32_t id, uint32_t count, uint32_t seed, uint32_t bits) {
        CalSectionSpec s{.id = id, .bits = bits};
        // Each buffer takes the next seed. 16-bit samples are written as plain words, narrower
        // ones as a dense bit stream, which is how the unpacker writes them too.
        for (uint32_t k = 0; k < count; ++k)
            s.buffers.push_back(bits == 16 ? U16(samples(seed + k, 16)) : PackFields(samples(seed + k, bits), bits));
        return s;
    };
    CalSectionSpec bkgB = bkgs(50);
    bkgB.id = DIR_BKG2;
    // Two frames need four references, six parameter buffers and, in bank B, two gains. The
    // sections to be copied stand first and bank A before bank B, because the unpacker writes them
    // so; in another order the contents would match but not the bytes.
    const CalFileBuilder multi = CalFileBuilder::CamCfg(28, 1)
                                     .Add({.id = DIR_ADC_OFFSET, .buffers = {Bytes{9, 9}, Bytes{8, 8}}})
                                     .Add({.id = DIR_OPAQUE20, .buffers = {kOpaque20}})
                                     .Add(bkgs(1))
                                     .Add(series(DIR_REF, 4, 10, 10))
                                     .Add(series(DIR_PARAM, 6, 20, 16))
                                     .Add(bkgB)
                                     .Add(series(DIR_PSC2, 2, 60, 16));
    // Bank A's other packed form: backgrounds together with four polynomial parameters a frame.
    const CalFileBuilder poly = CalFileBuilder::CamCfg(28, 0).Add(bkgs(1)).Add(series(DIR_POLY, 8, 30, 16));
    for (const CalFileBuilder* file : {&multi, &poly}) {
        file->WriteTo(in);
        ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
        // The format test is checked on both sides of the trip: it must know the packed file, and
        // must not take the unpacked one for packed.
        ASSERT_EQ(IsCombinedCalibFormat(out.c_str(), 0), 1);
        ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 0), 1);
        EXPECT_EQ(IsCombinedCalibFormat(back.c_str(), 0), 0);
        // Equality of the whole file also shows that the checksums, and the reference table made
        // for the multi-point bank, are taken out again.
        EXPECT_EQ(Read(back), Read(in));
    }
}

// Every combination of the bank sections a file may hold (backgrounds,
// single-point gains, references, multi-point and polynomial parameters of
// bank A; backgrounds, gains, references and parameters of bank B), in the
// forms the unpacker writes: what a bank's packed section carries comes back
// from it, and whatever it has no place for (backgrounds without gains, gains
// without backgrounds, references without parameters, ...) comes back as it
// was. Polynomial beside multi-point parameters has no packed form and is
// refused (see RefusedBanksAndArgumentsLeaveNoOutput).
TEST_F(PackedFile, PackThenUnpackKeepsEveryCombinationOfSections) {
    // Two frames of 12 pixels: 10-bit backgrounds and references, 16-bit
    // gains and parameters.
    const auto samples = [](uint32_t seed, uint32_t bits) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 12; ++i) v.push_back((seed * 0x9E37 + i * 0x2F1) & ((1u << bits) - 1));
        return v;
    };
    // The seed is the section id times 16 plus the buffer number. No section has more than eight
    // buffers, so no two buffers in the file share a seed, and data that ends up in the wrong
    // section is noticed.
    const auto series = [&](uint32_t id, uint32_t count, uint32_t bits) {
        CalSectionSpec s{.id = id, .bits = bits};
        for (uint32_t k = 0; k < count; ++k)
            s.buffers.push_back(bits == 16 ? U16(samples(id * 16 + k, 16))
                                           : PackFields(samples(id * 16 + k, bits), bits));
        return s;
    };
    // In the order the unpacker writes them, bank A first.
    const CalSectionSpec sections[] = {
        series(DIR_BKG, 2, 10),   series(DIR_PSC, 2, 16),  series(DIR_REF, 4, 10),
        series(DIR_PARAM, 6, 16), series(DIR_POLY, 8, 16), series(DIR_BKG2, 2, 10),
        series(DIR_PSC2, 2, 16),  series(DIR_REF2, 4, 10), series(DIR_PARAM2, 6, 16),
    };
    // The mask is indexed by section id, not by the place in the list above, so it holds ids below
    // 32 only.
    const auto has = [](uint32_t mask, uint32_t id) { return (mask >> id) & 1u; };
    // Lists the ids of the combination under test; it is shown with each failure, as the loop
    // would otherwise not tell which file went wrong.
    const auto name = [&](uint32_t mask) {
        std::string text;
        for (const CalSectionSpec& s : sections)
            if (has(mask, s.id)) text += std::to_string(s.id) + " ";
        return text.empty() ? std::string("none") : text;
    };
    // A file's sections by id, each id at most once.
    const auto byId = [](const Bytes& file) {
        // emplace refuses an id that is already there, so a section written twice fails here
        // instead of being hidden by the map.
        const ParsedFile parsed = Parse(file);
        EXPECT_TRUE(parsed.whole);
        std::map<uint32_t, ParsedSection> out;
        for (const ParsedSection& s : parsed.sections) EXPECT_TRUE(out.emplace(s.Id(), s).second) << "id " << s.Id();
        return out;
    };

    uint32_t combinations = 0;
    // Bit k of pick takes section k of the list, so nine sections give 512 files, the first with
    // none of them but only the copied section.
    for (uint32_t pick = 0; pick < (1u << std::size(sections)); ++pick) {
        uint32_t mask = 0;
        for (size_t k = 0; k < std::size(sections); ++k)
            if ((pick >> k) & 1u) mask |= 1u << sections[k].id;
        // Left out with or without a background, as both forms are refused. Polynomial parameters
        // beside references alone, or beside multi-point parameters alone, stay in.
        if (has(mask, DIR_POLY) && has(mask, DIR_REF) && has(mask, DIR_PARAM)) continue;
        SCOPED_TRACE(name(mask));
        CalFileBuilder file = CalFileBuilder::CamCfg(28, 1).Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}});
        for (const CalSectionSpec& s : sections)
            if (has(mask, s.id)) file.Add(s);
        file.WriteTo(in);
        ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
        ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 0), 1);

        // Compared by id and not as whole files: a section kept as it is can come out ahead of the
        // ones unpacked from the packed bank, so the order may differ from the input's.
        const auto before = byId(Read(in)), after = byId(Read(back));
        // Together with the search below, equal counts mean that nothing was added either, such as
        // a checksum or reference table section left over from the packed file.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [id, section] : before) {
            const auto found = after.find(id);
            ASSERT_NE(found, after.end()) << "section " << id << " lost";
            // The header words hold the sizes, the buffer count and the sample width, so a section
            // whose bytes survive under a changed description still fails.
            EXPECT_EQ(found->second.words, section.words) << "section " << id;
            EXPECT_EQ(found->second.data, section.data) << "section " << id;
        }
        ++combinations;
    }
    // Guards the loop itself. The skipped files have three of the nine sections fixed and the
    // other six free, 2^6 = 64, which leaves 448.
    EXPECT_EQ(combinations, 512u - 64u);
}

// With no bank at all packing still succeeds, and whatever it adds to the file is gone again after
// unpacking.
TEST_F(PackedFile, FileWithoutBankSectionsPacksAndUnpacksToItself) {
    const CalFileBuilder file = CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_OPAQUE12, .buffers = {kOpaque12}});
    file.WriteTo(in);
    ASSERT_EQ(PackPipeCalibration(in.c_str(), out.c_str(), 10, DDR_CAL_FMT_84), 1);
    ASSERT_EQ(UnpackPipeCalibration(out.c_str(), back.c_str(), 10, 0), 1);
    EXPECT_EQ(Read(back), file.FileBytes());
}

// ---------------------------------------------------------------------------
// Telling packed files apart

TEST_F(PackedFile, PackedIdsAmongTheFirstThirtyTwoSectionsMakeAPackedFile) {
    // Builds a file of count one-byte sections with the given id at place packedAt, counted from
    // 1; a place of 0 matches none, so all sections are then ordinary ones.
    const auto sections = [](size_t count, size_t packedAt, uint32_t id) {
        CalFileBuilder file = CalFileBuilder::CamCfg(24, 1);
        for (size_t k = 1; k <= count; ++k)
            file.Add({.id = k == packedAt ? id : uint32_t{DIR_OPAQUE12}, .buffers = {Bytes{1}}});
        return file;
    };
    // The first two cases mark the limit: a packed section in place 32 counts, one in place 35 is
    // past the part that is looked at. The reference table and checksum sections go with packed
    // banks but do not make a file packed by themselves. In the last case a section claims 100
    // bytes and has 1, so the walk cannot get to the packed id behind it.
    const struct {
        const char* name;
        CalFileBuilder file;
        int result;
    } cases[] = {
        {"40 sections, packed 35th", sections(40, 35, DIR_PACKED_BKG_PSC), 0},
        {"40 sections, packed 32nd", sections(40, 32, DIR_PACKED_BKG_PSC), 1},
        {"id 14", sections(3, 2, DIR_PACKED_BKG_PSC), 1},
        {"id 15", sections(3, 2, DIR_PACKED_BKG_REF_PAR), 1},
        {"id 16", sections(3, 2, DIR_PACKED_BKG_PSC2), 1},
        {"id 17", sections(3, 2, DIR_PACKED_BKG_REF_PAR2), 1},
        {"id 19", sections(3, 2, DIR_PACKED_J6), 1},
        {"id 23", sections(3, 2, DIR_PACKED_BKG_POLY), 1},
        {"id 24", sections(3, 2, DIR_PACKED_POLY), 1},
        {"ids 18 and 21 alone", sections(3, 2, DIR_REF_TABLE).Add({.id = DIR_CRC, .buffers = {Bytes{1}}}), 0},
        {"no packed section", sections(5, 0, 0), 0},
        {"magic in lower case", sections(3, 2, DIR_PACKED_BKG_PSC).Magic(std::string("orv-ccf") + '\0'), 0},
        {"a packed id past a section cut short",
         sections(1, 0, 0).Add({.id = DIR_BKG, .buffers = {Bytes{1}}, .dataBytes = 100}).Add({.id = 14}), 0},
    };
    for (const auto& c : cases) {
        c.file.WriteTo(in);
        EXPECT_EQ(IsCombinedCalibFormat(in.c_str(), 0), c.result) << c.name;
    }
    // A file that cannot be opened and a null path both answer 0, the same as a file that is not
    // packed, so the result does not tell these cases apart.
    EXPECT_EQ(IsCombinedCalibFormat(dir.Path("missing").c_str(), 0), 0);
    EXPECT_EQ(IsCombinedCalibFormat(nullptr, 0), 0);
}

TEST_F(PackedFile, ExtraBytesAfterTheHeaderArePassedOver) {
    const Bytes header = CalFileBuilder::CamCfg(24, 1).FileBytes();
    const Bytes packed = CalFileBuilder::CamCfg(24, 1).SectionBytes({.id = DIR_PACKED_BKG_PSC, .buffers = {Bytes{1}}});
    // The unnamed stream is closed at the end of this statement, so the header is in the file
    // before it is opened again to append.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 16);
    {
        // The inner block closes the stream, and so writes out its buffer, before the format test
        // opens the file.
        std::ofstream file(in, std::ios::binary | std::ios::app);
        const Bytes gap(16, 0);
        file.write(reinterpret_cast<const char*>(gap.data()), 16);
        file.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    }
    EXPECT_EQ(IsCombinedCalibFormat(in.c_str(), 16), 1);
    // Told of no extra bytes, the test looks for the first section in the zero bytes of the gap
    // and does not find the packed one behind them.
    EXPECT_EQ(IsCombinedCalibFormat(in.c_str(), 0), 0);
}

}  // namespace
