// The kernels built for AVX2 give exactly what the baseline kernels give; the
// image object hands its work to the table of the level allowed at the call,
// and its conversions and binning come out the same under every level.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "imagelib/kernels.h"
#include "imagelib/orv_image.h"
#include "imagelib/work_buffer.h"
#include "platform/isa_level.h"
#include "tests/support/isa_levels.h"

namespace {

// The same size, maximum and seed give the same samples on every run, so a failure repeats. Draws
// are made as uint32_t because the standard distribution isn't defined for 8-bit types. The
// narrowing cast keeps each value only while max fits in T.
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
    // A failed ASSERT leaves only this helper, not the test that called it, so the call has to
    // stay the last step of its test.
    const pixform::Kernels& base = pixform::BaseKernels();
    // 67 columns are 64 and 3 more, so rows end in a partial vector block. Binned by 2, 3 and 4
    // the image shrinks to 33x18, 22x12 and 16x9, the remainder being dropped.
    const int w = 67, h = 37;
    const auto m8 = Random<uint8_t>(w * h, 255, 1);
    const auto m16 = Random<uint16_t>(w * h, 4095, 2);
    // Each table keeps its own scratch buffer through all the jobs, so neither can pick up
    // intermediate rows the other left behind.
    pixform::WorkBuffer wa, wb;
    for (int algorithm : {DEMOSAIC_BILINEAR, DEMOSAIC_EX, DEMOSAIC_H})
        for (int format : {IMG_FMT_BGR24, IMG_FMT_XRGB32, IMG_FMT_GREY8, IMG_FMT_BGR48, IMG_FMT_GREY16})
            for (int factor = 1; factor <= 4; ++factor)
                for (int gain : {IMG_GAIN_1, IMG_GAIN_4, IMG_GAIN_CURVE3}) {
                    pixform::ConvertJob job;
                    job.format = format;
                    job.algorithm = algorithm;
                    job.threshold = 50;
                    // Ties the Bayer phase to the factor: factors 1, 2, 3 and 4 run with phases 1,
                    // 2, 3 and 0.
                    job.bayer = factor & 3;
                    job.factor = factor;
                    // The colour formats count the bits of all three channels together, so 24
                    // means 8 a channel, for BGR48 too. GREY16 keeps the 12 bits of the source.
                    job.outputBits = format == IMG_FMT_GREY8 ? 8 : (format == IMG_FMT_GREY16 ? 12 : 24);
                    job.gainMode = gain;
                    job.bits = 12;
                    job.stride = w;
                    job.frameHeight = h;
                    job.outWidth = w / factor;
                    job.outHeight = h / factor;
                    std::vector<uint8_t> table(1024);
                    // The product wraps at 256 (entry 37 holds 259 - 256 = 3), and two entries are
                    // equal only when their indices lie a multiple of 256 apart. A lookup that is
                    // off by one therefore changes the output byte.
                    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
                    job.table = table.data();
                    // Six bytes a source pixel hold the largest result, three 16-bit channels at
                    // factor 1. Both buffers start with the same fill, so bytes that a smaller
                    // output leaves alone compare equal, and a stray write by one table shows.
                    std::vector<uint8_t> a(w * h * 6, 1), b(w * h * 6, 1);
                    job.source = m16.data();
                    job.destination = a.data();
                    ASSERT_TRUE(base.mosaic16(job, wa));
                    job.destination = b.data();
                    ASSERT_TRUE(fast->mosaic16(job, wb));
                    ASSERT_EQ(a, b) << "16-bit algorithm " << algorithm << " format " << format << " f " << factor;
                    // The formats with 16-bit output stop after mosaic16. This skips the grey16
                    // comparison below as well as the 8-bit mosaic.
                    if (format == IMG_FMT_BGR48 || format == IMG_FMT_GREY16) continue;
                    job.source = m8.data();
                    job.destination = a.data();
                    ASSERT_TRUE(base.mosaic8(job, wa));
                    job.destination = b.data();
                    ASSERT_TRUE(fast->mosaic8(job, wb));
                    ASSERT_EQ(a, b) << "8-bit algorithm " << algorithm << " format " << format << " f " << factor;
                    job.source = m16.data();
                    job.destination = a.data();
                    // The raw grey path takes no work buffer and is judged by its bytes alone. The
                    // buffers were equal after the previous comparison, so any difference found
                    // now comes from this step.
                    base.grey16(job);
                    job.destination = b.data();
                    fast->grey16(job);
                    ASSERT_EQ(a, b);
                }
    for (int bpp : {8, 12, 24, 30}) {
        // Three words a pixel are enough for each layout here. At 8 and 24 bits the words are
        // filled completely, since a limit of 1023 would leave every high byte between 0 and 3;
        // the other depths get samples of up to 10 bits.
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
    // The skip returns from the test body, so the null table is never dereferenced.
    if (!fast) GTEST_SKIP() << "AVX2 beyond this process's level";
    ExpectAgreesWithBaseline(fast);
}

TEST(KernelsIsa, Avx512AndBaselineAgree) {
    const pixform::Kernels* fast = pixform::Avx512Kernels();
    if (!fast) GTEST_SKIP() << "AVX-512 (with the byte permutes) beyond this process's level";
    ExpectAgreesWithBaseline(fast);
}

TEST(KernelsIsa, EachCallTakesTheTableOfTheLevelAllowedThen) {
    for (const IsaLevel level : qvtest::RunnableIsaLevels()) {
        // The cap must be alive while both the expected and the active table are asked for, since
        // the level allowed at that moment decides which tables are offered. It ends with each
        // pass of the loop.
        const qvtest::IsaCapScope cap(level);
        const pixform::Kernels* expected = &pixform::BaseKernels();
        if (level != IsaLevel::Baseline) expected = pixform::Avx2Kernels();
        // The AVX-512 kernels need the byte permutes too.
        if (level == IsaLevel::Avx512 && IsaUsable(IsaFeature::Avx512Vbmi)) expected = pixform::Avx512Kernels();
        ASSERT_NE(expected, nullptr) << qvtest::IsaLevelName(level);
        // Compares addresses, not results: the tables are meant to give equal output, so only
        // their identity tells which one was chosen.
        EXPECT_EQ(&pixform::ActiveKernels(), expected) << qvtest::IsaLevelName(level);
    }
}

namespace {

// Every width up to two 64-pixel vector steps and one more.
constexpr int kMostWidth = 2 * 64 + 1;

constexpr int kAllFormats[] = {IMG_FMT_MONO8,   IMG_FMT_MONO16, IMG_FMT_BGR24,  IMG_FMT_XRGB32,
                               IMG_FMT_XRGB32B, IMG_FMT_GREY8,  IMG_FMT_GREY16, IMG_FMT_BGR48};
// Each algorithm, the edge-directed one with thresholds (the argument's second byte).
constexpr int kDemosaics[] = {DEMOSAIC_BILINEAR,      DEMOSAIC_EX,  DEMOSAIC_EX | 40 << 8,
                              DEMOSAIC_EX | 255 << 8, DEMOSAIC_AHD, DEMOSAIC_H};
// The three ways a gain mode goes: the plain shift, a smaller shift with a
// limit, a table (the tone curves' and the user's alike).
constexpr int kGains[] = {IMG_GAIN_1, IMG_GAIN_4, IMG_GAIN_USER_LUT};

// Output bits of a 16-bit conversion that keep what `bits` source bits hold.
int OutputBitsFor(int format, int bits) {
    // For 10-bit samples this gives 10 for the 16-bit grey formats, 30 for BGR48, 24 for the 8-bit
    // colour formats and 8 for the rest.
    switch (format) {
    case IMG_FMT_MONO16:
    case IMG_FMT_GREY16: return bits;
    case IMG_FMT_BGR48: return 3 * bits;
    case IMG_FMT_BGR24:
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: return 24;
    default: return 8;
    }
}

// One conversion through a fresh image object (its user table loaded), as
// the destination's bytes after it with the result in front.
std::vector<uint8_t> ConvertThroughTheImage(CORVImage::ConvertArgs a, bool sixteenBit, bool colourSource,
                                            const std::vector<uint16_t>& lut) {
    // A new object for each call keeps scratch memory or a loaded table from carrying over from
    // one level to the next.
    CORVImage image;
    image.LoadLookupTable(lut.data(), static_cast<int32_t>(lut.size()));
    // Room for the largest format, six bytes a pixel, and 64 bytes more whose fill reveals writes
    // past the image. It also keeps the buffer non-empty when binning leaves no output pixels.
    std::vector<uint8_t> out(static_cast<size_t>(a.outWidth) * a.outHeight * 6 + 64, 0x5A);
    a.destination = out.data();
    // The conversion finishes before the insertion shifts the bytes, and its pointer into the
    // buffer must not be used afterwards. The result is compared along with the bytes rather than
    // asserted, so a refused conversion has to be refused at each level.
    out.insert(out.begin(), static_cast<uint8_t>(image.ImageConvert(a, sixteenBit, colourSource)));
    return out;
}

}  // namespace

// Raw grey and colour sources of every width (with each binning), and
// mosaics of two widths with every demosaic, format, binning, depth and gain:
// the same bytes under every level. Samples span the whole 16-bit range,
// above the stated depth too.
TEST(KernelsIsa, ConversionsThroughTheImageObjectAreTheSameAtEveryLevel) {
    const auto lut = Random<uint16_t>(CORVImage::kLutEntries, 0xFFFF, 21);
    const int height = 9;
    // Three samples a pixel serve the colour sources; raw ones read only the front. The mosaics
    // below, up to 130 wide, need 130 * 9 = 1170 samples of the 3483 here.
    const auto bytes = Random<uint8_t>(static_cast<size_t>(kMostWidth) * height * 3, 255, 22);
    const auto words = Random<uint16_t>(static_cast<size_t>(kMostWidth) * height * 3, 0xFFFF, 23);
    auto args = [&](int format, int width, int binning, bool sixteenBit, int bits) {
        // Relies on the binning constants counting up from 0 for 1x1. Width 67 at 3x3 gives 67 / 3
        // = 22 output columns, and width 1 at 2x2 gives none.
        const int f = binning + 1;
        CORVImage::ConvertArgs a{};
        a.format = format;
        a.binning = binning;
        a.outputBits = OutputBitsFor(format, bits);
        a.width = width;
        a.height = height;
        a.outWidth = width / f;
        a.outHeight = height / f;
        a.source = sixteenBit ? static_cast<const void*>(words.data()) : static_cast<const void*>(bytes.data());
        a.bits = bits;
        return a;
    };
    for (int width = 1; width <= kMostWidth; ++width)
        for (const int format : kAllFormats)
            for (int binning = BINNING_1x1; binning <= BINNING_4x4; ++binning)
                for (const bool colourSource : {false, true}) {
                    // Raw grey and colour sources; the mosaics below.
                    if (!colourSource && format != IMG_FMT_MONO8 && format != IMG_FMT_MONO16) continue;
                    const std::string what = "width " + std::to_string(width) + " format " + std::to_string(format) +
                                             " binning " + std::to_string(binning) +
                                             (colourSource ? " colour source" : " raw");
                    // 8-bit sources are tried only with the formats of 8-bit output; the 16-bit
                    // sources below go through all formats the loop lets pass.
                    if (format != IMG_FMT_MONO16 && format != IMG_FMT_GREY16 && format != IMG_FMT_BGR48) {
                        ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                            return ConvertThroughTheImage(args(format, width, binning, false, 8), false, colourSource,
                                                          lut);
                        })) << what
                            << " 8-bit";
                    }
                    for (const int bits : {10, 16})
                        for (const int gain : kGains) {
                            CORVImage::ConvertArgs a = args(format, width, binning, true, bits);
                            a.gainMode = gain;
                            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                                return ConvertThroughTheImage(a, true, colourSource, lut);
                            })) << what
                                << " " << bits << "-bit gain " << gain;
                        }
                }
    // One width just above a 64-pixel step and one just above two.
    for (const int width : {67, 130})
        for (const int format : kAllFormats)
            for (int binning = BINNING_1x1; binning <= BINNING_4x4; ++binning)
                for (const int demosaic : kDemosaics)
                    for (int bayer = BAYER_GRBG; bayer <= BAYER_GBRG; ++bayer) {
                        const std::string what = "mosaic width " + std::to_string(width) + " format " +
                                                 std::to_string(format) + " binning " + std::to_string(binning) +
                                                 " demosaic " + std::to_string(demosaic) + " Bayer " +
                                                 std::to_string(bayer);
                        CORVImage::ConvertArgs a = args(format, width, binning, false, 8);
                        a.demosaic = demosaic;
                        a.bayer = bayer;
                        a.x0 = bayer & 1;  // an odd region origin folds into the phase
                        // Keeps the shifted region inside the frame. At width 67 unbinned, origin
                        // 1 with 67 columns would end at column 68; with 66 it ends at 67. When
                        // binning, one output pixel less frees a whole block of source columns,
                        // which is more than enough.
                        a.outWidth -= a.x0;
                        ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                            return ConvertThroughTheImage(a, false, false, lut);
                        })) << what
                            << " 8-bit";
                        for (const int bits : {10, 12, 16})
                            for (const int gain : kGains) {
                                // Built anew because source, depth and output bits differ from the
                                // 8-bit case; phase, origin and the reduced width must be copied
                                // from it to stay consistent with each other.
                                CORVImage::ConvertArgs b = args(format, width, binning, true, bits);
                                b.demosaic = a.demosaic;
                                b.bayer = a.bayer;
                                b.x0 = a.x0;
                                b.outWidth = a.outWidth;
                                b.gainMode = gain;
                                ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                                    return ConvertThroughTheImage(b, true, false, lut);
                                })) << what
                                    << " " << bits << "-bit gain " << gain;
                            }
                    }
}

// Whole-image binning of every layout, width and factor.
TEST(KernelsIsa, BinningThroughTheImageObjectIsTheSameAtEveryLevel) {
    const int height = 9;
    // Twelve bytes a pixel, twice what the deepest layout, 48 bits, reads. Every width and layout
    // takes its image from the front of the same buffer.
    const auto words = Random<uint16_t>(static_cast<size_t>(kMostWidth) * height * 6, 0xFFFF, 31);
    for (const int bpp : {8, 10, 16, 24, 30, 32, 48})
        for (int width = 1; width <= kMostWidth; ++width)
            for (int binning = BINNING_1x1; binning <= BINNING_4x4; ++binning)
                ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                    CORVImage image;
                    // Sized for 48-bit pixels at 1x1, so the smaller layouts and higher factors
                    // leave a longer filled tail, which is compared as well.
                    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 6 + 64, 0x5A);
                    image.ImageBinning(width, height, bpp, words.data(), out.data(), binning);
                    return out;
                })) << "bpp "
                    << bpp << " width " << width << " binning " << binning;
}
