// The calibration of old-generation P frames: the slots each model's rule
// picks by gain level, pair and timing; the read-out time; where the region
// lies in each plane and how the planes are walked beside the rows (plus
// mode's row pairs, the second bank, the current-conditions frames); the
// bounds of every slot; and the corrections on worked values.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "calibration/calibration_store.h"
#include "imaging/dark_columns/dark_level_scratch.h"
#include "imaging/readout/p_calibration.h"

namespace {

// ---- Indices.

TEST(PCalIndices, EachRuleByGainPairAndTiming) {
    // The expected triple is background slot, gain slot and zone, in that order. P, E and RO feed
    // the timing comparisons, and the player flag overrides the slots.
    struct Case {
        const char* what;
        PIndexRule rule;
        uint32_t g;
        int32_t pair;
        uint32_t P, E, RO;
        bool doubled, player;
        PCalIndices expected;
    };
    // With g at 2, Pair18 gives background slot 4, one more when the timing test holds, and eight
    // more for the second of a pair, hence 12 and 13. Its gain slot is 1 when either the timing
    // test or the second of a pair applies, so the idle second frame still gets 1. Zone compares
    // strictly: 100 x 200 equals 200 x 100, so a period of exactly two read-outs already falls
    // into zone 1, while 13400 against 13300 stays in zone 2.
    const Case cases[] = {
        // Pair18: read-out and exposure reaching the period take the odd slot.
        {"P3, RO + E equal to the period", PIndexRule::Pair18, 2, 0, 1000, 400, 600, false, false, {5, 1, 0}},
        {"P3, RO + E below the period", PIndexRule::Pair18, 2, 0, 1001, 400, 600, false, false, {4, 0, 0}},
        {"P3, second of a pair, continuous", PIndexRule::Pair18, 2, 1, 1000, 400, 600, false, false, {13, 1, 0}},
        {"P3, second of a pair, idle", PIndexRule::Pair18, 2, 1, 5000, 400, 600, false, false, {12, 1, 0}},
        {"P3, gain 0", PIndexRule::Pair18, 0, 0, 5000, 400, 600, false, false, {0, 0, 0}},
        // Period20: the period must exceed RO by more than 2000 (4000 doubled).
        {"P5, period RO + 2000", PIndexRule::Period20, 1, 0, 2600, 10, 600, false, false, {3, 3, 0}},
        {"P5, period RO + 2001", PIndexRule::Period20, 1, 0, 2601, 10, 600, false, false, {2, 2, 0}},
        {"P5, doubled, period RO + 4000", PIndexRule::Period20, 1, 0, 4600, 10, 600, true, false, {3, 3, 0}},
        {"P5, doubled, period RO + 4001", PIndexRule::Period20, 1, 0, 4601, 10, 600, true, false, {2, 2, 0}},
        {"P5, second of a pair", PIndexRule::Period20, 1, 1, 90000, 10, 600, false, false, {3, 3, 0}},
        // Zone: 100 P against 200, 167, 133 and 105 RO.
        {"P4, above two read-outs", PIndexRule::Zone, 3, 0, 201, 0, 100, false, false, {0, 0, 0}},
        {"P4, two read-outs", PIndexRule::Zone, 3, 0, 200, 0, 100, false, false, {1, 0, 1}},
        {"P4, 1.34", PIndexRule::Zone, 3, 0, 134, 0, 100, false, false, {2, 0, 2}},
        {"P4, 1.06", PIndexRule::Zone, 3, 0, 106, 0, 100, false, false, {3, 0, 3}},
        {"P4, 1.05", PIndexRule::Zone, 3, 0, 105, 0, 100, false, false, {4, 0, 4}},
        {"plain models", PIndexRule::Zero, 3, 1, 100, 100, 100, false, false, {0, 0, 0}},
        // The raw-file player takes slot 0 of each bank; the zone still names the set.
        {"P3 on the player", PIndexRule::Pair18, 2, 1, 1000, 400, 600, false, true, {0, 0, 0}},
        {"P5 on the player", PIndexRule::Period20, 3, 0, 100, 10, 600, false, true, {0, 0, 0}},
        {"P4 on the player", PIndexRule::Zone, 3, 0, 134, 0, 100, false, true, {0, 0, 2}},
    };
    // The literal false before the player flag is the new-generation switch, which the next test
    // turns on. Keeping it off here lets the Zone rows see the ratio at work.
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePCalIndices(c.rule, c.g, c.pair, c.P, c.E, c.RO, c.doubled, false, c.player), c.expected)
            << c.what;
}

