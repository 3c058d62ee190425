// Defective-pixel (dot) correction of raw sensor data, before colour
// reconstruction. A sample is compared with its nearest samples of the same
// colour: those of the 3 x 3 window on grey data, those two pixels away on a
// Bayer mosaic. The work buffer receives the image as it came in and every
// neighbour is read from it, so one correction never feeds another.
//
// Legend: T the sample type; S the distance to the nearest same-colour
// samples (1 grey, 2 Bayer); u, m, d the rows S above, at and below the row
// being corrected; i a column; c the sample; lo, hi the smallest and largest
// of its eight neighbours; low, high the three smallest and three largest
// values of a 5 x 5 window, row and j a row and a column of it; v a value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "QvImageFilters.h"
#include "platform/isa_level.h"

namespace {

constexpr int32_t kByteBits = 8;  // up to this many bits a sample is a byte, above a 16-bit word
constexpr int kGreyStep = 1;
constexpr int kBayerStep = 2;         // same-colour samples of a mosaic lie two pixels apart
constexpr int kRankWindowRadius = 2;  // the rank test's window is 5 x 5 same-colour samples

// A sample strictly below all eight neighbours becomes the smallest, one
// strictly above all of them the largest. Clamping c into [lo, hi] is that
// rule: a tie with any neighbour leaves c inside the range, so unchanged.
// The neighbours are the columns S to the left and right, three samples
// each, and the samples above and below: each column's smallest and largest
// are found once, in a block, and serve the samples on both sides of it.
template <class T, int S>
QV_ISA_BODY inline void ClampRow(const T* __restrict u, const T* __restrict m, const T* __restrict d, T* __restrict out,
                                 int width) {
    constexpr int kBlock = 1024;  // samples corrected per block
    T columnLo[kBlock + 2 * S], columnHi[kBlock + 2 * S];
    for (int first = S; first < width - S; first += kBlock) {
        const int n = width - S - first < kBlock ? width - S - first : kBlock;
        const T* __restrict cu = u + first - S;
        const T* __restrict cm = m + first - S;
        const T* __restrict cd = d + first - S;
        for (int k = 0; k < n + 2 * S; ++k) {
            const T upper = cu[k] < cm[k] ? cu[k] : cm[k], upperHi = cu[k] > cm[k] ? cu[k] : cm[k];
            columnLo[k] = upper < cd[k] ? upper : cd[k];
            columnHi[k] = upperHi > cd[k] ? upperHi : cd[k];
        }
        for (int k = 0; k < n; ++k) {
            const int i = first + k;
            const T sidesLo = columnLo[k] < columnLo[k + 2 * S] ? columnLo[k] : columnLo[k + 2 * S];
            const T sidesHi = columnHi[k] > columnHi[k + 2 * S] ? columnHi[k] : columnHi[k + 2 * S];
            const T aboveBelowLo = u[i] < d[i] ? u[i] : d[i], aboveBelowHi = u[i] > d[i] ? u[i] : d[i];
            const T lo = sidesLo < aboveBelowLo ? sidesLo : aboveBelowLo;
            const T hi = sidesHi > aboveBelowHi ? sidesHi : aboveBelowHi;
            const T c = m[i];
            out[i] = c < lo ? lo : (c > hi ? hi : c);
        }
    }
}

// The image goes into the work buffer a row at a time, just before the row
// is corrected. Rows from the corrected one down are still as they came in,
// so they are read from the image; only the rows above come from the work buffer.
template <class T, int S>
void ClampToNeighbours(T* image, T* work, int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(T);
    const auto row = [width](T* base, int r) QV_ISA_BODY { return base + static_cast<ptrdiff_t>(r) * width; };
    if (height < 2 * S + 1 || width < 2 * S + 1) {
        std::memcpy(work, image, rowBytes * static_cast<size_t>(height));
        return;
    }
    std::memcpy(work, image, rowBytes * S);
    // AVX2 at most: on full-HD frames the AVX-512 build of these loops ran
    // about a tenth slower than the AVX2 one (bench_image_filters, Dots).
    RunIsaBuild<IsaLevel::Avx2>([&]() QV_ISA_BODY {
        for (int r = S; r < height - S; ++r) {
            std::memcpy(row(work, r), row(image, r), rowBytes);
            ClampRow<T, S>(row(work, r - S), row(work, r), row(image, r + S), row(image, r), width);
        }
    });
    std::memcpy(row(work, height - S), row(image, height - S), rowBytes * S);
}

// Keeps the three values of a run that come first in `before` order, in
// that order: v goes where it belongs and the fourth drops out. A value equal
// to one kept changes nothing, so equal values count as a sorted list has them.
template <class T, class Before>
void KeepFirstThree(T (&run)[3], T v, Before before) {
    if (!before(v, run[2])) return;
    if (before(v, run[1])) {
        run[2] = run[1];
        if (before(v, run[0])) {
            run[1] = run[0];
            run[0] = v;
        } else {
            run[1] = v;
        }
    } else {
        run[2] = v;
    }
}

// The rank test: a sample that is the lowest or second-lowest of its 5 x 5
// window (itself included) becomes the third-lowest, one that is the highest
// or second-highest the third-highest. Only the three values at each end of
// the window's sorted list are needed, so those are all that is kept.
template <class T, int S>
void RankWindow(T* image, const T* work, int width, int height) {
    constexpr int kReach = kRankWindowRadius * S;
    constexpr int kWindow = 2 * kRankWindowRadius + 1;
    constexpr T kLeast = std::numeric_limits<T>::min(), kMost = std::numeric_limits<T>::max();
    for (int r = kReach; r < height - kReach; ++r) {
        const T* rows[kWindow];
        for (int k = 0; k < kWindow; ++k)
            rows[k] = work + static_cast<ptrdiff_t>(r + (k - kRankWindowRadius) * S) * width;
        T* out = image + static_cast<ptrdiff_t>(r) * width;
        for (int i = kReach; i < width - kReach; ++i) {
            T low[3] = {kMost, kMost, kMost}, high[3] = {kLeast, kLeast, kLeast};
            for (const T* row : rows)
                for (int j = i - kReach; j <= i + kReach; j += S) {
                    KeepFirstThree(low, row[j], [](T a, T b) { return a < b; });
                    KeepFirstThree(high, row[j], [](T a, T b) { return a > b; });
                }
            const T c = rows[kRankWindowRadius][i];
            if (c == low[0] || c == low[1])
                out[i] = low[2];
            else if (c == high[0] || c == high[1])
                out[i] = high[2];
        }
    }
}

template <class T>
void Correct(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour, bool rank) {
    T* samples = reinterpret_cast<T*>(image);
    T* copy = reinterpret_cast<T*>(work);
    if (!rank) {
        if (colour != 0)
            ClampToNeighbours<T, kBayerStep>(samples, copy, width, height);
        else
            ClampToNeighbours<T, kGreyStep>(samples, copy, width, height);
        return;
    }
    std::memcpy(copy, samples, static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(T));
    if (colour != 0)
        RankWindow<T, kBayerStep>(samples, copy, width, height);
    else
        RankWindow<T, kGreyStep>(samples, copy, width, height);
}

int32_t CorrectDots(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour, int32_t bits,
                    bool rank) {
    if (image == nullptr || work == nullptr || width <= 0 || height <= 0) return 0;
    if (bits <= kByteBits)
        Correct<uint8_t>(image, work, width, height, colour, rank);
    else
        Correct<uint16_t>(image, work, width, height, colour, rank);
    return 0;
}

}  // namespace

extern "C" {

QV_EXPORT int32_t CorrectImageDots(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour,
                                   int32_t bits) {
    return CorrectDots(image, work, width, height, colour, bits, false);
}

QV_EXPORT int32_t CorrectImageDots2(uint8_t* image, uint8_t* work, int32_t width, int32_t height, int32_t colour,
                                    int32_t bits) {
    return CorrectDots(image, work, width, height, colour, bits, true);
}

}  // extern "C"
