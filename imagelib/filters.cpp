// The image library's neighbourhood filters.
//
// Names: T the sample type, N the samples per pixel (1 or 3), D the Gaussian's
// divisor and c its centre weight; u, m, d the rows above, at and below, i a
// sample index within a row, r a row; lap a Laplacian, t lap / 4, g the
// sharpen gain, top and half the sample maximum and half of it, core the
// coring subtracted; s the denoise step, w a range weight, f a frame.
#include "imagelib/filters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "imagelib/bpp_layout.h"
#include "imagelib/sharpen_color.h"
#include "imagelib/xrgb_pixels.h"
#include "platform/isa_level.h"

namespace pixform {

namespace {

// The Gaussian's channel maximum is 2^bpp - 1 up to this depth, per channel above.
constexpr int kWholePixelMaxBpp = 23;

constexpr int kGaussianWeights[] = {1, 2, 3, 4, 6, 8, 10, 16};
constexpr int kLightestWeightIndex = 7;
constexpr int kNeighbours = 8;

constexpr int kSharpenGains[] = {0, 1, 2, 3, 4, 5, 6, 8};
constexpr int kStrongestSharpen = 7;
constexpr int kGainShift = 2;       // the gains are quarters
constexpr int kLaplacianShift = 2;  // t = lap / 4
constexpr int kCoringShift = 9;     // coring of deep samples: threshold x max / 512

constexpr double kRangeWeightScale = 10000.0;

int64_t Max(int bits) { return bits >= 63 ? INT64_MAX : (int64_t{1} << bits) - 1; }

// The row loops are inlined into the build of each instruction-set level
// (RunIsaBuild) and run at the process's level.

template <class T, int N, int D>
QV_ISA_BODY inline void GaussianRowLoops(const T* src, T* dst, int width, int height, int c, uint32_t max) {
    // Byte sums stay below (16 + 8) x 255: 16 bits hold them, twice as many to a vector.
    using Sum = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;
    const ptrdiff_t stride = static_cast<ptrdiff_t>(width) * N;
    const ptrdiff_t last = (static_cast<ptrdiff_t>(width) - 1) * N;
    const Sum centre = static_cast<Sum>(c);
    const Sum limit = static_cast<Sum>(max > std::numeric_limits<Sum>::max() ? std::numeric_limits<Sum>::max() : max);
    for (int r = 1; r < height - 1; ++r) {
        const T* __restrict u = src + (r - 1) * stride;
        const T* __restrict m = src + r * stride;
        const T* __restrict d = src + (r + 1) * stride;
        T* __restrict out = dst + r * stride;
        for (ptrdiff_t i = N; i < last; ++i) {
            const Sum sum = static_cast<Sum>(Sum{u[i - N]} + u[i] + u[i + N] + m[i - N] + m[i + N] + d[i - N] + d[i] +
                                             d[i + N] + centre * m[i]);
            const Sum v = static_cast<Sum>(sum / D);
            out[i] = static_cast<T>(v > limit ? limit : v);
        }
    }
}

template <class T, int N, int D>
void GaussianRows(const T* src, T* dst, int width, int height, int c, uint32_t max) {
    RunIsaBuild([&]() QV_ISA_BODY { GaussianRowLoops<T, N, D>(src, dst, width, height, c, max); });
}

template <class T, int N>
void GaussianOf(const void* source, void* destination, int width, int height, int c, uint32_t max) {
    const T* src = static_cast<const T*>(source);
    T* dst = static_cast<T*>(destination);
    // The divisor as a constant of each instance, so that the division becomes a multiplication.
    switch (c + kNeighbours) {
    case 9: GaussianRows<T, N, 9>(src, dst, width, height, c, max); break;
    case 10: GaussianRows<T, N, 10>(src, dst, width, height, c, max); break;
    case 11: GaussianRows<T, N, 11>(src, dst, width, height, c, max); break;
    case 12: GaussianRows<T, N, 12>(src, dst, width, height, c, max); break;
    case 14: GaussianRows<T, N, 14>(src, dst, width, height, c, max); break;
    case 16: GaussianRows<T, N, 16>(src, dst, width, height, c, max); break;
    case 18: GaussianRows<T, N, 18>(src, dst, width, height, c, max); break;
    case 24: GaussianRows<T, N, 24>(src, dst, width, height, c, max); break;
    default: break;
    }
}

// Grey sharpening of rows 1 .. height - 2, columns 1 .. width - 2; the
// destination already holds the source.
template <class T>
QV_ISA_BODY inline void SharpenGreyLoops(const T* src, T* dst, int width, int height, int g, int32_t top,
                                         int32_t core) {
    const int32_t half = top >> 1;
    for (int r = 1; r < height - 1; ++r) {
        const T* __restrict u = src + static_cast<ptrdiff_t>(r - 1) * width;
        const T* __restrict m = src + static_cast<ptrdiff_t>(r) * width;
        const T* __restrict d = src + static_cast<ptrdiff_t>(r + 1) * width;
        T* __restrict out = dst + static_cast<ptrdiff_t>(r) * width;
        for (int i = 1; i < width - 1; ++i) {
            const int32_t centre = m[i];
            const int32_t around =
                int32_t{u[i - 1]} + u[i] + u[i + 1] + m[i - 1] + m[i + 1] + d[i - 1] + d[i] + d[i + 1];
            const int32_t t = (8 * centre - around) >> kLaplacianShift;
            const int32_t mag = t < 0 ? -t : t;
            const int32_t u0 = mag > half ? half : mag;  // beyond the range the response is its limit
            const int32_t left = u0 - core;
            const int32_t a = (left * g) >> kGainShift;
            const int32_t v = a > half ? half : a;
            int32_t s = t > 0 ? centre + v : centre - v;
            s = s < 0 ? 0 : (s > top ? top : s);
            out[i] = static_cast<T>(left > 0 ? s : centre);
        }
    }
}

// A coring beyond 2^24 either way (from a threshold far from the samples'
// range) leaves every response above 2^24, which any gain takes past half the
// range, or every response below 0, which changes no pixel: held there, the
// pixels come out as before, and the response times the gain stays in 32 bits.
constexpr int32_t kCoringReach = 1 << 24;

template <class T>
void SharpenGrey(const T* src, T* dst, int width, int height, int g, int32_t top, int32_t core) {
    const int32_t held = std::clamp(core, -kCoringReach, kCoringReach);
    RunIsaBuild([&]() QV_ISA_BODY { SharpenGreyLoops(src, dst, width, height, g, top, held); });
}

template <class T>
void DenoiseOf(int width, int height, const T* src, T* dst, int s, const int32_t* table) {
    const int32_t* w0 = table + kRangeReach;
    for (int r = s; r < height - s; ++r) {
        const T* u = src + static_cast<ptrdiff_t>(r - s) * width;
        const T* m = src + static_cast<ptrdiff_t>(r) * width;
        const T* d = src + static_cast<ptrdiff_t>(r + s) * width;
        T* out = dst + static_cast<ptrdiff_t>(r) * width;
        for (int i = s; i < width - s; ++i) {
            const int32_t centre = m[i];
            int64_t sum = 0, weights = 0;
            auto add = [&](int32_t v) {
                const int32_t diff = v - centre;
                if (diff < -kRangeReach || diff > kRangeReach) return;
                const int32_t w = w0[diff];
                sum += int64_t{v} * w;
                weights += w;
            };
            add(u[i - s]), add(u[i]), add(u[i + s]);
            add(m[i - s]), add(m[i]), add(m[i + s]);
            add(d[i - s]), add(d[i]), add(d[i + s]);
            if (weights != 0) out[i] = static_cast<T>(sum / weights);
        }
    }
}

// Sample k of the layout: every sample, or for XRGB pixels (kXrgb) the three
// that follow each pixel's byte 0.
template <bool kXrgb>
size_t SampleAt(size_t k) {
    if constexpr (kXrgb) return k / kChannels * kXrgbPixelBytes + 1 + k % kChannels;
    return k;
}

template <class T, bool kXrgb = false>
void TemporalOf(size_t samples, const void* const* frames, int first, int last, void* destination,
                const int32_t* table) {
    const int32_t* w0 = table + kRangeReach;
    const T* current = static_cast<const T*>(frames[4]);
    T* out = static_cast<T*>(destination);
    for (size_t k = 0; k < samples; ++k) {
        const size_t i = SampleAt<kXrgb>(k);
        const int32_t centre = current[i];
        int64_t sum = 0, weights = 0;
        for (int f = first; f <= last; ++f) {
            const int32_t v = static_cast<const T*>(frames[f])[i];
            const int32_t diff = v - centre;
            if (diff < -kRangeReach || diff > kRangeReach) continue;
            sum += int64_t{v} * w0[diff];
            weights += w0[diff];
        }
        out[i] = static_cast<T>(sum / weights);  // the current frame alone weighs 10000
    }
}

}  // namespace

int GaussianCentreWeight(int strength) {
    int index = (kLightestWeightIndex - strength) / 2;
    if (index > kLightestWeightIndex) index = kLightestWeightIndex;
    if (index < 0) index = 0;
    return kGaussianWeights[index];
}

namespace {

// The R, G, B of an XRGB image as a B, G, R image of its own.
std::vector<uint8_t> BgrOf(const void* xrgb, size_t pixels) {
    std::vector<uint8_t> bgr(pixels * kChannels);
    XrgbToBgr(static_cast<const uint8_t*>(xrgb), bgr.data(), pixels);
    return bgr;
}

}  // namespace

void Gaussian(const void* source, void* destination, int width, int height, int bpp, int strength) {
    // A depth beyond three 16-bit samples, or none, has no layout: nothing is written.
    if (width < 3 || height < 3 || bpp <= 0 || bpp > kBgrWordsMaxBpp) return;
    if (bpp == kXrgbBpp) {
        // The outer pixels keep the destination's values, as the 24-bit filter leaves them.
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        const std::vector<uint8_t> from = BgrOf(source, pixels);
        std::vector<uint8_t> to = BgrOf(destination, pixels);
        Gaussian(from.data(), to.data(), width, height, kBgrBytesBpp, strength);
        BgrToXrgb(to.data(), static_cast<uint8_t*>(destination), pixels);
        return;
    }
    const int c = GaussianCentreWeight(strength);
    const uint32_t max = static_cast<uint32_t>(bpp <= kWholePixelMaxBpp ? Max(bpp) : Max(bpp / kChannels));
    if (bpp <= kGreyByteBpp)
        GaussianOf<uint8_t, 1>(source, destination, width, height, c, max);
    else if (bpp <= kGreyWordMaxBpp)
        GaussianOf<uint16_t, 1>(source, destination, width, height, c, max);
    else if (bpp <= kBgrBytesBpp)
        GaussianOf<uint8_t, kChannels>(source, destination, width, height, c, max);
    else
        GaussianOf<uint16_t, kChannels>(source, destination, width, height, c, max);
}

void Sharpen(int width, int height, int bpp, const void* source, void* destination, int strength, int threshold) {
    if (width <= 0 || height <= 0 || bpp <= 0 || bpp > kBgrWordsMaxBpp) return;
    if (bpp == kXrgbBpp) {
        const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
        const std::vector<uint8_t> from = BgrOf(source, pixels);
        std::vector<uint8_t> to(from.size());
        Sharpen(width, height, kBgrBytesBpp, from.data(), to.data(), strength, threshold);
        BgrToXrgb(to.data(), static_cast<uint8_t*>(destination), pixels);
        return;
    }
    const int level = strength < 0 ? 0 : (strength > kStrongestSharpen ? kStrongestSharpen : strength);
    const int g = kSharpenGains[level];
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const bool bytes = bpp == kGreyByteBpp || bpp == kBgrBytesBpp;
    const size_t samples = bpp <= kGreyWordMaxBpp ? pixels : kChannels * pixels;
    std::memcpy(destination, source, samples * (bytes ? 1 : 2));
    if (g == 0) return;
    if (bpp == kGreyByteBpp) {
        SharpenGrey(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), width, height, g,
                    static_cast<int32_t>(Max(kGreyByteBpp)), threshold >> 1);
    } else if (bpp <= kGreyWordMaxBpp) {
        const int32_t top = static_cast<int32_t>(Max(bpp));
        SharpenGrey(static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination), width, height, g, top,
                    static_cast<int32_t>((int64_t{threshold} * top) >> kCoringShift));
    } else if (bpp == kBgrBytesBpp) {
        SharpenColor(g, threshold >> 1, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), width,
                     height, kBgrBytesBpp);
    } else {
        const int64_t top = Max(bpp / kChannels);
        SharpenColor(g, static_cast<int>((int64_t{threshold} * top) >> kCoringShift),
                     static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination), width, height, bpp);
    }
}

