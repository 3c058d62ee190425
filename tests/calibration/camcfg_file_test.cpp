// The CamCfg file: hand-made files read exactly, sections written byte for
// byte, and the file's rules for repeated, replaced and listed sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

using CamCfgFile = caltest::CalFileTest;

// A file with one section of every stored form, the one with a size table
// first so that every reader has to pass over it.
CalFileBuilder EveryForm() {
    // The packed bytes run from the lowest bit up. At 10 bits, 01 08 30 00 01 holds 1, 2, 3, 4:
    // the second sample is 0x08 >> 2 = 2, the third 0x30 >> 4 = 3, the fourth 0x01 << 2 = 4. At 12
    // bits, BC 3A 12 holds 0xABC and 0x123.
    return CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_PSC,
              .buffers = {LE16({1024, 1024, 1024, 1024}), LE16({2048, 2048})},
              .bits = 16,
              .sizeTable = true})
        .Add({.id = DIR_BKG, .buffers = {LE16({1, 2, 3, 4}), LE16({5, 6, 7, 8})}})
        .Add({.id = DIR_REF, .buffers = {{0x01, 0x08, 0x30, 0x00, 0x01}}, .bits = 10})
        .Add({.id = DIR_BKG2, .buffers = {{0xBC, 0x3A, 0x12}}, .bits = 12})
        .Add({.id = DIR_PARAM, .buffers = {LE16({1024, 512, 65535})}, .bits = 16})
        .Add({.id = DIR_POLY, .buffers = {LE16({0xFC00, 0xFE00})}, .bits = 16})
        .Add({.id = DIR_ADC_OFFSET, .buffers = {{0x10, 0x11, 0x12}, {0x20, 0x21, 0x22}}})
        .Add({.id = 26, .buffers = {{9, 8, 7, 6, 5}}, .bits = 8});
}

// Each section is read through the reader for its kind. The caller gives sizes of the unpacked
// data in bytes, so the stored form, packed or scaled, does not show in the arguments.
TEST_F(CamCfgFile, AHandMadeFileReadsExactly) {
    EveryForm().WriteTo(camCfg);

    // The fill 0xEEEE marks samples the file does not supply. The second gain buffer stores 4
    // bytes, so its last two samples must keep the fill.
    Buffers<uint16_t> gains(2, 4, 0xEEEE);
    const uint32_t gainSizes[] = {8, 4};
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_PSC, gains.Get(), 2, 8, gainSizes), 1);
    EXPECT_EQ(gains.data[0], (std::vector<uint16_t>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(gains.data[1], (std::vector<uint16_t>{2048, 2048, 0xEEEE, 0xEEEE}));

    Buffers<uint16_t> background(2, 4);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG, background.Get(), 2, 8, nullptr), 1);
    EXPECT_EQ(background.data[0], (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(background.data[1], (std::vector<uint16_t>{5, 6, 7, 8}));

    Buffers<uint16_t> reference(1, 4);
    // The size asked for is the unpacked one: 4 samples of 2 bytes make 8, although the section
    // stores only 5 bytes.
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_REF, reference.Get(), 1, 8, nullptr), 1);
    EXPECT_EQ(reference.data[0], (std::vector<uint16_t>{1, 2, 3, 4}));

    Buffers<uint16_t> background2(1, 2);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG2, background2.Get(), 1, 4, nullptr), 1);
    EXPECT_EQ(background2.data[0], (std::vector<uint16_t>{0xABC, 0x123}));

    Buffers<float> parameters(1, 3);
    // Each stored 16-bit word becomes a 4-byte float worth word / 1024: 512 gives 0.5. That is why
    // 12 bytes are asked for where 6 are stored.
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_PARAM, parameters.Get(), 1, 12, nullptr), 1);
    EXPECT_EQ(parameters.data[0], (std::vector<float>{1.0f, 0.5f, 65535.0f / 1024.0f}));

    Buffers<float> polynomial(1, 2);
    // Polynomial words are signed, unlike the parameters: 0xFC00 is -1024 and gives -1.0, 0xFE00
    // is -512 and gives -0.5.
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_POLY, polynomial.Get(), 1, 8, nullptr), 1);
    EXPECT_EQ(polynomial.data[0], (std::vector<float>{-1.0f, -0.5f}));

    Buffers<uint8_t> offsets(2, 3);
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 0, offsets.Get(), 2, 3), 1);
    EXPECT_EQ(offsets.data[0], (Bytes{0x10, 0x11, 0x12}));
    EXPECT_EQ(offsets.data[1], (Bytes{0x20, 0x21, 0x22}));

    Bytes delays(5);
    EXPECT_EQ(ReadCamDelays(serial, 0, delays.data(), 5, 26), 1);
    EXPECT_EQ(delays, (Bytes{9, 8, 7, 6, 5}));
    // A delay table is found by its id and its length.
    EXPECT_EQ(ReadCamDelays(serial, 0, delays.data(), 4, 26), 0);
    // The table stores 3 bytes per buffer. Asking for 2 finds nothing; it does not return a
    // shortened buffer.
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 0, offsets.Get(), 2, 2), 0);
}

