// The colour adjustment of finished images (GBCHS: gamma, brightness,
// contrast, hue, saturation), in place: the tone table of the call's settings
// (built once and kept for the calls that follow, tone_tables.h) maps every
// sample; on colour images a white-balance matrix and a hue and
// saturation matrix may come first, in 16.16 fixed point, and then the table
// maps each pixel's result.
//
// The tone table has one entry per sample value of the sample width (up to
// 65536 for 16-bit samples); a sample at or above it takes the last entry,
// which the table repeats up to the largest value of the sample type.
// The matrix products are formed exactly whatever the sample width and the
// size of the matrix elements: none of them wraps.
//
// Legend: T the sample type; s a pixel's samples in storage order (B, G, R)
// and c0, c1, c2 the same as R, G, B; W the white-balance words (row r acting
// on the column (R, G, B)), H the hue and saturation matrix (row vectors: u_k
// = sum over j of c_j H[j][k]); w, h the same as coefficient rows a (out_r =
// sum over j of a[3 r + j] c_j), a00 .. a22 their elements; x0, x1, x2 a
// pixel's components as products take them; v a product; n the pixels of a
// chunk, x one of them; top the largest sample of the sample width; c a
// component; hi, lo a coefficient's high and low 16 bits; p0 .. p2 the
// products of the lo; whole the integer part of a row's sum.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include "QvImageFilters.h"
#include "imaging/colour/colour_correction.h"
#include "imaging/colour/gamma_curve.h"
#include "imaging/colour/hue_matrix.h"
#include "imaging/filters/tone_tables.h"
#include "platform/isa_level.h"

namespace {

constexpr int32_t kGreyMaxDepth = 16;  // a pixel depth above this is colour, B, G, R
constexpr int32_t kChannels = 3;
constexpr int32_t kByteBits = 8;        // up to this sample width samples are bytes
constexpr int32_t kMaxSampleBits = 16;  // the deepest sample a 16-bit word holds

constexpr int32_t kNeutralHue = 180;  // degrees
constexpr int32_t kNeutralSaturation = 10;
constexpr double kSaturationScale = 10.0;  // saturation counts in tenths

constexpr int kFixedShift = 16;  // matrices are 16.16

// Neither the identity nor all zero (both mean no white balance); null is neutral too.
bool WhiteBalanceSet(const uint32_t* W) { return W != nullptr && !WhiteBalanceNeutral(W); }

// Every sample through the table, which every value of the sample type
// indexes. Eight bytes or four words go at a time: one load and one store a
// 64-bit word, the looked-up samples joined pairwise (a chain of shifts, as
// a compiler joins narrow stores, would cost a step per sample).
template <class T>
inline void MapSamples(T* samples, size_t count, const T* __restrict table) {
    constexpr int kBits = 8 * sizeof(T);
    constexpr int kLanes = sizeof(uint64_t) / sizeof(T);
    constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
    auto look = [&](uint64_t word, int lane) -> uint64_t { return table[(word >> (kBits * lane)) & kMask]; };
    auto pair = [&](uint64_t word, int lane) { return look(word, lane) | look(word, lane + 1) << kBits; };
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        uint64_t word;
        std::memcpy(&word, samples + i, sizeof word);
        uint64_t out;
        if constexpr (kLanes == 8)
            out = (pair(word, 0) | pair(word, 2) << 16) | (pair(word, 4) | pair(word, 6) << 16) << 32;
        else
            out = pair(word, 0) | pair(word, 2) << 32;
        std::memcpy(samples + i, &out, sizeof out);
    }
    for (; i < count; ++i) samples[i] = table[samples[i]];
}

// Pixels a chunk of the matrix pass takes at a time: their components are
// gathered into one array each, so that the products run across many pixels at once.
constexpr int kChunk = 256;

