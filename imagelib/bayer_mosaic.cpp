#include "imagelib/bayer_mosaic.h"

#include <cstddef>

namespace {

// Channel (0 B, 1 G, 2 R) at (even row, even column), (even, odd), (odd, even), (odd, odd), per code.
constexpr uint8_t kChannelAt[4][4] = {
    {1, 2, 0, 1},  // G R / B G
    {0, 1, 1, 2},  // B G / G R
    {2, 1, 1, 0},  // R G / G B
    {1, 0, 2, 1},  // G B / R G
};
constexpr uint8_t kUnknownCode[4] = {0, 0, 0, 0};
constexpr int32_t kWordsAbove = 24;

template <typename Sample>
void TakeSamples(int32_t width, int32_t height, const uint8_t (&channel)[4], const Sample* bgr, Sample* mosaic) {
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t c = channel[(y & 1) * 2 + (x & 1)];
            mosaic[row + size_t(x)] = bgr[3 * (row + size_t(x)) + c];
        }
    }
}

}  // namespace

void RGBToBayer(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bayer, const uint8_t* bgr,
                uint8_t* mosaic) {
    const uint8_t(&channel)[4] = bayer >= 0 && bayer < 4 ? kChannelAt[bayer] : kUnknownCode;
    if (bitsPerPixel > kWordsAbove)
        TakeSamples(width, height, channel, reinterpret_cast<const uint16_t*>(bgr),
                    reinterpret_cast<uint16_t*>(mosaic));
    else
        TakeSamples(width, height, channel, bgr, mosaic);
}
