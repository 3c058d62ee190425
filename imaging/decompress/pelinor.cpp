// Legend: W, H the raster; c = W / 2 and r = H / 2 its half sizes; k the row
// pair (0 at the centre line), j the column step (0 at the outer edge); a group
// covers four columns x0 .. x0 + 3 of a row pair, lower row first in each column.
// y a row and x a column; t where a group's samples go; a, b two words of
// unpacked samples (w the pair of them); g the groups of a step pair; s a
// group's row halves.
//
// The walk over row pairs and column steps is written once; a group handler
// unpacks and stores each group, with SSSE3 where the processor has it: eight
// samples in one step, and two column steps at once, so that each row takes
// eight samples of two neighbouring groups in one store.
#include "imaging/decompress/pelinor.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "imagelib/packed_samples.h"
#include "imagelib/packed_samples_simd.h"

namespace {

constexpr int kGroupSamples = 8;
constexpr int kGroupColumns = 4;
constexpr size_t kSimdLoadBytes = 16;

// Where a group's samples go: the two rows of its pair (null when the row lies
// outside the raster) and its first column.
struct GroupTarget {
    uint8_t* lower;
    uint8_t* upper;
    int x0;
};

// The four rows two neighbouring column steps fill: their groups' targets on
// the left (columns left .. left + 7) and on the right (right .. right + 7).
struct StepPairTarget {
    uint8_t *topLower, *topUpper, *bottomLower, *bottomUpper;
    int left, right;
};

// Walks the stream's groups in order: per row pair from the centre line
// outwards, per column step from the edges inwards, top-left, top-right,
// bottom-left, bottom-right. A handler that can take two column steps at once
// (Pair returns true) is handed them so.
template <typename Group>
[[gnu::always_inline]] inline void Walk(uint8_t* output, int width, int height, size_t rowBytes, Group& group) {
    const int c = width / 2, r = height / 2;
    const int steps = c / kGroupColumns;
    const auto row = [&](int y) -> uint8_t* {
        return y >= 0 && y < height ? output + static_cast<size_t>(y) * rowBytes : nullptr;
    };
    for (int k = 0; 2 * k < r; ++k) {
        // The lower row of a pair is the one with the larger row number.
        uint8_t* topLower = row(r - 1 - 2 * k);
        uint8_t* topUpper = row(r - 2 - 2 * k);
        uint8_t* bottomLower = row(r + 1 + 2 * k);
        uint8_t* bottomUpper = row(r + 2 * k);
        for (int j = 0; j < steps;) {
            const int left = kGroupColumns * j, right = width - kGroupColumns - kGroupColumns * j;
            if (j + 2 <= steps &&
                group.Pair({topLower, topUpper, bottomLower, bottomUpper, left, right - kGroupColumns})) {
                j += 2;
                continue;
            }
            group({topLower, topUpper, left});
            group({topLower, topUpper, right});
            group({bottomLower, bottomUpper, left});
            group({bottomLower, bottomUpper, right});
            ++j;
        }
    }
}

// A group's samples 0, 2, 4, 6 go to the lower row, 1, 3, 5, 7 to the upper
// row, each row's four in one store; the raster need not be aligned.
inline void StoreRows(const GroupTarget& t, size_t sampleBytes, const void* lower, const void* upper) {
    const size_t at = static_cast<size_t>(t.x0) * sampleBytes;
    if (t.lower) std::memcpy(t.lower + at, lower, kGroupColumns * sampleBytes);
    if (t.upper) std::memcpy(t.upper + at, upper, kGroupColumns * sampleBytes);
}

// The even and the odd 16-bit samples of two words of four.
constexpr uint64_t kWord = 0xFFFF;
inline uint64_t EvenSamples(uint64_t a, uint64_t b) {
    return (a & kWord) | ((a >> 16) & (kWord << 16)) | ((b & kWord) << 32) | ((b << 16) & (kWord << 48));
}
inline uint64_t OddSamples(uint64_t a, uint64_t b) {
    return ((a >> 16) & kWord) | ((a >> 32) & (kWord << 16)) | (((b >> 16) & kWord) << 32) | (b & (kWord << 48));
}

// One group from the stream, or zeros past its end.
template <int Bits>
struct PlainGroups {
    using Sample = std::conditional_t<Bits == 8, uint8_t, uint16_t>;
    const uint8_t* input;
    size_t length;
    size_t pos = 0;
    static bool Pair(const StepPairTarget&) { return false; }
    void operator()(const GroupTarget& t) {
        const bool whole = pos + Bits <= length;
        const uint8_t* in = input + pos;
        pos += Bits;
        if constexpr (Bits == 8) {
            uint8_t lower[kGroupColumns] = {}, upper[kGroupColumns] = {};
            for (int i = 0; whole && i < kGroupColumns; ++i) {
                lower[i] = in[2 * i];
                upper[i] = in[2 * i + 1];
            }
            StoreRows(t, 1, lower, upper);
        } else {
            const packed::EightWords w = whole ? packed::UnpackRun<Bits>(in) : packed::EightWords{0, 0};
            const uint64_t lower = EvenSamples(w.first, w.second), upper = OddSamples(w.first, w.second);
            StoreRows(t, 2, &lower, &upper);
        }
    }
};

template <int Bits>
struct FastGroups {
    const uint8_t* input;
    size_t length;
    size_t pos = 0;

