// The cubic B-spline resizer.
//
// Names: n and m the source and destination samples of an axis, s = m / n the
// scale, g the support factor (1, or 1 / s when shrinking), c the centre of a
// destination sample in source coordinates, k a tap, i a destination index, j
// a tap's place among an index's taps; T a channel's sample type, N the
// channels per pixel, max the channel maximum; x and y a column and a row.
#include "imagelib/resizer.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "imagelib/bpp_layout.h"
#include "imagelib/geometry.h"
#include "imagelib/xrgb_pixels.h"
#include "platform/isa_level.h"

namespace pixform {

namespace {

// A destination sample reaches two support widths either side of its centre.
constexpr double kReach = 2.0;
// Room for the taps of one index: trunc(4g) + 3.
constexpr double kTapsPerSupport = 4.0;
constexpr int kSpareTaps = 3;
constexpr double kHalf = 0.5;
// The intermediate buffer holds three images of the larger size of each axis.
constexpr size_t kBufferImages = 3;

struct Layout {
    int samplesPerPixel;
    size_t sampleBytes;
    int channelBits;
};

bool LayoutOf(int bpp, Layout& l) {
    if (bpp < 1 || bpp > kBgrWordsMaxBpp) return false;
    if (bpp <= kGreyByteBpp)
        l = {1, 1, bpp};
    else if (bpp <= kGreyWordMaxBpp)
        l = {1, 2, bpp};
    else if (bpp <= kBgrBytesBpp)
        l = {kChannels, 1, bpp / kChannels};
    else
        l = {kChannels, 2, bpp / kChannels};
    return true;
}

// Tap counts up to this have loops of their own, with the taps unrolled
// inside the loop over samples; more taps take the general loop.
constexpr int kUnrolledTaps = 16;

// One destination row of `count` samples from C taps: sample o adds
// min(max, trunc(source(j, o) x weight(j, o))) for each tap j in order (the
// sum kept in 32 bits, stored in the sample's type). Source and weight of a
// tap come from the functors, so that both passes share the loop.
// Inlined into each instruction-set build of the passes (RunIsaBuild), so that
// they are vectorised for it.

template <int C, class T, class Source, class Weight>
QV_ISA_BODY inline void TapRow(ptrdiff_t count, T* __restrict out, uint32_t max, const Source& source,
                               const Weight& weight) {
    for (ptrdiff_t o = 0; o < count; ++o) {
        uint32_t acc = 0;
        for (int j = 0; j < C; ++j) {
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(source(j, o) * weight(j, o)));
            acc += v < max ? v : max;
        }
        out[o] = static_cast<T>(acc);
    }
}

template <class T, class Source, class Weight>
QV_ISA_BODY inline void TapRowAny(int taps, ptrdiff_t count, T* __restrict out, uint32_t max, uint32_t* __restrict acc,
                                  const Source& source, const Weight& weight) {
    for (ptrdiff_t o = 0; o < count; ++o) acc[o] = 0;
    for (int j = 0; j < taps; ++j)
        for (ptrdiff_t o = 0; o < count; ++o) {
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(source(j, o) * weight(j, o)));
            acc[o] += v < max ? v : max;
        }
    for (ptrdiff_t o = 0; o < count; ++o) out[o] = static_cast<T>(acc[o]);
}

template <class T, class Source, class Weight, int... C>
QV_ISA_BODY inline void TapRowOf(std::integer_sequence<int, C...>, int taps, ptrdiff_t count, T* out, uint32_t max,
                                 uint32_t* acc, const Source& source, const Weight& weight) {
    const bool done = ((taps == C + 1 ? (TapRow<C + 1>(count, out, max, source, weight), true) : false) || ...);
    if (!done) TapRowAny(taps, count, out, max, acc, source, weight);
}

// Along rows: rows rows of n pixels of N samples to rows of taps.m pixels.
// Each source row is taken into doubles once; every destination sample then
// adds its taps, tap by tap across the row (loops the compiler vectorises with
// gathers; each product and sum is the one of a sample at a time).
template <class T, int N>
QV_ISA_BODY inline void HorizontalRows(const T* src, T* dst, int rows, const AxisTaps& taps, uint32_t max, double* row,
                                       uint32_t* sums) {
    const ptrdiff_t in = static_cast<ptrdiff_t>(taps.n) * N, out = static_cast<ptrdiff_t>(taps.m) * N;
    for (int y = 0; y < rows; ++y) {
        const T* __restrict s = src + y * in;
        double* __restrict r = row;
        for (ptrdiff_t x = 0; x < in; ++x) r[x] = s[x];
        uint32_t* __restrict acc = sums;
        for (ptrdiff_t o = 0; o < out; ++o) acc[o] = 0;
        for (int j = 0; j < taps.most; ++j) {
            const int32_t* __restrict at = taps.at.data() + j * out;
            const double* __restrict w = taps.w.data() + j * out;
            for (ptrdiff_t o = 0; o < out; ++o) {
                const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(r[at[o]] * w[o]));
                acc[o] += v < max ? v : max;
            }
        }
        T* __restrict d = dst + y * out;
        for (ptrdiff_t o = 0; o < out; ++o) d[o] = static_cast<T>(acc[o]);
    }
}

