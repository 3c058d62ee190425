// Colour sharpening.
//
// Names: T the sample type; yu, ym, yd the weighted brightness (samples
// 1 : 2 : 1, / 4) of a chunk's columns in the rows above, at and below (u, m,
// d); lap the Laplacian of the brightness / 8 and m8 the same limited to half;
// dd the response left after coring, a the offset it gives; top and half the
// sample maximum and half of it; r a row, c0 a chunk's first column, x a
// column of the chunk, k a sample of a pixel.
//
// A pixel the coring leaves alone is written with its own value: the
// destination holds the source already, so the image is the same.
//
// Legend: p a pixel and y a row's brightness values; n the columns of a chunk
// from column c0; m the source row, o the output row and v an output sample;
// a the response's gain before it is held to half the range.
#include "imagelib/sharpen_color.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/isa_level.h"

namespace {

constexpr int kSamples = 3;         // B, G, R
constexpr int kLaplacianShift = 3;  // one more than the grey filter's: y is already an average
constexpr int kGainShift = 2;       // strength table values are quarters

template <class T>
int32_t Brightness(const T* p) {
    return (int32_t{p[0]} + 2 * int32_t{p[1]} + int32_t{p[2]}) >> 2;
}

// Columns a row takes at a time: their brightness, then their offsets, then
// the samples, each a loop the compiler can vectorise.
constexpr int kChunk = 256;
constexpr int32_t kLargestResponse = 1 << 24;

// Inlined into the build of each instruction-set level (Sharpen below).
template <class T>
QV_ISA_BODY inline void SharpenLoops(int strength, int threshold, const T* source, T* destination, int width,
                                     int height, int pixelDepth) {
    if (height < 3 || width < 3) return;
    const int bits = pixelDepth / kSamples;
    const int32_t top = bits >= 31 ? INT32_MAX : static_cast<int32_t>((int64_t{1} << bits) - 1);
    const int32_t half = top >> 1;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(width) * kSamples;
    int32_t rowsY[3][kChunk + 2], offset[kChunk];
    // A chunk of columns at a time, down the image: each row's brightness is
    // made once and kept while it is the row above, at and below.
    for (int c0 = 1; c0 < width - 1; c0 += kChunk) {
        const int n = width - 1 - c0 < kChunk ? width - 1 - c0 : kChunk;
        auto brightness = [&](int row, int32_t* y) {
            const T* p = source + row * stride + static_cast<ptrdiff_t>(c0 - 1) * kSamples;
            for (int x = 0; x < n + 2; ++x) y[x] = Brightness(p + x * kSamples);
        };
        int32_t* yu = rowsY[0];
        int32_t* ym = rowsY[1];
        int32_t* yd = rowsY[2];
        brightness(0, yu);
        brightness(1, ym);
        for (int r = 1; r < height - 1; ++r) {
            brightness(r + 1, yd);
            const T* m = source + r * stride;
            T* out = destination + r * stride;
            for (int x = 0; x < n; ++x) {
                const int32_t around =
                    yu[x] + yu[x + 1] + yu[x + 2] + ym[x] + ym[x + 2] + yd[x] + yd[x + 1] + yd[x + 2];
                const int32_t lap = (8 * ym[x + 1] - around) >> kLaplacianShift;
                const bool beyond = lap < -half || lap > half;
                const int32_t m8 = lap < -half ? -half : (lap > half ? half : lap);
                const int32_t dd = (beyond ? half : (m8 < 0 ? -m8 : m8)) - threshold;
                // Beyond 2^24 the offset is half whatever the strength: the product stays in 32 bits.
                const int32_t a = (strength * (dd < kLargestResponse ? dd : kLargestResponse)) >> kGainShift;
                const int32_t up = a < half ? a : half, down = -a > -half ? -a : -half;
                // A pixel whose response the coring takes keeps its value: offset 0.
                offset[x] = dd < 1 ? 0 : (m8 >= 1 ? up : down);
            }
            const T* in = m + static_cast<ptrdiff_t>(c0) * kSamples;
            T* o = out + static_cast<ptrdiff_t>(c0) * kSamples;
            for (int x = 0; x < n; ++x)
                for (int k = 0; k < kSamples; ++k) {
                    int32_t v = int32_t{in[x * kSamples + k]} + offset[x];
                    v = v < 0 ? 0 : (v > top ? top : v);
                    o[x * kSamples + k] = static_cast<T>(v);
                }
            int32_t* first = yu;
            yu = ym;
            ym = yd;
            yd = first;
        }
    }
}

// A threshold beyond 2^24 either way leaves every response above 2^24, where
// the offset is half whatever the strength, or below 0, where it is 0 (the
// Laplacian of 16-bit samples stays far below 2^24): held there, the pixels
// come out as before, and the response and its product stay in 32 bits.
// The strength is a gain of the sharpening's level table, 0 to 8: one beyond
// it is taken as the nearest, which keeps its product with a response of up
// to 2^24 within 32 bits.
constexpr int kStrongestGain = 8;

template <class T>
void Sharpen(int strength, int threshold, const T* source, T* destination, int width, int height, int pixelDepth) {
    const int held = std::clamp(threshold, -kLargestResponse, kLargestResponse);
    const int gain = std::clamp(strength, 0, kStrongestGain);
    RunIsaBuild([&]() QV_ISA_BODY { SharpenLoops(gain, held, source, destination, width, height, pixelDepth); });
}

}  // namespace

void SharpenColor(int strength, int threshold, const uint8_t* source, uint8_t* destination, int width, int height,
                  int pixelDepth) {
    Sharpen(strength, threshold, source, destination, width, height, pixelDepth);
}

void SharpenColor(int strength, int threshold, const uint16_t* source, uint16_t* destination, int width, int height,
                  int pixelDepth) {
    Sharpen(strength, threshold, source, destination, width, height, pixelDepth);
}
