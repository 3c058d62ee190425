// What follows the parameters of a settings write: the pipeline flag words, and
// SetFilter's colour-correction matrix, lookup table and noise tables, each
// sent when the camera does not hold it yet, and sent again after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ports/common/camera_filter.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/pipeline_words.h"
#include "tests/ports/port_test_support.h"

namespace {

using qvport::ComputePipelineWords;
using qvport::PipelineCamera;
using qvsim::Fault;
using qvtest::Word;

// ---- pipeline flag words --------------------------------------------------

struct PipelineCase {
    const char* what;
    PipelineCamera cam;
    uint32_t pipe, pipe2;                   // words 724 and 872 given
    uint32_t expMode, depth, format, jpeg;  // words 464, 44, 32, 892
    uint32_t noiseRed, sensitivity, plus, rawMarker;
    uint32_t wantPipe, wantPipe2;
};

TEST(PipelineWords, DerivedFromTheRecordAsTheCameraRunsThem) {
    const PipelineCamera colour{.colourSensor = true};
    const PipelineCamera mono{};
    const PipelineCamera xdr{.colourSensor = true, .camXdr = true};
    const PipelineCamera exdr{.colourSensor = true, .camExdr = true};
    const PipelineCamera fwMerges{.colourSensor = true, .widePixels = true};
    const PipelineCamera productF{.colourSensor = true, .productF = true};
    const PipelineCamera trColour{.trMini = true, .colourSensor = true};
    const PipelineCamera trMono{.trMini = true};
    const PipelineCase cases[] = {
        // Pipeline off: bit 12 kept, bits 10, 20, 24, 26 set; word 872 loses bit 26.
        {"off", colour, 0x00001234, 0xFFFFFFFF, 0, 8, 0, 0, 0, 0, 0, 0, 0x05101400, 0xFBFFFFFF},
        {"off, product F", productF, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x45100400, 0},
        // Colour, format 0: noise bit 0, plus bit 11, colour bit 26, format bit 25,
        // grey bits 20 and 24; 872 bit 15 follows bit 19; 872 bit 26 on.
        {"colour format 0", colour, 0x80000000, 0, 0, 8, 0, 0, 1, 0, 1, 0, 0x87100801, 0x04000000},
        {"colour format 1 with the resizer", colour, 0x80080400, 0, 0, 8, 1, 0, 0, 1, 0, 0, 0x85180002, 0x04008000},
        {"colour format 2", colour, 0x81100000, 0x8000, 0, 24, 2, 0, 0, 0, 0, 0, 0x86000000, 0x04000000},
        {"mono format 0", mono, 0x80000000, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x87100400, 0x04000000},
        {"mono format 1", mono, 0x80000000, 0x8000, 0, 8, 1, 0, 0, 0, 0, 0, 0x85100400, 0x04000000},
        // Exposure modes of cameras that merge them.
        {"mode 2, 12 bits", xdr, 0x80000000, 0, 2, 12, 2, 0, 0, 0, 0, 0, 0x86800000, 0x04000100},
        {"mode 2, 24 bits", xdr, 0x80000000, 0x100, 2, 24, 2, 0, 0, 0, 0, 0, 0x86800000, 0x04000000},
        {"mode 2, 36 bits", xdr, 0x80000000, 0, 2, 36, 2, 0, 0, 0, 0, 0, 0x86800000, 0x04000100},
        {"mode 2 in raw mode", xdr, 0x80800000, 0x100, 2, 12, 2, 0, 0, 0, 0, 1, 0x86000000, 0x04000000},
        {"mode 3", exdr, 0x80800000, 0, 3, 24, 2, 0, 0, 0, 0, 0, 0x86000000, 0x04004100},
        {"mode 0, firmware merges, 12 bits", fwMerges, 0x80800000, 0, 0, 12, 2, 0, 0, 0, 0, 0, 0x86000000, 0x04000100},
        {"mode 0, camera merges, 12 bits", xdr, 0x80000000, 0x100, 0, 12, 2, 0, 0, 0, 0, 0, 0x86000000, 0x04000000},
        {"mode 0, no merging", colour, 0x80800000, 0x100, 0, 12, 2, 0, 0, 0, 0, 0, 0x86800000, 0x04000100},
        // The mini resizer.
        {"mini, off", trColour, 0x7FFFFFFF, 5, 0, 24, 2, 1, 1, 1, 1, 0, 0, 0},
        {"mini, deep colour with JPEG", trColour, 0x800000C0, 7, 0, 24, 2, 1, 0, 0, 0, 0, 0x800004D0, 0},
        {"mini, resizer", trColour, 0x80000040, 0, 0, 8, 2, 0, 0, 1, 0, 0, 0x90000052, 0},
        {"mini, no resizer", trColour, 0x91000410, 0, 0, 8, 2, 0, 0, 0, 0, 0, 0x80000000, 0},
        {"mini, mono", trMono, 0x80000010, 0, 0, 8, 0, 0, 1, 0, 0, 0, 0x81000002, 0},
    };
    for (const PipelineCase& c : cases) {
        _QV_SETTINGS s;
        memset(&s, 0, sizeof s);
        s.nPipeFlags = c.pipe, s.nPipeFlags2 = c.pipe2, s.nExpMode = c.expMode, s.nPixDepth = c.depth;
        s.nImgFormat = c.format, s.nJpeg = c.jpeg, s.bNoiseRed = c.noiseRed, s.bNoiseSens = c.sensitivity;
        s.bPlus = c.plus, s.bRawFormatReplaced = c.rawMarker;
        const auto words = ComputePipelineWords(c.cam, s);
        EXPECT_EQ(words.pipe, c.wantPipe) << c.what << std::hex << " got " << words.pipe;
        EXPECT_EQ(words.pipe2, c.wantPipe2) << c.what << std::hex << " got " << words.pipe2;
    }
}

// ---- noise tables and lookup-table flags ----------------------------------

TEST(NoiseWeightTable, DifferenceAtWhichTheWeightFallsToEachSixteenth) {
    using Table = std::array<uint8_t, 15>;
    EXPECT_EQ(qvport::NoiseWeightTable(0.0f), Table{});
    EXPECT_EQ(qvport::NoiseWeightTable(10.0f), (Table{5, 4, 4, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0}));
    EXPECT_EQ(qvport::NoiseWeightTable(40.0f), (Table{10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1}));
}

TEST(LookupTableFlags, ExcludedChannelsByMask) {
    EXPECT_EQ(qvport::LutChannelFlags(7), 0u);
    EXPECT_EQ(qvport::LutChannelFlags(5), 0x4000u);
    EXPECT_EQ(qvport::LutChannelFlags(6), 0x8000u);
    EXPECT_EQ(qvport::LutChannelFlags(3), 0x2000u);
    EXPECT_EQ(qvport::LutChannelFlags(0), 0xE000u);
}

// ---- SetFilter through the writer -------------------------------------------

constexpr uint8_t kCcmc = 0x1B, kLut = 0x1C, kNoise = 0x1D, kCbghs = 0x19;
constexpr uint32_t kOneFixed = 0x10000;  // 1.0 in 16.16

_QV_SETTINGS PipelineRecord() {
    _QV_SETTINGS s;
    memset(&s, 0, sizeof s);
    s.nSize = 1024;
    s.nPipeFlags = 0x80000000;
    s.nPixDepth = 24, s.nImgFormat = 2;
    s.nBrightness = 25, s.nContrast = 10, s.nHue = 180, s.nSaturation = 10;
    s.wGamma = 10, s.wGamma1 = 10;
    s.nWb11 = kOneFixed, s.nWb22 = kOneFixed, s.nWb33 = kOneFixed;
    s.nLutChnMask = 7;
    s.nExposureSteps = 10, s.nPeriodSteps = 20;
    return s;
}

class CameraFilter : public qvtest::SimPortTest {
protected:
    void Camera(uint32_t model, uint32_t firmware, bool colour = true) {
        port_.m_Id.m_nModel = model;
        port_.m_Id.m_nFwVersion = firmware;
        port_.m_Id.m_bNewGeneration = 1;
        port_.m_Id.m_bColorSensor = colour ? 1 : 0;
    }

