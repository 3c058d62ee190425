// The noise filters: weighted means whose weights come from exp(-d^2 / s), the
// quotient in single precision, the exponential in double, rounded to single,
// then scaled and truncated for the integer tables. The expected weights below
// are worked out from that rule; the cases are the filters' own: an outlier
// kept, noise of a level or two averaged away, the 10-bit look-up asymmetry,
// colours of a mosaic kept apart, 16-bit samples, abort and progress.
#include "QvImageFilters.h"
#include "imaging/filters/denoise_byte_kernels.h"
#include "tests/support/isa_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace noise_filters_test {

// e = exp(-(d x d) / s) as the filters' tables hold it.
float TableWeight(int64_t d, int32_t s) {
    const float quotient = -static_cast<float>(d * d) / static_cast<float>(s);
    return static_cast<float>(std::exp(static_cast<double>(quotient)));
}

// The integer tables: e x scale in single precision, truncated.
int64_t ScaledWeight(int64_t d, int32_t s, float scale) { return static_cast<int64_t>(TableWeight(d, s) * scale); }

constexpr float kDenoiseScale = 8192.0f, kMonoScale = 65536.0f;

int64_t DenoiseWeight(int64_t d, int32_t s) { return ScaledWeight(d, s, kDenoiseScale); }

template <class Sample>
const uint8_t* Bytes(const std::vector<Sample>& v) {
    return reinterpret_cast<const uint8_t*>(v.data());
}
template <class Sample>
uint8_t* Bytes(std::vector<Sample>& v) {
    return reinterpret_cast<uint8_t*>(v.data());
}

// A field of `value` with one sample set at (x, y).
template <class Sample>
std::vector<Sample> Field(int32_t width, int32_t height, Sample value, int32_t x, int32_t y, Sample centre) {
    std::vector<Sample> image(static_cast<size_t>(width) * height, value);
    image[static_cast<size_t>(y) * width + x] = centre;
    return image;
}

template <class Sample>
std::vector<Sample> Noise(size_t count, int lowest, int highest, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> level(lowest, highest);
    std::vector<Sample> image(count);
    for (Sample& s : image) s = static_cast<Sample>(level(generator));
    return image;
}

// ---- Denoise, grey ------------------------------------------------------------

TEST(Denoise, AnOutlierKeepsItsValueAndTheFieldStays) {
    // Difference 100 with spread 10: exp(-1000) x 8192 truncates to 0.
    ASSERT_EQ(DenoiseWeight(100, 10), 0);
    const auto source = Field<uint8_t>(9, 9, 100, 4, 4, 200);
    std::vector<uint8_t> destination(source.size());
    Denoise(source.data(), destination.data(), 9, 9, 2, 10, 8);
    EXPECT_EQ(destination, source);
}

TEST(Denoise, NoiseOfALevelOrTwoIsAveragedAway) {
    // One centre of 101 (or 102) among 24 samples of 100 in its 5 x 5 window.
    for (const int centre : {101, 102, 98}) {
        const auto source = Field<uint8_t>(5, 5, 100, 2, 2, static_cast<uint8_t>(centre));
        std::vector<uint8_t> destination(source.size());
        Denoise(source.data(), destination.data(), 5, 5, 2, 10, 8);
        const int64_t w0 = DenoiseWeight(0, 10), w = DenoiseWeight(centre - 100, 10);
        const int64_t expected = (centre * w0 + 24 * 100 * w) / (w0 + 24 * w);
        EXPECT_EQ(expected, centre < 100 ? 99 : 100);
        EXPECT_EQ(destination[2 * 5 + 2], expected) << centre;
        // Only the centre is at least 2 from every border.
        for (size_t i = 0; i < source.size(); ++i)
            if (i != 2 * 5 + 2) {
                EXPECT_EQ(destination[i], 100) << i;
            }
    }
}

TEST(Denoise, FlatImagesAndImagesWithoutAProcessedPixelAreUnchanged) {
    for (const int32_t depth : {8, 12, 16, 24, 48}) {
        const bool bytes = depth == 8 || depth == 24;
        const size_t samples = 7 * 6 * (depth > 16 ? 3 : 1);
        std::vector<uint16_t> words(samples, 1234), wordsOut(samples, 0);
        std::vector<uint8_t> small(samples, 77), smallOut(samples, 0);
        if (bytes) {
            Denoise(small.data(), smallOut.data(), 7, 6, 2, 50, depth);
            EXPECT_EQ(smallOut, small) << depth;
        } else {
            Denoise(Bytes(words), Bytes(wordsOut), 7, 6, 2, 50, depth);
            EXPECT_EQ(wordsOut, words) << depth;
        }
    }
    // 4 x 4 with radius 2: no pixel is 2 from every border.
    const auto noisy = Noise<uint8_t>(16, 90, 110, 1);
    std::vector<uint8_t> destination(16);
    Denoise(noisy.data(), destination.data(), 4, 4, 2, 1000, 8);
    EXPECT_EQ(destination, noisy);
}