template <class T, int N>
void HorizontalPass(const T* src, T* dst, int rows, const AxisTaps& taps, uint32_t max, double* row, uint32_t* sums) {
    RunIsaBuild([&]() QV_ISA_BODY { HorizontalRows<T, N>(src, dst, rows, taps, max, row, sums); });
}

// Along columns: columns of taps.n rows (stride samples apart) to taps.m rows.
template <class T>
QV_ISA_BODY inline void VerticalRows(const T* src, T* dst, ptrdiff_t rowSamples, const AxisTaps& taps, uint32_t max,
                                     uint32_t* sums) {
    for (int i = 0; i < taps.m; ++i) {
        const double* w = taps.weight.data() + static_cast<ptrdiff_t>(i) * taps.stride;
        const T* first = src + static_cast<ptrdiff_t>(taps.first[i]) * rowSamples;
        auto source = [&](int j, ptrdiff_t x) { return static_cast<double>(first[j * rowSamples + x]); };
        auto weight = [&](int j, ptrdiff_t) { return w[j]; };
        TapRowOf(std::make_integer_sequence<int, kUnrolledTaps>{}, taps.count[i], rowSamples,
                 dst + static_cast<ptrdiff_t>(i) * rowSamples, max, sums, source, weight);
    }
}

template <class T>
void VerticalPass(const T* src, T* dst, ptrdiff_t rowSamples, const AxisTaps& taps, uint32_t max, uint32_t* sums) {
    RunIsaBuild([&]() QV_ISA_BODY { VerticalRows(src, dst, rowSamples, taps, max, sums); });
}

// Byte samples: what a tap adds to a destination byte is a function of the
// source byte alone, so each tap is a table of 256 bytes, and the sum of a
// destination sample is kept in a byte (its low byte is what the sample's type
// keeps of the 32-bit sum). A pass takes rows of a source to rows of the
// destination, each destination row the sum of its taps' tables applied to
// their source rows; the pass along rows runs the same way on the transposed
// image.
constexpr int kByteValues = 256;

using LookupFn = void (*)(const uint8_t* s, const uint8_t* table, uint8_t* d, ptrdiff_t n, bool add);

void LookupPlain(const uint8_t* s, const uint8_t* table, uint8_t* d, ptrdiff_t n, bool add) {
    if (add)
        for (ptrdiff_t x = 0; x < n; ++x) d[x] = static_cast<uint8_t>(d[x] + table[s[x]]);
    else
        for (ptrdiff_t x = 0; x < n; ++x) d[x] = table[s[x]];
}

// 64 bytes at a time: the 256-byte table as two 128-byte halves, each looked up
// with one permute, the half chosen by the sample's top bit.
QV_TARGET_AVX512_VBMI void LookupVbmi(const uint8_t* s, const uint8_t* table, uint8_t* d, ptrdiff_t n, bool add) {
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    ptrdiff_t x = 0;
    for (; x + 64 <= n; x += 64) {
        const __m512i i = _mm512_loadu_si512(s + x);
        const __m512i lo = _mm512_permutex2var_epi8(t0, i, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, i, t3);
        __m512i v = _mm512_mask_blend_epi8(_mm512_movepi8_mask(i), lo, hi);
        if (add) v = _mm512_add_epi8(v, _mm512_loadu_si512(d + x));
        _mm512_storeu_si512(d + x, v);
    }
    LookupPlain(s + x, table, d + x, n - x, add);
}

// Chosen for each pass, at the process's level as it stands.
LookupFn ChooseLookup() { return IsaUsable(IsaFeature::Avx512Vbmi) ? &LookupVbmi : &LookupPlain; }

// taps.m destination rows of rowBytes bytes from source rows rowBytes apart.
void BytePass(const uint8_t* src, uint8_t* dst, ptrdiff_t rowBytes, const AxisTaps& taps) {
    const LookupFn lookup = ChooseLookup();
    for (int i = 0; i < taps.m; ++i) {
        uint8_t* d = dst + static_cast<ptrdiff_t>(i) * rowBytes;
        const int count = taps.count[i];
        if (count == 0) std::memset(d, 0, static_cast<size_t>(rowBytes));
        for (int j = 0; j < count; ++j)
            lookup(src + static_cast<ptrdiff_t>(taps.first[i] + j) * rowBytes,
                   taps.tables.data() + taps.tableAt[i] + static_cast<size_t>(j) * kByteValues, d, rowBytes, j > 0);
    }
}