    // The table commands of one write.
    std::vector<qvsim::Datagram> Tables(_QV_SETTINGS& s, bool expected = true) {
        const size_t before = camera_.Commands().size();
        EXPECT_EQ(port_.WriteData2(&s, sizeof s), expected);
        std::vector<qvsim::Datagram> out;
        const auto all = camera_.Commands();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i][3] == kCcmc || all[i][3] == kLut || all[i][3] == kNoise || all[i][3] == kCbghs)
                out.push_back(all[i]);
        return out;
    }
    static std::vector<uint8_t> Codes(const std::vector<qvsim::Datagram>& tables) {
        std::vector<uint8_t> codes;
        for (const auto& d : tables) codes.push_back(d[3]);
        return codes;
    }
    static std::array<uint32_t, 9> CcmcWords(const qvsim::Datagram& d) {
        std::array<uint32_t, 9> w{};
        for (int k = 0; k < 9; ++k) w[k] = Word(d, 8 + 4 * k);
        return w;
    }
};

// The mini resizer's camera takes the coefficients in reverse order, in 1/1024
// up to firmware 196 with one table quarter, in 1/4096 from 197 with four and
// the second noise table.
TEST_F(CameraFilter, MiniResizerCoefficientsQuartersAndSecondTableByFirmware) {
    struct Case {
        uint32_t firmware;
        uint32_t one;
        std::vector<uint8_t> codes;
    } const cases[] = {
        {196, 1024, {kCcmc, kLut, kNoise}},
        {197, 4096, {kCcmc, kLut, kLut, kLut, kLut, kNoise, kNoise}},
    };
    for (const auto& c : cases) {
        Camera(41, c.firmware);
        port_.m_Sent.Forget();
        std::fill(std::begin(port_.m_Lut.m_anLutSent), std::end(port_.m_Lut.m_anLutSent), 0xFFFF);
        _QV_SETTINGS s = PipelineRecord();
        s.nWb13 = 0x8000;  // row 1: 1, 0, 0.5
        s.nWbTblTemp = 5600;
        const auto tables = Tables(s);
        ASSERT_EQ(Codes(tables), c.codes) << c.firmware;
        EXPECT_EQ(CcmcWords(tables[0]), (std::array<uint32_t, 9>{c.one, 0, 0, 0, c.one, 0, c.one / 2, 0, c.one}))
            << c.firmware;
        EXPECT_EQ(Word(tables[0], 44), 5600u);
        for (size_t k = 1; k < tables.size() && tables[k][3] == kLut; ++k) {
            EXPECT_EQ(Word(tables[k], 8), 1024 * (k - 1)) << c.firmware;
            EXPECT_EQ(Word(tables[k], 12), 1024u);
            EXPECT_EQ(LoadLE16(&tables[k][16 + 2 * 5]), 1024 * (k - 1) + 5) << "identity entry";
        }
        EXPECT_EQ(Word(tables.back(), 8), c.firmware > 196 ? 1u : 0u) << "last noise table";

        // The second noise level alone: only the long pipeline sends its table.
        s.nDynamicNr2 = 10;
        const auto again = Tables(s);
        if (c.firmware > 196) {
            ASSERT_EQ(Codes(again), std::vector<uint8_t>{kNoise});
            EXPECT_EQ(Word(again[0], 8), 1u);
            EXPECT_EQ(again[0][12], 5);  // weight 1 of level 10
            EXPECT_EQ(again[0][27], 0);
        } else {
            EXPECT_TRUE(again.empty());
        }
    }
}