// The timing is that of the 1.34 row above, which yields zone 2 for an old-generation frame. Only
// the new-generation flag brings background slot and zone back to 0.
TEST(PCalIndices, TheNewGenerationsZoneIsZero) {
    EXPECT_EQ(ChoosePCalIndices(PIndexRule::Zone, 0, 0, 134, 0, 100, false, true, false), (PCalIndices{0, 0, 0}));
}

// The first flag halves the rows before the extra rows are added: (100 / 2 + 4) x 10 = 540,
// whereas halving the sum would give 520. The second flag doubles the finished product, so both
// together give 1080.
TEST(PReadOutSteps, RowsWithTheExtraRowsHalvedOrDoubledByTheRules) {
    _CAMERA_FILE frame{};
    frame.nExtraRows = 4;
    frame.nClocksPerRow = 10;
    frame.nClockDivider = 1;
    EXPECT_EQ(PReadOutSteps(frame, 100, false, false), 1040u);
    EXPECT_EQ(PReadOutSteps(frame, 100, true, false), 540u);
    EXPECT_EQ(PReadOutSteps(frame, 100, false, true), 2080u);
    EXPECT_EQ(PReadOutSteps(frame, 100, true, true), 1080u);
}

// ---- Planes: a 16-wide sensor, a region of 4 x 2 at (2, 3).

constexpr uint32_t kMaxW = 16, kMaxH = 16, kW = 4, kH = 2;

// Holds everything the plane choice reads. The chosen planes point straight into the buffers of
// this store, so a rig has to stay alive, and its slots unreleased, for as long as its planes are
// examined.
struct PlaneRig {
    PlaneRig() {
        // Only the sensor's width goes into the frame, because it sets the row stride of a
        // full-sensor slot. The height shows up solely in the number of samples a slot is given.
        frame.nMaxWidth = kMaxW;
        frame.Settings.nRoiX = 2;
        frame.Settings.nRoiY = 3;
        frame.Settings.nRoiWidth = kW;
        frame.Settings.nRoiHeight = kH;
        plan.W = kW;
        plan.H = kH;
    }
    // A full-sensor frame whose sample i holds i.
    template <typename Bank>
    void Numbered(Bank& bank, uint32_t slot, size_t samples = size_t{kMaxW} * kMaxH) {
        // A failed ASSERT returns from this helper only, and the calling test runs on. Tests that
        // go on to dereference a plane therefore check its pointer themselves.
        ASSERT_TRUE(bank[slot].Allocate(samples));
        // Because a sample's value equals its index, a value read through a plane tells where it
        // was read: row 3, column 2 holds 3 x 16 + 2 = 50. The 256 samples of a full frame fit the
        // 16-bit cast without wrapping.
        for (size_t i = 0; i < samples; ++i) bank[slot].Data()[i] = static_cast<uint16_t>(i);
    }
    // The defaults describe a plain grey frame without a match. The pair index matters for a
    // match, where it names the current-conditions slot in place of the background index.
    PCalPlanes Choose(PCalIndices indices, bool match = false, int32_t pairIndex = 0, bool colour = false,
                      bool pairedPlusRows = false) {
        return ChoosePCalPlanes({.store = store,
                                 .frame = frame,
                                 .plan = plan,
                                 .indices = indices,
                                 .pairIndex = pairIndex,
                                 .match = match,
                                 .colour = colour,
                                 .pairedPlusRows = pairedPlusRows});
    }
    CalibrationStore store;
    // Value-initialised, so binning, the noise options and the calibration word start at zero and
    // each test switches on just what it needs.
    _CAMERA_FILE frame{};
    PTransferPlan plan;
};

