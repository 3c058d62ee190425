// Files whose words contradict their data: every reader refuses what it cannot
// place in the caller's buffers and never reads or writes past a buffer (the
// sanitizer tree checks the last part).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "QvCalibrationFiles.h"
#include "tests/calibration/cal_file_fixture.h"
#include "tests/support/cal_file_builder.h"

namespace {

using caltest::Buffers;
using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;
using qvtest::LE16;

using CraftedFile = caltest::CalFileTest;

// Builds calibration files whose section headers claim more, or other, than their data holds, then
// hands them to the readers with output buffers prefilled with a marker. A refusal shows as a
// result of 0 with the marker intact in the buffers, so a reader that copies part of a section
// before failing is caught too. The fixture gives each test its own serial and paths, and
// CalFileBuilder writes the file before a reader opens it. The last test swaps hand-made cases for
// random header words and also runs a writer.
constexpr uint16_t kUntouched = 0xEEEE;

TEST_F(CraftedFile, ASectionRunningPastTheEndEndsTheWalk) {
    // The second section claims 1000 data bytes but only 4 follow its header, so the walk has to
    // stop there and keep the section before it.
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1, 2})}})
        .Add({.id = DIR_PSC, .buffers = {LE16({3, 4})}, .dataBytes = 1000})
        .WriteTo(camCfg);
    EXPECT_EQ(FindDirectoryID(serial, DIR_BKG), 1);
    EXPECT_EQ(FindDirectoryID(serial, DIR_PSC), 0);
    Buffers<uint16_t> out(1, 2, kUntouched);
    // The request itself is modest, one buffer of 4 bytes, and those 4 bytes are in the file. It
    // still fails, because the section as a whole does not fit the file.
    EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_PSC, out.Get(), 1, 4, nullptr), 0);
    EXPECT_EQ(out.data[0], std::vector<uint16_t>(2, kUntouched));
    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    EXPECT_EQ(info.nSections, 1u);
    _CCF_DIR dirs[3];
    // There is room for three records, yet one comes back: the cut section is neither counted nor
    // listed.
    EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 3), 1);
}

// One section together with the request that must fail on it. The request matters as much as the
// section, since several cases hold valid data that is merely too short or too long for what the
// caller asks.
struct CraftedCase {
    const char* name;
    CalSectionSpec section;
    uint32_t count;           // buffers asked for
    uint32_t bytesPerBuffer;  // of each of the caller's buffers
    // Left empty, it makes the test pass a null size list.
    std::vector<uint32_t> sizes;
};

// Each section below is refused by ReadCamCfgFile; the caller's buffers stay.
std::vector<CraftedCase> RefusedSections() {
    // clang-format off
    return {
        {"size count above 128",
         {.id = DIR_PSC, .buffers = {LE16({1, 2})}, .sizeTable = true, .sizeCount = 129}, 1, 4, {4}},
        {"buffer count above 128 with a table",
         {.id = DIR_PSC, .buffers = {LE16({1, 2})}, .sizeTable = true, .bufferCount = 129}, 1, 4, {4}},
        {"a table entry above the bytes per buffer",
         {.id = DIR_PSC, .buffers = {LE16({1, 2}), LE16({3, 4})}, .sizeTable = true,
          .tableEntries = std::vector<uint32_t>{6, 2}}, 1, 6, {6}},
        {"table entries beyond the data",
         {.id = DIR_PSC, .buffers = {LE16({1, 2}), LE16({3})}, .sizeTable = true,
          .tableEntries = std::vector<uint32_t>{4, 4}}, 2, 4, {4, 4}},
        {"buffers beyond the data",
         {.id = DIR_BKG, .buffers = {LE16({1, 2})}, .bufferCount = 2}, 2, 4, {}},
        {"plain buffers shorter than the caller's",
         {.id = DIR_BKG, .buffers = {LE16({1, 2})}}, 1, 8, {}},
        {"packed buffers shorter than the caller's samples",
         {.id = DIR_BKG, .buffers = {{0x01, 0x08, 0x30, 0x00, 0x01}}, .bits = 10}, 1, 16, {}},
        {"parameters shorter than the caller's values",
         {.id = DIR_PARAM, .buffers = {LE16({1024})}, .bits = 16}, 1, 8, {}},
        {"table parameters decoding past the caller's buffer",
         {.id = DIR_PARAM, .buffers = {LE16({1024, 1024, 1024, 1024})}, .bits = 16, .sizeTable = true}, 1, 8, {8}},
        {"plain table buffer shorter than the caller's size",
         {.id = DIR_PSC, .buffers = {LE16({1, 2})}, .bits = 16, .sizeTable = true}, 1, 8, {8}},
        {"a packed width without an unpacker",
         {.id = DIR_BKG, .buffers = {qvtest::Pattern(16, 11)}, .bits = 11}, 1, 16, {}},
    };
    // clang-format on
}