// Byte samples, N to a pixel. The buffer takes the transposed source (sW rows
// of sH pixels), its pass along what were rows (dW rows of sH pixels) and that
// transposed back (sH rows of dW pixels): at most three images of the larger
// size, the buffer's size.
void BytePasses(const uint8_t* source, int sW, int sH, uint8_t* destination, uint8_t* buffer, const AxisTaps& rows,
                const AxisTaps& columns, int dW, int N) {
    const uint8_t* vertical = source;
    if (dW != sW) {
        uint8_t* turned = buffer;
        uint8_t* along = turned + static_cast<size_t>(sW) * sH * N;
        uint8_t* back = along + static_cast<size_t>(dW) * sH * N;
        Transpose(sW, sH, static_cast<size_t>(N), source, turned);
        BytePass(turned, along, static_cast<ptrdiff_t>(sH) * N, rows);
        Transpose(sH, dW, static_cast<size_t>(N), along, back);
        vertical = back;
    }
    BytePass(vertical, destination, static_cast<ptrdiff_t>(dW) * N, columns);
}

template <class T, int N>
void Passes(const void* source, int sW, int sH, void* destination, uint8_t* buffer, const AxisTaps& rows,
            const AxisTaps& columns, int dW, uint32_t max, uint32_t* sums, double* row) {
    const T* vertical = static_cast<const T*>(source);
    if (dW != sW) {
        HorizontalPass<T, N>(static_cast<const T*>(source), reinterpret_cast<T*>(buffer), sH, rows, max, row, sums);
        vertical = reinterpret_cast<const T*>(buffer);
    }
    VerticalPass<T>(vertical, static_cast<T*>(destination), static_cast<ptrdiff_t>(dW) * N, columns, max, sums);
}

}  // namespace

double CubicBSpline(double x) {
    if (x < 1.0) return ((0.5 * x - 1.0) * x) * x + 2.0 / 3.0;
    if (x < 2.0) return ((-(1.0 / 6.0) * x + 1.0) * x - 2.0) * x + 4.0 / 3.0;
    return 0.0;
}

void ComputeAxisTaps(int n, int m, AxisTaps& taps) {
    if (taps.n == n && taps.m == m) return;  // the same geometry as last time
    taps.at.clear();
    taps.w.clear();
    taps.channels = taps.most = 0;
    taps.tables.clear();
    taps.tableAt.clear();
    taps.tableMax = 0;
    const double s = static_cast<double>(m) / static_cast<double>(n);
    const double g = std::max(1.0 / s, 1.0);
    taps.n = n;
    taps.m = m;
    taps.stride = static_cast<int>(kTapsPerSupport * g) + kSpareTaps;
    taps.first.assign(static_cast<size_t>(m), 0);
    taps.count.assign(static_cast<size_t>(m), 0);
    taps.weight.assign(static_cast<size_t>(m) * static_cast<size_t>(taps.stride), 0.0);
    for (int i = 0; i < m; ++i) {
        const double c = (i + kHalf) / s;
        const double left = std::max(c - kReach * g, 0.0);
        const int k0 = static_cast<int>(left + kHalf);
        const double right = std::min(c + kReach * g, static_cast<double>(n));
        int count = static_cast<int>(right + kHalf) - k0;
        if (count < 1) count = 0;
        if (count > taps.stride) count = taps.stride;
        double* w = taps.weight.data() + static_cast<ptrdiff_t>(i) * taps.stride;
        double sum = 0.0;
        for (int j = 0; j < count; ++j) {
            w[j] = CubicBSpline(std::fabs((k0 + j - c + kHalf) / g));
            sum += w[j];
        }
        if (sum != 0.0 && sum != 1.0) {
            const double scale = 1.0 / sum;
            for (int j = 0; j < count; ++j) w[j] *= scale;
        }
        taps.first[i] = k0;
        taps.count[i] = count;
    }
}

void LayOutRowTaps(AxisTaps& taps, int channels) {
    if (taps.channels == channels && !taps.at.empty()) return;  // laid out for this geometry already
    int most = 0;
    for (int i = 0; i < taps.m; ++i) most = std::max(most, taps.count[i]);
    const size_t out = static_cast<size_t>(taps.m) * static_cast<size_t>(channels);
    taps.at.assign(static_cast<size_t>(most) * out, 0);
    taps.w.assign(static_cast<size_t>(most) * out, 0.0);
    for (int j = 0; j < most; ++j)
        for (int i = 0; i < taps.m; ++i)
            for (int k = 0; k < channels; ++k) {
                const size_t o = static_cast<size_t>(j) * out + static_cast<size_t>(i) * channels + k;
                const bool real = j < taps.count[i];
                const int sample = real ? taps.first[i] + j : std::min(taps.first[i], taps.n - 1);
                taps.at[o] = sample * channels + k;
                taps.w[o] = real ? taps.weight[static_cast<size_t>(i) * taps.stride + j] : 0.0;
            }
    taps.most = most;
    taps.channels = channels;
}

