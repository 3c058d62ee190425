// Legend: a, b a value of the long and of the short exposure; e the scale
// exponent of the short one (2^e); s the scaled short value, t = a + b; full
// the largest value of the input bits, knee 75 % of it, top the largest merged
// value 2^(bits + e) - 1; w the weight of s between knee and full; Y the
// luminance of a pixel's sums; n the values of the image; d the bits the merged
// values lose on output.
#include "imaging/xdr/xdr_merge.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "camera/xdr_ratio.h"

namespace {

// Luminance weights of B, G, R, in 256ths.
constexpr uint32_t kLumaB = 26, kLumaG = 153, kLumaR = 77;
constexpr uint32_t kLumaShift = 8;
// The knee, in percent of full scale.
constexpr uint32_t kKneePercent = 75;
// The gains of a camera-merged image, in 1024ths (gain mode 1 is 1474, not the 1448 of the root of two).
constexpr uint32_t kGainMode1 = 1474, kGainMode3 = 2896, kGainOne = 1024;
// From ratio code 4 the camera-merged image keeps its scale.
constexpr int kHalvedBelowRatio = 4;

int ScaleExponent(int ratioCode) { return ratioCode == 8 ? 3 : ratioCode == 4 ? 2 : 1; }

struct Levels {
    uint32_t full, knee, top;
    int e;
    double span;        // full - knee
    int spanShift;      // span = 2^spanShift
};

Levels LevelsOf(uint32_t bits, int ratioCode) {
    Levels L{};
    L.e = ScaleExponent(ratioCode);
    L.full = (1u << bits) - 1;
    L.knee = (kKneePercent * (1u << bits) - kKneePercent) / 100;
    L.top = (1u << (bits + L.e)) - 1;
    L.span = static_cast<double>(L.full - L.knee);
    L.spanShift = std::countr_zero(L.full - L.knee);
    return L;
}

// s x w + t x (1 - w) + 0.5, truncated.
inline int64_t Blend(uint32_t s, uint32_t t, double w) {
    return static_cast<int64_t>(s * w + t * (1.0 - w) + 0.5);
}

// The monochrome blend in integers. full - knee is a power of two at every
// depth (75 % of 2^bits - 1 truncates to 3 x 2^(bits - 2) - 1), so w and
// 1 - w are exact binary fractions and s w + t (1 - w) + 0.5 is the exact
// rational t + (2 (t - knee) (s - t) + span) / (2 span): the same value the
// floating-point formula gives, truncated by a shift. Values of up to 12 bits
// keep every product within 32 bits (Wide), wider ones take 64. The levels are
// copied into the loop's own values: stores of bytes may alias anything, and
// would make the compiler read them again for every value.
template <typename Wide, typename In, typename Out>
__attribute__((always_inline)) inline void MonoLoop(Out* out, uint32_t outShift, const In* A, const In* B, size_t n,
                                                    const Levels& L) {
    const Wide top = static_cast<Wide>(L.top), knee = static_cast<Wide>(L.knee), full = static_cast<Wide>(L.full);
    const int e = L.e, unitShift = L.spanShift + 1;
    const Wide span = Wide{1} << L.spanShift;
    for (size_t i = 0; i < n; ++i) {
        const Wide a = A[i], b = B[i];
        const Wide s = std::min<Wide>(b << e, top);
        const Wide t = a + b;
        const Wide d = t - knee;
        const Wide blend = std::clamp<Wide>(t + ((2 * d * (s - t) + span) >> unitShift), 0, top);
        const Wide v = t < knee ? t : t == full ? s : blend;
        out[i] = static_cast<Out>(v >> outShift);
    }
}

// The same loop built for AVX-512 (sixteen values a vector), AVX2 and the
// baseline; the processor chooses once.
template <typename Wide, typename In, typename Out>
__attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512"))) void MonoLoopAvx512(
    Out* out, uint32_t outShift, const In* A, const In* B, size_t n, const Levels& L) {
    MonoLoop<Wide>(out, outShift, A, B, n, L);
}
template <typename Wide, typename In, typename Out>
__attribute__((target("avx2"))) void MonoLoopAvx2(Out* out, uint32_t outShift, const In* A, const In* B, size_t n,
                                                 const Levels& L) {
    MonoLoop<Wide>(out, outShift, A, B, n, L);
}

template <typename Wide, typename In, typename Out>
void MergeMonoAll(Out* out, uint32_t outShift, const In* A, const In* B, size_t n, const Levels& L) {
    static const int isa = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") ? 2
                           : __builtin_cpu_supports("avx2")                                        ? 1
                                                                                                     : 0;
    if (isa == 2)
        MonoLoopAvx512<Wide>(out, outShift, A, B, n, L);
    else if (isa == 1)
        MonoLoopAvx2<Wide>(out, outShift, A, B, n, L);
    else
        MonoLoop<Wide>(out, outShift, A, B, n, L);
}