// Offset of a walk's first sample in its slot.
ptrdiff_t OffsetIn(const calcorr::CalWalk& w, const uint16_t* slot) { return w.p - slot; }

// The walk starts at the region's first sample and, after the 4 samples of a row, steps over the
// 12 left in the sensor row. That step depends on the widths alone, so it is the same in all three
// cases.
TEST(PCalPlanes, TheFirstBankAtTheRegionOfTheSensor) {
    struct Case {
        const char* what;
        uint32_t binning;
        bool fullWidth;
        ptrdiff_t offset;
    };
    // Binning doubles the column from 2 to 4 but leaves the row at 3, giving 52 instead of 50.
    // Full width drops the column, although the region still names column 2.
    const Case cases[] = {
        {"unbinned", 0, false, 3 * 16 + 2},
        {"binned: the column counts sensor columns", 1, false, 3 * 16 + 4},
        {"full width: no column", 0, true, 3 * 16},
    };
    for (const Case& c : cases) {
        PlaneRig rig;
        rig.frame.Settings.nBinning = c.binning;
        rig.plan.fullWidth = c.fullWidth;
        rig.Numbered(rig.store.m_apBkgBuf, 5);
        const PCalPlanes planes = rig.Choose({.background = 5});
        ASSERT_NE(planes.background.p, nullptr) << c.what;
        EXPECT_EQ(OffsetIn(planes.background, rig.store.m_apBkgBuf[5].Data()), c.offset) << c.what;
        EXPECT_EQ(planes.background.rowStep, kMaxW - kW) << c.what;
        EXPECT_EQ(planes.background.plusLength, 0u) << c.what;
        EXPECT_EQ(planes.selBkg, rig.store.m_apBkgBuf[5].Data()) << c.what;
        // Neither the sensitivity nor the current-gain option is set in this rig, so no gain plane
        // may be chosen.
        EXPECT_EQ(planes.gain.p, nullptr) << c.what << ": no gain option";
        EXPECT_FALSE(planes.gainOn) << c.what;
    }
}

// In plus mode the walk reads plusLength samples and then passes over plusSkip. Grey reads one row
// of 4 and skips one sensor row of 16, while row pairs read 8 and skip 32. The second bank already
// holds half the rows, so it needs no skipping, only a start at half the row offset.
TEST(PCalPlanes, PlusModeStepsTheFirstBankOverRowsOrRowPairsUnlessTheSecondBankServes) {
    struct Case {
        const char* what;
        bool colour, pairedPlusRows, secondBank;
        uint32_t plusLength, plusSkip;
        ptrdiff_t offset;
    };
    // The halving applies to the product of row and width, not to the row number: 3 x 16 / 2 + 2 =
    // 26, while halving the row first would truncate it to 1 and give 18.
    const Case cases[] = {
        {"grey, every other row", false, false, false, kW, kMaxW, 3 * 16 + 2},
        {"colour, every other row pair", true, false, false, 2 * kW, 2 * kMaxW, 3 * 16 + 2},
        {"row pairs of the P4", false, true, false, 2 * kW, 2 * kMaxW, 3 * 16 + 2},
        {"the second bank, half the rows", false, false, true, 0, 0, 3 * 16 / 2 + 2},
    };
    for (const Case& c : cases) {
        PlaneRig rig;
        rig.plan.plus = true;
        rig.frame.Settings.bNoiseSens = 1;
        rig.Numbered(rig.store.m_apBkgBuf, 1);
        rig.Numbered(rig.store.m_apPscBuf, 0);
        // Filling the slot in the second bank is what makes that bank serve. The first bank stays
        // filled as well, so this case also shows which of the two wins.
        if (c.secondBank) rig.Numbered(rig.store.m_apBkgBuf2, 1);
        const PCalPlanes planes = rig.Choose({.background = 1}, false, 0, c.colour, c.pairedPlusRows);
        const uint16_t* slot = (c.secondBank ? rig.store.m_apBkgBuf2 : rig.store.m_apBkgBuf)[1].Data();
        ASSERT_NE(planes.background.p, nullptr) << c.what;
        EXPECT_EQ(OffsetIn(planes.background, slot), c.offset) << c.what;
        EXPECT_EQ(planes.background.plusLength, c.plusLength) << c.what;
        EXPECT_EQ(planes.background.plusSkip, c.plusSkip) << c.what;
        // The bank's gain plane lies where the background of the first bank
        // would, its rows halved when another bank serves, and walks alike.
        ASSERT_NE(planes.gain.p, nullptr) << c.what;
        EXPECT_EQ(OffsetIn(planes.gain, rig.store.m_apPscBuf[0].Data()), c.offset) << c.what;
        EXPECT_EQ(planes.gain.rowStep, kMaxW - kW) << c.what;
        EXPECT_EQ(planes.gain.plusLength, c.plusLength) << c.what;
        EXPECT_EQ(planes.selGain, rig.store.m_apPscBuf[0].Data()) << c.what;
    }
}

