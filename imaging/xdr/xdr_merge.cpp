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
#include <type_traits>

#include <immintrin.h>

#include "camera/xdr_ratio.h"
#include "platform/isa_level.h"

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
    double span;    // full - knee
    int spanShift;  // span = 2^spanShift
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
inline int64_t Blend(uint32_t s, uint32_t t, double w) { return static_cast<int64_t>(s * w + t * (1.0 - w) + 0.5); }

// The monochrome blend in integers. full - knee is a power of two at every
// depth (75 % of 2^bits - 1 truncates to 3 x 2^(bits - 2) - 1), so w and
// 1 - w are exact binary fractions and s w + t (1 - w) + 0.5 is the exact
// rational t + (2 (t - knee) (s - t) + span) / (2 span): the same value the
// floating-point formula gives, truncated by a shift.
// A sample above full is a saturated one and reads as full scale (a
// recording's 16-bit words can hold more than its depth). Every build clamps
// both samples to full first: the builds agree on such a sample wherever it
// sits, and every product stays within the lanes, exactly: values of up to 12
// bits keep them within 32 bits (Wide), wider ones take 64. The levels are
// copied into the loop's own values: stores of bytes may alias anything, and
// would make the compiler read them again for every value.
template <typename Wide, typename In, typename Out>
QV_ISA_BODY inline void MonoLoop(Out* out, uint32_t outShift, const In* A, const In* B, size_t n, const Levels& L) {
    const Wide top = static_cast<Wide>(L.top), knee = static_cast<Wide>(L.knee), full = static_cast<Wide>(L.full);
    const int e = L.e, unitShift = L.spanShift + 1;
    const Wide span = Wide{1} << L.spanShift;
    const In fullSample = static_cast<In>(L.full);  // the samples' own type holds full: clamped before widening
    for (size_t i = 0; i < n; ++i) {
        const Wide a = std::min(A[i], fullSample), b = std::min(B[i], fullSample);
        const Wide s = std::min<Wide>(b << e, top);
        const Wide t = a + b;
        const Wide d = t - knee;
        const Wide blend = std::clamp<Wide>(t + ((2 * d * (s - t) + span) >> unitShift), 0, top);
        const Wide v = t < knee ? t : t == full ? s : blend;
        out[i] = static_cast<Out>(v >> outShift);
    }
}

