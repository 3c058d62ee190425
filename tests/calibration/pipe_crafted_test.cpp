// Packed files as flash may send them back: every word of a packed section is
// checked before it is used, so a crafted file gives 0, never a division by
// zero, a wrapped size, an allocation the file cannot fill or a read past the
// captured data (the sanitizer tree checks the last part).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/pipe_calibration.h"
#include "tests/calibration/converter_fixture.h"

namespace {

using namespace convtest;

using CraftedPackedFile = ConverterTest;

// A packed section of frames of frameBytes bytes at bitsPerPixel, with data
// as given (the header words say what they are told).
CalSectionSpec Packed(uint32_t id, uint32_t bitsPerPixel, uint32_t frames, uint32_t frameBytes, Bytes data) {
    // The bytes go in as a single buffer, while the count and size words come from the arguments,
    // so the header can claim more frames or bytes than the data holds.
    return {
        .id = id, .buffers = {std::move(data)}, .bits = bitsPerPixel, .bufferCount = frames, .bufferBytes = frameBytes};
}

// One refused file, with the name that the failure message prints.
struct Crafted {
    const char* name;
    CalFileBuilder file;
};

std::vector<Crafted> RefusedPackedFiles() {
    // Each call starts a new builder, so no case inherits sections from another.
    const auto file = [] { return CalFileBuilder::CamCfg(24, 1); };
    // These entries vary only the id and the bits word. One frame of 13 bytes fits four pixels at
    // 26 bits (4 x 26 / 8 = 13), so for the single-point kind the frame itself is well formed and
    // the bits word alone is at fault.
    const auto bits = [&](uint32_t id, uint32_t bpp) { return file().Add(Packed(id, bpp, 1, 13, Bytes(13, 0x5A))); };
    // The numbers sit on the edges of 32-bit arithmetic. 0x10000 x 0x10000 is 2^32, which becomes
    // 0 in 32 bits and would pass as a size that fits, and 0xFFFFFFF9 becomes 0 once 7 is added.
    // The 129 frames have 0 bytes each, so their total size agrees with the empty data and only
    // the count can refuse them. The table cut short follows a header of eight words with a single
    // entry.
    return {
        {"single-point at 0 bits a pixel", bits(DIR_PACKED_BKG_PSC, 0)},
        {"single-point at 27 bits a pixel", bits(DIR_PACKED_BKG_PSC, 27)},
        {"bank-B single-point at 25 bits a pixel", bits(DIR_PACKED_BKG_PSC2, 25)},
        {"multi-point at 0 bits a pixel", bits(DIR_PACKED_BKG_REF_PAR, 0)},
        {"multi-point at 80 bits a pixel", bits(DIR_PACKED_BKG_REF_PAR, 80)},
        {"bank-B multi-point at 79 bits a pixel", bits(DIR_PACKED_BKG_REF_PAR2, 79)},
        {"background and polynomial at 64 bits a pixel", bits(DIR_PACKED_BKG_POLY, 64)},
        {"background and polynomial at 0 bits a pixel", bits(DIR_PACKED_BKG_POLY, 0)},
        {"polynomial at 74 bits a pixel", bits(DIR_PACKED_POLY, 74)},
        {"polynomial at 0 bits a pixel", bits(DIR_PACKED_POLY, 0)},
        {"two frames in the data of one", file().Add(Packed(DIR_PACKED_BKG_PSC, 26, 2, 13, Bytes(13, 0x5A)))},
        {"frames x frame bytes wrapping to 0 in 32 bits",
         file().Add(Packed(DIR_PACKED_BKG_PSC, 26, 0x10000, 0x10000, Bytes(13, 0x5A)))},
        {"more frames than a camera keeps", file().Add(Packed(DIR_PACKED_BKG_PSC, 26, 129, 0, {}))},
        {"data bytes wrapping with the spare bytes",
         file().Add(
             {.id = DIR_PACKED_BKG_PSC, .bits = 26, .dataBytes = 0xFFFFFFF9u, .bufferCount = 1, .bufferBytes = 13})},
        {"data running past the end of the file",
         file().Add({.id = DIR_PACKED_BKG_PSC, .buffers = {Bytes(13, 0x5A)}, .bits = 26, .dataBytes = 100})},
        {"a section running past the end before the packed one",
         file().Add({.id = DIR_OPAQUE12, .buffers = {Bytes(4, 1)}, .dataBytes = 1000})},
        {"a size table cut short", file().Add({.id = DIR_OPAQUE12}).Tail(LE32({25, 0, 0, 0, 0, 1, 0, 0, 7}))},
        {"two single-point sections", file()
                                          .Add(Packed(DIR_PACKED_BKG_PSC, 26, 1, 13, Bytes(13, 0)))
                                          .Add(Packed(DIR_PACKED_BKG_PSC, 26, 1, 13, Bytes(13, 0)))},
        {"a table whose entries pass the data", file().Add({.id = DIR_PACKED_BKG_PSC,
                                                            .buffers = {Bytes(13, 0)},
                                                            .bits = 26,
                                                            .sizeTable = true,
                                                            .tableEntries = std::vector<uint32_t>{14}})},
        // Four pixels at 26 bits take 13 bytes; the table gives the frame 12.
        {"a table entry shorter than its frame", file().Add({.id = DIR_PACKED_BKG_PSC,
                                                             .buffers = {Bytes(12, 0x5A)},
                                                             .bits = 26,
                                                             .sizeTable = true,
                                                             .bufferBytes = 13})},
    };
}

// Refusal has three parts: the result 0, no output file and nothing else left behind. The checks
// are EXPECT, so one failing case does not hide those after it.
TEST_F(CraftedPackedFile, IsRefusedWithNoOutputLeft) {
    for (const Crafted& c : RefusedPackedFiles()) {
        // Every case overwrites the same input path, and the output path is shared as well, so a
        // file left by one case would also show up in the next.
        c.file.WriteTo(in);
        EXPECT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 0), 0) << c.name;
        EXPECT_FALSE(Exists(out)) << c.name;
        EXPECT_TRUE(Leftovers().empty()) << c.name;
    }
}