TEST_F(CameraFilter, NoiseTablesFollowTheirLevels) {
    Camera(27, 150);
    StoreLE32(&port_.m_Id.m_abFwInfoBlock[4 * 18], 1u << 8);  // the camera has the second table
    _QV_SETTINGS s = PipelineRecord();
    Tables(s);
    s.nDynamicNr = 40;
    auto tables = Tables(s);
    ASSERT_EQ(Codes(tables), std::vector<uint8_t>{kNoise});
    EXPECT_EQ(Word(tables[0], 8), 0u);
    const uint8_t level40[15] = {10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1};
    EXPECT_EQ(memcmp(&tables[0][12], level40, 15), 0);

    // A monochrome camera's second table counts ten times the level.
    port_.m_Id.m_bColorSensor = 0;
    s.nPixDepth = 8, s.nImgFormat = 0;
    Tables(s);
    s.nDynamicNr2 = 4;
    tables = Tables(s);
    ASSERT_EQ(Codes(tables), std::vector<uint8_t>{kNoise});
    EXPECT_EQ(Word(tables[0], 8), 1u);
    EXPECT_EQ(memcmp(&tables[0][12], level40, 15), 0);
}

TEST_F(CameraFilter, NewGenerationTablesOnlyWithThePipelineAndOnlyWhenChanged) {
    Camera(27, 150);
    _QV_SETTINGS s = PipelineRecord();
    s.nLutChnMask = 5;
    s.nWbTblTemp = 3200;
    auto tables = Tables(s);
    ASSERT_EQ(Codes(tables), (std::vector<uint8_t>{kCcmc, kLut, kLut, kLut, kLut, kNoise}));
    // The identity in 8 fraction bits.
    EXPECT_EQ(CcmcWords(tables[0]), (std::array<uint32_t, 9>{256, 0, 0, 0, 256, 0, 0, 0, 256}));
    EXPECT_EQ(Word(tables[0], 44), 3200u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Word(tables[1 + k], 8), 0x4000u + 1024 * k) << k;
    // The caller's record carries the words the camera runs on.
    EXPECT_EQ(s.nPipeFlags, 0x86000000u);
    EXPECT_EQ(s.nPipeFlags2, 0x04000000u);

    EXPECT_TRUE(Tables(s).empty());  // the camera holds them all
    s.nContrast = 12;                // a new tone table, the same matrix
    EXPECT_EQ(Codes(Tables(s)), (std::vector<uint8_t>{kLut, kLut, kLut, kLut}));

    s.nPipeFlags = 0;  // pipeline off: neither matrix nor table
    s.nContrast = 14;
    s.nDynamicNr = 3;
    EXPECT_EQ(Codes(Tables(s)), std::vector<uint8_t>{kNoise});
}