// Window weights worked out by hand: a 3 x 3 window with distinct neighbours.
TEST(Denoise, TheWeightedMeanOfAWindow) {
    const std::vector<uint8_t> source = {90, 95, 100, 102, 104, 110, 120, 104, 99};
    std::vector<uint8_t> destination(9);
    Denoise(source.data(), destination.data(), 3, 3, 1, 60, 8);
    const int64_t c = 104;
    int64_t weights = 0, weighted = 0;
    for (const uint8_t v : source) {
        weights += DenoiseWeight(c - v, 60);
        weighted += DenoiseWeight(c - v, 60) * v;
    }
    EXPECT_EQ(destination[4], weighted / weights);
    // Differences 14, 9, 4, 2, 0, -6, -16, 0, 5 weigh 312, 2123, 6274, 7663, 8192,
    // 4495, 114, 8192, 5400: 102.55 truncated.
    EXPECT_EQ(destination[4], 102);
}

// 10 bits: differences come down by 2 bits (arithmetic) before the look-up, so
// 3 below the centre weighs like 0 and 3 above like -1.
TEST(Denoise, TenBitDifferencesShiftRightBeforeTheLookUp) {
    struct Case {
        uint16_t neighbour;
        int64_t weighsLike;
    };
    const Case cases[] = {{497, 0}, {503, 1}, {496, 1}, {500, 0}, {504, 1}, {505, 2}};
    for (const Case& c : cases) {
        const auto source = Field<uint16_t>(3, 3, c.neighbour, 1, 1, 500);
        std::vector<uint16_t> destination(9);
        Denoise(Bytes(source), Bytes(destination), 3, 3, 1, 1, 10);
        const int64_t w0 = DenoiseWeight(0, 1), w = DenoiseWeight(c.weighsLike, 1);
        EXPECT_EQ(destination[4], (500 * w0 + 8 * c.neighbour * w) / (w0 + 8 * w)) << c.neighbour;
    }
}

// The largest difference of 10-bit samples, -1023, shifts to -256: one below
// the table, so it weighs as -255.
TEST(Denoise, ShiftedDifferencesStayInsideTheTable) {
    constexpr int32_t kSpread = 1000000;
    for (const int32_t radius : {1, 2}) {
        const int32_t size = 2 * radius + 1, centre = size * size / 2, neighbours = size * size - 1;
        const auto source = Field<uint16_t>(size, size, 1023, radius, radius, 0);
        std::vector<uint16_t> destination(source.size());
        Denoise(Bytes(source), Bytes(destination), size, size, radius, kSpread, 10);
        const int64_t w0 = DenoiseWeight(0, kSpread), w = DenoiseWeight(255, kSpread);
        ASSERT_GT(w, 0);
        EXPECT_EQ(destination[centre], (neighbours * 1023 * w) / (w0 + neighbours * w)) << "radius " << radius;
    }
}

// 16 bits: nine or 25 samples of 60000 at 8192 are far past 32 bits.
TEST(Denoise, SixteenBitSumsPassThirtyTwoBits) {
    for (const int32_t radius : {1, 2}) {
        const int32_t size = 2 * radius + 1, count = size * size;
        const auto source = Field<uint16_t>(size, size, 60000, radius, radius, 60100);
        std::vector<uint16_t> destination(source.size());
        Denoise(Bytes(source), Bytes(destination), size, size, radius, 10, 16);
        // 100 >> 8 = 0: all weigh alike.
        EXPECT_EQ(destination[count / 2], (60100 + (count - 1) * 60000) / count) << "radius " << radius;
    }
}

// ---- Denoise, colour ----------------------------------------------------------

// `pixels` colour pixels of one colour, stored B, G, R.
template <class Sample>
std::vector<Sample> ColourField(size_t pixels, Sample b, Sample g, Sample r) {
    std::vector<Sample> image;
    for (size_t i = 0; i < pixels; ++i) image.insert(image.end(), {b, g, r});
    return image;
}