// The frame reader takes an id and a buffer number and fills a single output, whatever form the
// section is stored in.
TEST_F(CamCfgFile, OneBufferOfASection) {
    EveryForm().WriteTo(camCfg);
    std::vector<uint16_t> out(4, 0xEEEE);
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 1, 8, out.data()), 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{5, 6, 7, 8}));
    // Packed buffers are unpacked to as many samples as the output holds.
    out.assign(4, 0xEEEE);
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_REF, 0, 8, out.data()), 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 2, 3, 4}));
    // With a size table, buffer k lies after the entries before it.
    out.assign(4, 0xEEEE);
    // The first entry is 8 bytes, so buffer 1 starts 8 bytes into the data. Its own entry is 4
    // bytes, so two samples are written and the rest keep the fill, although 8 bytes were asked
    // for.
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_PSC, 1, 8, out.data()), 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{2048, 2048, 0xEEEE, 0xEEEE}));
    // No section of the id holds a buffer 2.
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 2, 8, out.data()), 0);
}

// A file may hold an id twice, and the two kinds of reader treat that differently: the frame
// reader moves on to a later section when the first has too few buffers, the section reader does
// not.
TEST_F(CamCfgFile, ABufferIsFoundInTheFirstSectionThatHoldsIt) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1, 1})}})
        .Add({.id = DIR_BKG, .buffers = {LE16({2, 2}), LE16({3, 3})}})
        .WriteTo(camCfg);
    std::vector<uint16_t> out(2);
    // The first section has only buffer 0, so buffer 1 comes from the second section, where it is
    // {3, 3}.
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 1, 4, out.data()), 1);
    EXPECT_EQ(out, (std::vector<uint16_t>{3, 3}));
    // The readers of whole sections take the first of the id.
    Buffers<uint16_t> first(1, 2);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG, first.Get(), 1, 4, nullptr), 1);
    EXPECT_EQ(first.data[0], (std::vector<uint16_t>{1, 1}));
}

TEST_F(CamCfgFile, SummaryAndSectionHeaders) {
    EveryForm().WriteTo(camCfg);
    // EveryForm() builds the same content on each call, so a second builder gives the size of the
    // file just written.
    const size_t fileBytes = EveryForm().FileBytes().size();

    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    EXPECT_EQ(info.bValid, 1u);
    EXPECT_EQ(info.nSections, 8u);
    EXPECT_EQ(info.nModel, 24);
    EXPECT_EQ(info.nColor, 1);
    EXPECT_EQ(info.nFileSize, fileBytes);

    _CCF_DIR dirs[10] = {};
    // The array has room for 10 entries, so the result of 8 is the number of sections and not the
    // capacity.
    ASSERT_EQ(GetCamCfgFileDirs(serial, dirs, 10), 8);
    // The ids in the order EveryForm() adds them: the listing follows the file and does not sort.
    const uint32_t ids[] = {2, 1, 6, 8, 7, 22, 3, 26};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(dirs[k].nId, ids[k]) << k;
    // {id, data bytes, count, bytes per buffer, bits, size count}
    EXPECT_EQ(dirs[0].nDataBytes, 12u);
    EXPECT_EQ(dirs[0].nBufCount, 2u);
    EXPECT_EQ(dirs[0].nBufBytes, 8u);
    EXPECT_EQ(dirs[0].nBits, 16u);
    EXPECT_EQ(dirs[0].nSizeCount, 2u);
    // Data bytes count the packed form: four samples at 10 bits take 5 bytes. A section without a
    // size table lists a size count of 0.
    EXPECT_EQ(dirs[2].nDataBytes, 5u);
    EXPECT_EQ(dirs[2].nBits, 10u);
    EXPECT_EQ(dirs[2].nSizeCount, 0u);

    for (uint32_t id : ids) EXPECT_EQ(FindDirectoryID(serial, id), 1) << id;
    EXPECT_EQ(FindDirectoryID(serial, DIR_CUR_GAIN), 0);
}

