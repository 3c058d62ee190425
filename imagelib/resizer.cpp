// The cubic B-spline resizer.
//
// Names: n and m the source and destination samples of an axis, s = m / n the
// scale, g the support factor (1, or 1 / s when shrinking), c the centre of a
// destination sample in source coordinates, k a tap, i a destination index, j
// a tap's place among an index's taps; T a channel's sample type, N the
// channels per pixel, max the channel maximum; x and y a column and a row.
#include "imagelib/resizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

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

constexpr int kByteMaxBpp = 8, kWordMaxBpp = 16, kBgrBytesMaxBpp = 24, kBgrWordsMaxBpp = 48;
constexpr int kChannels = 3;

struct Layout {
    int samplesPerPixel;
    size_t sampleBytes;
    int channelBits;
};

bool LayoutOf(int bpp, Layout& l) {
    if (bpp < 1 || bpp > kBgrWordsMaxBpp) return false;
    if (bpp <= kByteMaxBpp)
        l = {1, 1, bpp};
    else if (bpp <= kWordMaxBpp)
        l = {1, 2, bpp};
    else if (bpp <= kBgrBytesMaxBpp)
        l = {kChannels, 1, bpp / kChannels};
    else
        l = {kChannels, 2, bpp / kChannels};
    return true;
}

// min(max, trunc(sample x weight)): what one tap adds.
inline uint32_t Tap(uint32_t sample, double weight, uint32_t max) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(sample) * weight));
    return v < max ? v : max;
}

// Along rows: rows rows of n pixels to rows of taps.m pixels.
template <class T, int N>
__attribute__((target_clones("avx2", "default"))) void HorizontalPass(const T* src, T* dst, int rows,
                                                                      const AxisTaps& taps, uint32_t max) {
    const int n = taps.n, m = taps.m;
    for (int y = 0; y < rows; ++y) {
        const T* in = src + static_cast<ptrdiff_t>(y) * n * N;
        T* out = dst + static_cast<ptrdiff_t>(y) * m * N;
        for (int i = 0; i < m; ++i) {
            const double* w = taps.weight.data() + static_cast<ptrdiff_t>(i) * taps.stride;
            const T* p = in + static_cast<ptrdiff_t>(taps.first[i]) * N;
            uint32_t sum[N] = {};
            for (int j = 0; j < taps.count[i]; ++j)
                for (int k = 0; k < N; ++k) sum[k] += Tap(p[j * N + k], w[j], max);
            for (int k = 0; k < N; ++k) out[i * N + k] = static_cast<T>(sum[k]);
        }
    }
}

// Along columns: columns of taps.n rows (stride samples apart) to taps.m rows.
template <class T>
__attribute__((target_clones("avx2", "default"))) void VerticalPass(const T* src, T* dst, ptrdiff_t rowSamples,
                                                                    const AxisTaps& taps, uint32_t max,
                                                                    uint32_t* sums) {
    for (int i = 0; i < taps.m; ++i) {
        const double* w = taps.weight.data() + static_cast<ptrdiff_t>(i) * taps.stride;
        std::memset(sums, 0, static_cast<size_t>(rowSamples) * sizeof(uint32_t));
        for (int j = 0; j < taps.count[i]; ++j) {
            const T* __restrict in = src + static_cast<ptrdiff_t>(taps.first[i] + j) * rowSamples;
            const double wj = w[j];
            uint32_t* __restrict s = sums;
            for (ptrdiff_t x = 0; x < rowSamples; ++x) s[x] += Tap(in[x], wj, max);
        }
        T* __restrict out = dst + static_cast<ptrdiff_t>(i) * rowSamples;
        for (ptrdiff_t x = 0; x < rowSamples; ++x) out[x] = static_cast<T>(sums[x]);
    }
}

template <class T, int N>
void Passes(const void* source, int sW, int sH, void* destination, uint8_t* buffer, const AxisTaps& rows,
            const AxisTaps& columns, int dW, uint32_t max, uint32_t* sums) {
    const T* vertical = static_cast<const T*>(source);
    if (dW != sW) {
        HorizontalPass<T, N>(static_cast<const T*>(source), reinterpret_cast<T*>(buffer), sH, rows, max);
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

bool CResizer::Resize(const void* source, int sW, int sH, void* destination, int dW, int dH, int bpp) {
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
        const size_t rowSamples = static_cast<size_t>(dW) * static_cast<size_t>(l.samplesPerPixel);
        if (m_Sums.size() < rowSamples) m_Sums.resize(rowSamples);
    } catch (const std::bad_alloc&) {
        m_Rows = AxisTaps{};
        m_Columns = AxisTaps{};
        return false;
    }
    const uint32_t max = static_cast<uint32_t>((uint64_t{1} << l.channelBits) - 1);
    if (l.sampleBytes == 1) {
        if (l.samplesPerPixel == 1)
            Passes<uint8_t, 1>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max, m_Sums.data());
        else
            Passes<uint8_t, kChannels>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max,
                                       m_Sums.data());
    } else {
        if (l.samplesPerPixel == 1)
            Passes<uint16_t, 1>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max, m_Sums.data());
        else
            Passes<uint16_t, kChannels>(source, sW, sH, destination, m_pBuffer, m_Rows, m_Columns, dW, max,
                                        m_Sums.data());
    }
    return true;
}

void CResizer::FreeResizerResources() {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
}

}  // namespace pixform
