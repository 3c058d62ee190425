// Binning of B, G, R bytes by every kernel table this processor runs, whole
// images and the colour conversions' output rows, against the rule written
// plainly: the vector kernels take the row as one row of bytes, and each odd
// width ends their steps at another place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "bgr_binning_reference.h"
#include "image_fixture.h"
#include "imagelib/kernels.h"

namespace {

struct KernelTable {
    const char* name;
    const pixform::Kernels* kernels;
};

std::vector<KernelTable> RunnableTables() {
    std::vector<KernelTable> tables = {{"baseline", &pixform::BaseKernels()}};
    if (pixform::Avx2Kernels()) tables.push_back({"AVX2", pixform::Avx2Kernels()});
    if (pixform::Avx512Kernels()) tables.push_back({"AVX-512", pixform::Avx512Kernels()});
    return tables;
}

struct BgrImage {
    int w, h;
};

// Every width from 1 to 37, then widths whose rows end a few pixels after one
// or more whole vector steps, and frame widths; odd heights throughout.
std::vector<BgrImage> OddSizes() {
    std::vector<BgrImage> sizes;
    for (int w = 1; w <= 37; ++w) sizes.push_back({w, w % 4 == 1 ? 9 : 5});
    for (int w : {43, 47, 85, 89, 127, 169, 255, 1921, 4097}) sizes.push_back({w, 7});
    sizes.push_back({1281, 65});
    return sizes;
}

// Full-range bytes (block sums over 255 limited), and bytes below 128, whose
// 2 x 2 and 4 x 4 results never reach the limit.
constexpr uint32_t kSampleRanges[] = {255, 127};

// Whole images as ImgBinning bins 24-bit ones, every factor (1 copies).
TEST(BgrBinning, WholeImagesOfOddSizesMatchThePlainRule) {
    for (const KernelTable& table : RunnableTables())
        for (const BgrImage size : OddSizes())
            for (uint32_t range : kSampleRanges) {
                const auto image = RandomSamples<uint8_t>(static_cast<size_t>(size.w) * size.h * 3, range,
                                                          static_cast<uint32_t>(size.w * 31 + size.h + range));
                for (int f = 1; f <= 4; ++f) {
                    if (size.w < f || size.h < f) continue;
                    // Exact sizes: a kernel reading or writing past either shows under the sanitizers.
                    std::vector<uint8_t> out(static_cast<size_t>(size.w / f) * (size.h / f) * 3);
                    table.kernels->binning({24, f, size.w, size.h, image.data(), out.data()});
                    ASSERT_EQ(out, ReferenceBgrBinning(image, size.w, size.h, f))
                        << table.name << ' ' << size.w << 'x' << size.h << " factor " << f << " samples to " << range;
                }
            }
}

// A B, G, R source converted to B, G, R bytes with binning: the same rows,
// made by the output stage of the conversions.
TEST(BgrBinning, ConversionOutputRowsMatchThePlainRule) {
    for (const KernelTable& table : RunnableTables())
        for (const BgrImage size : OddSizes())
            for (int f = 2; f <= 4; ++f) {
                const int outW = size.w / f + 1, outH = size.h / f + 1;  // sources of whole blocks
                const int w = outW * f, h = outH * f;
                const auto image =
                    RandomSamples<uint8_t>(static_cast<size_t>(w) * h * 3, 255, static_cast<uint32_t>(w * 17 + h + f));
                std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 3);
                pixform::ConvertJob job;
                job.format = IMG_FMT_BGR24;
                job.factor = f;
                job.outWidth = outW;
                job.outHeight = outH;
                job.source = image.data();
                job.destination = out.data();
                table.kernels->colour8(job);
                ASSERT_EQ(out, ReferenceBgrBinning(image, w, h, f))
                    << table.name << ' ' << w << 'x' << h << " factor " << f;
            }
}

}  // namespace