inline void MergeColour(const uint32_t a[3], const uint32_t b[3], const Levels& L, uint32_t out[3]) {
    uint32_t s[3];
    const uint32_t scaledLuma = (b[1] * kLumaG + b[2] * kLumaR + b[0] * kLumaB) >> (kLumaShift - L.e);
    bool saturated = scaledLuma > L.top;
    for (int c = 0; c < 3; ++c) saturated = saturated || (b[c] << L.e) > L.top;
    for (int c = 0; c < 3; ++c) s[c] = saturated ? L.top : b[c] << L.e;
    uint32_t t[3];
    for (int c = 0; c < 3; ++c) t[c] = a[c] + b[c];
    const uint32_t Y = (t[1] * kLumaG + t[2] * kLumaR + t[0] * kLumaB) >> kLumaShift;
    if (Y < L.knee) {
        for (int c = 0; c < 3; ++c) out[c] = t[c];
        return;
    }
    if (Y == L.full) {
        for (int c = 0; c < 3; ++c) out[c] = s[c];
        return;
    }
    // A pixel is clamped whole, so that clamping never shifts its hue.
    const double w = static_cast<double>(Y - L.knee) / L.span;
    int64_t v[3];
    bool negative = false, above = false;
    for (int c = 0; c < 3; ++c) {
        v[c] = Blend(s[c], t[c], w);
        negative = negative || v[c] < 0;
        above = above || v[c] > L.top;
    }
    for (int c = 0; c < 3; ++c) out[c] = negative ? 0 : above ? L.top : static_cast<uint32_t>(v[c]);
}

uint32_t ScaleMerged(uint32_t v, int ratioCode, int gainMode, uint32_t top) {
    if (ratioCode < kHalvedBelowRatio) v /= 2;
    switch (gainMode) {
    case 1: return std::min(v * kGainMode1 / kGainOne, top);
    case 2: return std::min(2 * v, top);
    case 3: return std::min(v * kGainMode3 / kGainOne, top);
    default: return v;
    }
}

// Where merged values go: bytes or words, shifted right by d.
template <typename Out>
struct Sink {
    Out* out;
    uint32_t d;
    void Put(size_t i, uint32_t v) const { out[i] = static_cast<Out>(v >> d); }
};

template <typename In, typename Out>
void MergeAll(Sink<Out> sink, const In* A, const In* B, size_t n, bool colour, const Levels& L, int ratioCode,
              int gainMode) {
    if (A == B) {
        for (size_t i = 0; i < n; ++i) sink.Put(i, ScaleMerged(A[i], ratioCode, gainMode, L.top));
        return;
    }
    if (!colour) {
        constexpr uint32_t kNarrowBits = 12;  // products within 32 bits
        if (L.full >> kNarrowBits == 0)
            MergeMonoAll<int32_t>(sink.out, sink.d, A, B, n, L);
        else
            MergeMonoAll<int64_t>(sink.out, sink.d, A, B, n, L);
        return;
    }
    for (size_t i = 0; i + 3 <= n; i += 3) {
        const uint32_t a[3] = {A[i], A[i + 1], A[i + 2]}, b[3] = {B[i], B[i + 1], B[i + 2]};
        uint32_t out[3];
        MergeColour(a, b, L, out);
        for (int c = 0; c < 3; ++c) sink.Put(i + c, out[c]);
    }
}

template <typename In>
void MergeFrom(void* output, const In* A, const In* B, size_t n, bool colour, const Levels& L, int ratioCode,
               int gainMode, uint32_t bits, uint32_t outputBits) {
    const int d = static_cast<int>(bits) + L.e - static_cast<int>(outputBits);
    if (d > 0 && outputBits <= 8)
        MergeAll(Sink<uint8_t>{static_cast<uint8_t*>(output), static_cast<uint32_t>(d)}, A, B, n, colour, L,
                 ratioCode, gainMode);
    else
        MergeAll(Sink<uint16_t>{static_cast<uint16_t*>(output), static_cast<uint32_t>(std::max(d, 0))}, A, B, n,
                 colour, L, ratioCode, gainMode);
}

}  // namespace

void MergeXdrImages(void* output, const void* longExposure, const void* shortExposure, uint32_t width,
                    uint32_t height, uint32_t bits, int ratioCode, uint32_t outputBits, int gainMode) {
    constexpr uint32_t kColourAbove = 23, kChannels = 3;
    const bool colour = bits > kColourAbove;
    size_t n = size_t{width} * height;
    if (colour) {
        n *= kChannels;
        bits /= kChannels;
        outputBits /= kChannels;
    }
    // Samples of 1 to 16 bits: anything else is no raster this merge knows.
    if (bits == 0 || bits > 16 || n == 0) return;
    const Levels L = LevelsOf(bits, ratioCode);
    if (bits <= 8)
        MergeFrom(output, static_cast<const uint8_t*>(longExposure), static_cast<const uint8_t*>(shortExposure), n,
                  colour, L, ratioCode, gainMode, bits, outputBits);
    else
        MergeFrom(output, static_cast<const uint16_t*>(longExposure), static_cast<const uint16_t*>(shortExposure), n,
                  colour, L, ratioCode, gainMode, bits, outputBits);
}

void MergeXdrPair(void* output, const void* first, const void* second, uint32_t width, uint32_t height,
                  uint32_t bits, int firstNs, int secondNs, uint32_t outputBits, int gainMode) {
    MergeXdrImages(output, second, first, width, height, bits, XdrRatioCode(firstNs, secondNs), outputBits, gainMode);
}
