// The vector kernels against the plain ones, on the widths, phases, strides and
// sample values where vector blocks, their partial ends and the exact
// luminance's rare cases come into play; and the luminance over every input.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "imagelib/kernels.h"
#include "imagelib/work_buffer.h"
#include "tests/imagelib/grey_sink_probe.h"

namespace {

// Samples of a frame: random over the whole range, from a few values (so that
// pixels of equal or related channels come up often), or uniform.
enum class Fill { Random, FewValues, Uniform };

template <class T>
std::vector<T> Frame(size_t n, uint32_t max, Fill fill, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> any(0, max);
    const uint32_t few[] = {0, 1, max / 3, max / 2, max - 1, max};
    std::uniform_int_distribution<size_t> pick(0, std::size(few) - 1);
    std::vector<T> v(n);
    for (auto& s : v) {
        switch (fill) {
        case Fill::Random: s = static_cast<T>(any(gen)); break;
        case Fill::FewValues: s = static_cast<T>(few[pick(gen)]); break;
        case Fill::Uniform: s = static_cast<T>(max / 2 + 1); break;
        }
    }
    return v;
}

const char* FillName(Fill f) {
    return f == Fill::Random ? "random" : (f == Fill::FewValues ? "few values" : "uniform");
}

struct Geometry {
    int64_t w, h;
};
// Widths around the 16-, 32- and 64-column blocks, and narrower than one block.
constexpr Geometry kGeometries[] = {{2, 2},  {3, 5},   {5, 3},   {15, 4},  {16, 3},  {17, 6}, {31, 4},
                                    {32, 3}, {33, 5},  {34, 4},  {63, 3},  {64, 5},  {65, 4}, {66, 3},
                                    {97, 6}, {127, 3}, {128, 4}, {129, 3}, {130, 4}, {193, 3}};

constexpr int kFormats[] = {IMG_FMT_BGR24, IMG_FMT_XRGB32, IMG_FMT_GREY8, IMG_FMT_BGR48, IMG_FMT_GREY16};

// The AVX2 kernels against the plain ones; Avx512VectorKernels below puts the
// AVX-512 kernels in their place.
class VectorKernels : public ::testing::Test {
protected:
    virtual const pixform::Kernels* Vector() const { return pixform::Avx2Kernels(); }

    void SetUp() override {
        fast_ = Vector();
        if (!fast_) GTEST_SKIP() << "instruction set beyond this process's level";
    }

    void DemosaicOfEveryWidthPhaseAndStride();
    void SixteenBitShiftsGainsAndTables();

    // Demosaics the region (x0, 0, w, h) of a frame `pad` columns wider with
    // both tables and compares every byte of the destination.
    template <class T>
    void Compare(const pixform::ConvertJob& proto, const std::vector<T>& frame, int64_t x0, const std::string& what) {
        pixform::ConvertJob job = proto;
        job.source = frame.data() + x0;
        const size_t bytes = static_cast<size_t>(job.outWidth * job.outHeight) * 6 + 64;
        std::vector<uint8_t> a(bytes, 0x5A), b(bytes, 0x5A);
        job.destination = a.data();
        const bool sixteen = sizeof(T) == 2;
        ASSERT_TRUE((sixteen ? base_.mosaic16 : base_.mosaic8)(job, workA_));
        job.destination = b.data();
        ASSERT_TRUE((sixteen ? fast_->mosaic16 : fast_->mosaic8)(job, workB_));
        size_t i = 0;
        while (i < bytes && a[i] == b[i]) ++i;
        ASSERT_EQ(i, bytes) << what << ": byte " << i << " plain " << +a[i] << " vector " << +b[i];
    }