// L = 77 R + 154 G + 25 B; its differences come down by the sample width.
TEST(Denoise, ColourSharesTheLumaWeightsAcrossTheThreeSamples) {
    // 8 bits: the centre's G and B 10 above the field: L differs by 1790, >> 8 = 6.
    auto source = ColourField<uint8_t>(5 * 5, 50, 100, 150);
    source[12 * 3 + 0] = 60;
    source[12 * 3 + 1] = 110;
    std::vector<uint8_t> destination(source.size());
    Denoise(source.data(), destination.data(), 5, 5, 2, 100, 24);
    const int64_t w0 = DenoiseWeight(0, 100), w = DenoiseWeight(6, 100);
    EXPECT_EQ(destination[12 * 3 + 0], (60 * w0 + 24 * 50 * w) / (w0 + 24 * w));
    EXPECT_EQ(destination[12 * 3 + 1], (110 * w0 + 24 * 100 * w) / (w0 + 24 * w));
    EXPECT_EQ(destination[12 * 3 + 2], 150);

    // 16 bits: the centre's G 1000 below: L differs by -154000, >> 16 = -3, and
    // 25 x 60000 x 8192 passes 32 bits.
    auto deep = ColourField<uint16_t>(5 * 5, 60000, 50000, 40000);
    deep[12 * 3 + 1] = 49000;
    std::vector<uint16_t> deepOut(deep.size());
    Denoise(Bytes(deep), Bytes(deepOut), 5, 5, 2, 10, 48);
    const int64_t d0 = DenoiseWeight(0, 10), d3 = DenoiseWeight(3, 10);
    EXPECT_EQ(deepOut[12 * 3 + 0], 60000);
    EXPECT_EQ(deepOut[12 * 3 + 1], (49000 * d0 + 24 * 50000 * d3) / (d0 + 24 * d3));
    EXPECT_EQ(deepOut[12 * 3 + 2], 40000);
}

// The colour window is the 5 x 5 around the pixel whatever the radius; the
// radius only widens the border that is left as it was.
TEST(Denoise, TheColourWindowIsCentredForEveryRadius) {
    constexpr int32_t kWidth = 11, kHeight = 9;
    const auto source = Noise<uint8_t>(kWidth * kHeight * 3, 60, 200, 7);
    std::vector<uint8_t> byRadius[5];
    for (int32_t radius = 0; radius < 5; ++radius) {
        byRadius[radius].assign(source.size(), 0);
        Denoise(source.data(), byRadius[radius].data(), kWidth, kHeight, radius, 400, 24);
    }
    EXPECT_NE(byRadius[2], source);
    for (int32_t radius = 0; radius < 5; ++radius) {
        const int32_t margin = std::max(radius, 2);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool inside = y >= margin && y < kHeight - margin && x >= margin && x < kWidth - margin;
                const auto& expected = inside ? byRadius[2] : source;
                for (int s = 0; s < 3; ++s) {
                    const size_t i = (static_cast<size_t>(y) * kWidth + x) * 3 + s;
                    EXPECT_EQ(byRadius[radius][i], expected[i]) << "radius " << radius << " at " << x << "," << y;
                }
            }
    }
}

// ---- Denoise against the rule, on noisy images --------------------------------

// The window rule written out plainly: grey over the (2 r + 1)^2 window with
// differences shifted by depth - 8; colour over the 5 x 5 window of luma
// differences shifted by the sample width; table indices held in -255 .. 255.
std::vector<uint16_t> DenoiseByTheRule(const std::vector<uint16_t>& image, int32_t width, int32_t height,
                                       int32_t radius, int32_t spread, int32_t pixelDepth) {
    const bool colour = pixelDepth > 16;
    const int channels = colour ? 3 : 1;
    const int shift = colour ? pixelDepth / 3 : pixelDepth - 8;
    const int32_t reach = colour ? 2 : radius;
    const int32_t margin = colour ? std::max(radius, 2) : radius;
    const auto at = [&](int32_t x, int32_t y, int ch) {
        return int64_t{image[(size_t(y) * width + x) * channels + ch]};
    };
    const auto key = [&](int32_t x, int32_t y) {
        return colour ? 77 * at(x, y, 2) + 154 * at(x, y, 1) + 25 * at(x, y, 0) : at(x, y, 0);
    };
    std::vector<uint16_t> out = image;
    for (int32_t y = margin; y < height - margin; ++y)
        for (int32_t x = margin; x < width - margin; ++x) {
            int64_t weights = 0, weighted[3] = {};
            for (int32_t dy = -reach; dy <= reach; ++dy)
                for (int32_t dx = -reach; dx <= reach; ++dx) {
                    const int64_t d = std::clamp<int64_t>((key(x, y) - key(x + dx, y + dy)) >> shift, -255, 255);
                    const int64_t w = DenoiseWeight(d, spread);
                    weights += w;
                    for (int ch = 0; ch < channels; ++ch) weighted[ch] += w * at(x + dx, y + dy, ch);
                }
            for (int ch = 0; ch < channels; ++ch)
                out[(size_t(y) * width + x) * channels + ch] = static_cast<uint16_t>(weighted[ch] / weights);
        }
    return out;
}

