// The build pipeline inside the library: the band plan, the banded build
// against the single band, the mosaic views, the colour matrix and lookup
// table (the same under every instruction-set level), and what a band that
// fails or a thread that cannot start does.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"
#include "imagelib/band_crew.h"
#include "imagelib/build_bands.h"
#include "imagelib/image_build.h"
#include "imagelib/orv_image.h"
#include "tests/driver/failing_allocation.h"
#include "tests/support/isa_levels.h"

using pixform::Band;
using pixform::BuildArgs;

namespace {

// A frame and its buffers for one build.
struct Frame {
    BuildArgs a;
    std::vector<uint8_t> input, work, output;

    Frame(const BuildArgs& args, uint32_t seed) : a(args) {
        const size_t pixels = static_cast<size_t>(a.width) * a.height;
        const size_t n = static_cast<size_t>(pixform::BuildInputBytes(a));
        const size_t m = static_cast<size_t>(pixform::BuildPixelBytes(a.outputBpp));
        if (n == 1) {
            input = RandomSamples<uint8_t>(pixels, 255, seed);
        } else {
            const uint32_t max = a.mode == 3 ? 0xFFFF : (1u << a.inputBits) - 1;
            const auto words = RandomSamples<uint16_t>((pixels * n + 1) / 2, max, seed);  // copied bytes may be odd
            input.resize(pixels * n);
            std::memcpy(input.data(), words.data(), input.size());
        }
        work.assign(pixels * (m > n ? m : n), 0);
        output.assign(pixels * m, 0xA5);
        a.input = input.data();
        a.work = work.data();
        a.output = output.data();
    }
};

std::vector<uint8_t> Build(CORVImage& image, const BuildArgs& args, int cores, uint32_t seed = 7) {
    Frame f(args, seed);
    EXPECT_EQ(image.ImageBuild(f.a, cores), 1);
    return f.output;
}

BuildArgs Args(int mode, int width, int height, int inputBits, int outputBpp) {
    BuildArgs a;
    a.mode = mode;
    a.width = width;
    a.height = height;
    a.inputBits = inputBits;
    a.outputBpp = outputBpp;
    a.colour = 1;
    a.bayer = BAYER_GBRG;
    return a;
}

}  // namespace

