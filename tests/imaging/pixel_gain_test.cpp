// The gain forms of the host pipelines on small hand-made frames: the single
// point with its walk over the calibration rows (row step and plus
// stepping), the multi-point and three-segment forms with their
// rounding and limits, the polynomial with its threshold, the 8-bit forms,
// and the clock and digital gains by each line's rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/models/j_host_rules.h"
#include "camera/models/model_traits.h"
#include "camera/models/sensor_types.h"
#include "imaging/filters/pixel_gain.h"

namespace {

using calcorr::CalWalk;

constexpr uint32_t k10BitMax = 1023;

std::vector<uint16_t> Filled(size_t n, uint16_t v) { return std::vector<uint16_t>(n, v); }

TEST(PixelGain, SinglePointScalesAndLimits) {
    struct Case {
        uint16_t v, g, out;
    };
    // min((g v) >> 10, M) for 10-bit samples.
    const Case cases[] = {
        {700, 2048, 1023},                                     // doubled past the top
        {700, 1024, 700},  {700, 512, 350}, {601, 1434, 841},  // (601 x 1434) >> 10 = 841.6
        {0, 4000, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v = {c.v};
        const std::vector<uint16_t> g = {c.g};
        calcorr::SinglePointGain(v, CalWalk{.p = g.data(), .W = 1}, k10BitMax);
        EXPECT_EQ(v[0], c.out) << "v " << c.v << " g " << c.g;
    }
    // No gain frame: gain 1.0, the sample limited to M.
    std::vector<uint16_t> v = {1023, 1100};
    calcorr::SinglePointGain(v, CalWalk{.W = 2}, k10BitMax);
    EXPECT_EQ(v, (std::vector<uint16_t>{1023, 1023}));
}

// A gain frame of rows Wf wide whose row r scales by r + 1: an image of 100s
// shows which calibration row each image row took.
std::vector<uint16_t> RowsScaledFrame(uint32_t Wf, uint32_t rows) {
    std::vector<uint16_t> g(size_t{Wf} * rows);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < Wf; ++c) g[size_t{r} * Wf + c] = static_cast<uint16_t>(1024 * (r + 1) / 8);
    return g;
}

// The calibration row each image row read, found by the value its 100s became
// (every calibration row gives a different one).
std::vector<uint32_t> RowsTaken(const std::vector<uint16_t>& v, uint32_t W, const std::vector<uint16_t>& g,
                                uint32_t Wf) {
    std::vector<uint32_t> taken;
    for (size_t i = 0; i < v.size(); i += W) {
        uint32_t row = UINT32_MAX;
        for (uint32_t r = 0; r * Wf < g.size(); ++r)
            if (((uint32_t{g[size_t{r} * Wf]} * 100) >> 10) == v[i]) row = r;
        for (uint32_t c = 1; c < W; ++c) EXPECT_EQ(v[i + c], v[i]) << "one calibration row per image row";
        taken.push_back(row);
    }
    return taken;
}

TEST(PixelGain, TheWalkStepsRowsAndThePlusModesMissingRows) {
    constexpr uint32_t W = 4, Wf = 6;
    const std::vector<uint16_t> g = RowsScaledFrame(Wf, 8);
    struct Case {
        const char* what;
        uint32_t plusLength, plusSkip;
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        {"no plus: row after row", 0, 0, {0, 1, 2, 3}},
        {"monochrome plus: every other row", W, Wf, {0, 2, 4, 6}},
        {"colour plus: pairs of rows, a pair skipped", 2 * W, 2 * Wf, {0, 1, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v = Filled(W * 4, 100);
        calcorr::SinglePointGain(
            v, CalWalk{.p = g.data(), .W = W, .rowStep = Wf - W, .plusLength = c.plusLength, .plusSkip = c.plusSkip},
            k10BitMax);
        EXPECT_EQ(RowsTaken(v, W, g, Wf), c.rows) << c.what;
    }
}

// One pixel of the multi-point form with references r0, r1, r2 and targets t.
uint16_t MultiPoint(uint16_t v, uint16_t r0, uint16_t r1, uint16_t r2, uint16_t t0, uint16_t t1, uint16_t t2,
                    uint32_t M = k10BitMax) {
    std::vector<uint16_t> samples = {v};
    const std::vector<uint16_t> f0 = {r0}, f1 = {r1}, f2 = {r2};
    const CalWalk refs[3] = {{.p = f0.data(), .W = 1}, {.p = f1.data(), .W = 1}, {.p = f2.data(), .W = 1}};
    const uint16_t targets[3][4] = {{t0}, {t1}, {t2}};
    calcorr::J6MultiPointGain(samples, refs, targets, false, 0, M);
    return samples[0];
}

TEST(PixelGain, MultiPointSegmentsRoundAndLimit) {
    struct Case {
        uint16_t v, r0, r1, r2, t0, t1, t2, out;
    };
    const Case cases[] = {
        // Below r0: v t0 / r0, + 0.5 and truncated.
        {100, 300, 600, 900, 100, 500, 800, 33},  // 33.3
        {2, 300, 600, 900, 100, 500, 800, 1},     // 0.67
        // Between r0 and r1: (t1 - t0) / (r1 - r0) (v - r0) + t0.
        {450, 300, 600, 900, 100, 500, 800, 300},  // 4/3 x 150 + 100
        {301, 300, 600, 900, 100, 500, 800, 101},  // 1.33 + 100
        // From r1: (t2 - t1) / (r2 - r1) (v - r1) + t1.
        {700, 300, 600, 900, 100, 500, 800, 600},
        {1000, 300, 600, 900, 100, 500, 1000, 1023},  // 1166.7, limited to M
        // A falling segment gives 0 for its term, then the target.
        {700, 300, 600, 900, 100, 500, 200, 500},
    };
    for (const Case& c : cases) EXPECT_EQ(MultiPoint(c.v, c.r0, c.r1, c.r2, c.t0, c.t1, c.t2), c.out) << "v " << c.v;
}

TEST(PixelGain, MultiPointReferencesWithoutADifferenceLeaveTheSample) {
    // r2 = r1: the last segment has no slope; the sample stays, limited to M.
    EXPECT_EQ(MultiPoint(700, 300, 600, 600, 100, 500, 800), 700);
    EXPECT_EQ(MultiPoint(1100, 300, 600, 600, 100, 500, 800), 1023);
    // r1 = r0: no sample lies between them; the segments around are as usual.
    EXPECT_EQ(MultiPoint(100, 300, 300, 900, 150, 500, 800), 50);
    EXPECT_EQ(MultiPoint(600, 300, 300, 900, 150, 500, 800), 650);
}

TEST(PixelGain, MultiPointTargetsFollowTheBayerPhase) {
    // A 2 x 2 mosaic below r0 everywhere: each pixel takes its phase's target.
    std::vector<uint16_t> v = Filled(4, 500);
    const std::vector<uint16_t> r0 = Filled(4, 1000), r1 = Filled(4, 1010), r2 = Filled(4, 1020);
    const CalWalk refs[3] = {{.p = r0.data(), .W = 2}, {.p = r1.data(), .W = 2}, {.p = r2.data(), .W = 2}};
    // Phase order: (row, column) parity (0, 0) is phase 1, (0, 1) phase 0,
    // (1, 0) phase 2, (1, 1) phase 3.
    const uint16_t targets[3][4] = {{200, 400, 600, 800}, {}, {}};
    calcorr::J6MultiPointGain(v, refs, targets, true, 0, k10BitMax);
    EXPECT_EQ(v, (std::vector<uint16_t>{200, 100, 300, 400}));
    // The Bayer code moves the phases: bit 0 swaps the rows, bit 1 the columns.
    EXPECT_EQ(calcorr::TargetPhase(0, 0, 1, true), 2u);
    EXPECT_EQ(calcorr::TargetPhase(0, 0, 2, true), 0u);
    EXPECT_EQ(calcorr::TargetPhase(0, 0, 3, true), 3u);
    EXPECT_EQ(calcorr::TargetPhase(1, 1, 0, false), 0u);
}

TEST(PixelGain, ThreeSegmentsBySlopes) {
    struct Case {
        uint16_t v;
        float s0, s1, s2;
        uint16_t out;
    };
    // r0 200, r1 400, t0 100, t1 500.
    const Case cases[] = {
        {100, 0.5f, 2.0f, 0.25f, 50},    // v s0
        {101, 0.5f, 2.0f, 0.25f, 51},    // 50.5 rounds up
        {300, 0.5f, 2.0f, 0.25f, 300},   // s1 (v - r0) + t0
        {600, 0.5f, 2.0f, 0.25f, 550},   // s2 (v - r1) + t1
        {100, -1.0f, 2.0f, 0.25f, 0},    // a negative product is 0
        {1000, 0.5f, 2.0f, 1.0f, 1023},  // 1100, limited to M
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v = {c.v};
        const std::vector<uint16_t> r0 = {200}, r1 = {400};
        const float s0 = c.s0, s1 = c.s1, s2 = c.s2;
        const CalWalk refs[2] = {{.p = r0.data(), .W = 1}, {.p = r1.data(), .W = 1}};
        const float* const slopes[3] = {&s0, &s1, &s2};
        const uint16_t targets[3][4] = {{100}, {500}, {}};
        calcorr::ThreeSegmentGain(v, refs, slopes, targets, false, 0, k10BitMax);
        EXPECT_EQ(v[0], c.out) << "v " << c.v;
    }
}

TEST(PixelGain, PolynomialWithItsThreshold) {
    EXPECT_EQ(calcorr::PolynomialGainThreshold(2, kSensorQv6), 800u);
    EXPECT_EQ(calcorr::PolynomialGainThreshold(2, kSensorZ10), 10000u);
    EXPECT_EQ(calcorr::PolynomialGainThreshold(1, kSensorQv6), 10000u);
    EXPECT_EQ(calcorr::PolynomialGainThreshold(0, kSensorQv6), 10000u);
    struct Case {
        const char* what;
        float a, b, c, d;
        uint16_t v;
        uint32_t threshold;
        uint16_t out;
    };
    const Case cases[] = {
        {"constant plane: d x 1023, truncated", 0, 0, 0, 0.5f, 300, 10000, 511},
        {"above the threshold a sample is not lowered", 0, 0, 0, 0.5f, 900, 800, 900},
        {"above the threshold a higher y stays", 0, 0, 0, 0.95f, 900, 800, 971},
        {"without a threshold it is", 0, 0, 0, 0.5f, 900, 10000, 511},
        {"below 0 is 0", 0, 0, 0, -0.5f, 300, 10000, 0},
        {"above M is M", 0, 0, 0, 1.5f, 300, 10000, 1023},
        // Plane 0 is the highest power: x = 1023 / 1023 = 1, a + b + c + d.
        {"x = 1 sums the planes", 0.25f, 0.125f, 0.0625f, 0.0f, 1023, 10000, 447},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> v = {c.v};
        const float* const planes[4] = {&c.a, &c.b, &c.c, &c.d};
        calcorr::PolynomialGain(v, planes, CalWalk{.W = 1}, c.threshold, k10BitMax);
        EXPECT_EQ(v[0], c.out) << c.what;
    }
}

TEST(PixelGain, EightBitForms) {
    std::vector<uint8_t> v = {200, 200, 100};
    const std::vector<uint16_t> g = {2048, 512, 1434};
    calcorr::EightBitGain(v, CalWalk{.p = g.data(), .W = 3});
    EXPECT_EQ(v, (std::vector<uint8_t>{255, 100, 140}));

    // Three segments with r0 400, r1 800, t0 200, t1 600 at 10 bits: shifted
    // by s = 1 they are 200, 400, 100, 300; by s = 2, 100, 200, 50, 150.
    const std::vector<uint16_t> r0 = {400}, r1 = {800};
    const float s0 = 0.5f, s1 = 1.0f, s2 = 0.5f;
    const CalWalk refs[2] = {{.p = r0.data(), .W = 1}, {.p = r1.data(), .W = 1}};
    const float* const slopes[3] = {&s0, &s1, &s2};
    const uint16_t targets[3][4] = {{200}, {600}, {}};
    struct Case {
        uint8_t v;
        uint32_t s;
        uint8_t out;
    };
    const Case cases[] = {
        {150, 1, 75},   // v s0 (below r0 200)
        {250, 1, 150},  // s1 (v - 200) + 100
        {250, 0, 125},  // unshifted: below r0 400
        {250, 2, 175},  // r0 100, r1 200, t1 150: s2 (v - 200) + 150
        {250, 7, 175},  // no shift beyond the calibration's two extra bits
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> one = {c.v};
        calcorr::EightBitThreeSegmentGain(one, refs, slopes, targets, false, 0, c.s);
        EXPECT_EQ(one[0], c.out) << "v " << int{c.v} << " s " << c.s;
    }
}

TEST(PixelGain, DigitalGainFactorsOfTheGainWord) {
    const uint32_t factors[] = {1024, 1448, 2048, 2896, 4096, 1024, 1024};
    for (uint32_t word = 0; word < std::size(factors); ++word)
        EXPECT_EQ(calcorr::DigitalGainFactor(word), factors[word]) << "gain " << word;
    // Gain 3 on a 10-bit 100: (100 x 2896) >> 10.
    std::vector<uint16_t> v = {100, 1000, 0};
    calcorr::ApplyGainFactor(v.data(), 3, 1, 10, calcorr::DigitalGainFactor(3));
    EXPECT_EQ(v, (std::vector<uint16_t>{282, 1023, 0}));
}

TEST(PixelGain, DigitalGainByEachLinesRule) {
    struct Case {
        uint32_t model, sub, variant, firmware;
        bool gained;
    };
    const Case cases[] = {
        {10, 0, 0, 150, true},  {19, 0, 0, 150, true},  {21, 0, 0, 150, true},  {28, 0, 0, 150, true},
        {33, 0, 0, 150, true},  {11, 0, 0, 150, false}, {11, 0, 1, 150, true},  {20, 0, 0, 150, false},
        {20, 0, 2, 150, true},  {29, 0, 0, 150, false}, {29, 1, 1, 150, true},  {39, 0, 0, 200, true},
        {30, 0, 0, 170, true},  {30, 0, 0, 171, false}, {31, 0, 0, 100, true},  {34, 0, 0, 171, false},
        {35, 0, 0, 170, true},  {36, 0, 0, 170, true},  {37, 0, 0, 170, true},  {41, 0, 0, 171, false},
        {44, 0, 0, 170, true},  {9, 1, 0, 100, true},   {9, 2, 0, 100, true},   {9, 0, 0, 111, false},
        {9, 0, 0, 112, true},   {9, 3, 0, 100, true},   {18, 0, 0, 100, true},  {22, 0, 0, 100, true},
        {23, 0, 0, 100, true},  {24, 0, 0, 100, true},  {25, 0, 0, 100, true},  {32, 0, 0, 100, true},
        {40, 0, 0, 100, true},  {27, 0, 0, 100, false}, {38, 0, 0, 100, false}, {42, 0, 0, 100, false},
        {43, 0, 0, 100, false}, {45, 0, 0, 100, false}, {26, 0, 0, 100, false},
    };
    for (const Case& c : cases) {
        const JHostRules& rules = JHostRulesOf(ResolveCameraTraits({.model = c.model, .subModel = c.sub}).jHost);
        const bool applies = calcorr::DigitalGainApplies(rules.digitalGain, c.variant, c.firmware);
        const std::string name = "model " + std::to_string(c.model) + " sub " + std::to_string(c.sub) + " variant " +
                                 std::to_string(c.variant) + " firmware " + std::to_string(c.firmware);
        EXPECT_EQ(applies, c.gained) << name;
        for (uint32_t gain = 1; gain <= 4; ++gain) {
            std::vector<uint16_t> v = {100};
            if (applies) calcorr::ApplyGainFactor(v.data(), 1, 1, 10, calcorr::DigitalGainFactor(gain));
            const uint16_t expected[] = {0, 141, 200, 282, 400};
            EXPECT_EQ(v[0], c.gained ? expected[gain] : 100) << name << " gain " << gain;
        }
    }
}

TEST(PixelGain, ClockGainAboveTheFastClocks) {
    struct Case {
        JClockGain rule;
        uint32_t hz, k;
    };
    const Case cases[] = {
        {JClockGain::None, 300'000'000, 1024},        {JClockGain::Above230MHz, 230'000'000, 1024},
        {JClockGain::Above230MHz, 230'000'001, 1228}, {JClockGain::Above200MHz, 200'000'000, 1024},
        {JClockGain::Above200MHz, 200'000'001, 1448},
    };
    for (const Case& c : cases) EXPECT_EQ(calcorr::ClockGainFactor(c.rule, c.hz), c.k) << c.hz;
    std::vector<uint16_t> v = {500, 4000};
    calcorr::ApplyGainFactor(v.data(), 2, 1, 12, 1228);
    EXPECT_EQ(v, (std::vector<uint16_t>{599, 4095}));  // 599.6; 4797 limited to 4095
}

}  // namespace