    // A group's samples 0, 2, 4, 6 in the low half, 1, 3, 5, 7 in the high half.
    QV_SSSE3 static __m128i RowHalves(const uint8_t* in) {
        const __m128i rows = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
        return _mm_shuffle_epi8(packed::simd::EightSamples<Bits>(in), rows);
    }
    // Two groups side by side, a on the left: each row's eight samples in one store.
    QV_SSSE3 static void StoreSideBySide(uint8_t* lower, uint8_t* upper, int x, __m128i a, __m128i b) {
        const size_t at = static_cast<size_t>(x) * sizeof(uint16_t);
        if (lower) _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + at), _mm_unpacklo_epi64(a, b));
        if (upper) _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + at), _mm_unpackhi_epi64(a, b));
    }

    // Two column steps: eight groups, top-left, top-right, bottom-left,
    // bottom-right of the outer step, then of the inner one.
    QV_SSSE3 bool Pair(const StepPairTarget& t) {
        constexpr size_t kGroups = 8;
        if (pos + (kGroups - 1) * Bits + kSimdLoadBytes > length) return false;
        __m128i g[kGroups];
        for (size_t i = 0; i < kGroups; ++i) g[i] = RowHalves(input + pos + i * Bits);
        pos += kGroups * Bits;
        // On the left the outer step comes first; on the right the inner one.
        StoreSideBySide(t.topLower, t.topUpper, t.left, g[0], g[4]);
        StoreSideBySide(t.topLower, t.topUpper, t.right, g[5], g[1]);
        StoreSideBySide(t.bottomLower, t.bottomUpper, t.left, g[2], g[6]);
        StoreSideBySide(t.bottomLower, t.bottomUpper, t.right, g[7], g[3]);
        return true;
    }

    QV_SSSE3 void operator()(const GroupTarget& t) {
        if (pos + kSimdLoadBytes > length) {
            PlainGroups<Bits> plain{input, length, pos};
            plain(t);
            pos += Bits;
            return;
        }
        const __m128i s = RowHalves(input + pos);
        pos += Bits;
        const size_t at = static_cast<size_t>(t.x0) * sizeof(uint16_t);
        if (t.lower) _mm_storel_epi64(reinterpret_cast<__m128i*>(t.lower + at), s);
        if (t.upper) _mm_storel_epi64(reinterpret_cast<__m128i*>(t.upper + at), _mm_unpackhi_epi64(s, s));
    }
};

template <int Bits>
void DecompressPlain(uint8_t* output, const uint8_t* input, size_t length, int width, int height) {
    using Sample = typename PlainGroups<Bits>::Sample;
    PlainGroups<Bits> groups{input, length};
    Walk(output, width, height, static_cast<size_t>(width) * sizeof(Sample), groups);
}

template <int Bits>
QV_SSSE3 void DecompressFast(uint8_t* output, const uint8_t* input, size_t length, int width, int height) {
    FastGroups<Bits> groups{input, length};
    Walk(output, width, height, static_cast<size_t>(width) * sizeof(uint16_t), groups);
}

template <int Bits>
void Decompress(uint8_t* output, const uint8_t* input, size_t length, int width, int height) {
    // Samples are the host's 16-bit words: the fast stores assume little-endian.
    static_assert(std::endian::native == std::endian::little);
    if constexpr (Bits != 8) {
        if (packed::simd::Ssse3Available()) {
            DecompressFast<Bits>(output, input, length, width, height);
            return;
        }
    }
    DecompressPlain<Bits>(output, input, length, width, height);
}

}  // namespace

void PelinorDecompress(uint8_t* output, const uint8_t* input, int length, int width, int height, int bits) {
    if (output == nullptr || input == nullptr || width <= 0 || height <= 0) return;
    if (width / 2 < kGroupColumns) return;
    const size_t available = length > 0 ? static_cast<size_t>(length) : 0;
    switch (bits) {
    case 8: Decompress<8>(output, input, available, width, height); break;
    case 9: Decompress<9>(output, input, available, width, height); break;
    case 10: Decompress<10>(output, input, available, width, height); break;
    case 12: Decompress<12>(output, input, available, width, height); break;
    default: break;  // nothing is stored for another depth
    }
}