TEST(BandPlan, BandsOfEvenRowsWithTheirOverlap) {
    struct Case {
        int height, cores, overlap, count;
        Band first, second, last;
    };
    // clang-format off
    const Case cases[] = {
        // 128 rows on 8 processors: u = 16; band 0 rows 0 .. 19, middle bands
        // 24 rows from 4 above, the last 128 + 4 - 112 = 20 rows.
        {128, 8, 4, 8, {0, 20, 0, 16}, {12, 24, 4, 16}, {108, 20, 4, 16}},
        // 127 rows: one band whatever the processors.
        {127, 8, 4, 1, {0, 127, 0, 127}, {0, 127, 0, 127}, {0, 127, 0, 127}},
        // 129 rows on one processor: one band of all 129.
        {129, 1, 4, 1, {0, 129, 0, 129}, {0, 129, 0, 129}, {0, 129, 0, 129}},
        // No processor count: one.
        {200, -1, 4, 1, {0, 200, 0, 200}, {0, 200, 0, 200}, {0, 200, 0, 200}},
        // 1080 rows on 8: u = 136, the last keeps 1080 - 952 = 128; overlap 6.
        {1080, 8, 6, 8, {0, 142, 0, 136}, {130, 148, 6, 136}, {946, 134, 6, 128}},
        // 150 rows on 3: u = 50 (even already).
        {150, 3, 4, 3, {0, 54, 0, 50}, {46, 58, 4, 50}, {96, 54, 4, 50}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Band bands[pixform::kMaxBands];
        const int n = pixform::PlanBands(c.height, c.cores, c.overlap, bands);
        ASSERT_EQ(n, c.count) << c.height << " rows on " << c.cores;
        auto same = [](const Band& x, const Band& y) {
            return x.first == y.first && x.rows == y.rows && x.keepFrom == y.keepFrom && x.keepRows == y.keepRows;
        };
        EXPECT_TRUE(same(bands[0], c.first)) << c.height << " rows on " << c.cores;
        if (n > 1) {
            EXPECT_TRUE(same(bands[1], c.second)) << c.height << " rows on " << c.cores;
        }
        EXPECT_TRUE(same(bands[n - 1], c.last)) << c.height << " rows on " << c.cores;
    }
}

TEST(BandPlan, EveryRowIsKeptOnceAndEveryBandStartsOnAnEvenRow) {
    for (int height : {128, 129, 131, 200, 1080, 2160})
        for (int cores : {2, 3, 7, 8, 16, 64, 128, 500})
            for (int overlap : {4, 6, 10}) {
                Band bands[pixform::kMaxBands];
                const int n = pixform::PlanBands(height, cores, overlap, bands);
                ASSERT_LE(n, pixform::kMaxBands);
                int next = 0;
                for (int b = 0; b < n; ++b) {
                    const Band& band = bands[b];
                    EXPECT_EQ(band.first % 2, 0);
                    EXPECT_EQ(band.first + band.keepFrom, next) << height << " rows on " << cores;
                    EXPECT_GT(band.keepRows, 0) << height << " rows on " << cores << ", band " << b;
                    // The overlap above and below, within the frame.
                    EXPECT_GE(band.keepFrom, band.first == 0 ? 0 : overlap);
                    const int below = band.rows - band.keepFrom - band.keepRows;
                    EXPECT_TRUE(below >= overlap || band.first + band.rows == height);
                    next += band.keepRows;
                }
                EXPECT_EQ(next, height) << height << " rows on " << cores;
            }
}

TEST(BandPlan, OverlapCoversTheReachOfTheStages) {
    // Rows each stage reads beyond the row it makes: denoise 2 on a mosaic,
    // bilinear 2, Ex 3, H 6, Gaussian 1, sharpen 1; at least 4, always even.
    struct Case {
        int demosaic, outputBpp, sigma, gaussian, sharpen, overlap;
    };
    const Case cases[] = {
        {DEMOSAIC_BILINEAR, 24, 0, 0, 0, 4}, {DEMOSAIC_EX, 24, 0, 0, 0, 4},  {DEMOSAIC_H, 24, 0, 0, 0, 6},
        {DEMOSAIC_H, 24, 50, 1, 1, 10},      {DEMOSAIC_EX, 48, 50, 0, 0, 6}, {DEMOSAIC_BILINEAR, 24, 50, 1, 1, 6},
        {DEMOSAIC_H, 8, 50, 1, 1, 4},  // grey output of a colour sensor: no demosaic, no filters
    };
    for (const Case& c : cases) {
        BuildArgs a = Args(0, 64, 256, 12, c.outputBpp);
        a.demosaic = c.demosaic;
        a.dnrSigma = c.sigma;
        a.gaussian = c.gaussian;
        a.sharpen = c.sharpen;
        EXPECT_EQ(pixform::BandOverlap(a), c.overlap) << c.demosaic << " " << c.outputBpp;
    }
}

// The banded build gives the single band's output byte for byte, for every
// demosaic with denoise and both filters (the widest reach), for every mode
// and depth, and with the handle's lookup table.
TEST(BandedBuild, EqualsTheSingleBandBuild) {
    struct Case {
        int mode, inputBits, outputBpp, demosaic, sigma, gaussian, sharpen, colour, gainMode;
    };
    // clang-format off
    const Case cases[] = {
        {0, 8, 24, DEMOSAIC_BILINEAR, 0, 0, 0, 1, 0},
        {0, 8, 24, DEMOSAIC_BILINEAR, 300, 2, 3, 1, 0},
        {0, 8, 24, DEMOSAIC_EX | (60 << 8), 300, 2, 3, 1, 0},
        {0, 8, 24, DEMOSAIC_H, 300, 2, 3, 1, 0},
        {0, 12, 48, DEMOSAIC_H, 5000, 1, 7, 1, 0},
        {0, 12, 48, DEMOSAIC_EX | (200 << 8), 5000, 1, 7, 1, 0},
        {0, 12, 24, DEMOSAIC_H, 5000, 1, 7, 1, IMG_GAIN_4},
        {0, 12, 24, DEMOSAIC_BILINEAR, 5000, 1, 7, 1, IMG_GAIN_USER_LUT},
        {0, 12, 8, DEMOSAIC_H, 5000, 1, 7, 0, IMG_GAIN_CURVE3},   // a grey sensor: denoise step 1, filters
        {0, 12, 12, DEMOSAIC_H, 5000, 2, 2, 0, IMG_GAIN_1},
        {1, 12, 48, 0, 0, 1, 2, 1, 0},
        {2, 8, 24, 0, 0, 1, 2, 1, 0},
        {3, 12, 24, 0, 0, 1, 2, 1, 0},
        {3, 12, 16, 0, 0, 1, 2, 0, 0},
    };
    // clang-format on
    CORVImage image;
    std::vector<uint16_t> lut(4096);
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint16_t>((i * 37) & 0xFF);
    image.LoadLookupTable(lut.data(), 4096);
    for (const Case& c : cases)
        for (int height : {128, 131, 150}) {
            BuildArgs a = Args(c.mode, 35, height, c.inputBits, c.outputBpp);
            a.demosaic = c.demosaic;
            a.dnrSigma = c.sigma;
            a.gaussian = c.gaussian;
            a.sharpen = c.sharpen;
            a.sharpenThreshold = 4;
            a.colour = c.colour;
            a.gainMode = c.gainMode;
            const auto single = Build(image, a, 1);
            for (int cores : {2, 3, 8, 13}) {
                const auto banded = Build(image, a, cores);
                ASSERT_EQ(banded, single) << "mode " << c.mode << " demosaic " << (c.demosaic & 0xFF) << " bpp "
                                          << c.outputBpp << ", " << height << " rows in " << cores << " bands";
            }
        }
}

// Each band puts its kept rows through the matrix and table on their way into
// the caller's output: the same bytes as the single band's pass over the
// whole output, with either, both or neither, at every output depth.
TEST(BandedBuild, MatrixAndTableOnTheWayOutEqualTheSingleBand) {
    struct Case {
        int inputBits, outputBpp;
        bool matrix, table;
    };
    // clang-format off
    const Case cases[] = {
        {8, 24, true, true}, {8, 24, true, false}, {8, 24, false, true}, {8, 24, false, false},
        {12, 48, true, true}, {12, 48, true, false}, {12, 48, false, true},
        {12, 30, true, true},
        {8, 8, false, true}, {12, 12, false, true},
    };
    // clang-format on
    const double matrix[12] = {1.2, -0.1, -0.1, -0.3, 1.4, 0.05, 0.0, -0.2, 1.25, 0.02, -0.01, 0.03};
    std::vector<uint16_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>((i * 7 + 3) & 0xFFFF);
    CORVImage image;
    for (const Case& c : cases) {
        BuildArgs a = Args(0, 37, 300, c.inputBits, c.outputBpp);
        a.demosaic = DEMOSAIC_BILINEAR;
        a.matrix = c.matrix ? matrix : nullptr;
        a.table = c.table ? table.data() : nullptr;
        const auto single = Build(image, a, 1);
        for (int cores : {2, 5, 8})
            ASSERT_EQ(Build(image, a, cores), single)
                << c.outputBpp << " bpp, matrix " << c.matrix << ", table " << c.table << ", " << cores << " threads";
    }
}

TEST(BandPlan, SeveralBandsPerThreadWhereTheFrameHasTheRows) {
    struct Case {
        int height, threads, count;
    };
    // clang-format off
    const Case cases[] = {
        {1080, 1, 1},                 // one thread: one band
        {1080, 8, 8 * pixform::kBandsPerThread},
        {1080, 2, 2 * pixform::kBandsPerThread},
        {200, 4, 200 / pixform::kLeastBandRows},                     // bands keep enough rows
        {128, 8, 8},                  // never fewer bands than threads
        {100000, 64, pixform::kMaxBands},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(pixform::BandCount(c.height, c.threads), c.count) << c.height << " rows, " << c.threads << " threads";
}

TEST(BandCrew, RunsEveryBandOnceOnTheThreadsItIsGiven) {
    // Bands are shared out among the threads, each taking from the others'
    // shares once its own is done: every band still runs exactly once.
    pixform::BandCrew crew;
    struct Runs {
        std::atomic<int> of[32];
    } runs{};
    auto fn = [](void* context, int band) {
        ++static_cast<Runs*>(context)->of[band];
        return true;
    };
    for (int frame = 0; frame < 20; ++frame) {
        for (auto& r : runs.of) r = 0;
        ASSERT_TRUE(crew.Run(32, 4, fn, &runs));
        for (int b = 0; b < 32; ++b) ASSERT_EQ(runs.of[b].load(), 1) << "band " << b << ", frame " << frame;
    }
    EXPECT_EQ(crew.Threads(), 3);  // besides the calling thread
    for (auto& r : runs.of) r = 0;
    EXPECT_TRUE(crew.Run(2, 4, fn, &runs));  // fewer bands than threads
    EXPECT_EQ(runs.of[0].load() + runs.of[1].load(), 2);
    EXPECT_EQ(crew.Threads(), 3);
}

TEST(BandedBuild, TheHandlesLookupTableReachesEveryBand) {
    // IMG_GAIN_USER_LUT with a table that maps everything to 200: every
    // pixel of every band is 200, as in one band.
    CORVImage image;
    const std::vector<uint16_t> lut(4096, 200);
    image.LoadLookupTable(lut.data(), 4096);
    BuildArgs a = Args(0, 16, 160, 12, 24);
    a.gainMode = IMG_GAIN_USER_LUT;
    EXPECT_EQ(Build(image, a, 4), std::vector<uint8_t>(16 * 160 * 3, 200));
    EXPECT_EQ(Build(image, a, 1), std::vector<uint8_t>(16 * 160 * 3, 200));
}

TEST(MosaicView, GreyAndColouredViewsOfTheSamples) {
    // GRBG: G R / B G. 12-bit samples shown at 8 bits a channel (>> 4), or at
    // 16 bits a channel (<< 4).
    const std::vector<uint16_t> in = {4095, 100, 2000, 16};
    struct Case {
        int mode, outputBpp;
        std::vector<uint32_t> out;  // B, G, R of the four pixels
    };
    const Case cases[] = {
        {1, 24, {255, 255, 255, 6, 6, 6, 125, 125, 125, 1, 1, 1}},
        {2, 24, {0, 255, 0, 0, 0, 6, 125, 0, 0, 0, 1, 0}},
        {5, 24, {0, 255, 0, 0, 0, 6, 125, 0, 0, 0, 1, 0}},  // any other mode: coloured
        {2, 48, {0, 65520, 0, 0, 0, 1600, 32000, 0, 0, 0, 256, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> words(12, 0xEEEE);
        std::vector<uint8_t> bytes(12, 0xEE);
        void* out = c.outputBpp == 24 ? static_cast<void*>(bytes.data()) : static_cast<void*>(words.data());
        pixform::MosaicView(c.mode, 2, 2, 12, in.data(), out, BAYER_GRBG, c.outputBpp);
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(c.outputBpp == 24 ? bytes[i] : words[i], c.out[i]) << "mode " << c.mode << " sample " << i;
    }
    // 8-bit samples go in as they are.
    const std::vector<uint8_t> in8 = {7, 8, 9, 10};
    std::vector<uint16_t> wide(12, 0);
    pixform::MosaicView(1, 2, 2, 8, in8.data(), wide.data(), BAYER_GRBG, 48);
    EXPECT_EQ(wide, (std::vector<uint16_t>{7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10}));
}

TEST(ImageTables, ColourMatrixThenTable) {
    // Rows in B, G, R order; offsets in units of the channel maximum.
    const double M[12] = {0.5, 0.25, 0, 0, 1.5, 0, 0.1, 0.2, 0.3, 0.1, 0, -0.5};
    // (10, 20, 30): B 5 + 5 + 25.5 = 35.5, G 30, R 1 + 4 + 9 - 127.5 < 0.
    // (200, 250, 240): B 100 + 62.5 + 25.5 = 188, G 375 > 255, R 20 + 50 + 72 - 127.5 = 14.5.
    std::vector<uint8_t> px = {10, 20, 30, 200, 250, 240};
    pixform::ImageTables(2, 24, px.data(), M, nullptr);
    EXPECT_EQ(px, (std::vector<uint8_t>{35, 30, 0, 188, 255, 14}));
    // Then the low byte of the table's entry: t[i] = 256 + i / 2.
    std::vector<uint16_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(256 + i / 2);
    px = {10, 20, 30, 200, 250, 240};
    pixform::ImageTables(2, 24, px.data(), M, t.data());
    EXPECT_EQ(px, (std::vector<uint8_t>{17, 15, 0, 94, 127, 7}));
    // Without a matrix every byte takes its entry's low byte.
    std::vector<uint8_t> grey = {0, 10, 255};
    pixform::ImageTables(3, 8, grey.data(), nullptr, t.data());
    EXPECT_EQ(grey, (std::vector<uint8_t>{0, 5, 127}));
    // 16-bit channels: offsets of 65535.
    const double I[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0};
    std::vector<uint16_t> wide = {100, 200, 300};
    std::vector<uint16_t> t16(65536);
    for (int i = 0; i < 65536; ++i) t16[i] = static_cast<uint16_t>(65535 - i);
    pixform::ImageTables(1, 48, wide.data(), I, t16.data());
    EXPECT_EQ(wide, (std::vector<uint16_t>{65435, 32568, 65235}));
}

TEST(ImageTables, SamplesBeyondTheDepthTakeTheLastEntry) {
    // A 12-bit table has 4096 entries; a copied frame may hold larger words,
    // which read the last entry instead of memory past the table.
    std::vector<uint16_t> t(4096);
    for (int i = 0; i < 4096; ++i) t[i] = static_cast<uint16_t>(4095 - i);
    std::vector<uint16_t> s = {0, 4095, 4096, 5000, 65535};
    pixform::ImageTables(5, 12, s.data(), nullptr, t.data());
    EXPECT_EQ(s, (std::vector<uint16_t>{4095, 0, 0, 0, 0}));
    // B, G, R words of 10 bits: 1024 entries.
    std::vector<uint16_t> t10(1024, 9);
    t10[1023] = 1;
    std::vector<uint16_t> bgr = {1023, 1024, 60000};
    pixform::ImageTables(1, 30, bgr.data(), nullptr, t10.data());
    EXPECT_EQ(bgr, (std::vector<uint16_t>{1, 1, 1}));
}

namespace {

// Pixel counts to two 64-sample vector steps and one more, and around the
// matrix's chunks of 256 pixels.
std::vector<int64_t> MatrixPixelCounts() {
    std::vector<int64_t> counts;
    for (int64_t n = 1; n <= 2 * 64 + 1; ++n) counts.push_back(n);
    for (int64_t n : {255, 256, 257, 511, 512, 513, 1000}) counts.push_back(n);
    return counts;
}
constexpr int64_t kMostMatrixPixels = 1000;

// Random coefficients and offsets of either sign (results below 0 and above the
// maximum), the identity with an offset, large coefficients, and values that
// are no numbers or infinite.
std::vector<std::vector<double>> Matrices() {
    std::mt19937 gen(71);
    std::uniform_real_distribution<double> coefficient(-2.0, 2.0), offset(-1.0, 1.0);
    std::vector<std::vector<double>> matrices;
    for (int m = 0; m < 3; ++m) {
        std::vector<double> M(12);
        for (int i = 0; i < 9; ++i) M[i] = coefficient(gen);
        for (int i = 9; i < 12; ++i) M[i] = offset(gen);
        matrices.push_back(M);
    }
    matrices.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25, 0, -0.25});
    matrices.push_back({1e10, -1e10, 3, 0, 1e-10, 0, -7, 0, 1e300, 0, 0, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    matrices.push_back({nan, 0, 0, 0, inf, 0, 0, 0, -inf, 0, 0, nan});
    return matrices;
}

}  // namespace

// The colour matrix (with and without the table after it) over every output
// depth of B, G, R samples, every pixel count to the vector steps and around
// the chunks, samples over their type's whole range: the same at every level.
TEST(ImageTables, ColourMatrixIsTheSameAtEveryLevel) {
    const auto bytes = RandomSamples<uint8_t>(kMostMatrixPixels * 3, 255, 72);
    const auto words = RandomSamples<uint16_t>(kMostMatrixPixels * 3, 0xFFFF, 73);
    for (const int outputBpp : {24, 17, 25, 27, 30, 36, 42, 48, 60}) {
        const int bits = outputBpp == 24 ? 8 : outputBpp / 3;
        const auto table = RandomSamples<uint16_t>(size_t{1} << bits, 0xFFFF, 74);
        for (const auto& M : Matrices())
            for (const int64_t pixels : MatrixPixelCounts())
                for (const bool withTable : {false, true})
                    ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                        std::vector<uint8_t> data(static_cast<size_t>(pixels) * 6);
                        if (outputBpp == 24)
                            std::memcpy(data.data(), bytes.data(), static_cast<size_t>(pixels) * 3);
                        else
                            std::memcpy(data.data(), words.data(), static_cast<size_t>(pixels) * 6);
                        pixform::ImageTables(pixels, outputBpp, data.data(), M.data(),
                                             withTable ? table.data() : nullptr);
                        return data;
                    })) << "bpp "
                        << outputBpp << " pixels " << pixels << " matrix " << M[0] << (withTable ? " with table" : "");
    }
}

TEST(BandCrew, WithoutThreadsTheCallingThreadDoesEveryBand) {
    pixform::BandCrew crew([](OS_THREAD_ROUTINE, void*, uint8_t) -> OS_THREAD_HANDLE { return nullptr; });
    struct Log {
        std::vector<int> bands;
        pthread_t caller = pthread_self();
        bool allOnCaller = true;
    } log;
    auto fn = [](void* context, int band) {
        auto& l = *static_cast<Log*>(context);
        l.bands.push_back(band);
        l.allOnCaller = l.allOnCaller && pthread_equal(pthread_self(), l.caller);
        return true;
    };
    EXPECT_TRUE(crew.Run(6, fn, &log));
    EXPECT_EQ(log.bands, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(log.allOnCaller);
    EXPECT_EQ(crew.Threads(), 0);
}

TEST(BandCrew, AFailedBandFailsTheRunAfterEveryBandHasFinished) {
    for (auto starter :
         {pixform::BandCrew::Starter{&OS_ThreadCreate},
          pixform::BandCrew::Starter{[](OS_THREAD_ROUTINE, void*, uint8_t) -> OS_THREAD_HANDLE { return nullptr; }}}) {
        pixform::BandCrew crew(starter);
        std::atomic<int> ran{0};
        auto fn = [](void* context, int band) {
            ++*static_cast<std::atomic<int>*>(context);
            return band != 3;
        };
        EXPECT_FALSE(crew.Run(8, fn, &ran));
        EXPECT_EQ(ran.load(), 8);
        ran = 0;
        auto ok = [](void* context, int) {
            ++*static_cast<std::atomic<int>*>(context);
            return true;
        };
        EXPECT_TRUE(crew.Run(8, ok, &ran));  // the crew serves the next run as before
        EXPECT_EQ(ran.load(), 8);
    }
}

TEST(BandedBuild, ABandWithoutMemoryFailsTheCall) {
    // The allocation that comes `skip` allocations into the build fails. A band
    // that cannot get its buffers or its image object fails the call (0); a
    // thread that cannot be started leaves its bands to the others and the
    // image is whole. Never a partial image reported as made.
    BuildArgs a = Args(0, 40, 200, 12, 24);
    a.demosaic = DEMOSAIC_EX;
    a.dnrSigma = 400;
    CORVImage reference;
    const auto expected = Build(reference, a, 1);
    int refused = 0;
    for (long skip = 0; skip < 400; ++skip) {
        CORVImage image;
        Frame f(a, 7);
        int32_t result;
        bool failed;
        {
            qvtest::FailingAllocation fail(skip);
            result = image.ImageBuild(f.a, 5);
            failed = fail.Failed();
        }
        if (result == 1)
            EXPECT_EQ(f.output, expected) << "allocation " << skip << (failed ? " failed" : "");
        else
            EXPECT_TRUE(failed) << "allocation " << skip;
        refused += result == 0;
        if (!failed) break;
    }
    EXPECT_GT(refused, 0);
}

TEST(BandedBuild, SteadyStateAllocatesNothing) {
    BuildArgs a = Args(0, 40, 200, 8, 24);
    a.demosaic = DEMOSAIC_H;
    a.gaussian = 1;
    a.sharpen = 2;
    CORVImage image;
    Frame f(a, 3);
    ASSERT_EQ(image.ImageBuild(f.a, 4), 1);  // the first frame sets up the bands
    for (int frame = 0; frame < 3; ++frame) {
        qvtest::FailingAllocation fail(0);
        EXPECT_EQ(image.ImageBuild(f.a, 4), 1);
        EXPECT_FALSE(fail.Failed()) << "frame " << frame;
    }
}
