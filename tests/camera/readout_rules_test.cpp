// The rules of the old P read-out and of the oldest cameras' read-outs, per
// model code: packet payload and lanes, calibration slot rules, repairs and
// finishing of the P cameras; scrambling firmware, byte-order repairs,
// time-code places, dither, rotations and slot rules of the QV cameras.
#include <gtest/gtest.h>

#include <string>

#include "camera/models/model_traits.h"
#include "camera/models/p_readout_rules.h"
#include "camera/models/qv_readout_rules.h"

namespace {

const PReadOutRules& PRulesOf(uint32_t model, uint32_t subModel = 0) {
    return PReadOutRulesOf(ResolveCameraTraits({.model = model, .subModel = subModel}).pReadOut);
}

const QvReadOutRules& QvRulesOf(uint32_t model, uint32_t hwRevision = 0) {
    return QvReadOutRulesOf(ResolveCameraTraits({.model = model, .hwRevision = hwRevision}).qvReadOut);
}

TEST(PReadOutRules, EachPModel) {
    struct Case {
        uint32_t model, sub;
        PReadOutRow row;
        uint32_t payload, lanes;
        PIndexRule index;
        PRepair repair;
        bool p4;  // half-row read-out, full-width variant, row-pair plus steps, digital gain, dots, plus drop
    };
    const Case cases[] = {
        {18, 0, PReadOutRow::P3, 1260, 1, PIndexRule::Pair18, PRepair::None, false},
        // The P3 body with the later sensor reads as a P3: the rules follow the model code.
        {18, 3, PReadOutRow::P3, 1260, 1, PIndexRule::Pair18, PRepair::None, false},
        {19, 0, PReadOutRow::P4, 1240, 2, PIndexRule::Zone, PRepair::P4Columns, true},
        {20, 0, PReadOutRow::P5, 1260, 1, PIndexRule::Period20, PRepair::P5Rows, false},
        {23, 0, PReadOutRow::Plain, 1260, 1, PIndexRule::Zero, PRepair::None, false},
        {25, 0, PReadOutRow::Plain, 1260, 1, PIndexRule::Zero, PRepair::None, false},
    };
    for (const Case& c : cases) {
        const std::string name = "model " + std::to_string(c.model) + " sub " + std::to_string(c.sub);
        const PReadOutRules& r = PRulesOf(c.model, c.sub);
        EXPECT_EQ(r.row, c.row) << name;
        EXPECT_EQ(r.payload, c.payload) << name;
        EXPECT_EQ(r.lanes, c.lanes) << name;
        EXPECT_EQ(r.index, c.index) << name;
        EXPECT_EQ(r.repair, c.repair) << name;
        EXPECT_EQ(r.roHalfRows, c.p4) << name;
        EXPECT_EQ(r.fullWidthVariant, c.p4) << name;
        EXPECT_EQ(r.plusDoubleStep, c.p4) << name;
        EXPECT_EQ(r.digitalGain, c.p4) << name;
        EXPECT_EQ(r.dotsAlways, c.p4) << name;
        EXPECT_EQ(r.plusDrop, c.p4) << name;
    }
}

TEST(PReadOutRules, OtherCodesHaveNone) {
    for (uint32_t model : {0u, 1u, 4u, 9u, 11u, 21u, 22u, 24u, 26u, 99u})
        EXPECT_EQ(ResolveCameraTraits({.model = model}).pReadOut, PReadOutRow::None) << model;
}

TEST(QvReadOutRules, EachQvModel) {
    struct Case {
        uint32_t model, revision;
        QvReadOutRow row;
        uint32_t scrambled, interleavedAbove;
        bool dataOffsetRow;
        QvIrig irig;
        uint32_t blockReorder;
        bool w5, dither;
        QvEthernet ethernet;
        bool plusDrop;
        QvIndexRule index;
        bool dots;
    };
    using E = QvEthernet;
    using I = QvIndexRule;
    const Case cases[] = {
        {1, 0, QvReadOutRow::Qv3, 0, 0, false, QvIrig::Standard, 0, false, true, E::None, false, I::Zero, true},
        {1, 2, QvReadOutRow::Qv3, 0, 0, false, QvIrig::Standard, 0, false, true, E::None, false, I::Zero, true},
        {2, 0, QvReadOutRow::Qv4, 24, 12, false, QvIrig::InterleavedRows, 0, false, true, E::RowsRightThenCopy, true,
         I::Qv4, true},
        {3, 0, QvReadOutRow::Qv5, 22, 0, true, QvIrig::Standard, 0, false, true, E::RowsLeftOrFrameRight, false,
         I::Qv5Qv7, true},
        {4, 0, QvReadOutRow::Qv6, 0, 0, false, QvIrig::ByFirmware, 43, true, false, E::None, false, I::Qv6, false},
        {5, 0, QvReadOutRow::Qv7, 0, 0, false, QvIrig::Standard, 0, false, true, E::None, false, I::Qv5Qv7, true},
        // Codes no read-out claims read as the 8-bit cameras without quirks.
        {0, 0, QvReadOutRow::Other, 0, 0, false, QvIrig::Standard, 0, false, true, E::None, false, I::Zero, true},
        {99, 0, QvReadOutRow::Other, 0, 0, false, QvIrig::Standard, 0, false, true, E::None, false, I::Zero, true},
    };
    for (const Case& c : cases) {
        const std::string name = "model " + std::to_string(c.model) + " revision " + std::to_string(c.revision);
        const QvReadOutRules& r = QvRulesOf(c.model, c.revision);
        EXPECT_EQ(r.row, c.row) << name;
        EXPECT_EQ(r.scrambledFirmware, c.scrambled) << name;
        EXPECT_EQ(r.interleavedRowsAboveFw, c.interleavedAbove) << name;
        EXPECT_EQ(r.dataOffsetRow, c.dataOffsetRow) << name;
        EXPECT_EQ(r.irig, c.irig) << name;
        EXPECT_EQ(r.blockReorderFirmware, c.blockReorder) << name;
        EXPECT_EQ(r.w5Repair, c.w5) << name;
        EXPECT_EQ(r.dither, c.dither) << name;
        EXPECT_EQ(r.ethernet, c.ethernet) << name;
        EXPECT_EQ(r.plusDrop, c.plusDrop) << name;
        EXPECT_EQ(r.index, c.index) << name;
        EXPECT_EQ(r.dotsAfterCal, c.dots) << name;
    }
}

}  // namespace