// Noise at every depth, grey and colour, through the exported filter at radii 0 to 3.
void NoisyImagesFollowTheRule(int32_t width, int32_t height) {
    struct Case {
        int32_t pixelDepth, spread, lowest, highest;
    };
    const Case cases[] = {
        {8, 300, 0, 255},    {8, 40, 100, 130},      {10, 300, 0, 1023},     {12, 2000, 1800, 2300},
        {16, 300, 0, 65535}, {16, 50, 30000, 33000}, {24, 300, 0, 255},      {24, 60, 90, 140},
        {30, 300, 0, 1023},  {48, 300, 0, 65535},    {48, 20, 20000, 24000}, {21, 300, 0, 127},
    };
    unsigned seed = 100;
    for (const Case& c : cases) {
        const bool bytes = c.pixelDepth == 8 || (c.pixelDepth > 16 && c.pixelDepth <= 24);
        const size_t samples = size_t(width) * height * (c.pixelDepth > 16 ? 3 : 1);
        const auto image = Noise<uint16_t>(samples, c.lowest, c.highest, ++seed);
        for (const int32_t radius : {0, 1, 2, 3}) {
            const auto expected = DenoiseByTheRule(image, width, height, radius, c.spread, c.pixelDepth);
            std::vector<uint16_t> got(samples);
            if (bytes) {
                const std::vector<uint8_t> narrow(image.begin(), image.end());
                std::vector<uint8_t> out(samples);
                Denoise(narrow.data(), out.data(), width, height, radius, c.spread, c.pixelDepth);
                got.assign(out.begin(), out.end());
            } else {
                Denoise(Bytes(image), Bytes(got), width, height, radius, c.spread, c.pixelDepth);
            }
            EXPECT_EQ(got, expected) << "depth " << c.pixelDepth << " spread " << c.spread << " radius " << radius
                                     << " width " << width;
        }
    }
}

TEST(Denoise, NoisyImagesFollowTheRuleAtEveryDepthAndRadius) {
    // A small image, and one wide enough for the byte kernels' steps of 64
    // pixels with a last step that ends part-way into a step.
    for (const auto& [width, height] : {std::pair{13, 10}, std::pair{150, 9}}) NoisyImagesFollowTheRule(width, height);
}

// The byte kernels for radius 2, every set this processor runs, against the
// rule: area widths below one step (pixel by pixel) and at every remainder of
// a step of 64, full-range noise and narrow noise, spreads from one where only
// equal samples weigh to one where a difference of 255 still weighs over
// 7600 (sums near their largest on samples near 255).
TEST(Denoise, EveryByteKernelSetFollowsTheRule) {
    std::vector<std::pair<const char*, const DenoiseByteKernels*>> sets = {{"plain", &PlainDenoiseByteKernels()}};
    if (Avx512DenoiseByteKernels()) sets.emplace_back("AVX-512", Avx512DenoiseByteKernels());
    struct Case {
        int32_t spread, lowest, highest;
    };
    const Case cases[] = {{1, 0, 255},       {300, 0, 255},       {40, 100, 130},
                          {1000000, 0, 255}, {1000000, 240, 255}, {200, 0, 1}};
    constexpr int32_t kHeight = 7;
    unsigned seed = 500;
    for (const auto& [name, kernels] : sets)
        for (const Case& c : cases) {
            std::vector<int32_t> table(511);
            for (int32_t d = -255; d <= 255; ++d) table[d + 255] = static_cast<int32_t>(DenoiseWeight(d, c.spread));
            for (int32_t width = 5; width <= 140; ++width)
                for (const bool colour : {false, true})
                    // Colour with a radius past 2 keeps a wider border but still weighs the 5 x 5 window.
                    for (const int32_t margin : {2, 3}) {
                        if (!colour && margin != 2) continue;
                        const size_t samples = size_t(width) * kHeight * (colour ? 3 : 1);
                        const auto image = Noise<uint16_t>(samples, c.lowest, c.highest, ++seed);
                        const auto expected =
                            DenoiseByTheRule(image, width, kHeight, margin, c.spread, colour ? 24 : 8);
                        // Exact sizes: a kernel reading or writing past either shows under the sanitizers.
                        const std::vector<uint8_t> source(image.begin(), image.end());
                        std::vector<uint8_t> out = source;
                        const DenoiseByteJob job = {source.data(),    out.data(), width,          margin,
                                                    kHeight - margin, margin,     width - margin, table.data()};
                        if (job.firstColumn >= job.endColumn) continue;
                        (colour ? kernels->colour : kernels->grey)(job);
                        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), expected)
                            << name << (colour ? " colour" : " grey") << " width " << width << " margin " << margin
                            << " spread " << c.spread;
                    }
        }
}