// Current-conditions frames cover the region alone, 8 samples here, so their walks begin at sample
// 0 with no row step. The full-sensor background in slot 0 is filled to show that a match passes
// it by.
TEST(PCalPlanes, AMatchTakesTheCurrentConditionsFramesWhole) {
    PlaneRig rig;
    rig.frame.Settings.bNoiseApsc = 1;
    rig.Numbered(rig.store.m_apCurBkgBuf, 3, kW * kH);
    rig.Numbered(rig.store.m_apBkgBuf, 0);
    ASSERT_TRUE(rig.store.m_pCurGainBuf.Allocate(kW * kH));
    // Pair index 3 selects background slot 3, while the current gain has a single buffer for all
    // indices.
    const PCalPlanes planes = rig.Choose({}, true, 3);
    EXPECT_EQ(planes.background.p, rig.store.m_apCurBkgBuf[3].Data());
    EXPECT_EQ(planes.background.rowStep, 0u);
    EXPECT_EQ(planes.gain.p, rig.store.m_pCurGainBuf.Data());
    EXPECT_EQ(planes.gain.rowStep, 0u);
    EXPECT_TRUE(planes.gainOn);
    EXPECT_EQ(planes.selBkg, rig.store.m_apCurBkgBuf[3].Data());
    EXPECT_EQ(planes.selGain, rig.store.m_pCurGainBuf.Data());
}

// The current gain holds rows of the region's width, so a skipped colour pair is 2 x 4 = 8
// samples. Using the bank planes' skip of 32 would run past the 16 samples allocated here.
TEST(PCalPlanes, TheCurrentGainStepsOverItsOwnRowsWhenTheFirstBankServesPlusMode) {
    PlaneRig rig;
    rig.plan.plus = true;
    rig.frame.Settings.bNoiseApsc = 1;
    rig.Numbered(rig.store.m_apBkgBuf, 0);
    ASSERT_TRUE(rig.store.m_pCurGainBuf.Allocate(kW * kH * 2));
    const PCalPlanes planes = rig.Choose({}, false, 0, true);
    EXPECT_EQ(planes.gain.p, rig.store.m_pCurGainBuf.Data());
    EXPECT_EQ(planes.gain.plusLength, 2 * kW);
    EXPECT_EQ(planes.gain.plusSkip, 2 * kW);
}