// Samples of up to 10 bits in 16-bit lanes, 32 at a time with AVX-512: with
// both samples clamped to full, t, s, t - knee and s - t all fit 16 bits;
// their product P comes in two halves, and (P + span / 2) / span = high x
// 2^(16 - k) + (low >> k) + bit k - 1 of low (span = 2^k). A high half beyond
// 2^(k - 1) puts the blend past top or below 0 whatever the rest, so it is
// held there and the sums saturate: the clamp to 0 and top then gives what
// the exact blend gives. Returns the values done.
template <typename Out>
QV_TARGET_AVX512 size_t MonoNarrowAvx512(Out* out, uint32_t outShift, const uint16_t* A, const uint16_t* B, size_t n,
                                         const Levels& L) {
    constexpr size_t kLanes = 32;
    const int k = L.spanShift;
    const __m512i knee = _mm512_set1_epi16(static_cast<int16_t>(L.knee));
    const __m512i full = _mm512_set1_epi16(static_cast<int16_t>(L.full));
    const __m512i top = _mm512_set1_epi16(static_cast<int16_t>(L.top));
    const __m512i highMin = _mm512_set1_epi16(static_cast<int16_t>(-(1 << (k - 1))));
    const __m512i highMax = _mm512_set1_epi16(static_cast<int16_t>((1 << (k - 1)) - 1));
    const __m512i one = _mm512_set1_epi16(1), zero = _mm512_setzero_si512();
    const __m128i eCount = _mm_cvtsi32_si128(L.e), kCount = _mm_cvtsi32_si128(k);
    const __m128i roundCount = _mm_cvtsi32_si128(k - 1), highCount = _mm_cvtsi32_si128(16 - k);
    const __m128i outCount = _mm_cvtsi32_si128(static_cast<int>(outShift));
    size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        const __m512i a = _mm512_min_epu16(_mm512_loadu_si512(A + i), full);
        const __m512i b = _mm512_min_epu16(_mm512_loadu_si512(B + i), full);
        const __m512i s = _mm512_min_epu16(_mm512_sll_epi16(b, eCount), top);
        const __m512i t = _mm512_add_epi16(a, b);
        const __m512i d = _mm512_sub_epi16(t, knee), gap = _mm512_sub_epi16(s, t);
        const __m512i high = _mm512_mulhi_epi16(d, gap), low = _mm512_mullo_epi16(d, gap);
        const __m512i rounded =
            _mm512_add_epi16(_mm512_srl_epi16(low, kCount), _mm512_and_si512(_mm512_srl_epi16(low, roundCount), one));
        const __m512i held = _mm512_min_epi16(_mm512_max_epi16(high, highMin), highMax);
        __m512i v = _mm512_adds_epi16(_mm512_adds_epi16(t, _mm512_sll_epi16(held, highCount)), rounded);
        v = _mm512_min_epi16(_mm512_max_epi16(v, zero), top);
        v = _mm512_mask_mov_epi16(v, _mm512_cmpeq_epi16_mask(t, full), s);
        v = _mm512_mask_mov_epi16(v, _mm512_cmplt_epu16_mask(t, knee), t);
        v = _mm512_srl_epi16(v, outCount);
        if constexpr (sizeof(Out) == 1)
            // The zero-masked narrowing with every lane kept: the plain one of GCC 12
            // starts from an undefined vector, which -Wmaybe-uninitialized reports.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, v));
        else
            _mm512_storeu_si512(out + i, v);
    }
    return i;
}

// The loop in the build of the process's level, chosen per call; with
// AVX-512, samples of up to 10 bits take 16-bit lanes and the loop does only
// the values after their last whole vector.
template <typename Wide, typename In, typename Out>
void MergeMonoAll(Out* out, uint32_t outShift, const In* A, const In* B, size_t n, const Levels& L) {
    constexpr uint32_t kNarrowFull = (1u << 10) - 1;  // up to 10 bits in 16-bit lanes
    size_t done = 0;
    if constexpr (std::is_same_v<In, uint16_t>)
        if (L.full <= kNarrowFull && IsaUsable(IsaFeature::Avx512)) done = MonoNarrowAvx512(out, outShift, A, B, n, L);
    RunIsaBuild([&]() QV_ISA_BODY { MonoLoop<Wide>(out + done, outShift, A + done, B + done, n - done, L); });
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
    // A sample above full reads as full, as in the monochrome loops.
    const auto sample = [&](const In* image, size_t i) { return std::min<uint32_t>(image[i], L.full); };
    for (size_t i = 0; i + 3 <= n; i += 3) {
        const uint32_t a[3] = {sample(A, i), sample(A, i + 1), sample(A, i + 2)};
        const uint32_t b[3] = {sample(B, i), sample(B, i + 1), sample(B, i + 2)};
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
        MergeAll(Sink<uint8_t>{static_cast<uint8_t*>(output), static_cast<uint32_t>(d)}, A, B, n, colour, L, ratioCode,
                 gainMode);
    else
        MergeAll(Sink<uint16_t>{static_cast<uint16_t*>(output), static_cast<uint32_t>(std::max(d, 0))}, A, B, n, colour,
                 L, ratioCode, gainMode);
}

}  // namespace

void MergeXdrImages(void* output, const void* longExposure, const void* shortExposure, uint32_t width, uint32_t height,
                    uint32_t bits, int ratioCode, uint32_t outputBits, int gainMode) {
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

void MergeXdrPair(void* output, const void* first, const void* second, uint32_t width, uint32_t height, uint32_t bits,
                  int firstNs, int secondNs, uint32_t outputBits, int gainMode) {
    MergeXdrImages(output, second, first, width, height, bits, XdrRatioCode(firstNs, secondNs), outputBits, gainMode);
}
