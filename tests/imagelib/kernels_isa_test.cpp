// The kernels built for AVX2 give exactly what the baseline kernels give.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "imagelib/kernels.h"
#include "imagelib/work_buffer.h"

namespace {

template <class T>
std::vector<T> Random(size_t n, uint32_t max, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> d(0, max);
    std::vector<T> v(n);
    for (auto& s : v) s = static_cast<T>(d(gen));
    return v;
}

// Every conversion and binning of the vector kernels `fast` against the baseline.
void ExpectAgreesWithBaseline(const pixform::Kernels* fast) {
    const pixform::Kernels& base = pixform::BaseKernels();
    const int w = 67, h = 37;
    const auto m8 = Random<uint8_t>(w * h, 255, 1);
    const auto m16 = Random<uint16_t>(w * h, 4095, 2);
    pixform::WorkBuffer wa, wb;
    for (int algorithm : {DEMOSAIC_BILINEAR, DEMOSAIC_EX, DEMOSAIC_H})
        for (int format : {IMG_FMT_BGR24, IMG_FMT_XRGB32, IMG_FMT_GREY8, IMG_FMT_BGR48, IMG_FMT_GREY16})
            for (int factor = 1; factor <= 4; ++factor)
                for (int gain : {IMG_GAIN_1, IMG_GAIN_4, IMG_GAIN_CURVE3}) {
                    pixform::ConvertJob job;
                    job.format = format;
                    job.algorithm = algorithm;
                    job.threshold = 50;
                    job.bayer = factor & 3;
                    job.factor = factor;
                    job.outputBits = format == IMG_FMT_GREY8 ? 8 : (format == IMG_FMT_GREY16 ? 12 : 24);
                    job.gainMode = gain;
                    job.bits = 12;
                    job.stride = w;
                    job.frameHeight = h;
                    job.outWidth = w / factor;
                    job.outHeight = h / factor;
                    std::vector<uint8_t> table(1024);
                    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
                    job.table = table.data();
                    std::vector<uint8_t> a(w * h * 6, 1), b(w * h * 6, 1);
                    job.source = m16.data();
                    job.destination = a.data();
                    ASSERT_TRUE(base.mosaic16(job, wa));
                    job.destination = b.data();
                    ASSERT_TRUE(fast->mosaic16(job, wb));
                    ASSERT_EQ(a, b) << "16-bit algorithm " << algorithm << " format " << format << " f " << factor;
                    if (format == IMG_FMT_BGR48 || format == IMG_FMT_GREY16) continue;
                    job.source = m8.data();
                    job.destination = a.data();
                    ASSERT_TRUE(base.mosaic8(job, wa));
                    job.destination = b.data();
                    ASSERT_TRUE(fast->mosaic8(job, wb));
                    ASSERT_EQ(a, b) << "8-bit algorithm " << algorithm << " format " << format << " f " << factor;
                    job.source = m16.data();
                    job.destination = a.data();
                    base.grey16(job);
                    job.destination = b.data();
                    fast->grey16(job);
                    ASSERT_EQ(a, b);
                }
    for (int bpp : {8, 12, 24, 30}) {
        const auto src = Random<uint16_t>(w * h * 3, bpp == 8 || bpp == 24 ? 0xFFFF : 1023, 3);
        for (int factor = 1; factor <= 4; ++factor) {
            std::vector<uint8_t> a(w * h * 6, 1), b(w * h * 6, 1);
            pixform::BinJob job{bpp, factor, w, h, src.data(), a.data()};
            base.binning(job);
            job.destination = b.data();
            fast->binning(job);
            ASSERT_EQ(a, b) << "bpp " << bpp << " factor " << factor;
        }
    }
}

}  // namespace

TEST(KernelsIsa, Avx2AndBaselineAgree) {
    const pixform::Kernels* fast = pixform::Avx2Kernels();
    if (!fast) GTEST_SKIP() << "no AVX2 on this processor";
    ExpectAgreesWithBaseline(fast);
}

TEST(KernelsIsa, Avx512AndBaselineAgree) {
    const pixform::Kernels* fast = pixform::Avx512Kernels();
    if (!fast) GTEST_SKIP() << "no AVX-512 on this processor";
    ExpectAgreesWithBaseline(fast);
}