// out_r = sum over j of a[3 r + j] x c_j, in 16.16, held to 0 .. top, for the
// n pixels of a chunk, in place. Acc is the width the products are formed in:
// 32 bits where the caller has shown that nothing can overflow them, else 64
// (each product a widening multiply of two 32-bit values).
template <class Acc>
QV_ISA_BODY inline void Transform(int32_t* __restrict c0, int32_t* __restrict c1, int32_t* __restrict c2, int n,
                                  const int32_t (&a)[9], int32_t top) {
    const int32_t a00 = a[0], a01 = a[1], a02 = a[2], a10 = a[3], a11 = a[4], a12 = a[5], a20 = a[6], a21 = a[7],
                  a22 = a[8];
    const Acc full = static_cast<Acc>(int64_t{top} << kFixedShift);
    // Below full scale v is not negative: the shift needs no sign.
    auto limit = [&](Acc v) -> int32_t {
        using Bits = std::make_unsigned_t<Acc>;
        return v < 0 ? 0 : (v >= full ? top : static_cast<int32_t>(static_cast<Bits>(v) >> kFixedShift));
    };
    auto product = [](int32_t coefficient, int32_t component) {
        return static_cast<Acc>(coefficient) * static_cast<Acc>(component);
    };
    for (int x = 0; x < n; ++x) {
        const int32_t x0 = c0[x], x1 = c1[x], x2 = c2[x];
        c0[x] = limit(product(a00, x0) + product(a01, x1) + product(a02, x2));
        c1[x] = limit(product(a10, x0) + product(a11, x1) + product(a12, x2));
        c2[x] = limit(product(a20, x0) + product(a21, x1) + product(a22, x2));
    }
}

// A coefficient a = hi x 65536 + lo (hi signed, lo 0 .. 65535) makes the
// same rows as Transform's in 32 bits for components up to 65535: lo x c
// fits 32 bits unsigned, and the integer part of the 16.16 sum is the sum
// of the hi x c, the integer parts of the lo x c and the carry of their
// fractions, exactly. Below 0 and at or above top are where the full sum is.
// Taken on words where Transform's 32 bits do not hold (16-bit samples, or
// samples beyond the width) and the sums of the hi x c stay inside them
// (SplitFits): about twice as fast as the 64-bit products.
struct SplitRows {
    int32_t hi[9];
    uint32_t lo[9];
};

constexpr int32_t kComponentMax = 0xFFFF;  // the largest sample a word holds
constexpr uint32_t kFraction = (1u << kFixedShift) - 1;

bool SplitFits(const int32_t (&a)[9]) {
    constexpr int64_t kLimit = int64_t{1} << 31;
    for (int r = 0; r < 3; ++r) {
        int64_t reach = 0;  // each lo x c adds less than a component to the integer part
        for (int j = 0; j < 3; ++j) {
            const int64_t hi = a[3 * r + j] >> kFixedShift;
            reach += ((hi < 0 ? -hi : hi) + 1) * kComponentMax;
        }
        if (reach >= kLimit) return false;
    }
    return true;
}

SplitRows Split(const int32_t (&a)[9]) {
    SplitRows rows{};
    for (int k = 0; k < 9; ++k) {
        rows.hi[k] = a[k] >> kFixedShift;
        rows.lo[k] = static_cast<uint32_t>(a[k]) & kFraction;
    }
    return rows;
}

QV_ISA_BODY inline void TransformSplit(int32_t* __restrict c0, int32_t* __restrict c1, int32_t* __restrict c2, int n,
                                       const SplitRows& a, int32_t top) {
    auto row = [&](int r, int32_t x0, int32_t x1, int32_t x2) -> int32_t {
        const uint32_t p0 = a.lo[3 * r] * static_cast<uint32_t>(x0), p1 = a.lo[3 * r + 1] * static_cast<uint32_t>(x1),
                       p2 = a.lo[3 * r + 2] * static_cast<uint32_t>(x2);
        const uint32_t carry = ((p0 & kFraction) + (p1 & kFraction) + (p2 & kFraction)) >> kFixedShift;
        const int32_t whole =
            a.hi[3 * r] * x0 + a.hi[3 * r + 1] * x1 + a.hi[3 * r + 2] * x2 +
            static_cast<int32_t>((p0 >> kFixedShift) + (p1 >> kFixedShift) + (p2 >> kFixedShift) + carry);
        return whole < 0 ? 0 : (whole >= top ? top : whole);
    };
    for (int x = 0; x < n; ++x) {
        const int32_t x0 = c0[x], x1 = c1[x], x2 = c2[x];
        c0[x] = row(0, x0, x1, x2);
        c1[x] = row(1, x0, x1, x2);
        c2[x] = row(2, x0, x1, x2);
    }
}