TEST_F(CamCfgFile, TheListingHonoursItsCapacityAndEndsAtAnIdAbove28) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1})}})
        .Add({.id = 28, .buffers = {LE16({2})}})
        .Add({.id = 29, .buffers = {LE16({3})}})
        .Add({.id = DIR_PSC, .buffers = {LE16({4})}})
        .WriteTo(camCfg);
    _CCF_DIR dirs[4] = {};
    // A mark behind the single entry the first call may fill, to show that the capacity of 1 is
    // kept.
    dirs[1].nId = 0xEEEE;
    EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 1), 1);
    EXPECT_EQ(dirs[0].nId, 1u);
    EXPECT_EQ(dirs[1].nId, 0xEEEEu);
    // There is room for four entries, but id 29 ends the listing after ids 1 and 28, so DIR_PSC
    // behind it is not listed.
    EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 4), 2);
    EXPECT_EQ(dirs[1].nId, 28u);
    EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 0), 0);

    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    // The summary stops at id 29 too and counts the same two sections.
    EXPECT_EQ(info.nSections, 2u);
    // Sections after it are still there for the readers.
    EXPECT_EQ(FindDirectoryID(serial, DIR_PSC), 1);
}

// Id 0 ends the count of the summary but not the listing, so the two can differ for one file. Code
// that sizes an array from nSections may get fewer entries than the listing could give.
TEST_F(CamCfgFile, TheSummaryCountsUpToTheFirstIdOutside1To28) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({1})}})
        .Add({.id = 0, .buffers = {LE16({2})}})
        .Add({.id = DIR_PSC, .buffers = {LE16({3})}})
        .WriteTo(camCfg);
    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    // Only the section before id 0 is counted.
    EXPECT_EQ(info.nSections, 1u);
    _CCF_DIR dirs[4] = {};
    // The listing goes past id 0 and returns all three sections: ids 1, 0 and 2.
    EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 4), 3);
}

TEST_F(CamCfgFile, AnotherMagicOrNoFileIsReportedAsNothing) {
    // The first pass runs with no file, the second with a file of another magic. Both must give
    // the same answer.
    for (bool present : {false, true}) {
        if (present) CalFileBuilder::CamCfg(24, 1).Magic("ORV-CRF").Add({.id = 1, .buffers = {{1, 2}}}).WriteTo(camCfg);
        // Every field starts at a value that is not a result, so the checks show which ones the
        // call writes. The first four are reset, with -1 for model and colour, and nFileSize is
        // left as it was.
        _CCF_INFO info{.bValid = 7, .nSections = 7, .nModel = 7, .nColor = 7, .nFileSize = 0xEEEE};
        GetCamCfgFileInfo(serial, &info);
        EXPECT_EQ(info.bValid, 0u);
        EXPECT_EQ(info.nSections, 0u);
        EXPECT_EQ(info.nModel, -1);
        EXPECT_EQ(info.nColor, -1);
        EXPECT_EQ(info.nFileSize, 0xEEEEu);
        _CCF_DIR dirs[2];
        EXPECT_EQ(GetCamCfgFileDirs(serial, dirs, 2), 0);
    }
    // The magic is compared without regard to case.
    CalFileBuilder::CamCfg(24, 1).Magic("orv-ccf").WriteTo(camCfg);
    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    // A file with a header and no sections still counts as valid.
    EXPECT_EQ(info.bValid, 1u);
}