// A slot that is out of range or too short yields null pointers for both the walk and the matching
// sel pointer, so the two cannot disagree about whether a plane exists.
TEST(PCalPlanes, SlotsOutsideTheirBankOrTooShortForTheWalkAreAbsent) {
    struct Case {
        const char* what;
        PCalIndices indices;
        bool match;
        int32_t pairIndex;
        size_t samples;  // of the slots filled
        uint32_t roiY;
    };
    // The short frame moves the region to row 4, so its last sample has index 85 and 86 samples
    // are needed. A current-conditions frame needs only the region's 8 samples, and 7 are given.
    const Case cases[] = {
        {"background slot 128", {.background = 128}, false, 0, 256, 3},
        {"background slot 129", {.background = 129}, false, 0, 256, 3},
        {"gain slot 128", {.background = 0, .gain = 128}, false, 0, 256, 3},
        // The region's last sample is 5 x 16 + 2 + 3 = 85.
        {"a frame one sample short", {}, false, 0, 85, 4},
        {"current-conditions slot 6", {}, true, 6, 256, 3},
        {"current-conditions frame one sample short", {}, true, 0, kW * kH - 1, 3},
    };
    for (const Case& c : cases) {
        PlaneRig rig;
        rig.frame.Settings.nRoiY = c.roiY;
        rig.frame.Settings.bNoiseSens = 1;
        // Slots 0 and 127 are both filled so that an index of 128 wrapped to the first slot or
        // clamped to the last would find a frame and fail the test. Slots 0 and 5 below do the
        // same for index 6.
        for (uint32_t slot : {0u, 127u}) {
            rig.Numbered(rig.store.m_apBkgBuf, slot, c.samples);
            rig.Numbered(rig.store.m_apPscBuf, slot, c.samples);
        }
        for (uint32_t slot : {0u, 5u}) rig.Numbered(rig.store.m_apCurBkgBuf, slot, c.samples);
        const PCalPlanes planes = rig.Choose(c.indices, c.match, c.pairIndex);
        // Only the bad gain slot leaves the background intact, so the two planes are judged
        // separately. A match with an unusable frame expects no background even when slot 0 of the
        // first bank is filled: there is no fallback.
        const bool backgroundNamed = c.indices.background < 128 && !c.match && c.samples > 85;
        EXPECT_EQ(planes.background.p != nullptr, backgroundNamed) << c.what;
        if (c.indices.gain >= 128 || c.samples <= 85) {
            EXPECT_EQ(planes.gain.p, nullptr) << c.what;
            EXPECT_EQ(planes.selGain, nullptr) << c.what;
        }
        if (planes.background.p == nullptr) {
            EXPECT_EQ(planes.selBkg, nullptr) << c.what;
        }
    }
}

// The step from row to row is the calibration width less the region's width, and 16 - 17 wraps to
// a huge value in unsigned arithmetic. The slot itself is long enough, 17 x 2 samples from offset
// 50 within 256, so the width alone must rule the plane out.
TEST(PCalPlanes, ARegionWiderThanTheCalibrationRowsHasNoBankPlane) {
    PlaneRig rig;
    rig.plan.W = kMaxW + 1;
    rig.frame.Settings.bNoiseSens = 1;
    rig.Numbered(rig.store.m_apBkgBuf, 0);
    rig.Numbered(rig.store.m_apPscBuf, 0);
    const PCalPlanes planes = rig.Choose({});
    EXPECT_EQ(planes.background.p, nullptr);
    EXPECT_EQ(planes.gain.p, nullptr);
}

// The three-segment planes of zone 1: references 2 and 3, slopes 3, 4 and 5.
struct MultiRig : PlaneRig {
    MultiRig() {
        frame.bCalibLoaded = 1;
        frame.Settings.bNoiseSens = 1;
        // Zone 1 does not read reference 0, yet the three-segment form requires that slot to be
        // present, so the rig fills it too.
        Numbered(store.m_apRefBuf, 0);
        Numbered(store.m_apRefBuf, 2);
        Numbered(store.m_apRefBuf, 3);
        // EXPECT is used because ASSERT returns from the enclosing function with a value
        // expression, which a constructor does not allow. The slopes are compared by address only,
        // so they are given no values.
        for (uint32_t s : {3u, 4u, 5u}) EXPECT_TRUE(store.m_apMultiPscBuf[s].Allocate(kMaxW * kMaxH));
        // The single gain is there for the cases in which the three-segment form is refused and
        // this plane has to take over.
        Numbered(store.m_apPscBuf, 0);
    }
};