// Denoise as the read-outs call it (byte samples, grey and colour) under each
// build the process may run: each gives the plain build's bytes, for areas of
// every width up to beyond two steps of 64 pixels, samples over the whole byte
// range and narrow noise, and spreads from equal samples only to every
// difference weighing.
TEST(Denoise, EveryBuildGivesThePlainBuildsBytes) {
    {
        const qvtest::IsaCapScope cap(IsaLevel::Avx2);
        EXPECT_EQ(Avx512DenoiseByteKernels(), nullptr) << "AVX-512 kernels below their level";
    }
    struct Case {
        int32_t spread, lowest, highest;
    };
    const Case cases[] = {{1, 0, 255}, {300, 0, 255}, {40, 100, 130}, {1000000, 240, 255}};
    constexpr int32_t kHeight = 7;
    unsigned seed = 900;
    for (const Case& c : cases)
        for (int32_t width = 1; width <= 140; ++width)
            for (const int32_t depth : {8, 24})
                for (const int32_t radius : {2, 3}) {
                    if (depth == 8 && radius != 2) continue;  // other grey radii have no builds of their own
                    const size_t samples = size_t(width) * kHeight * (depth == 24 ? 3 : 1);
                    const auto source = Noise<uint8_t>(samples, c.lowest, c.highest, ++seed);
                    ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                        std::vector<uint8_t> out(samples);
                        Denoise(source.data(), out.data(), width, kHeight, radius, c.spread, depth);
                        return out;
                    })) << "depth "
                        << depth << " radius " << radius << " width " << width << " spread " << c.spread;
                }
}

// ---- BayerDenoise -------------------------------------------------------------

TEST(BayerDenoise, AMosaicSampleIsAveragedOnlyWithItsOwnColour) {
    // Red samples (even rows, even columns) 200, a red centre 202, the rest 50.
    constexpr int32_t kSize = 8;
    std::vector<uint8_t> source(kSize * kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) source[y * kSize + x] = (y % 2 == 0 && x % 2 == 0) ? 200 : 50;
    source[4 * kSize + 4] = 202;
    std::vector<uint8_t> destination(source.size());
    BayerDenoise(source.data(), destination.data(), kSize, kSize, 10, 8, 1);
    const int64_t w0 = ScaledWeight(0, 10, kDenoiseScale), w2 = ScaledWeight(2, 10, kDenoiseScale);
    std::vector<uint8_t> expected = source;
    expected[4 * kSize + 4] = static_cast<uint8_t>((202 * w0 + 8 * 200 * w2) / (w0 + 8 * w2));
    // Its red neighbours see one red 2 above among eight equal ones.
    for (const auto& [x, y] : {std::pair{2, 2}, {4, 2}, {2, 4}, {2, 6}, {4, 6}, {6, 2}, {6, 4}, {6, 6}})
        if (x >= 2 && x < kSize - 2 && y >= 2 && y < kSize - 2)
            expected[y * kSize + x] = static_cast<uint8_t>((8 * 200 * w0 + 202 * w2) / (8 * w0 + w2));
    EXPECT_EQ(destination, expected);

    // As grey data the same image mixes the 50s in.
    BayerDenoise(source.data(), destination.data(), kSize, kSize, 100000, 8, 0);
    EXPECT_LT(destination[4 * kSize + 4], 150);
}

// 16 bits: differences come down by 2 bits and are held at 4095, and nine
// samples of 60000 weigh past 32 bits.
TEST(BayerDenoise, SixteenBitDifferencesStayInsideTheTable) {
    constexpr int32_t kSpread = 100000000;
    const auto source = Field<uint16_t>(3, 3, 65535, 1, 1, 0);
    std::vector<uint16_t> destination(9);
    BayerDenoise(Bytes(source), Bytes(destination), 3, 3, kSpread, 16, 0);
    const int64_t w0 = ScaledWeight(0, kSpread, kDenoiseScale), w = ScaledWeight(4095, kSpread, kDenoiseScale);
    EXPECT_EQ(destination[4], 8 * 65535 * w / (w0 + 8 * w));

    const auto flat = Field<uint16_t>(3, 3, 60000, 1, 1, 60004);
    BayerDenoise(Bytes(flat), Bytes(destination), 3, 3, 10, 16, 0);
    const int64_t f0 = ScaledWeight(0, 10, kDenoiseScale), f1 = ScaledWeight(1, 10, kDenoiseScale);
    EXPECT_EQ(destination[4], (60004 * f0 + 8 * 60000 * f1) / (f0 + 8 * f1));
}

// ---- DenoiseMono and DenoiseYUV: progress and abort -----------------------------

struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    bool abortAtFirst = false;
};

void RecordProgress(void* context, uint32_t done, uint32_t total) {
    auto* log = static_cast<ProgressLog*>(context);
    if (log->calls.empty() && log->abortAtFirst) ImgProcessAbort();
    log->calls.emplace_back(done, total);
}

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(DenoiseMono, ReportsEveryPixelWithACountThatSkipsOneAtEachRowEnd) {
    // 5 x 4 with radius 1: 3 x 2 pixels.
    ProgressLog log;
    SetImgProcessingCallback(RecordProgress, &log);
    const auto source = Noise<uint8_t>(20, 0, 255, 3);
    std::vector<uint8_t> destination(20);
    DenoiseMono(source.data(), destination.data(), 5, 4, 8, 1, 100);
    SetImgProcessingCallback(nullptr, nullptr);
    EXPECT_EQ(log.calls, (Calls{{0, 6}, {1, 6}, {2, 6}, {4, 6}, {5, 6}, {6, 6}, {0, 6}}));
}