// Two cases show the arithmetic. Five packed bytes are 40 bits, so four samples of 10 bits, while
// a caller with 16 bytes expects eight samples of 16 bits. Four stored 16-bit parameters become
// four floats, 16 bytes, where the caller's buffer has 8.
TEST_F(CraftedFile, SectionsThatDoNotFitTheCallersBuffersAreRefused) {
    for (const auto& c : RefusedSections()) {
        // The DIR_REF2 section behind the crafted one lets the end of the loop check that bad
        // counts or widths do not throw the walk off.
        CalFileBuilder::CamCfg(24, 1).Add(c.section).Add({.id = DIR_REF2, .buffers = {LE16({7})}}).WriteTo(camCfg);
        // The elements are 16 bits wide, hence half the byte count.
        Buffers<uint16_t> out(c.count, c.bytesPerBuffer / 2, kUntouched);
        const uint32_t* sizes = c.sizes.empty() ? nullptr : c.sizes.data();
        EXPECT_EQ(ReadCamCfgFile(serial, 24, c.section.id, out.Get(), c.count, c.bytesPerBuffer, sizes), 0) << c.name;
        for (const auto& b : out.data) EXPECT_EQ(b, std::vector<uint16_t>(b.size(), kUntouched)) << c.name;
        // A single buffer of the section is refused alike where it cannot fit.
        std::vector<uint16_t> frame(c.bytesPerBuffer / 2, kUntouched);
        // One buffer may be readable where the whole section is not: with two buffers claimed and
        // one present, buffer 0 still has its 4 bytes. The result is therefore not fixed here,
        // only that a refusal leaves the frame alone.
        const int frameRead = ReadCamCfgFrame(serial, c.section.id, 0, c.bytesPerBuffer, frame.data());
        if (frameRead == 0) {
            EXPECT_EQ(frame, std::vector<uint16_t>(frame.size(), kUntouched)) << c.name;
        }
        // The section after it is still found.
        EXPECT_EQ(FindDirectoryID(serial, DIR_REF2), 1) << c.name;
    }
}

// The stored buffer has 8 bytes and the caller room for 4. The reader must refuse rather than hand
// over a truncated buffer.
TEST_F(CraftedFile, OneBufferLongerThanTheOutputIsRefused) {
    CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4})}}).WriteTo(camCfg);
    // Exactly the bytes the call may write.
    auto out = std::make_unique<uint8_t[]>(4);
    // The allocation is exactly 4 bytes, so a sanitizer sees even one byte written past it, and
    // the fill reveals a partial copy inside it.
    std::fill_n(out.get(), 4, 0xEE);
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 0, 4, out.get()), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0xEE);
    // With 8 bytes of room the same buffer is read, which shows that the size alone caused the
    // refusal.
    auto enough = std::make_unique<uint8_t[]>(8);
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 0, 8, enough.get()), 1);
}

// The offsets claim two buffers of 3 bytes, 6 in all, with 3 present; the delays claim 5 bytes
// with 2 present.
TEST_F(CraftedFile, ADCOffsetsAndDelaysBeyondTheirDataAreRefused) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_ADC_OFFSET, .buffers = {{1, 2, 3}}, .bufferCount = 2})
        .Add({.id = 26, .buffers = {{1, 2}}, .bits = 8, .bufferBytes = 5})
        .WriteTo(camCfg);
    Buffers<uint8_t> offsets(2, 3, 0xEE);
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 24, offsets.Get(), 2, 3), 0);
    for (const auto& b : offsets.data) EXPECT_EQ(b, Bytes(3, 0xEE));
    Bytes delays(5, 0xEE);
    // The request matches the claimed length of 5, so a check of the header against the request
    // alone would let it through.
    EXPECT_EQ(ReadCamDelays(serial, 0, delays.data(), 5, 26), 0);
    EXPECT_EQ(delays, Bytes(5, 0xEE));
}

TEST_F(CraftedFile, ADCOffsetsShorterThanTheirLengthAreRefused) {
    // Found by its length, the section's table gives its first buffer one byte.
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_ADC_OFFSET, .buffers = {{1}, {2, 3, 4}}, .sizeTable = true})
        .WriteTo(camCfg);
    // The data is 4 bytes, split 1 and 3 by the table, while the caller wants 3 for each of two
    // buffers. Taking 3 for the first would run into the second buffer's bytes.
    Buffers<uint8_t> offsets(2, 3, 0xEE);
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 24, offsets.Get(), 2, 3), 0);
    for (const auto& b : offsets.data) EXPECT_EQ(b, Bytes(3, 0xEE));
}