void LayOutByteTables(AxisTaps& taps, uint32_t max) {
    if (taps.tableMax == max && !taps.tables.empty()) return;  // laid out for this geometry and depth already
    taps.tableAt.assign(static_cast<size_t>(taps.m), 0);
    size_t total = 0;
    for (int i = 0; i < taps.m; ++i) {
        taps.tableAt[i] = static_cast<uint32_t>(total);
        total += static_cast<size_t>(taps.count[i]) * kByteValues;
    }
    taps.tables.assign(total, 0);
    for (int i = 0; i < taps.m; ++i)
        for (int j = 0; j < taps.count[i]; ++j) {
            const double w = taps.weight[static_cast<size_t>(i) * taps.stride + j];
            uint8_t* t = taps.tables.data() + taps.tableAt[i] + static_cast<size_t>(j) * kByteValues;
            for (int s = 0; s < kByteValues; ++s) {
                const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(s) * w));
                t[s] = static_cast<uint8_t>(v < max ? v : max);
            }
        }
    taps.tableMax = max;
}

bool CResizer::Resize(const void* source, int sW, int sH, void* destination, int dW, int dH, int bpp) {
    if (bpp == kXrgbBpp) {
        // The R, G, B resized as B, G, R bytes; the destination's byte 0 stays.
        if (sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0) return false;
        std::vector<uint8_t> from, to;
        try {
            from.resize(static_cast<size_t>(sW) * static_cast<size_t>(sH) * kChannels);
            to.resize(static_cast<size_t>(dW) * static_cast<size_t>(dH) * kChannels);
        } catch (const std::bad_alloc&) {
            return false;
        }
        XrgbToBgr(static_cast<const uint8_t*>(source), from.data(), from.size() / kChannels);
        if (!Resize(from.data(), sW, sH, to.data(), dW, dH, kBgrBytesBpp)) return false;
        BgrToXrgb(to.data(), static_cast<uint8_t*>(destination), to.size() / kChannels);
        return true;
    }
    Layout l;
    if (!LayoutOf(bpp, l) || sW <= 0 || sH <= 0 || dW <= 0 || dH <= 0) return false;
    const size_t pixelBytes = static_cast<size_t>(l.samplesPerPixel) * l.sampleBytes;
    const size_t needed =
        kBufferImages * static_cast<size_t>(std::max(dW, sW)) * static_cast<size_t>(std::max(dH, sH)) * pixelBytes;
    if (needed != m_nBufferSize) {
        FreeResizerResources();
        m_pBuffer = static_cast<uint8_t*>(std::malloc(needed));
        if (!m_pBuffer) return false;
        m_nBufferSize = needed;
    }
    try {
        ComputeAxisTaps(sW, dW, m_Rows);
        ComputeAxisTaps(sH, dH, m_Columns);
        LayOutRowTaps(m_Rows, l.samplesPerPixel);
        const size_t rowSamples = static_cast<size_t>(dW) * static_cast<size_t>(l.samplesPerPixel);
        if (m_Sums.size() < rowSamples) m_Sums.resize(rowSamples);
        const size_t sourceSamples = static_cast<size_t>(sW) * static_cast<size_t>(l.samplesPerPixel);
        if (m_Row.size() < sourceSamples) m_Row.resize(sourceSamples);
    } catch (const std::bad_alloc&) {
        m_Rows = AxisTaps{};
        m_Columns = AxisTaps{};
        return false;
    }
    const uint32_t max = static_cast<uint32_t>((uint64_t{1} << l.channelBits) - 1);
    if (l.sampleBytes == 1) {
        try {
            LayOutByteTables(m_Rows, max);
            LayOutByteTables(m_Columns, max);
        } catch (const std::bad_alloc&) {
            m_Rows = AxisTaps{};
            m_Columns = AxisTaps{};
            return false;
        }
        BytePasses(static_cast<const uint8_t*>(source), sW, sH, static_cast<uint8_t*>(destination), m_pBuffer, m_Rows,
                   m_Columns, dW, l.samplesPerPixel);
        return true;
    }
    if (l.samplesPerPixel == 1)
        Passes<uint16_t, 1>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max, m_Sums.data(),
                            m_Row.data());
    else
        Passes<uint16_t, kChannels>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max, m_Sums.data(),
                                    m_Row.data());
    return true;
}

void CResizer::FreeResizerResources() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
}

}  // namespace pixform