TEST_F(CameraFilter, OldGenerationTakesItsTablesWithEveryWrite) {
    Camera(18, 100);
    port_.m_Id.m_bNewGeneration = 0;
    _QV_SETTINGS s = PipelineRecord();
    s.nContrast = 20;
    ASSERT_EQ(Codes(Tables(s)), std::vector<uint8_t>{kCbghs});
    const auto tables = Tables(s);
    ASSERT_EQ(Codes(tables), std::vector<uint8_t>{kCbghs});
    EXPECT_EQ(CcmcWords(tables[0]), (std::array<uint32_t, 9>{kOneFixed, 0, 0, 0, kOneFixed, 0, 0, 0, kOneFixed}));
    EXPECT_EQ(tables[0][44 + 100], 200);
    EXPECT_EQ(camera_.cbghsTone[127], 254);
    EXPECT_EQ(camera_.cbghsTone[128], 255);
    // Its outcome does not decide the write.
    camera_.Script({Fault::Status, kCbghs, 5});
    EXPECT_EQ(Codes(Tables(s, true)), std::vector<uint8_t>{kCbghs});
}

// A table the camera did not take is sent again by the next write, though
// nothing changed: the copy of what the camera holds changes only when it took it.
TEST_F(CameraFilter, MatrixTheCameraMissedIsSentAgain) {
    Camera(27, 150);
    EnableTrace();
    _QV_SETTINGS s = PipelineRecord();
    camera_.Script({Fault::Status, kCcmc, 5});
    EXPECT_EQ(Codes(Tables(s, false)), (std::vector<uint8_t>{kCcmc}));  // nothing after the failed matrix
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: Send CCMC cmd"), 1);
    EXPECT_EQ(Codes(Tables(s)), (std::vector<uint8_t>{kCcmc, kLut, kLut, kLut, kLut, kNoise}));
    EXPECT_TRUE(Tables(s).empty());
}

// A second noise table that reaches the camera does not hide a lookup table
// that did not: the write still fails.
TEST_F(CameraFilter, LookupTableTheCameraMissedIsSentAgain) {
    Camera(27, 150);
    StoreLE32(&port_.m_Id.m_abFwInfoBlock[4 * 18], 1u << 8);
    EnableTrace();
    _QV_SETTINGS s = PipelineRecord();
    camera_.Script({Fault::Status, kLut, 5});
    EXPECT_EQ(Codes(Tables(s, false)), (std::vector<uint8_t>{kCcmc, kLut, kNoise, kNoise}));
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: Send LUT cmd"), 1);
    EXPECT_EQ(Codes(Tables(s)), (std::vector<uint8_t>{kLut, kLut, kLut, kLut}));
    EXPECT_TRUE(Tables(s).empty());
}