// Zone z uses references 2z and 2z + 1 and slopes 3z to 3z + 2, all starting at the region's
// offset of 50. The targets are sample values taken from the references, which equal their offsets
// here: 50 throughout for grey, 50 to 53 for colour.
TEST(PCalPlanes, TheThreeSegmentPlanesOfTheZoneWithTheirTargets) {
    for (const bool colour : {false, true}) {
        MultiRig rig;
        const PCalPlanes planes = rig.Choose({.zone = 1}, false, 0, colour);
        ASSERT_TRUE(planes.multi) << colour;
        EXPECT_EQ(planes.zone, 1u);
        EXPECT_EQ(OffsetIn(planes.refs[0], rig.store.m_apRefBuf[2].Data()), 50);
        EXPECT_EQ(OffsetIn(planes.refs[1], rig.store.m_apRefBuf[3].Data()), 50);
        EXPECT_EQ(planes.refs[0].rowStep, kMaxW - kW);
        // Slopes are bare pointers without a row step of their own, so their offset has to agree
        // with that of the reference walks.
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(planes.slopes[k], rig.store.m_apMultiPscBuf[3 + k].Data() + 50);
        // The first samples of the references at the region: one per phase in colour.
        for (uint32_t phase = 0; phase < 4; ++phase) {
            EXPECT_EQ(planes.targets[0][phase], colour ? 50 + phase : 50) << colour << " phase " << phase;
            EXPECT_EQ(planes.targets[1][phase], colour ? 50 + phase : 50) << colour << " phase " << phase;
        }
    }
}