// Each packed kind must split into its own sections in the listed order. The widths add up: 26 -
// 10 and 28 - 12 both leave 16 bits beside the background, and 74 - 10 leaves the 64 that the
// polynomial takes when packed alone.
TEST_F(CraftedPackedFile, EachKindUnpacksAtItsOwnBitsPerPixel) {
    // Four pixels a frame; the unpacked bits words follow the stream widths.
    const struct {
        uint32_t id, bitsPerPixel;
        std::vector<uint32_t> ids;  // unpacked sections
        // Expected bits word of the first unpacked section. That is the background except in the
        // last case, where the polynomial comes first and the word is 16.
        uint32_t bkgBits;
    } cases[] = {
        {DIR_PACKED_BKG_PSC, 26, {DIR_BKG, DIR_PSC}, 10},
        {DIR_PACKED_BKG_PSC, 28, {DIR_BKG, DIR_PSC}, 12},
        {DIR_PACKED_BKG_PSC2, 26, {DIR_BKG2, DIR_PSC2}, 10},
        {DIR_PACKED_BKG_REF_PAR, 78, {DIR_BKG, DIR_REF, DIR_PARAM}, 10},
        {DIR_PACKED_BKG_REF_PAR, 84, {DIR_BKG, DIR_REF, DIR_PARAM}, 12},
        {DIR_PACKED_BKG_REF_PAR2, 84, {DIR_BKG2, DIR_REF2, DIR_PARAM2}, 12},
        {DIR_PACKED_BKG_POLY, 74, {DIR_BKG, DIR_POLY}, 10},
        {DIR_PACKED_POLY, 64, {DIR_POLY}, 16},
    };
    for (const auto& c : cases) {
        // Every width in the table is even, so four pixels fill whole bytes: 26 bits give 13
        // bytes, 74 give 37 and 84 give 42.
        const uint32_t frameBytes = c.bitsPerPixel * 4 / 8;
        CalFileBuilder::CamCfg(24, 1)
            .Add(Packed(c.id, c.bitsPerPixel, 1, frameBytes, qvtest::Pattern(frameBytes, c.bitsPerPixel)))
            .WriteTo(in);
        // ASSERT stops here on failure, because the lines below read the output that this call
        // should have written.
        ASSERT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 0), 1) << c.bitsPerPixel;
        const ParsedFile file = Parse(Read(out));
        EXPECT_TRUE(file.whole);
        EXPECT_EQ(file.Ids(), c.ids) << c.bitsPerPixel;
        // Word 4, counted from 0, is the bits word of the section header.
        EXPECT_EQ(file.sections[0].words[4], c.bkgBits) << c.bitsPerPixel;
    }
}

// The peak resident memory of the process in bytes.
uint64_t PeakResidentBytes() {
    // Zeroed first, so a failed call reads as 0 rather than as stray memory.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in units of 1024 bytes. The cast comes before the multiplication so
    // that the product is formed in 64 bits.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(CraftedPackedFile, ACaptureLongerThanTheFileIsRefusedBeforeAnythingIsAllocated) {
    // 256 MiB claimed by a section that holds 13 bytes.
    constexpr uint32_t kClaimed = 256u << 20;
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_PACKED_BKG_PSC, .buffers = {Bytes(13, 0)}, .bits = 26, .dataBytes = kClaimed})
        .WriteTo(in);
    // Taken after the file is written, so memory used by the builder is not charged to the call.
    const uint64_t before = PeakResidentBytes();
    EXPECT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 0), 0);
    // The peak never falls, so the unsigned difference cannot wrap. The limit is a quarter of the
    // claim, 64 MiB, which leaves room for ordinary use but not for a filled buffer of the claimed
    // size.
    EXPECT_LT(PeakResidentBytes() - before, uint64_t{kClaimed} / 4);
}

// The same file goes in twice, and only the last argument differs. With 0 it is accepted even
// without a packed section, so the refusal at 16 comes from the extra bytes.
TEST_F(CraftedPackedFile, ExtraBytesPastTheEndOfTheFileAreRefused) {
    CalFileBuilder::CamCfg(24, 1).WriteTo(in);
    EXPECT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 0), 1);
    EXPECT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 16), 0);
}

// The tail is 31 bytes, one short of a header of eight 32-bit words. It must neither fail the file
// nor show up as a section in the output.
TEST_F(CraftedPackedFile, ACutHeaderAtTheEndEndsTheSections) {
    // Fewer than 32 bytes after the last section are the end of the file.
    CalFileBuilder::CamCfg(24, 1)
        .Add(Packed(DIR_PACKED_BKG_PSC, 26, 1, 13, Bytes(13, 0)))
        .Tail(Bytes(31, 0xEE))
        .WriteTo(in);
    ASSERT_EQ(UnpackPipeCalibration(in.c_str(), out.c_str(), 10, 0), 1);
    EXPECT_EQ(Parse(Read(out)).Ids(), (std::vector<uint32_t>{DIR_BKG, DIR_PSC}));
}

}  // namespace