// Each writer call adds its section behind those already there. The whole file is compared once at
// the end, so the order of the calls must match the order of the Add calls below.
TEST_F(CamCfgFile, SectionsAreWrittenByteForByte) {
    // At 10 bits the second buffer, 0x3FF, 0, 0x3FF, 0, becomes FF 03 F0 3F 00: the first sample
    // fills bits 0 to 9, the third bits 20 to 29.
    auto background = Buffers<uint16_t>::Of({{1, 2, 3, 4}, {0x3FF, 0, 0x3FF, 0}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, background.Get(), 2, 8, 10, nullptr), 1);
    // 64.0 x 1024 = 65536 is one more than 16 bits hold, so it is stored as 65535. 0.5 becomes
    // 512.
    auto parameters = Buffers<float>::Of({{1.0f, 0.5f, 64.0f}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_PARAM, parameters.Get(), 1, 12, 16, nullptr), 1);
    // Signed words: -1.0 x 1024 = -1024 is stored as 0xFC00, and -0.5 as 0xFE00.
    auto polynomial = Buffers<float>::Of({{-1.0f, -0.5f}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_POLY, polynomial.Get(), 1, 8, 16, nullptr), 1);
    auto gains = Buffers<uint16_t>::Of({{1024, 1024, 1024, 1024}, {2048, 2048}});
    // Sizes in bytes, one per buffer. The second buffer has only two samples, so the writer may
    // read just 4 bytes from it, not the 8 given as bytes per buffer.
    const uint32_t gainSizes[] = {8, 4};
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_PSC, gains.Get(), 2, 8, 16, gainSizes), 1);
    auto opaque = Buffers<uint8_t>::Of({{7, 7, 7}});
    // The call passes 16 bits, yet the stored bits word is 0, because the section is neither
    // converted nor given a size table.
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_OPAQUE12, opaque.Get(), 1, 3, 16, nullptr), 1);
    auto offsets = Buffers<uint8_t>::Of({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(WriteCamCfgADCOffset(serial, 24, 1, offsets.Get(), 3, 2), 1);
    const Bytes delays = {4, 3, 2, 1};
    // The delay writer takes one flat array and no bits argument. The section it makes has a
    // single buffer and 8 in the bits word.
    EXPECT_EQ(WriteCamDelays(serial, 24, 1, delays.data(), 4, 27), 1);

    const Bytes expected = CalFileBuilder::CamCfg(24, 1)
                               // 4 samples (8 bytes) at 10 bits: 5 bytes a buffer.
                               .Add({.id = DIR_BKG,
                                     .buffers = {{0x01, 0x08, 0x30, 0x00, 0x01}, {0xFF, 0x03, 0xF0, 0x3F, 0x00}},
                                     .bits = 10})
                               // 3 floats (12 bytes) as 16-bit words: 6 bytes; 64.0 saturates.
                               .Add({.id = DIR_PARAM, .buffers = {LE16({1024, 512, 65535})}, .bits = 16})
                               .Add({.id = DIR_POLY, .buffers = {LE16({0xFC00, 0xFE00})}, .bits = 16})
                               // A table of the sizes 8 and 4; the bits word given.
                               .Add({.id = DIR_PSC,
                                     .buffers = {LE16({1024, 1024, 1024, 1024}), LE16({2048, 2048})},
                                     .bits = 16,
                                     .sizeTable = true})
                               // Stored unchanged without sizes: bits word 0.
                               .Add({.id = DIR_OPAQUE12, .buffers = {{7, 7, 7}}, .bits = 0})
                               .Add({.id = DIR_ADC_OFFSET, .buffers = {{1, 2}, {3, 4}, {5, 6}}})
                               .Add({.id = 27, .buffers = {{4, 3, 2, 1}}, .bits = 8})
                               .FileBytes();
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), expected);
}