TEST(DenoiseMono, AnAbortAtTheFirstReportLeavesTheSource) {
    ProgressLog log{.calls = {}, .abortAtFirst = true};
    SetImgProcessingCallback(RecordProgress, &log);
    const auto source = Noise<uint8_t>(8 * 6, 90, 110, 4);
    std::vector<uint8_t> destination(source.size(), 0);
    DenoiseMono(source.data(), destination.data(), 8, 6, 8, 2, 1000);
    SetImgProcessingCallback(nullptr, nullptr);
    EXPECT_EQ(destination, source);
    EXPECT_EQ(log.calls, (Calls{{0, 8}, {0, 8}}));  // (8 - 4) x (6 - 4)
}

TEST(DenoiseYUV, AnAbortAtTheFirstReportLeavesTheSource) {
    ProgressLog log{.calls = {}, .abortAtFirst = true};
    SetImgProcessingCallback(RecordProgress, &log);
    const auto source = Noise<uint8_t>(5 * 5 * 3, 90, 110, 5);
    std::vector<uint8_t> destination(source.size(), 0);
    DenoiseYUV(source.data(), destination.data(), 5, 5, 24, 1, 100, 1, 100);
    SetImgProcessingCallback(nullptr, nullptr);
    EXPECT_EQ(destination, source);
    EXPECT_EQ(log.calls, (Calls{{0, 9}, {0, 9}}));
}

TEST(DenoiseMono, AnAbortBeforeTheStartIsForgotten) {
    ImgProcessAbort();
    const auto source = Field<uint8_t>(3, 3, 100, 1, 1, 101);
    std::vector<uint8_t> destination(9);
    DenoiseMono(source.data(), destination.data(), 3, 3, 8, 1, 100);
    EXPECT_EQ(destination[4], 100);
}

// ---- DenoiseMono ----------------------------------------------------------------

// Weights in 1/65536 from a table of 2^bits entries: 16-bit samples need all 65536.
TEST(DenoiseMono, SixteenBitSamplesUseTheWholeRange) {
    constexpr int32_t kSpread = 1000000;
    const auto source = Field<uint16_t>(3, 3, 65000, 1, 1, 65535);
    std::vector<uint16_t> destination(9);
    DenoiseMono(Bytes(source), Bytes(destination), 3, 3, 16, 1, kSpread);
    const int64_t w0 = ScaledWeight(0, kSpread, kMonoScale), w = ScaledWeight(535, kSpread, kMonoScale);
    EXPECT_EQ(destination[4], (65535 * w0 + 8 * 65000 * w) / (w0 + 8 * w));

    // Far apart: 0 against 65535 still has a weight of its own.
    const auto wide = Field<uint16_t>(3, 3, 0, 1, 1, 65535);
    DenoiseMono(Bytes(wide), Bytes(destination), 3, 3, 16, 1, 2000000000);
    const int64_t far = ScaledWeight(65535, 2000000000, kMonoScale);
    ASSERT_GT(far, 0);
    EXPECT_EQ(destination[4],
              65535 * ScaledWeight(0, 2000000000, kMonoScale) / (ScaledWeight(0, 2000000000, kMonoScale) + 8 * far));
}

// Samples above the width's top are held at the top for the look-up only.
TEST(DenoiseMono, SamplesAboveTheTopLookUpAsTheTop) {
    const auto source = Field<uint16_t>(3, 3, 1100, 1, 1, 1000);
    std::vector<uint16_t> destination(9);
    DenoiseMono(Bytes(source), Bytes(destination), 3, 3, 10, 1, 1000);
    const int64_t w0 = ScaledWeight(0, 1000, kMonoScale), w = ScaledWeight(23, 1000, kMonoScale);
    EXPECT_EQ(destination[4], (1000 * w0 + 8 * 1100 * w) / (w0 + 8 * w));
}

// ---- DenoiseYUV -----------------------------------------------------------------

std::vector<uint8_t> GreyPixels(const std::vector<uint8_t>& levels) {
    std::vector<uint8_t> pixels;
    for (const uint8_t v : levels) pixels.insert(pixels.end(), {v, v, v});
    return pixels;
}

// Grey pixels have Y = the level and no colour difference, so with only the
// centre weighing luma (lumaRadius 0) they come back as they were.
TEST(DenoiseYUV, LumaRadiusZeroKeepsTheLuma) {
    const auto source = GreyPixels({90, 90, 90, 90, 100, 90, 90, 90, 90});
    std::vector<uint8_t> destination(source.size());
    DenoiseYUV(source.data(), destination.data(), 3, 3, 24, 0, 100, 1, 100);
    EXPECT_EQ(destination, source);

    // With lumaRadius 1 the centre's luma is averaged: Y' = (100 + 8 x 90 w) / (1 + 8 w), w = exp(-1).
    DenoiseYUV(source.data(), destination.data(), 3, 3, 24, 1, 100, 1, 100);
    const float w = TableWeight(10, 100);
    float weights = 0.0f, weighted = 0.0f;
    for (int k = 0; k < 9; ++k) {  // in window order, the centre fifth
        weights += k == 4 ? 1.0f : w;
        weighted += k == 4 ? 100.0f : w * 90.0f;
    }
    const auto y = static_cast<int>(weighted / weights);
    EXPECT_EQ(y, 92);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(destination[4 * 3 + s], y) << s;
}

