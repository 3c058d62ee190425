// The 9-bit background and gain correction: each sample against half its
// background sample, stretched back to 0..511 and scaled by its gain; the
// background and gains stepping beside the samples with the row and second skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/filters/nine_bit_correction.h"

namespace {

TEST(NineBitCorrection, SamplesAgainstHalfTheirBackground) {
    struct Case {
        uint16_t sample, background, gain;
        bool applyGain;
        uint16_t corrected;
    };
    constexpr Case kCases[] = {
        {100, 200, 1024, false, 0},    // at half the background
        {99, 200, 1024, false, 0},     //
        {511, 200, 1024, false, 511},  // above 510: full
        {511, 0, 1024, false, 511},    //
        {256, 0, 1024, false, 256},    // no background: as it was
        {510, 0, 1024, false, 510},    //
        {101, 200, 1024, false, 1},    // 1 x 512 / 412
        {300, 200, 1024, false, 248},  // 200 x 512 / 412 = 248.5
        {256, 0, 512, true, 128},      // half gain
        {256, 0, 2048, true, 511},     // 512 limited
        {256, 0, 512, false, 256},     // gains present but not applied
        {300, 200, 1100, true, 266},   // 248 x 1100 >> 10 = 266.4
        {600, 0, 1024, false, 511},    // above 9 bits
        {600, 1200, 1024, false, 0},   // half the background above 511
    };
    for (const Case& c : kCases) {
        std::vector<uint16_t> samples = {c.sample};
        const std::vector<uint16_t> background = {c.background}, gains = {c.gain};
        Correct9BitImage(samples, background, gains, {}, c.applyGain);
        EXPECT_EQ(samples[0], c.corrected) << c.sample << " over " << c.background << " gain " << c.gain;
    }
}

// Every sample and background level against the rule as stated: h = g >> 1;
// d <= h gives 0, d > 510 gives 511, else ((d - h) x 512) / (512 - h), scaled
// by the gain and limited to 511. The correction divides in single precision.
TEST(NineBitCorrection, EverySampleAndBackgroundAsTheRuleDividesThem) {
    constexpr uint32_t kGains[] = {1024, 1000, 3071};
    for (const uint32_t gain : kGains) {
        uint64_t mismatches = 0;
        for (uint32_t g = 0; g <= 1100; ++g) {
            std::vector<uint16_t> samples(601);
            for (uint32_t d = 0; d <= 600; ++d) samples[d] = static_cast<uint16_t>(d);
            const std::vector<uint16_t> background(samples.size(), static_cast<uint16_t>(g));
            const std::vector<uint16_t> gains(samples.size(), static_cast<uint16_t>(gain));
            Correct9BitImage(samples, background, gains, {}, true);
            for (uint32_t d = 0; d <= 600; ++d) {
                const uint32_t h = g >> 1;
                uint32_t want = 511;
                if (d <= h) {
                    want = 0;
                } else if (d <= 510) {
                    const uint32_t v = (d - h) * 512 / (512 - h);
                    want = std::min<uint32_t>(v * gain >> 10, 511);
                }
                if (samples[d] != want && ++mismatches <= 5)
                    ADD_FAILURE() << "d " << d << " g " << g << " gain " << gain << ": " << samples[d] << ", not "
                                  << want;
            }
        }
        EXPECT_EQ(mismatches, 0u) << "gain " << gain;
    }
}

// Without gains every gain is 1.0, whether or not they apply.
TEST(NineBitCorrection, NoGainTableIsUnitGain) {
    std::vector<uint16_t> samples = {256, 300};
    const std::vector<uint16_t> background = {0, 200};
    Correct9BitImage(samples, background, {}, {}, true);
    EXPECT_EQ(samples, (std::vector<uint16_t>{256, 248}));
}

// Background 0 keeps a sample of 256; 200 turns it into 193 (156 x 512 / 412):
// which background sample a frame sample met shows in the result.
TEST(NineBitCorrection, BackgroundAndGainsStepWithTheSkips) {
    struct Case {
        NineBitLayout layout;
        std::vector<uint16_t> background;  // the 200s are those the layout must skip
        size_t reach;                      // background samples read
    };
    const Case kCases[] = {
        {{}, {0, 0, 0, 0, 0, 0}, 6},
        // After every 2 samples 1 skipped: samples at 0, 1, 3, 4, 6, 7.
        {{.rowWidth = 2, .rowSkip = 1}, {0, 0, 200, 0, 0, 200, 0, 0}, 8},
        // After every 3 samples 2 skipped: samples at 0, 1, 2, 5, 6, 7.
        {{.secondPeriod = 3, .secondSkip = 2, .secondSkipOn = true}, {0, 0, 0, 200, 200, 0, 0, 0}, 8},
        // Both, rows of 2 and periods of 3: samples at 0, 1, (1 skipped) 3, (1 + 2
        // skipped) 6, (1) 8, 9.
        {{.rowWidth = 2, .rowSkip = 1, .secondPeriod = 3, .secondSkip = 2, .secondSkipOn = true},
         {0, 0, 200, 0, 200, 200, 0, 200, 0, 0},
         10},
        // The second skip only when it is on.
        {{.secondPeriod = 3, .secondSkip = 2, .secondSkipOn = false}, {0, 0, 0, 0, 0, 0}, 6},
    };
    for (const Case& c : kCases) {
        std::vector<uint16_t> samples(6, 256);
        std::vector<uint16_t> gains(c.background.size(), 1024);
        for (size_t i = 0; i < gains.size(); ++i)
            if (c.background[i] == 200) gains[i] = 0;  // a skipped gain would zero its sample
        Correct9BitImage(samples, c.background, gains, c.layout, true);
        EXPECT_EQ(samples, std::vector<uint16_t>(6, 256)) << c.layout.rowWidth << " " << c.layout.secondPeriod;
        EXPECT_EQ(NineBitBackgroundSamples(samples.size(), c.layout), c.reach);
    }
}

// A background shorter than the frame needs ends the correction there.
TEST(NineBitCorrection, StopsWhereTheBackgroundEnds) {
    std::vector<uint16_t> samples = {300, 300, 300, 300};
    const std::vector<uint16_t> background = {200, 200, 200, 200};
    Correct9BitImage(samples, std::span(background).first(2), {}, {}, false);
    EXPECT_EQ(samples, (std::vector<uint16_t>{248, 248, 300, 300}));
    samples.assign(4, 300);
    const std::vector<uint16_t> gains = {1024};
    Correct9BitImage(samples, background, gains, {}, true);
    EXPECT_EQ(samples, (std::vector<uint16_t>{248, 300, 300, 300}));
    samples.assign(4, 300);
    Correct9BitImage(samples, background, {}, {.rowWidth = 1, .rowSkip = 1}, false);
    EXPECT_EQ(samples, (std::vector<uint16_t>{248, 248, 300, 300}));
}

}  // namespace