TEST_F(CamCfgFile, SizeTablesForEveryStoredForm) {
    // Entry k: the size as stored: x bits / 16 packed, / 4 x 2 for parameters.
    auto background = Buffers<uint16_t>::Of({{1, 2, 3, 4}, {5, 6}});
    // The caller's sizes in memory. The table stores them converted: at 12 bits, 8 and 4 bytes
    // become 8 x 12 / 16 = 6 and 3. As parameters, 8 and 4 bytes are two floats and one, stored in
    // 4 and 2 bytes.
    const uint32_t sampleSizes[] = {8, 4};
    EXPECT_EQ(WriteCamCfgFile(serial, 21, 0, DIR_BKG, background.Get(), 2, 8, 12, sampleSizes), 1);
    auto parameters = Buffers<float>::Of({{1.0f, 2.0f}, {0.25f}});
    EXPECT_EQ(WriteCamCfgFile(serial, 21, 0, DIR_PARAM, parameters.Get(), 2, 8, 16, sampleSizes), 1);

    const Bytes expected =
        CalFileBuilder::CamCfg(21, 0)
            .Add({.id = DIR_BKG,
                  .buffers = {{0x01, 0x20, 0x00, 0x03, 0x40, 0x00}, {0x05, 0x60, 0x00}},
                  .bits = 12,
                  .sizeTable = true})
            .Add({.id = DIR_PARAM, .buffers = {LE16({1024, 2048}), LE16({256})}, .bits = 16, .sizeTable = true})
            .FileBytes();
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), expected);

    Buffers<uint16_t> samples(2, 4, 0xEEEE);
    // Reading takes the sizes in memory again, not the stored 6 and 3. The second buffer gets its
    // two samples and keeps the fill behind them.
    EXPECT_EQ(ReadCamCfgFile(serial, 21, DIR_BKG, samples.Get(), 2, 8, sampleSizes), 1);
    EXPECT_EQ(samples.data[0], (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(samples.data[1], (std::vector<uint16_t>{5, 6, 0xEEEE, 0xEEEE}));
    // The fill -9 shows that the second buffer receives a single float.
    Buffers<float> values(2, 2, -9.0f);
    EXPECT_EQ(ReadCamCfgFile(serial, 21, DIR_PARAM, values.Get(), 2, 8, sampleSizes), 1);
    EXPECT_EQ(values.data[0], (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(values.data[1], (std::vector<float>{0.25f, -9.0f}));
}

// A table holds 128 entries, and an entry above the bytes per buffer would
// not read back: such sections are refused before the file is touched.
TEST_F(CamCfgFile, SizeTablesBeyondTheirLimitsAreRefused) {
    // One buffer more than a table can hold. The same arrays serve both calls, and only the count
    // differs: 129 is refused, 128 is written.
    Buffers<uint8_t> many(129, 2);
    const std::vector<uint32_t> sizes(129, 2);
    EXPECT_EQ(WriteCamCfgFile(serial, 21, 0, DIR_PSC, many.Get(), 129, 2, 16, sizes.data()), 0);
    EXPECT_EQ(WriteCamCfgFile(serial, 21, 0, DIR_PSC, many.Get(), 128, 2, 16, sizes.data()), 1);
    const Bytes before = qvtest::ReadFileBytes(camCfg);
    // The second entry, 4, is above the 2 bytes per buffer given in the call. The file from the
    // accepted write must stay byte for byte the same.
    const uint32_t tooLong[] = {2, 4};
    EXPECT_EQ(WriteCamCfgFile(serial, 21, 0, DIR_PSC, many.Get(), 2, 2, 16, tooLong), 0);
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), before);
}

// 500 samples (1000 bytes) are stored in 750 bytes at 12 bits and in 625 at 10.
TEST_F(CamCfgFile, PackedSamplesTakeTheirWidth) {
    // The bits to pack at and the bytes the 500 samples then take.
    struct Case {
        uint32_t bits;
        uint32_t storedBytes;
    };
    // 500 x 12 / 8 = 750 and 500 x 10 / 8 = 625. Both passes save the same id, so the second
    // replaces the section of the first.
    for (const Case c : {Case{12, 750}, Case{10, 625}}) {
        std::vector<uint16_t> samples(500);
        // The remainder by 1024 keeps each sample within 10 bits. Larger values could not come
        // back unchanged from the narrower width.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>((i * 37) % 1024);
        auto in = Buffers<uint16_t>::Of({samples});
        ASSERT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_REF, in.Get(), 1, 1000, c.bits, nullptr), 1);
        _CCF_DIR dir{};
        ASSERT_EQ(GetCamCfgFileDirs(serial, &dir, 1), 1);
        EXPECT_EQ(dir.nBufBytes, c.storedBytes);
        EXPECT_EQ(dir.nDataBytes, c.storedBytes);
        EXPECT_EQ(dir.nBits, c.bits);
        // Besides the stored data the file has 16 + 32 = 48 bytes. A section left over from the
        // first pass would make it longer.
        EXPECT_EQ(qvtest::ReadFileBytes(camCfg).size(), 16u + 32u + c.storedBytes);

        Buffers<uint16_t> out(1, 500);
        EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_REF, out.Get(), 1, 1000, nullptr), 1);
        EXPECT_EQ(out.data[0], samples) << c.bits << " bits";
    }
}

// Writing and reading back is exact for multiples of 1/1024 that fit the 16-bit word; above that
// range the largest value comes back.
TEST_F(CamCfgFile, ParametersReadBackInUnitsOf1024) {
    // 64.0 and 100.0 would need 65536 and 102400, so both are stored as 65535 and read back equal.
    // 0.5 is 512 and returns exactly.
    auto unsignedIn = Buffers<float>::Of({{64.0f, 100.0f, 0.5f}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_PARAM2, unsignedIn.Get(), 1, 12, 16, nullptr), 1);
    // In signed words -0.5 is -512 and 1.25 is 1280, so both return exactly.
    auto polyIn = Buffers<float>::Of({{-0.5f, 1.25f}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_POLY, polyIn.Get(), 1, 8, 16, nullptr), 1);

    Buffers<float> unsignedOut(1, 3);
    EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_PARAM2, unsignedOut.Get(), 1, 12, nullptr), 1);
    EXPECT_EQ(unsignedOut.data[0], (std::vector<float>{65535.0f / 1024.0f, 65535.0f / 1024.0f, 0.5f}));
    Buffers<float> polyOut(1, 2);
    EXPECT_EQ(ReadCamCfgFile(serial, 24, DIR_POLY, polyOut.Get(), 1, 8, nullptr), 1);
    EXPECT_EQ(polyOut.data[0], (std::vector<float>{-0.5f, 1.25f}));
}