// Only the colour differences are smoothed: a reddish centre among greys.
TEST(DenoiseYUV, ColourDifferencesAreSmoothed) {
    auto source = GreyPixels({100, 100, 100, 100, 100, 100, 100, 100, 100});
    source[4 * 3 + 2] = 110;  // R
    std::vector<uint8_t> destination(source.size());
    DenoiseYUV(source.data(), destination.data(), 3, 3, 24, 0, 10, 1, 10);
    // Y = (77 x 110 + 153 x 100 + 26 x 100) >> 8 = 103; R - Y = 7, B - Y = -3;
    // the neighbours have Y 100 and no colour difference.
    const int y = 103;
    const float wr = TableWeight(7, 10), wb = TableWeight(3, 10);
    float sumWr = 0.0f, sumCr = 0.0f, sumWb = 0.0f, sumCb = 0.0f;
    for (int k = 0; k < 9; ++k) {  // in window order, the centre fifth
        sumWr += k == 4 ? 1.0f : wr;
        sumCr += k == 4 ? 7.0f : 0.0f;
        sumWb += k == 4 ? 1.0f : wb;
        sumCb += k == 4 ? -3.0f : 0.0f;
    }
    const int r = y + static_cast<int>(sumCr / sumWr);
    const int b = y + static_cast<int>(sumCb / sumWb);
    const int g = (426 * y - 42 * b - 128 * r) >> 8;
    EXPECT_EQ(destination[4 * 3 + 0], b);
    EXPECT_EQ(destination[4 * 3 + 1], g);
    EXPECT_EQ(destination[4 * 3 + 2], r);
    // 7 / 1.06 truncates to 6, -3 / 4.25 to 0: (B, G, R) = (103, 100, 109).
    EXPECT_EQ(r, 109);
    EXPECT_EQ(b, 103);
    EXPECT_EQ(g, 100);
}

// 16 bits per channel: both tables hold 65536 entries.
TEST(DenoiseYUV, SixteenBitChannelsUseTheWholeRange) {
    auto source = ColourField<uint16_t>(3 * 3, 60000, 60000, 60000);
    std::vector<uint16_t> destination(source.size());
    DenoiseYUV(Bytes(source), Bytes(destination), 3, 3, 48, 1, 100000, 1, 100000);
    EXPECT_EQ(destination, source);
    source[4 * 3 + 2] = 0;  // a centre far from its neighbours in every respect
    DenoiseYUV(Bytes(source), Bytes(destination), 3, 3, 48, 1, 2000000000, 1, 2000000000);
    EXPECT_NE(destination[4 * 3 + 2], 0);
}

// ---- NoiseKiller ----------------------------------------------------------------

TEST(NoiseKiller, CentreZeroCopiesTheOneFrame) {
    const auto frame = Noise<uint16_t>(4 * 3, 0, 65535, 9);
    uint8_t* frames[1] = {const_cast<uint8_t*>(Bytes(frame))};
    std::vector<uint16_t> destination(frame.size());
    NoiseKiller(Bytes(destination), frames, 4, 3, 16, 0, 1000);
    EXPECT_EQ(destination, frame);

    // No frames at all: every sample is 0.
    NoiseKiller(Bytes(destination), frames, 4, 3, 16, -1, 1000);
    EXPECT_EQ(destination, std::vector<uint16_t>(frame.size(), 0));
}

TEST(NoiseKiller, EachSampleIsTheWeightedMeanOverTheFrames) {
    std::vector<uint8_t> a = {100, 7}, b = {102, 7}, c = {110, 200};
    uint8_t* frames[3] = {a.data(), b.data(), c.data()};
    std::vector<uint8_t> destination(2);
    NoiseKiller(destination.data(), frames, 2, 1, 8, 1, 10);
    const float w2 = TableWeight(2, 10), w8 = TableWeight(8, 10);
    float weights = 0.0f, weighted = 0.0f;
    weights += w2;
    weighted += w2 * 100.0f;
    weights += 1.0f;
    weighted += 1.0f * 102.0f;
    weights += w8;
    weighted += w8 * 110.0f;
    EXPECT_EQ(destination[0], static_cast<int>(weighted / weights));
    EXPECT_EQ(destination[1], 7);  // 193 away weighs nothing
}