// Whether products of `a` with components up to top, and top in 16.16,
// stay inside 32 bits.
bool Fits32(const int32_t (&a)[9], int32_t top) {
    constexpr int64_t kLimit = int64_t{1} << 31;
    if ((int64_t{top} << kFixedShift) >= kLimit) return false;
    for (int r = 0; r < 3; ++r) {
        int64_t reach = 0;
        for (int j = 0; j < 3; ++j) reach += (a[3 * r + j] < 0 ? -int64_t{a[3 * r + j]} : a[3 * r + j]) * top;
        if (reach >= kLimit) return false;
    }
    return true;
}

// The white balance (W, row r acting on (R, G, B)) and the hue matrix (H, on
// row vectors: its transpose acting on columns), as the coefficient rows
// Transform takes.
struct MatrixPlan {
    bool whiteBalance;
    int32_t w[9], h[9];
    bool w32, h32;  // within 32 bits for components up to top
    bool wSplit, hSplit;
    SplitRows wHalves, hHalves;

    MatrixPlan(const uint32_t* W, const FixedMatrix4 H, int32_t top) : whiteBalance(W != nullptr), w{}, h{} {
        for (int k = 0; k < 9; ++k) w[k] = W == nullptr ? 0 : static_cast<int32_t>(W[k]);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) h[3 * k + j] = H[j][k];
        w32 = Fits32(w, top);
        h32 = Fits32(h, top);
        wSplit = SplitFits(w);
        hSplit = SplitFits(h);
        wHalves = Split(w);
        hHalves = Split(h);
    }
};

template <class T>
QV_ISA_BODY inline void MatrixChunks(T* samples, size_t pixels, const MatrixPlan& plan, const T* __restrict table,
                                     int32_t top) {
    int32_t c0[kChunk], c1[kChunk], c2[kChunk];  // R, G, B
    // Byte samples take the 32-bit products unless the matrix is very large.
    constexpr bool kWords = sizeof(T) > 1;
    for (size_t first = 0; first < pixels; first += kChunk) {
        const int n = static_cast<int>(std::min<size_t>(kChunk, pixels - first));
        T* __restrict s = samples + kChannels * first;
        for (int x = 0; x < n; ++x)
            c0[x] = s[kChannels * x + 2], c1[x] = s[kChannels * x + 1], c2[x] = s[kChannels * x];
        // Samples beyond the width take the 64-bit products too; a sample
        // type no wider than the width holds none.
        int32_t largest = 0;
        if (top < std::numeric_limits<T>::max())
            for (int x = 0; x < n; ++x) {
                const int32_t redGreen = c0[x] > c1[x] ? c0[x] : c1[x];
                const int32_t pixel = redGreen > c2[x] ? redGreen : c2[x];
                largest = largest > pixel ? largest : pixel;
            }
        if (plan.whiteBalance) {
            if (largest <= top && plan.w32)
                Transform<int32_t>(c0, c1, c2, n, plan.w, top);
            else if (kWords && plan.wSplit)
                TransformSplit(c0, c1, c2, n, plan.wHalves, top);
            else
                Transform<int64_t>(c0, c1, c2, n, plan.w, top);
            largest = top;
        }
        if (largest <= top && plan.h32)
            Transform<int32_t>(c0, c1, c2, n, plan.h, top);
        else if (kWords && plan.hSplit)
            TransformSplit(c0, c1, c2, n, plan.hHalves, top);
        else
            Transform<int64_t>(c0, c1, c2, n, plan.h, top);
        // A pixel is stored as one word whose last sample the next pixel
        // overwrites (one store instead of three); the chunk's last pixel,
        // whose word would reach into the next, sample by sample.
        using Word = std::conditional_t<sizeof(T) == 1, uint32_t, uint64_t>;
        constexpr int kBits = 8 * sizeof(T);
        for (int x = 0; x + 1 < n; ++x) {
            const Word word = Word{table[c2[x]]} | Word{table[c1[x]]} << kBits | Word{table[c0[x]]} << 2 * kBits;
            std::memcpy(s + kChannels * x, &word, sizeof word);
        }
        s[kChannels * (n - 1)] = table[c2[n - 1]];
        s[kChannels * (n - 1) + 1] = table[c1[n - 1]];
        s[kChannels * (n - 1) + 2] = table[c0[n - 1]];
    }
}