// Asking for more buffers than the section stores is not an error: the call returns 1 and fills
// the extra ones with repeats. Which buffer is repeated depends on the reader.
TEST_F(CamCfgFile, MoreBuffersThanStoredRepeatTheStoredOnesInTurn) {
    CalFileBuilder::CamCfg(24, 1)
        .Add({.id = DIR_BKG, .buffers = {LE16({0, 0}), LE16({1, 1})}})
        .Add({.id = DIR_ADC_OFFSET, .buffers = {{0, 0}, {1, 1}}})
        .Add({.id = DIR_PSC, .buffers = {}, .bufferBytes = 4})
        .WriteTo(camCfg);
    Buffers<uint16_t> six(6, 2, 9);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG, six.Get(), 6, 4, nullptr), 1);
    // With two stored buffers, buffer k receives stored buffer k % 2, and the stored values equal
    // their index: 0, 1, 0, 1, 0, 1.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(six.data[k], std::vector<uint16_t>(2, k % 2)) << k;

    // ADC offsets repeat buffer 0.
    Buffers<uint8_t> offsets(5, 2, 9);
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 0, offsets.Get(), 5, 2), 1);
    // Buffers 0 and 1 come from the file. Buffers 2 to 4 are copies of buffer 0, not 0, 1, 0 in
    // turn.
    const uint8_t expected[] = {0, 1, 0, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(offsets.data[k], Bytes(2, expected[k])) << k;

    // A section that holds no buffers leaves the caller's as they were.
    Buffers<uint16_t> untouched(3, 2, 9);
    // The result 1 means that the section was found, not that data was copied. The buffers keep
    // their fill of 9.
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_PSC, untouched.Get(), 3, 4, nullptr), 1);
    for (const auto& b : untouched.data) EXPECT_EQ(b, std::vector<uint16_t>(2, 9));
}