    const pixform::Kernels& base_ = pixform::BaseKernels();
    const pixform::Kernels* fast_ = nullptr;
    pixform::WorkBuffer workA_, workB_;
};

class Avx512VectorKernels : public VectorKernels {
protected:
    const pixform::Kernels* Vector() const override { return pixform::Avx512Kernels(); }
};

void VectorKernels::DemosaicOfEveryWidthPhaseAndStride() {
    for (const auto g : kGeometries)
        for (Fill fill : {Fill::Random, Fill::FewValues, Fill::Uniform})
            for (int64_t x0 : {0, 3}) {
                const int64_t stride = g.w + 5;  // the region inside a wider frame
                const auto m8 = Frame<uint8_t>(static_cast<size_t>(stride * g.h), 255, fill, 7);
                const auto m12 = Frame<uint16_t>(static_cast<size_t>(stride * g.h), 4095, fill, 8);
                const auto m16 = Frame<uint16_t>(static_cast<size_t>(stride * g.h), 65535, fill, 9);
                for (int algorithm : {DEMOSAIC_BILINEAR, DEMOSAIC_EX, DEMOSAIC_H})
                    for (int bayer = 0; bayer < 4; ++bayer)
                        for (int threshold : {0, 40, 255}) {
                            if (algorithm != DEMOSAIC_EX && threshold != 40) continue;
                            for (int format : kFormats)
                                for (int factor : {1, 2}) {
                                    if (g.w < 2 * factor || g.h < 2 * factor) continue;
                                    pixform::ConvertJob job;
                                    job.format = format;
                                    job.algorithm = algorithm;
                                    job.threshold = threshold;
                                    job.bayer = bayer;
                                    job.factor = factor;
                                    job.stride = stride;
                                    job.frameHeight = g.h;
                                    job.outWidth = g.w / factor;
                                    job.outHeight = g.h / factor;
                                    const std::string what =
                                        "algorithm " + std::to_string(algorithm) + " bayer " + std::to_string(bayer) +
                                        " t " + std::to_string(threshold) + " format " + std::to_string(format) +
                                        " f " + std::to_string(factor) + " " + std::to_string(g.w) + "x" +
                                        std::to_string(g.h) + " x0 " + std::to_string(x0) + " " + FillName(fill);
                                    if (format != IMG_FMT_BGR48 && format != IMG_FMT_GREY16)
                                        Compare(job, m8, x0, what + " 8-bit");
                                    // 12-bit samples, and samples using all 16 bits
                                    // with outputs that keep them all.
                                    job.bits = 12;
                                    job.gainMode = IMG_GAIN_1;
                                    job.outputBits =
                                        format == IMG_FMT_GREY8
                                            ? 8
                                            : (format == IMG_FMT_GREY16 ? 12 : (format == IMG_FMT_BGR48 ? 36 : 24));
                                    Compare(job, m12, x0, what + " 12-bit");
                                    job.bits = 16;
                                    job.outputBits =
                                        format == IMG_FMT_GREY8
                                            ? 8
                                            : (format == IMG_FMT_GREY16 ? 16 : (format == IMG_FMT_BGR48 ? 48 : 24));
                                    Compare(job, m16, x0, what + " 16-bit");
                                }
                        }
            }
}

void VectorKernels::SixteenBitShiftsGainsAndTables() {
    const int64_t w = 70, h = 5;
    const auto m = Frame<uint16_t>(static_cast<size_t>(w * h), 65535, Fill::Random, 11);
    std::vector<uint8_t> table(1024);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 + 5);
    for (int algorithm : {DEMOSAIC_BILINEAR, DEMOSAIC_EX})
        for (int format : {IMG_FMT_BGR24, IMG_FMT_BGR48})
            for (int gain : {IMG_GAIN_1, IMG_GAIN_2, IMG_GAIN_4, IMG_GAIN_CURVE3, IMG_GAIN_USER_LUT})
                for (int bits : {10, 12, 14, 16})
                    for (int channelBits : {8, 10, 12, 16}) {
                        pixform::ConvertJob job;
                        job.format = format;
                        job.algorithm = algorithm;
                        job.threshold = 30;
                        job.bayer = 1;
                        job.factor = 1;
                        job.bits = bits;
                        job.gainMode = gain;
                        job.outputBits = 3 * channelBits;  // above the source bits: a shift up
                        job.stride = w;
                        job.frameHeight = h;
                        job.outWidth = w;
                        job.outHeight = h;
                        job.table = table.data();
                        Compare(job, m, 0,
                                "algorithm " + std::to_string(algorithm) + " format " + std::to_string(format) +
                                    " gain " + std::to_string(gain) + " bits " + std::to_string(bits) + " channel " +
                                    std::to_string(channelBits));
                    }
}