// 16 bits: differences up to 65535 each have their weight.
TEST(NoiseKiller, SixteenBitSamplesUseTheWholeRange) {
    constexpr int32_t kSpread = 2000000000;
    std::vector<uint16_t> a = {0}, b = {65535}, c = {30000};
    uint8_t* frames[3] = {Bytes(a), Bytes(b), Bytes(c)};
    std::vector<uint16_t> destination(1);
    NoiseKiller(Bytes(destination), frames, 1, 1, 16, 1, kSpread);
    const float far = TableWeight(65535, kSpread), near = TableWeight(35535, kSpread);
    const float weights = far + 1.0f + near, weighted = far * 0.0f + 65535.0f + near * 30000.0f;
    EXPECT_EQ(destination[0], static_cast<int>(weighted / weights));
}

// 10 bits in 16-bit words: a sample of 1100 looks up as 1023.
TEST(NoiseKiller, SamplesAboveTheTopLookUpAsTheTop) {
    std::vector<uint16_t> a = {1100}, b = {1000}, c = {1000};
    uint8_t* frames[3] = {Bytes(a), Bytes(b), Bytes(c)};
    std::vector<uint16_t> destination(1);
    NoiseKiller(Bytes(destination), frames, 1, 1, 10, 1, 1000);
    const float w = TableWeight(23, 1000);
    const float weights = w + 1.0f + 1.0f, weighted = w * 1100.0f + 1000.0f + 1000.0f;
    EXPECT_EQ(destination[0], std::min(static_cast<int>(weighted / weights), 1023));
}

// ---- Every filter -------------------------------------------------------------

// A spread of 0 or below would divide by zero in the table: the source is copied.
TEST(NoiseFilters, ASpreadOfZeroOrBelowCopiesTheSource) {
    for (const int32_t spread : {0, -5}) {
        const auto grey = Noise<uint8_t>(6 * 6, 90, 110, 11);
        const auto colour = Noise<uint8_t>(6 * 6 * 3, 90, 110, 12);
        std::vector<uint8_t> out(grey.size(), 0), colourOut(colour.size(), 0);
        Denoise(grey.data(), out.data(), 6, 6, 1, spread, 8);
        EXPECT_EQ(out, grey);
        Denoise(colour.data(), colourOut.data(), 6, 6, 2, spread, 24);
        EXPECT_EQ(colourOut, colour);
        std::fill(out.begin(), out.end(), 0);
        BayerDenoise(grey.data(), out.data(), 6, 6, spread, 8, 1);
        EXPECT_EQ(out, grey);
        std::fill(out.begin(), out.end(), 0);
        DenoiseMono(grey.data(), out.data(), 6, 6, 8, 1, spread);
        EXPECT_EQ(out, grey);
        std::fill(colourOut.begin(), colourOut.end(), 0);
        DenoiseYUV(colour.data(), colourOut.data(), 6, 6, 24, 1, spread, 1, spread);
        EXPECT_EQ(colourOut, colour);
        std::fill(out.begin(), out.end(), 0);
        uint8_t* frames[3] = {const_cast<uint8_t*>(grey.data()), const_cast<uint8_t*>(colour.data()),
                              const_cast<uint8_t*>(colour.data())};
        NoiseKiller(out.data(), frames, 6, 6, 8, 1, spread);
        EXPECT_EQ(std::vector<uint8_t>(colour.begin(), colour.begin() + 36), out);
    }
}

TEST(NoiseFilters, InvalidSizesAndNullPointersDoNothing) {
    const std::vector<uint8_t> source(64, 50);
    std::vector<uint8_t> destination(64, 9);
    for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {-4, 4}, {4, -1}}) {
        Denoise(source.data(), destination.data(), width, height, 1, 10, 8);
        BayerDenoise(source.data(), destination.data(), width, height, 10, 8, 0);
        DenoiseMono(source.data(), destination.data(), width, height, 8, 1, 10);
        DenoiseYUV(source.data(), destination.data(), width, height, 24, 1, 10, 1, 10);
        uint8_t* frames[1] = {const_cast<uint8_t*>(source.data())};
        NoiseKiller(destination.data(), frames, width, height, 8, 0, 10);
    }
    Denoise(nullptr, destination.data(), 4, 4, 1, 10, 8);
    Denoise(source.data(), nullptr, 4, 4, 1, 10, 8);
    BayerDenoise(nullptr, destination.data(), 4, 4, 10, 8, 0);
    DenoiseMono(source.data(), nullptr, 4, 4, 8, 1, 10);
    DenoiseYUV(nullptr, destination.data(), 4, 4, 24, 1, 10, 1, 10);
    NoiseKiller(destination.data(), nullptr, 4, 4, 8, 0, 10);
    uint8_t* missing[1] = {nullptr};
    NoiseKiller(destination.data(), missing, 4, 4, 8, 0, 10);
    NoiseKiller(nullptr, missing, 4, 4, 8, 0, 10);
    EXPECT_EQ(destination, std::vector<uint8_t>(64, 9));
}

}  // namespace noise_filters_test
