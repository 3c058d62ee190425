// Colour sharpening.
//
// Names: T the sample type; yu, ym, yd the weighted brightness (samples
// 1 : 2 : 1, / 4) of the window's three columns in the rows above, at and
// below (u, m, d); m8 the window's Laplacian / 8, dd the response left after
// coring, a the offset added; top and half the sample maximum and half of it;
// r and c a row and a column.
#include "imaging/filters/sharpen_color.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr int kSamples = 3;         // B, G, R
constexpr int kLaplacianShift = 3;  // one more than the grey filter's: y is already an average
constexpr int kGainShift = 2;       // strength table values are quarters

template <class T>
int32_t Brightness(const T* p) {
    return (int32_t{p[0]} + 2 * int32_t{p[1]} + int32_t{p[2]}) >> 2;
}

template <class T>
void Sharpen(int strength, int threshold, const T* source, T* destination, int width, int height, int pixelDepth) {
    if (height < 3 || width < 3) return;
    const int bits = pixelDepth / kSamples;
    const int32_t top = bits >= 31 ? INT32_MAX : static_cast<int32_t>((int64_t{1} << bits) - 1);
    const int32_t half = top >> 1;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(width) * kSamples;
    for (int r = 1; r < height - 1; ++r) {
        const T* u = source + (r - 1) * stride;
        const T* m = source + r * stride;
        const T* d = source + (r + 1) * stride;
        T* out = destination + r * stride;
        // The brightness of the window's three columns, slid one column on per pixel.
        int32_t yu[3], ym[3], yd[3];
        for (int k = 0; k < 2; ++k) {
            yu[k + 1] = Brightness(u + k * kSamples);
            ym[k + 1] = Brightness(m + k * kSamples);
            yd[k + 1] = Brightness(d + k * kSamples);
        }
        for (int c = 1; c < width - 1; ++c) {
            yu[0] = yu[1], yu[1] = yu[2], yu[2] = Brightness(u + (c + 1) * kSamples);
            ym[0] = ym[1], ym[1] = ym[2], ym[2] = Brightness(m + (c + 1) * kSamples);
            yd[0] = yd[1], yd[1] = yd[2], yd[2] = Brightness(d + (c + 1) * kSamples);
            const int32_t around = yu[0] + yu[1] + yu[2] + ym[0] + ym[2] + yd[0] + yd[1] + yd[2];
            int32_t m8 = (8 * ym[1] - around) >> kLaplacianShift;
            int32_t dd;
            if (m8 < -half) {
                m8 = -half;
                dd = half - threshold;
            } else if (m8 > half) {
                m8 = half;
                dd = half - threshold;
            } else {
                dd = (m8 < 0 ? -m8 : m8) - threshold;
            }
            if (dd < 1) continue;
            const int32_t a = static_cast<int32_t>((int64_t{strength} * dd) >> kGainShift);
            const int32_t offset = m8 >= 1 ? (a < half ? a : half) : (-a > -half ? -a : -half);
            const T* in = m + c * kSamples;
            for (int k = 0; k < kSamples; ++k) {
                int32_t v = int32_t{in[k]} + offset;
                v = v < 0 ? 0 : (v > top ? top : v);
                out[c * kSamples + k] = static_cast<T>(v);
            }
        }
    }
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
