// The colour adjustment of finished images (GBCHS: gamma, brightness,
// contrast, hue, saturation), in place: a tone table built for the call maps
// every sample; on colour images a white-balance matrix and a hue and
// saturation matrix may come first, in 16.16 fixed point, and then the table
// maps each pixel's result.
//
// The tone table has one entry per sample value of the sample width (up to
// 65536 for 16-bit samples); a sample at or above it takes the last entry.
// The matrix products are formed in 64 bits, so deep samples and large
// matrix elements cannot overflow them.
//
// Legend: T the sample type; s a pixel's samples in storage order (B, G, R)
// and c the same as (R, G, B); W the white-balance words, H the hue and
// saturation matrix (row vectors: u_k = sum over j of c_j H[j][k]); v a
// white-balanced component, u a hue-matrix component; top the largest sample
// of the sample width.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>

#include "QvImageFilters.h"
#include "imaging/colour/gamma_curve.h"
#include "imaging/colour/hue_matrix.h"

namespace {

constexpr int32_t kGreyMaxDepth = 16;  // a pixel depth above this is colour, B, G, R
constexpr int32_t kChannels = 3;
constexpr int32_t kByteBits = 8;       // up to this sample width samples are bytes
constexpr int32_t kMaxSampleBits = 16;  // the deepest sample a 16-bit word holds
constexpr int32_t kStackTableBits = 12;  // tables up to this width live on the stack

constexpr int32_t kNeutralHue = 180;  // degrees
constexpr int32_t kNeutralSaturation = 10;
constexpr double kSaturationScale = 10.0;  // saturation counts in tenths

constexpr int kFixedShift = 16;  // matrices are 16.16
constexpr uint32_t kFixedOne = 1u << kFixedShift;
constexpr uint32_t kIdentity[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};

// The digital gain factor by gain index 0 to 3 (about 3 dB apart).
constexpr double kGainFactors[] = {1.0, 1.41, 2.0, 2.82};

double GainFactor(int32_t gain) {
    return gain >= 0 && gain < static_cast<int32_t>(std::size(kGainFactors)) ? kGainFactors[gain] : 1.0;
}

// Neither the identity nor all zero (both mean no white balance); null is neutral too.
bool WhiteBalanceSet(const uint32_t* W) {
    if (W == nullptr) return false;
    const bool identity = std::equal(W, W + 9, kIdentity);
    const bool zero = std::all_of(W, W + 9, [](uint32_t w) { return w == 0; });
    return !identity && !zero;
}

// A 16.16 product held to the sample range: 0 below it, top at or above full scale.
inline int32_t ToSample(int64_t v, int32_t top) {
    if (v < 0) return 0;
    if (v >= int64_t{top} << kFixedShift) return top;
    return static_cast<int32_t>(v >> kFixedShift);
}

// The table for samples of `bits` bits: entry i for every i of the width,
// and past it (to the end of the buffer) the last entry, so that a sample
// outside the width takes the last entry without a test.
template <class T>
void FillTable(T* table, size_t size, int32_t bits, const ToneCurve& curve, double gain) {
    const uint32_t entries = 1u << bits;
    for (uint32_t i = 0; i < entries; ++i) table[i] = static_cast<T>(curve.RoundedLevel(i, gain));
    std::fill(table + entries, table + size, table[entries - 1]);
}

template <class T>
void MapSamples(T* samples, size_t count, const T* table, int32_t top) {
    if constexpr (sizeof(T) == 1) {
        (void)top;  // the byte table covers every byte value
        for (size_t i = 0; i < count; ++i) samples[i] = table[samples[i]];
    } else {
        for (size_t i = 0; i < count; ++i) samples[i] = table[std::min<int32_t>(samples[i], top)];
    }
}

template <class T>
void MatrixPass(T* samples, size_t pixels, const uint32_t* W, const FixedMatrix4 H, const T* table, int32_t top) {
    int64_t w[9], h[3][3];
    for (int k = 0; k < 9; ++k) w[k] = W == nullptr ? 0 : static_cast<int32_t>(W[k]);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) h[j][k] = H[j][k];
    for (size_t p = 0; p < pixels; ++p) {
        T* s = samples + kChannels * p;
        int64_t c[3] = {s[2], s[1], s[0]};
        if (W != nullptr) {
            int64_t v[3];
            for (int r = 0; r < 3; ++r) v[r] = ToSample(w[3 * r] * c[0] + w[3 * r + 1] * c[1] + w[3 * r + 2] * c[2], top);
            std::copy(v, v + 3, c);
        }
        int32_t index[3];
        for (int k = 0; k < 3; ++k) index[k] = ToSample(c[0] * h[0][k] + c[1] * h[1][k] + c[2] * h[2][k], top);
        s[0] = table[index[2]];
        s[1] = table[index[1]];
        s[2] = table[index[0]];
    }
}