TEST_F(VectorKernels, DemosaicOfEveryWidthPhaseAndStrideAgrees) { DemosaicOfEveryWidthPhaseAndStride(); }
TEST_F(VectorKernels, SixteenBitShiftsGainsAndTablesAgree) { SixteenBitShiftsGainsAndTables(); }
TEST_F(Avx512VectorKernels, DemosaicOfEveryWidthPhaseAndStrideAgrees) { DemosaicOfEveryWidthPhaseAndStride(); }
TEST_F(Avx512VectorKernels, SixteenBitShiftsGainsAndTablesAgree) { SixteenBitShiftsGainsAndTables(); }

// The luminance as the conversions define it: double precision, summed R, G,
// B, truncated.
uint8_t DoubleLuminance(uint32_t b, uint32_t g, uint32_t r) {
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return static_cast<uint8_t>(static_cast<uint32_t>(y));
}

// The grey made while demosaicing (from the channels in pairs of columns)
// equals the double formula for every 8-bit B, G, R combination.
TEST(Luminance, DemosaicGreyOfEveryEightBitPixelMatchesTheDoubleFormula) {
    if (!pixform::Avx2Kernels()) GTEST_SKIP() << "AVX2 beyond this process's level";
    EXPECT_EQ(pixform::avx2_probe::GreySinkMismatches(&DoubleLuminance), 0u);
}

// The same for the grey of the rows made 64 columns at a time.
TEST(Luminance, WideDemosaicGreyOfEveryEightBitPixelMatchesTheDoubleFormula) {
    if (!pixform::Avx512Kernels()) GTEST_SKIP() << "AVX-512 (with the byte permutes) beyond this process's level";
    EXPECT_EQ(pixform::avx512_probe::GreySinkMismatches(&DoubleLuminance), 0u);
}

// Every 8-bit B, G, R combination once, as a 4096 x 4096 colour image: grey
// from each table equals the double formula truncated, summed R, G, B.
TEST(Luminance, EveryEightBitPixelMatchesTheDoubleFormula) {
    const int64_t w = 4096, h = 4096;
    std::vector<uint8_t> image(static_cast<size_t>(w * h) * 3);
    std::vector<uint8_t> expected(static_cast<size_t>(w * h));
    for (uint32_t i = 0; i < (1u << 24); ++i) {
        const uint32_t b = i & 0xFF, g = (i >> 8) & 0xFF, r = i >> 16;
        image[3 * i] = static_cast<uint8_t>(b);
        image[3 * i + 1] = static_cast<uint8_t>(g);
        image[3 * i + 2] = static_cast<uint8_t>(r);
        expected[i] = DoubleLuminance(b, g, r);
    }
    std::vector<const pixform::Kernels*> tables = {&pixform::BaseKernels()};
    if (pixform::Avx2Kernels()) tables.push_back(pixform::Avx2Kernels());
    if (pixform::Avx512Kernels()) tables.push_back(pixform::Avx512Kernels());
    for (const pixform::Kernels* k : tables) {
        pixform::ConvertJob job;
        job.format = IMG_FMT_GREY8;
        job.factor = 1;
        job.outWidth = w;
        job.outHeight = h;
        job.source = image.data();
        std::vector<uint8_t> grey(expected.size(), 0);
        job.destination = grey.data();
        k->colour8(job);
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < grey.size(); ++i)
            if (grey[i] != expected[i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << (k == &pixform::BaseKernels() ? "plain"
                                                              : (k == pixform::Avx2Kernels() ? "AVX2" : "AVX-512"))
                             << " kernels, first at B " << (first & 0xFF) << " G " << ((first >> 8) & 0xFF) << " R "
                             << (first >> 16);
    }
}

}  // namespace