// A section with a size table read into more buffers than it stores, each
// buffer of the size the caller gives: the stored buffers repeat in turn, and
// a repeat takes no more than its source received from the file nor more than
// its own buffer holds. Each buffer is followed by guard bytes of its own
// that must stay, so that bytes read past another buffer show up too.
TEST_F(CamCfgFile, RepeatsOfATabledSectionStayInsideWhatTheFileHeldAndEachBuffer) {
    // Buffer k is filled with kGuard + k, so a byte copied from the guard of another buffer
    // differs from its own.
    constexpr uint8_t kGuard = 0xE0;
    constexpr size_t kGuardBytes = 32;
    // 8 samples (16 bytes) and 4 samples (8 bytes), with no value in common, so the result shows
    // which stored buffer each sample came from.
    const std::vector<uint16_t> first = {11, 12, 13, 14, 15, 16, 17, 18}, second = {21, 22, 23, 24};
    // The sample counts say how much of each stored buffer must arrive. For each buffer one of the
    // two counts is 0, since it has a single source.
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t bits;                   // as written: 16 unchanged, 12 packed
        std::vector<uint32_t> sizes;     // the caller's buffers, in bytes
        std::vector<size_t> fromFirst;   // samples of each buffer from the first stored buffer
        std::vector<size_t> fromSecond;  // ... from the second
    };
    // With sizes 16, 8, 8, 16, buffer 2 repeats the first stored buffer but holds only 8 bytes, so
    // it takes 4 samples. Buffer 3 repeats the second, which supplied 8 bytes, so its last 8 bytes
    // keep the guard value.
    const Case cases[] = {
        {"gains, buffers as stored", DIR_PSC, 16, {16, 8, 16, 8}, {8, 0, 8, 0}, {0, 4, 0, 4}},
        {"gains, a short buffer after a long one", DIR_PSC, 16, {16, 8, 8, 16}, {8, 0, 4, 0}, {0, 4, 0, 4}},
        {"packed backgrounds, buffers as stored", DIR_BKG, 12, {16, 8, 16, 8}, {8, 0, 8, 0}, {0, 4, 0, 4}},
        {"packed backgrounds, a short buffer after a long one",
         DIR_BKG,
         12,
         {16, 8, 8, 16},
         {8, 0, 4, 0},
         {0, 4, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stored = Buffers<uint16_t>::Of({first, second});
        // The sizes as saved. They stay 16 and 8 in each case, while the reader's own sizes vary.
        const uint32_t storedSizes[] = {16, 8};
        ASSERT_EQ(WriteCamCfgFile(serial, 21, 0, c.id, stored.Get(), 2, 16, c.bits, storedSizes), 1);

        std::vector<std::vector<uint8_t>> memory;
        std::vector<void*> buffers;
        // The buffer's usable bytes and its guard are one block with one fill value, so an
        // untouched byte looks the same on both sides of the border.
        for (const uint32_t size : c.sizes)
            memory.emplace_back(size + kGuardBytes, static_cast<uint8_t>(kGuard + memory.size()));
        for (auto& m : memory) buffers.push_back(m.data());
        // Four buffers are asked for where two are stored, so buffers 2 and 3 are the repeats. 16
        // is the bytes per buffer, and the caller's size list narrows it.
        ASSERT_EQ(ReadCamCfgFile(serial, 21, c.id, buffers.data(), 4, 16, c.sizes.data()), 1);
        for (size_t k = 0; k < memory.size(); ++k) {
            const std::vector<uint8_t>& m = memory[k];
            // The expected block starts as untouched fill, and the samples that should arrive are
            // laid over its start at 2 bytes each. Comparing the whole block checks the data, the
            // unused tail and the guard at once.
            std::vector<uint8_t> expected(m.size(), static_cast<uint8_t>(kGuard + k));
            const Bytes a = caltest::BytesOf(first), b = caltest::BytesOf(second);
            std::copy_n(a.begin(), 2 * c.fromFirst[k], expected.begin());
            std::copy_n(b.begin(), 2 * c.fromSecond[k], expected.begin());
            EXPECT_EQ(m, expected) << "buffer " << k;
        }
    }
}

// A section is replaced in its place: DIR_BKG stays ahead of DIR_PSC although it was saved last.
TEST_F(CamCfgFile, ASecondSaveOfAnIdReplacesTheFirst) {
    auto first = Buffers<uint16_t>::Of({{1, 1}});
    auto second = Buffers<uint16_t>::Of({{2, 2}});
    auto gain = Buffers<uint16_t>::Of({{1024}});
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, first.Get(), 1, 4, 0, nullptr), 1);
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_PSC, gain.Get(), 1, 2, 0, nullptr), 1);
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, second.Get(), 1, 4, 0, nullptr), 1);

    _CCF_INFO info{};
    GetCamCfgFileInfo(serial, &info);
    // Three saves leave two sections, because the second DIR_BKG does not add one.
    EXPECT_EQ(info.nSections, 2u);
    const Bytes expected = CalFileBuilder::CamCfg(24, 1)
                               .Add({.id = DIR_BKG, .buffers = {LE16({2, 2})}})
                               .Add({.id = DIR_PSC, .buffers = {LE16({1024})}})
                               .FileBytes();
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), expected);
}

// The header holds one model and colour for the whole file. A later save with other values changes
// the header and keeps the sections, except that an ADC offset save leaves an existing header
// alone.
TEST_F(CamCfgFile, AnotherModelOrColourRewritesTheHeaderButNotForADCOffsets) {
    auto background = Buffers<uint16_t>::Of({{1, 2}});
    auto offsets = Buffers<uint8_t>::Of({{5}});
    const Bytes delays = {8};
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, background.Get(), 1, 4, 0, nullptr), 1);
    // Model 30 and colour 0 are given here, yet the header must still say 24 and 1.
    EXPECT_EQ(WriteCamCfgADCOffset(serial, 30, 0, offsets.Get(), 1, 1), 1);
    const CalSectionSpec bkg{.id = DIR_BKG, .buffers = {LE16({1, 2})}};
    const CalSectionSpec adc{.id = DIR_ADC_OFFSET, .buffers = {{5}}};
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), CalFileBuilder::CamCfg(24, 1).Add(bkg).Add(adc).FileBytes());

    // An ordinary section does rewrite the header, to 25 and 0. The two sections saved under the
    // former header stay, in their order.
    EXPECT_EQ(WriteCamCfgFile(serial, 25, 0, DIR_PSC, background.Get(), 1, 4, 0, nullptr), 1);
    const CalSectionSpec psc{.id = DIR_PSC, .buffers = {LE16({1, 2})}};
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), CalFileBuilder::CamCfg(25, 0).Add(bkg).Add(adc).Add(psc).FileBytes());

    // The model is the same and only the colour differs, which is enough to rewrite the header.
    // The delay writer follows this rule as well.
    EXPECT_EQ(WriteCamDelays(serial, 25, 1, delays.data(), 1, 26), 1);
    const CalSectionSpec delay{.id = 26, .buffers = {{8}}, .bits = 8};
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg),
              CalFileBuilder::CamCfg(25, 1).Add(bkg).Add(adc).Add(psc).Add(delay).FileBytes());

    // An ADC offset table into a new file takes the given header.
    std::remove(camCfg.c_str());
    EXPECT_EQ(WriteCamCfgADCOffset(serial, 30, 1, offsets.Get(), 1, 1), 1);
    EXPECT_EQ(qvtest::ReadFileBytes(camCfg), CalFileBuilder::CamCfg(30, 1).Add(adc).FileBytes());
}

