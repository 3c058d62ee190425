// ImgBuild through the library's interface, on frames small enough to work out
// by hand.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

int32_t Build(HIMG h, int mode, int width, int height, int inputBits, const void* input, void* work, void* output,
              int colour, int outputBpp, int gaussian, const uint16_t* table, const double* matrix) {
    return ImgBuild(h, mode, width, height, inputBits, input, work, output, colour, BAYER_GRBG, DEMOSAIC_BILINEAR,
                    IMG_GAIN_1, 0, outputBpp, 0, gaussian, 0, 0, table, matrix);
}

}  // namespace

TEST(ImgBuild, CopyModeThenMatrixAndTable) {
    // Mode 3 copies width x height x 3 bytes, then the matrix: (10, 20, 30)
    // gives B 5 + 5 + 25.5, G 30, R below 0; (200, 250, 240) gives B 188, G
    // 375 (255), R 14.5.
    const double M[12] = {0.5, 0.25, 0, 0, 1.5, 0, 0.1, 0.2, 0.3, 0.1, 0, -0.5};
    const std::vector<uint8_t> in = {10, 20, 30, 200, 250, 240};
    std::vector<uint8_t> work(6, 0), out(6, 0);
    ImageHandle h;
    EXPECT_EQ(Build(h.get(), 3, 2, 1, 8, in.data(), work.data(), out.data(), 1, 24, 0, nullptr, M), 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{35, 30, 0, 188, 255, 14}));
}

TEST(ImgBuild, FiltersOnlyForGreySensorsOrColourOutput) {
    // A bright spot copied (mode 3) at 8 bits with the Gaussian set: a colour
    // sensor's grey output is left as copied; a grey sensor's is smoothed (85
    // in the middle), in one band on the caller's work buffer.
    std::vector<uint8_t> in(25, 0);
    in[12] = 255;
    ImageHandle h;
    std::vector<uint8_t> work(25, 0), out(25, 0);
    EXPECT_EQ(Build(h.get(), 3, 5, 5, 8, in.data(), work.data(), out.data(), 1, 8, 1, nullptr, nullptr), 1);
    EXPECT_EQ(out, in);
    EXPECT_EQ(work, std::vector<uint8_t>(25, 0));
    EXPECT_EQ(Build(h.get(), 3, 5, 5, 8, in.data(), work.data(), out.data(), 0, 8, 1, nullptr, nullptr), 1);
    EXPECT_EQ(out[12], 85);
    EXPECT_EQ(out[11], 21);
    EXPECT_EQ(work, in);  // the copy the Gaussian read
}

TEST(ImgBuild, GreyOutputThroughTheTableAt16Bits) {
    // 12-bit samples converted to 12-bit grey (a shift of 0) and looked up in a
    // table of 4096 entries.
    const std::vector<uint16_t> in = {0, 1, 4094, 4095};
    std::vector<uint16_t> table(4096);
    for (int i = 0; i < 4096; ++i) table[i] = static_cast<uint16_t>(4095 - i);
    std::vector<uint16_t> work(4, 0), out(4, 0);
    ImageHandle h;
    EXPECT_EQ(ImgBuild(h.get(), 0, 2, 2, 12, in.data(), work.data(), out.data(), 0, BAYER_GRBG, DEMOSAIC_BILINEAR,
                       IMG_GAIN_1, 0, 12, 0, 0, 0, 0, table.data(), nullptr),
              1);
    EXPECT_EQ(out, (std::vector<uint16_t>{4095, 4094, 1, 0}));
}