// The chunks in the build of the process's instruction-set level. Integers
// only: every build gives the same samples.
template <class T>
void MatrixPass(T* samples, size_t pixels, const MatrixPlan& plan, const T* table, int32_t top) {
    RunIsaBuild([&]() QV_ISA_BODY { MatrixChunks(samples, pixels, plan, table, top); });
}

struct Adjustment {
    int32_t bits;
    size_t pixels, samples;
    bool colour, matrix;
    const uint32_t* W;  // null when the white balance is neutral
    FixedMatrix4 H;
};

template <class T>
void Apply(uint8_t* image, const Adjustment& a, const ToneTableKey& key) {
    const auto held = ToneTableFor<T>(key);
    if (!held) return;
    const T* table = held.data();
    const int32_t top = static_cast<int32_t>((1u << a.bits) - 1);
    T* samples = reinterpret_cast<T*>(image);
    if (a.matrix)
        MatrixPass(samples, a.pixels, MatrixPlan(a.W, a.H, top), table, top);
    else
        MapSamples(samples, a.samples, table);
}

}  // namespace

extern "C" QV_EXPORT int32_t GBCHS(uint8_t* image, int32_t width, int32_t height, int32_t pixelDepth,
                                   const uint32_t* whiteBalance, int32_t gamma, int32_t gammaLevel, int32_t brightness,
                                   int32_t contrast, int32_t hue, int32_t saturation, int32_t gain) {
    if (image == nullptr || width <= 0 || height <= 0 || pixelDepth <= 0) return 0;
    Adjustment a{};
    a.colour = pixelDepth > kGreyMaxDepth;
    a.bits = a.colour ? pixelDepth / kChannels : pixelDepth;
    if (a.bits > kMaxSampleBits) return 0;  // no sample holds that many bits
    a.pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    a.samples = a.colour ? kChannels * a.pixels : a.pixels;

    const uint32_t entries = 1u << a.bits;
    const ToneCurve curve(entries, brightness, contrast, static_cast<uint32_t>(gamma),
                          static_cast<uint32_t>(gammaLevel));
    const bool wbSet = a.colour && WhiteBalanceSet(whiteBalance);
    const bool hueSet = a.colour && (hue != kNeutralHue || saturation != kNeutralSaturation);
    if (curve.Neutral() && gain == 0 && !wbSet && !hueSet) return 0;

    a.matrix = wbSet || hueSet;
    a.W = wbSet ? whiteBalance : nullptr;
    if (a.matrix)
        InitHueMatrix(a.H, static_cast<float>(static_cast<double>(static_cast<float>(hue)) - kNeutralHue),
                      static_cast<float>(static_cast<float>(saturation) / kSaturationScale));
    const ToneTableKey key{a.bits, brightness, contrast, gamma, gammaLevel, gain};
    if (a.bits <= kByteBits)
        Apply<uint8_t>(image, a, key);
    else
        Apply<uint16_t>(image, a, key);
    return 0;
}