// Three buffers of 2 x 1 samples at 2 bytes need 12 bytes, and the section holds 4. The first
// buffer alone would fit, but it must not be filled either.
TEST_F(CraftedFile, CurCfgBuffersBeyondTheDataAreRefused) {
    CalFileBuilder::CurCfg(24)
        .Add({.id = DIR_CUR_BKG, .buffers = {LE16({1, 2})}, .width = 2, .height = 1, .bufferCount = 3})
        .WriteTo(curCfg);
    Buffers<uint16_t> out(3, 2, kUntouched);
    EXPECT_EQ(ReadCurCfgFile(serial, 24, DIR_CUR_BKG, nullptr, nullptr, out.Get(), 3), 0);
    for (const auto& b : out.data) EXPECT_EQ(b, std::vector<uint16_t>(2, kUntouched));
}

// Random words in the headers of a valid file: whatever a reader makes of
// them, it stays within the buffers it was given.
TEST_F(CraftedFile, RandomHeaderWordsNeverOverrunABuffer) {
    const Bytes valid = CalFileBuilder::CamCfg(24, 1)
                            .Add({.id = DIR_PSC, .buffers = {LE16({1, 2}), LE16({3})}, .bits = 16, .sizeTable = true})
                            .Add({.id = DIR_BKG, .buffers = {{0x01, 0x08, 0x30, 0x00, 0x01}}, .bits = 10})
                            .Add({.id = DIR_PARAM, .buffers = {LE16({1024, 512})}, .bits = 16})
                            .Add({.id = DIR_ADC_OFFSET, .buffers = {{1, 2}, {3, 4}}})
                            .FileBytes();
    // Offsets of the header words of the four sections.
    const size_t headers[] = {16, 16 + 32 + 512 + 6, 16 + 32 + 512 + 6 + 32 + 5, 16 + 32 + 512 + 6 + 32 + 5 + 32 + 4};
    // Values at the edges of checks: 128 is the number of size table entries and 512 the table's
    // length in bytes, and the large ones sit where signed numbers turn negative or a 32-bit sum
    // wraps around.
    const uint32_t interesting[] = {0,  1,  2,   3,   4,   5,   8,          9,          10,         11,        12,
                                    15, 16, 127, 128, 129, 512, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    // The fixed seed lets a failing trial be repeated with the same build.
    std::mt19937 random(99);
    for (int trial = 0; trial < 400; ++trial) {
        Bytes bytes = valid;
        // One to three words change per trial, and the same word may be hit twice.
        for (int changes = 0; changes < 1 + trial % 3; ++changes) {
            // Only the first six words of a section header, those up to nSizeCount at offset 20,
            // are altered.
            const size_t word = headers[random() % 4] + 4 * (random() % 6);
            const uint32_t value = random() % 2 ? interesting[random() % std::size(interesting)] : random();
            for (int b = 0; b < 4; ++b) bytes[word + b] = static_cast<uint8_t>(value >> (8 * b));
        }
        // The temporary stream is closed at the end of this statement, so the readers below see
        // the complete file.
        std::ofstream(camCfg, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        const uint32_t sizes[] = {4, 2, 4, 4};
        for (uint32_t id : {DIR_PSC, DIR_BKG, DIR_PARAM, DIR_POLY}) {
            Buffers<uint8_t> out(4, 16);
            // Results are ignored on purpose: altered words may still describe a readable section.
            // What counts is that no access leaves the four buffers of 16 bytes.
            ReadCamCfgFile(serial, 24, id, out.Get(), 4, 16, sizes);
            ReadCamCfgFile(serial, 24, id, out.Get(), 4, 16, nullptr);
            for (uint32_t index = 0; index < 3; ++index) ReadCamCfgFrame(serial, id, index, 16, out.data[0].data());
        }
        Buffers<uint8_t> offsets(3, 2);
        ReadCamCfgADCOffset(serial, 24, offsets.Get(), 3, 2);
        _CCF_INFO info;
        GetCamCfgFileInfo(serial, &info);
        // Fewer records than the valid file's four sections, so the function has to respect the
        // count it is given.
        _CCF_DIR dirs[2];
        GetCamCfgFileDirs(serial, dirs, 2);
        // A writer either replaces the file whole or leaves it.
        auto samples = Buffers<uint16_t>::Of({{1, 2}});
        if (WriteCamCfgFile(serial, 24, 1, DIR_REF, samples.Get(), 1, 4, 0, nullptr) == 0) {
            ASSERT_EQ(qvtest::ReadFileBytes(camCfg), bytes) << trial;
        }
    }
}

}  // namespace