TEST_F(CameraFilter, NoiseTablesTheCameraMissedAreSentAgain) {
    Camera(27, 150);
    StoreLE32(&port_.m_Id.m_abFwInfoBlock[4 * 18], 1u << 8);
    EnableTrace();
    _QV_SETTINGS s = PipelineRecord();
    Tables(s);
    s.nDynamicNr = 10, s.nDynamicNr2 = 20;
    // The first table never decides the write; the second does.
    camera_.Script({Fault::Status, kNoise, 5, 2});
    EXPECT_EQ(Codes(Tables(s, false)), (std::vector<uint8_t>{kNoise, kNoise}));
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: Send TNK cmd"), 1);
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: Send DNR cmd"), 1);
    // The levels themselves went to the camera; their tables go again.
    EXPECT_EQ(Codes(Tables(s)), (std::vector<uint8_t>{kNoise, kNoise}));
    EXPECT_EQ(camera_.noiseTables[0][0], 5);
    EXPECT_TRUE(Tables(s).empty());

    s.nDynamicNr = 40;
    camera_.Script({Fault::Status, kNoise, 5});
    EXPECT_TRUE(port_.WriteData2(&s, sizeof s));  // only the first table failed
    EXPECT_EQ(Codes(Tables(s)), std::vector<uint8_t>{kNoise});
}

// The pipeline words go out when they change: without the driver's in-use bit,
// but for the mini resizer, and through the register constraints of their
// pseudo-registers.
TEST_F(CameraFilter, PipelineWordsSentAsTheCameraRunsThem) {
    struct Case {
        uint32_t model;
        uint32_t pipe, pipe2;  // sent
    } const cases[] = {
        {27, 0x06000000, 0x04000000},
        {41, 0x80000010, 0},
    };
    for (const auto& c : cases) {
        Camera(c.model, 197);
        port_.m_Sent.Forget();
        _QV_SETTINGS s = PipelineRecord();
        const size_t before = camera_.Commands().size();
        port_.WriteData2(&s, sizeof s);
        const auto all = camera_.Commands();
        std::vector<uint32_t> pipe, pipe2;
        for (size_t i = before; i < all.size(); ++i) {
            if (all[i][3] != 0x07) continue;
            if (Word(all[i], 8) == 63) pipe.push_back(Word(all[i], 12));
            if (Word(all[i], 8) == 93) pipe2.push_back(Word(all[i], 12));
        }
        EXPECT_EQ(pipe, std::vector<uint32_t>{c.pipe}) << c.model;
        EXPECT_EQ(pipe2, std::vector<uint32_t>{c.pipe2}) << c.model;
        const size_t after = camera_.Commands().size();
        port_.WriteData2(&s, sizeof s);  // the same words again: not sent
        for (size_t i = after; i < camera_.Commands().size(); ++i)
            EXPECT_NE(Word(camera_.Commands()[i], 8), 63u) << c.model;
    }

    Camera(27, 197);
    port_.m_Sent.Forget();
    _QV_REGISTER_CONSTRAINT constraints[] = {{0x2DC, 0x02000000, 0x1}, {0x2D8, 0, 0x80}};
    port_.SetRegisterConstraints(constraints, 2);
    _QV_SETTINGS s = PipelineRecord();
    port_.WriteData2(&s, sizeof s);
    EXPECT_EQ(camera_.parameters[63], 0x04000001u);
    EXPECT_EQ(camera_.parameters[93], 0x04000080u);
}

// Coefficients built from an extreme saturation are held at the word's limits.
TEST_F(CameraFilter, ExtremeCoefficientsSaturate) {
    Camera(41, 197);
    _QV_SETTINGS s = PipelineRecord();
    s.nSaturation = 0x7FFFFFFF;
    const auto tables = Tables(s);
    ASSERT_FALSE(tables.empty());
    ASSERT_EQ(tables[0][3], kCcmc);
    // Reversed: the first coefficient (about 0.69 x the saturation) last, the
    // second (about -0.61 x it) before it.
    EXPECT_EQ(Word(tables[0], 40), 0x7FFFFFFFu);
    EXPECT_EQ(Word(tables[0], 36), 0x80000000u);
}

}  // namespace