// Widths 9, 11 and 13-15 have no packer: a section packed at one of them
// would hold bytes nobody wrote, so the writer refuses it and the file stays.
TEST_F(CamCfgFile, PackedWidthsWithoutAPackerAreRefused) {
    auto samples = Buffers<uint16_t>::Of({{1, 2, 3, 4}});
    // This section gives the refused calls a file to leave unchanged. It stays first, so the
    // DIR_BKG sections saved later are entry 1 of the listing.
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_PSC, samples.Get(), 1, 8, 0, nullptr), 1);
    const Bytes before = qvtest::ReadFileBytes(camCfg);
    // The four kinds whose samples are packed, each tried with every width that has no packer.
    for (uint32_t id : {DIR_BKG, DIR_REF, DIR_BKG2, DIR_REF2})
        for (uint32_t bits : {9u, 11u, 13u, 14u, 15u}) {
            EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, id, samples.Get(), 1, 8, bits, nullptr), 0)
                << "id " << id << ", " << bits << " bits";
            EXPECT_EQ(qvtest::ReadFileBytes(camCfg), before);
        }
    // Other widths store the samples unchanged.
    for (uint32_t bits : {0u, 8u, 16u}) {
        // Each pass replaces the DIR_BKG section of the one before, so the file keeps two
        // sections. The 4 samples stay 8 bytes and the bits word becomes 0, even when 8 or 16 was
        // asked for.
        EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, samples.Get(), 1, 8, bits, nullptr), 1);
        _CCF_DIR dirs[2] = {};
        ASSERT_EQ(GetCamCfgFileDirs(serial, dirs, 2), 2);
        EXPECT_EQ(dirs[1].nBufBytes, 8u);
        EXPECT_EQ(dirs[1].nBits, 0u);
    }
}

// First no file exists, then a file without the wanted section. Both give 0.
TEST_F(CamCfgFile, ReadersOfAMissingFileOrSectionFindNothing) {
    Buffers<uint16_t> buffers(1, 2, 9);
    Bytes bytes(4);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG, buffers.Get(), 1, 4, nullptr), 0);
    EXPECT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 0, 4, bytes.data()), 0);
    EXPECT_EQ(ReadCamCfgADCOffset(serial, 0, buffers.Get(), 1, 4), 0);
    EXPECT_EQ(ReadCamDelays(serial, 0, bytes.data(), 4, 26), 0);
    EXPECT_EQ(FindDirectoryID(serial, DIR_BKG), 0);
    EXPECT_EQ(GetCamCfgFileDirs(serial, nullptr, 1), 0);

    CalFileBuilder::CamCfg(24, 1).Add({.id = DIR_PSC, .buffers = {LE16({1, 2})}}).WriteTo(camCfg);
    EXPECT_EQ(ReadCamCfgFile(serial, 0, DIR_BKG, buffers.Get(), 1, 4, nullptr), 0);
    // The buffer still has its fill of 9: a reader that finds no section writes nothing into it.
    EXPECT_EQ(buffers.data[0], (std::vector<uint16_t>{9, 9}));
}

// A null entry in the list, a null list, a count of 0 and a null delay table each make the call
// return 0.
TEST_F(CamCfgFile, WritersRefuseMissingBuffers) {
    auto one = Buffers<uint16_t>::Of({{1, 2}});
    // The first buffer is usable and only the second is null. The whole section is refused; the
    // first buffer is not saved alone.
    void* const withNull[] = {one.data[0].data(), nullptr};
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, withNull, 2, 4, 0, nullptr), 0);
    EXPECT_EQ(WriteCamCfgFile(serial, 24, 1, DIR_BKG, nullptr, 1, 4, 0, nullptr), 0);
    EXPECT_EQ(WriteCamCfgADCOffset(serial, 24, 1, one.Get(), 0, 4), 0);
    EXPECT_EQ(WriteCamDelays(serial, 24, 1, nullptr, 4, 26), 0);
    // The calls are refused before a file is created, so no header without sections is left
    // behind.
    EXPECT_FALSE(qvtest::FileExists(camCfg));
}

}  // namespace