void RangeWeights(int sigma, int32_t* table) {
    for (int d = -kRangeReach; d <= kRangeReach; ++d) {
        const double dd = static_cast<double>(d);
        table[d + kRangeReach] = static_cast<int32_t>(std::exp(-dd * dd / sigma) * kRangeWeightScale);
    }
}

void DenoiseSpatial(int width, int height, int bits, const void* source, void* destination, bool mosaic, int sigma) {
    if (width <= 0 || height <= 0) return;
    const bool bytes = bits <= kGreyByteBpp;
    std::memcpy(destination, source, static_cast<size_t>(width) * static_cast<size_t>(height) * (bytes ? 1 : 2));
    if (sigma <= 0) return;
    int32_t table[kRangeEntries];
    RangeWeights(sigma, table);
    const int s = mosaic ? 2 : 1;
    if (bytes)
        DenoiseOf(width, height, static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), s, table);
    else
        DenoiseOf(width, height, static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination), s, table);
}

void DenoiseTemporal(int width, int height, int bpp, const void* const frames[9], void* destination, int radius,
                     int sigma) {
    if (width <= 0 || height <= 0) return;
    constexpr int kCurrent = 4;  // the fifth frame
    constexpr int kWidest = 4;   // nine frames
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const bool xrgb = bpp == kXrgbBpp;
    const bool bytes = bpp == kGreyByteBpp || bpp == kBgrBytesBpp || xrgb;
    const size_t samples = (bpp == kBgrBytesBpp || bpp > kBgrBytesBpp) ? kChannels * pixels : pixels;
    int reach = radius < 0 ? 0 : (radius > kWidest ? kWidest : radius);
    if (sigma <= 0) reach = 0;
    if (reach == 0) {
        if (xrgb)
            for (size_t k = 0; k < samples; ++k)
                static_cast<uint8_t*>(destination)[SampleAt<true>(k)] =
                    static_cast<const uint8_t*>(frames[kCurrent])[SampleAt<true>(k)];
        else
            std::memcpy(destination, frames[kCurrent], samples * (bytes ? 1 : 2));
        return;
    }
    int32_t table[kRangeEntries];
    RangeWeights(sigma, table);
    if (xrgb)
        TemporalOf<uint8_t, true>(samples, frames, kCurrent - reach, kCurrent + reach, destination, table);
    else if (bytes)
        TemporalOf<uint8_t>(samples, frames, kCurrent - reach, kCurrent + reach, destination, table);
    else
        TemporalOf<uint16_t>(samples, frames, kCurrent - reach, kCurrent + reach, destination, table);
}

}  // namespace pixform
