// The calibration of the QV cameras' frames: the two correction formulas
// (which differ from the J family's at the top of the range: the top code
// stays the top), the slots each rule chooses, and planes that a slot cannot
// give.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "calibration/calibration_store.h"
#include "imaging/readout/qv_calibration.h"

namespace {

// One sample with the background and gain applied to it. Both planes hold 16-bit values even for
// the 8-bit formula, so a background of 300 can be tested against a byte.
struct CorrectCase {
    uint16_t v;
    std::optional<uint16_t> b, g;  // none: no plane
    uint16_t expected;
};

// Runs one of the correction formulas on a single sample, so a table row exercises the arithmetic
// without any walking along a plane.
template <typename Sample>
Sample Corrected(void (*correct)(std::span<Sample>, calcorr::CalWalk, calcorr::CalWalk), const CorrectCase& c) {
    Sample v = static_cast<Sample>(c.v);
    // The 0 only fills the local when a plane is absent; it is the null pointer passed below that
    // tells the formula there is no plane. Both locals must outlive the call, because the walks
    // point at them.
    const uint16_t b = c.b.value_or(0), g = c.g.value_or(0);
    correct(std::span<Sample>(&v, 1), calcorr::CalWalk{.p = c.b ? &b : nullptr, .W = 1},
            calcorr::CalWalk{.p = c.g ? &g : nullptr, .W = 1});
    return v;
}

// The background is removed first and the rest is stretched by 1024 / (1024 - b); the gain follows
// in 1024ths, so 512 halves 554 to 277. The comparison with the background precedes the rule for
// the top code, which is why 1023 over a background of 1023 gives 0.
TEST(QvCalibration, TenBitFormula) {
    const CorrectCase cases[] = {
        {1023, 100, std::nullopt, 1023},  // the top stays the top (the J form gives 1022)
        {600, 100, 1024, 554},            // 500 x 1024 / 924
        {600, 100, 2048, 1023},           // 1108, limited
        {600, 100, 512, 277},
        {100, 100, 2048, 0},  // at the background: 0
        {50, 100, std::nullopt, 0},
        {1023, 1023, std::nullopt, 0},           // at or below the background comes first
        {1022, 1021, std::nullopt, 341},         // 1 x 1024 / 3
        {600, std::nullopt, std::nullopt, 600},  // no background: zeros
        {600, std::nullopt, 2048, 1023},
    };
    for (const CorrectCase& c : cases)
        EXPECT_EQ(Corrected<uint16_t>(QvCorrect10, c), c.expected) << c.v << " " << c.b.value_or(0);
}

// The stretch here is by 256 / (256 - b), but the gain still counts 1024 as one: 50 x 256 / 206 =
// 62, and a gain of 512 makes it 31.
TEST(QvCalibration, EightBitFormula) {
    const CorrectCase cases[] = {
        {255, 10, std::nullopt, 255},
        {100, 50, std::nullopt, 62},  // 50 x 256 / 206
        {50, 50, std::nullopt, 0},
        {100, 50, 512, 31},
        {200, 0, 2048, 255},
        {254, 300, std::nullopt, 0},  // a background above the range leaves nothing
        {77, std::nullopt, std::nullopt, 77},
    };
    // The message shows 0 for an absent background as well as for a real background of 0.
    for (const CorrectCase& c : cases)
        EXPECT_EQ(Corrected<uint8_t>(QvCorrect8, c), c.expected) << c.v << " " << c.b.value_or(0);
}

// Each sample needs its own background and gain, so a walk that repeated or skipped an entry would
// show. The second sample also fixes the rounding: 101.99 is cut to 101 before the gain doubles it
// to 202; cutting only at the end would give 203.
TEST(QvCalibration, PlanesWalkSampleBySampleFromTheirStart) {
    const std::vector<uint16_t> b = {10, 20, 30, 40}, g = {1024, 2048, 512, 1024};
    std::vector<uint16_t> v = {110, 120, 130, 1023};
    QvCorrect10(v, {.p = b.data(), .W = 2}, {.p = g.data(), .W = 2});
    // 100 x 1024 / 1014 = 100, x 1; 100 x 1024 / 1004 = 101, x 2; 100 x 1024 / 994 = 103, / 2; the top.
    EXPECT_EQ(v, (std::vector<uint16_t>{100, 202, 51, 1023}));
}

// With g held at 2, the slots change only when E reaches P and the two modes agree; equality
// counts as reached. The player overrides all of this with zeros.
TEST(QvCalibration, QvCSlotsFollowTheTiming) {
    struct Case {
        uint32_t g, E, P;
        int32_t mode1, mode2;
        bool player;
        QvCalIndices expected;
    };
    const Case cases[] = {
        {2, 100, 200, 0, 0, false, {4, 2, 0}},  // E < P
        {2, 200, 200, 1, 0, false, {4, 2, 0}},  // E >= P, only mode1
        {2, 200, 200, 0, 0, false, {5, 6, 0}},  // E >= P
        {2, 300, 200, 1, 1, false, {5, 6, 0}},  // both modes
        {2, 300, 200, 0, 0, true, {0, 0, 0}},   // the player
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvCIndices(c.g, c.E, c.P, c.mode1, c.mode2, c.player), c.expected)
            << "g " << c.g << " E " << c.E << " P " << c.P;
}

// The rows that differ in few inputs show what each rule depends on. The two QV6 rows with g 1
// share slots 3 and 1 whichever of E and P is larger, while the third index follows the image of
// the pair. The player row repeats the first row's inputs and still gets zeros.
TEST(QvCalibration, EightBitSlotsByRule) {
    struct Case {
        const char* what;
        QvIndexRule rule;
        uint32_t g, E, P;
        // In the rows that name an image, pair is 0 for the first and 1 for the second.
        int32_t mode1, mode2, pair;
        uint32_t pixGain;
        bool flash, player;
        QvCalIndices expected;
    };
    const Case cases[] = {
        {"QV4 g 1, mode2, second image, E >= P", QvIndexRule::Qv4, 1, 300, 200, 0, 1, 1, 0, false, false, {17, 2, 5}},
        {"QV4 g 1, only mode1, E < P", QvIndexRule::Qv4, 1, 100, 200, 1, 0, 0, 0, false, false, {3, 0, 0}},
        {"QV4 g 0, first image, E >= P", QvIndexRule::Qv4, 0, 200, 200, 0, 0, 0, 0, false, false, {2, 2, 4}},
        {"QV5 g 1, P > E, pixel gain 1, no flash",
         QvIndexRule::Qv5Qv7,
         1,
         100,
         200,
         0,
         0,
         0,
         1,
         false,
         false,
         {18, 0, 0}},
        {"QV5 g 1, P <= E, second image, with flash",
         QvIndexRule::Qv5Qv7,
         1,
         200,
         200,
         0,
         0,
         1,
         1,
         true,
         false,
         {11, 1, 3}},
        {"QV5 g 1, P <= E, first image, pixel gain 3",
         QvIndexRule::Qv5Qv7,
         1,
         200,
         200,
         0,
         1,
         0,
         3,
         false,
         false,
         {3, 1, 2}},
        {"QV5 g 0, P <= E but only mode1", QvIndexRule::Qv5Qv7, 0, 300, 200, 1, 0, 0, 0, true, false, {0, 0, 0}},
        {"QV6 g 1, second image", QvIndexRule::Qv6, 1, 100, 200, 0, 0, 1, 0, false, false, {3, 1, 1}},
        {"QV6 g 1, P < E", QvIndexRule::Qv6, 1, 300, 200, 0, 0, 0, 0, false, false, {3, 1, 0}},
        {"QV6 g 2, P >= E", QvIndexRule::Qv6, 2, 200, 200, 0, 0, 0, 0, false, false, {4, 0, 0}},
        {"other models", QvIndexRule::Zero, 3, 300, 200, 0, 1, 1, 2, false, false, {0, 0, 0}},
        {"the player", QvIndexRule::Qv4, 1, 300, 200, 0, 1, 1, 0, false, true, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OthersIndices(c.rule, c.g, c.E, c.P, c.mode1, c.mode2, c.pair, c.pixGain, c.flash, c.player),
                  c.expected)
            << c.what;
}

TEST(QvCalibration, ASlotThatCannotGiveThePlaneGivesNone) {
    CalibrationStore store;
    // Only slot 3 gets memory, 100 samples, so the other slots serve as the empty ones.
    ASSERT_TRUE(store.m_apBkgBuf[3].Allocate(100));
    // 40 + 60 is exactly 100, the largest request that fits from this offset; starting at 41 would
    // need 101.
    EXPECT_EQ(QvPlane(store.m_apBkgBuf, 3, 40, 60).p, store.m_apBkgBuf[3].Data() + 40);
    EXPECT_EQ(QvPlane(store.m_apBkgBuf, 3, 41, 60).p, nullptr) << "one sample short";
    EXPECT_EQ(QvPlane(store.m_apBkgBuf, 4, 0, 1).p, nullptr) << "an empty slot";
    EXPECT_EQ(QvPlane(store.m_apBkgBuf, kCalSlots, 0, 1).p, nullptr) << "beyond the bank";
    EXPECT_EQ(QvPlane(store.m_apCurBkgBuf, 200, 0, 1).p, nullptr) << "beyond the current-conditions bank";
    // This overload takes the buffer itself. Even a request for no samples gets no plane when its
    // offset of 200 lies past the 100 allocated.
    EXPECT_EQ(QvPlane(store.m_apBkgBuf[3], 200, 0).p, nullptr) << "an offset past the slot";
}

}  // namespace