struct Adjustment {
    int32_t bits;
    size_t pixels, samples;
    bool colour, matrix;
    const uint32_t* W;  // null when the white balance is neutral
    FixedMatrix4 H;
};

template <class T>
void Apply(uint8_t* image, const Adjustment& a, const ToneCurve& curve, double gain) {
    // The stack holds the widths the cameras deliver up to 12 bits; wider ones
    // take their table from the heap. Byte tables always cover all 256 values.
    constexpr size_t kStackEntries = sizeof(T) == 1 ? 256 : size_t{1} << kStackTableBits;
    const size_t entries = sizeof(T) == 1 ? 256 : size_t{1} << a.bits;
    T onStack[kStackEntries];
    std::unique_ptr<T[]> onHeap;
    T* table = onStack;
    if (entries > kStackEntries) {
        onHeap.reset(new (std::nothrow) T[entries]);
        if (!onHeap) return;
        table = onHeap.get();
    }
    FillTable(table, entries, a.bits, curve, gain);
    const int32_t top = static_cast<int32_t>((1u << a.bits) - 1);
    T* samples = reinterpret_cast<T*>(image);
    if (a.matrix)
        MatrixPass(samples, a.pixels, a.W, a.H, table, top);
    else
        MapSamples(samples, a.samples, table, top);
}

}  // namespace

extern "C" QV_EXPORT int32_t GBCHS(uint8_t* image, int32_t width, int32_t height, int32_t pixelDepth,
                                   const uint32_t* whiteBalance, int32_t gamma, int32_t gammaLevel,
                                   int32_t brightness, int32_t contrast, int32_t hue, int32_t saturation,
                                   int32_t gain) {
    if (image == nullptr || width <= 0 || height <= 0 || pixelDepth <= 0) return 0;
    Adjustment a{};
    a.colour = pixelDepth > kGreyMaxDepth;
    a.bits = a.colour ? pixelDepth / kChannels : pixelDepth;
    if (a.bits > kMaxSampleBits) return 0;  // no sample holds that many bits
    a.pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    a.samples = a.colour ? kChannels * a.pixels : a.pixels;

    const uint32_t entries = 1u << a.bits;
    const ToneCurve curve(entries, brightness, contrast, static_cast<uint32_t>(gamma), static_cast<uint32_t>(gammaLevel));
    const bool wbSet = a.colour && WhiteBalanceSet(whiteBalance);
    const bool hueSet = a.colour && (hue != kNeutralHue || saturation != kNeutralSaturation);
    if (curve.Neutral() && gain == 0 && !wbSet && !hueSet) return 0;

    a.matrix = wbSet || hueSet;
    a.W = wbSet ? whiteBalance : nullptr;
    if (a.matrix)
        InitHueMatrix(a.H, static_cast<float>(static_cast<double>(static_cast<float>(hue)) - kNeutralHue),
                      static_cast<float>(static_cast<float>(saturation) / kSaturationScale));
    if (a.bits <= kByteBits)
        Apply<uint8_t>(image, a, curve, GainFactor(gain));
    else
        Apply<uint16_t>(image, a, curve, GainFactor(gain));
    return 0;
}