// Each row removes one requirement from a complete rig. With sensitivity off there is no gain
// plane at all, since that option governs the single gain as well and the current gain is not
// enabled in that row.
TEST(PCalPlanes, TheThreeSegmentFormNeedsTheFileWordAndSensitivityElseTheSingleGainServes) {
    struct Case {
        const char* what;
        uint32_t calibLoaded, sens, apsc;
        bool dropSlope, dropFirstRef;
        bool multi, gainPlane;
    };
    const Case cases[] = {
        {"all there", 1, 1, 0, false, false, true, true},
        {"takes precedence over the current gain", 1, 1, 1, false, false, true, true},
        {"a slope plane missing", 1, 1, 0, true, false, false, true},
        {"no first reference", 1, 1, 0, false, true, false, true},
        {"no file word", 0, 1, 0, false, false, false, true},
        {"sensitivity off", 1, 0, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        MultiRig rig;
        rig.frame.bCalibLoaded = c.calibLoaded;
        rig.frame.Settings.bNoiseSens = c.sens;
        rig.frame.Settings.bNoiseApsc = c.apsc;
        if (c.apsc != 0) {
            ASSERT_TRUE(rig.store.m_pCurGainBuf.Allocate(kW * kH));
        }
        // Slot 5 is the last of the zone's three slopes, so two usable planes are not enough to
        // keep the form.
        if (c.dropSlope) rig.store.m_apMultiPscBuf[5].Release();
        if (c.dropFirstRef) rig.store.m_apRefBuf[0].Release();
        const PCalPlanes planes = rig.Choose({.zone = 1});
        EXPECT_EQ(planes.multi, c.multi) << c.what;
        EXPECT_EQ(planes.gain.p != nullptr, c.gainPlane) << c.what;
        // A refused form leaves no reference or slope pointer behind, even for slots that are
        // still filled, so a caller cannot mix the two kinds of gain.
        if (!c.multi) {
            EXPECT_EQ(planes.refs[0].p, nullptr) << c.what;
            for (const float* s : planes.slopes) EXPECT_EQ(s, nullptr) << c.what;
        }
    }
}

// ---- Corrections on worked values.

// One row of samples against one row of calibration.
struct Row {
    explicit Row(std::vector<uint16_t> samples) : v(std::move(samples)) {}
    // The walk borrows the vector's storage, so the plane must outlive it and hold at least as
    // many samples as the row. One row needs neither a row step nor a plus skip.
    calcorr::CalWalk Walk(const std::vector<uint16_t>& plane) const {
        return {.p = plane.data(), .W = static_cast<uint32_t>(v.size())};
    }
    uint32_t W() const { return static_cast<uint32_t>(v.size()); }
    std::vector<uint16_t> v;
};

// Every row is set explicitly, so levels left from an earlier use of the same scratch cannot enter
// the result.
DarkLevelArrays ZeroLevels(DarkLevelScratch& scratch, uint32_t rows) {
    const DarkLevelArrays levels = scratch.Rows(rows);
    for (uint32_t r = 0; r < rows; ++r) levels.Set(r, {});
    return levels;
}

// Each sample becomes (v - b) x 1024 / (1024 - b), truncated. A background at or above the sample
// gives 0, and the largest one, 1023, still leaves a divisor of 1.
TEST(PCorrections, BackgroundScaledBackToTheRangeWithoutDarkLevels) {
    Row row({1023, 1000, 600, 50, 1023});
    const std::vector<uint16_t> b = {1023, 24, 100, 60, 0};
    PCalPlanes planes;
    planes.background = row.Walk(b);
    DarkLevelScratch scratch;
    CorrectP(row.v, row.W(), planes, ZeroLevels(scratch, 1), 0, false, 0, false);
    // 976 x 1024 / 1000 = 999; 500 x 1024 / 924 = 554.
    EXPECT_EQ(row.v, (std::vector<uint16_t>{0, 999, 554, 0, 1023}));
}

// The result is v - b - ramp + O, limited to 0 to 1023. Here 500 over a background of 10 gives
// 490, where the scaling of the previous test would give 494. The pedestal lifts 500 - 150 to 606,
// and 900 + 256 = 1156 is cut to 1023.
TEST(PCorrections, WithDarkLevelsTheBackgroundAndTheRampComeOffUnscaled) {
    struct Case {
        const char* what;
        bool plane;
        uint32_t O;
        int left, right;
        uint16_t v, expected;
    };
    const Case cases[] = {
        {"background 10", true, 0, 0, 0, 500, 490},
        {"no background: zeros", false, 0, 0, 0, 500, 500},
        {"at the background", true, 0, 0, 0, 10, 0},
        // Column 50 of 101 between 100 and 200: 150, from the pedestal.
        {"ramp with pedestal, no background", false, 256, 100, 200, 500, 606},
        {"ramp with pedestal and background", true, 256, 100, 200, 500, 596},
        {"limited", false, 256, 0, 0, 900, 1023},
    };
    for (const Case& c : cases) {
        // With 101 columns, column 50 is exactly halfway along the 100 steps, so the ramp between
        // 100 and 200 is a whole 150 and rounding plays no part.
        std::vector<uint16_t> samples(101, 0);
        samples[50] = c.v;
        Row row(samples);
        const std::vector<uint16_t> b(101, 10);
        PCalPlanes planes;
        planes.background = c.plane ? row.Walk(b) : calcorr::CalWalk{.W = row.W()};
        DarkLevelScratch scratch;
        const DarkLevelArrays levels = scratch.Rows(1);
        // Both levels of a side get the same value, so the expected sample does not depend on
        // which of the two is applied.
        levels.Set(0, {c.left, c.left, c.right, c.right});
        CorrectP(row.v, row.W(), planes, levels, c.O, true, 0, false);
        EXPECT_EQ(row.v[50], c.expected) << c.what;
    }
}

// 700 x 2048 / 1024 = 1400 is limited to 1023, and 700 x 1100 / 1024 = 751.95 is truncated to 751.
// The gain applies although gainOn is not set here: the plane's pointer decides.
TEST(PCorrections, SingleGainIn1024thsLimitedAndSkippedWithoutAPlane) {
    Row row({700, 700, 700, 700});
    const std::vector<uint16_t> g = {2048, 1024, 512, 1100};
    PCalPlanes planes;
    planes.gain = row.Walk(g);
    DarkLevelScratch scratch;
    CorrectP(row.v, row.W(), planes, ZeroLevels(scratch, 1), 0, false, 0, false);
    EXPECT_EQ(row.v, (std::vector<uint16_t>{1023, 700, 350, 751}));

    Row untouched({700, 1023});
    PCalPlanes none;
    // The flag is on but the pointer is null, so the samples must pass through unchanged.
    none.gainOn = true;
    CorrectP(untouched.v, untouched.W(), none, ZeroLevels(scratch, 1), 0, false, 0, false);
    EXPECT_EQ(untouched.v, (std::vector<uint16_t>{700, 1023}));
}

// Up to r0 the sample is multiplied by the first slope: 50 x 2 = 100. Between the references it is
// 200 + (300 - 100) x 1.5 = 500, above r1 it is 800 + (600 - 500) x 1 = 900, and 800 + 400 is
// limited to 1023. The targets are the values the segments reach at the references, 100 x 2 and
// 200 + 400 x 1.5, so the curve has no jump.
TEST(PCorrections, ThreeSegmentsOnAGreyPixel) {
    // r0 100, r1 500; slopes 2.0, 1.5, 1.0; targets 200 and 800.
    Row row({50, 300, 600, 900});
    const std::vector<uint16_t> r0(4, 100), r1(4, 500);
    const std::vector<float> s0(4, 2.0f), s1(4, 1.5f), s2(4, 1.0f);
    PCalPlanes planes;
    planes.multi = true;
    planes.refs[0] = row.Walk(r0);
    planes.refs[1] = row.Walk(r1);
    planes.slopes[0] = s0.data();
    planes.slopes[1] = s1.data();
    planes.slopes[2] = s2.data();
    // A grey frame has one target per reference, repeated for all four phases so that the lookup
    // by phase gives the same value everywhere.
    for (uint32_t phase = 0; phase < 4; ++phase) {
        planes.targets[0][phase] = 200;
        planes.targets[1][phase] = 800;
    }
    DarkLevelScratch scratch;
    CorrectP(row.v, row.W(), planes, ZeroLevels(scratch, 1), 0, false, 0, false);
    EXPECT_EQ(row.v, (std::vector<uint16_t>{100, 500, 900, 1023}));
}

TEST(PCorrections, ThreeSegmentTargetsFollowTheBayerPhaseOfEachSample) {
    // A 2 x 2 region at the sensor's origin: the second reference's first
    // four samples are the targets 10, 20, 30, 40; every sample lies above
    // both references and the last slope is 0, so each takes its target.
    PlaneRig rig;
    rig.frame.Settings.nRoiX = rig.frame.Settings.nRoiY = 0;
    rig.frame.Settings.nRoiWidth = rig.frame.Settings.nRoiHeight = 2;
    // A sensor as wide as the region makes the row step 0, so four samples fill each slot. The
    // indices default to zone 0, which reads references 0 and 1 and slopes 0 to 2.
    rig.frame.nMaxWidth = 2;
    rig.plan.W = rig.plan.H = 2;
    rig.frame.bCalibLoaded = 1;
    rig.frame.Settings.bNoiseSens = 1;
    ASSERT_TRUE(rig.store.m_apRefBuf[0].Allocate(4));
    ASSERT_TRUE(rig.store.m_apRefBuf[1].Allocate(4));
    const uint16_t targets[] = {10, 20, 30, 40};
    for (uint32_t i = 0; i < 4; ++i) {
        rig.store.m_apRefBuf[0].Data()[i] = 0;
        rig.store.m_apRefBuf[1].Data()[i] = targets[i];
    }
    for (uint32_t s = 0; s < 3; ++s) {
        ASSERT_TRUE(rig.store.m_apMultiPscBuf[s].Allocate(4));
        for (uint32_t i = 0; i < 4; ++i) rig.store.m_apMultiPscBuf[s].Data()[i] = 0.0f;
    }
    // Colour has to be given both here, where it takes four separate targets from the reference,
    // and to CorrectP, where it selects among them by position.
    const PCalPlanes planes = rig.Choose({}, false, 0, true);
    ASSERT_TRUE(planes.multi);
    // At 500 every sample lies above the largest second reference, 40, so the last segment applies
    // to the whole raster.
    std::vector<uint16_t> raster(4, 500);
    DarkLevelScratch scratch;
    CorrectP(raster, 2, planes, ZeroLevels(scratch, 2), 0, false, 0, true);
    // Row-major (0,0), (0,1), (1,0), (1,1): second, first, third and fourth.
    EXPECT_EQ(raster, (std::vector<uint16_t>{20, 10, 30, 40}));
}

}  // namespace
