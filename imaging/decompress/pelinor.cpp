// Legend: W, H the raster; c = W / 2 and r = H / 2 its half sizes; k the row
// pair (0 at the centre line), j the column step (0 at the outer edge); a group
// covers four columns x0 .. x0 + 3 of a row pair, lower row first in each column.
#include "imaging/decompress/pelinor.h"

#include <cstring>
#include <type_traits>

#include "imaging/decompress/packed_samples.h"

namespace {

constexpr int kGroupSamples = 8;
constexpr int kGroupColumns = 4;

// Where a group's samples go: the two rows of its pair (null when the row lies
// outside the raster) and its first column.
struct GroupTarget {
    uint8_t* lower;
    uint8_t* upper;
    int x0;
};

// Samples are stored through memcpy: the caller's raster need not be aligned.
template <typename Sample>
inline void Store(const GroupTarget& t, const uint16_t* s) {
    for (int i = 0; i < kGroupColumns; ++i) {
        const Sample lower = static_cast<Sample>(s[2 * i]), upper = static_cast<Sample>(s[2 * i + 1]);
        const size_t at = static_cast<size_t>(t.x0 + i) * sizeof(Sample);
        if (t.lower) std::memcpy(t.lower + at, &lower, sizeof lower);
        if (t.upper) std::memcpy(t.upper + at, &upper, sizeof upper);
    }
}

template <int Bits>
void Decompress(uint8_t* output, const uint8_t* input, size_t length, int width, int height) {
    using Sample = std::conditional_t<Bits == 8, uint8_t, uint16_t>;
    const int c = width / 2, r = height / 2;
    const int steps = c / kGroupColumns;
    const size_t rowBytes = static_cast<size_t>(width) * sizeof(Sample);
    const auto row = [&](int y) -> uint8_t* {
        return y >= 0 && y < height ? output + static_cast<size_t>(y) * rowBytes : nullptr;
    };

    size_t pos = 0;
    uint16_t s[kGroupSamples];
    const auto next = [&](const GroupTarget& t) {
        if (pos + Bits <= length)
            packed::UnpackEight<Bits>(input + pos, s);
        else
            std::memset(s, 0, sizeof s);  // past the stream's end
        pos += Bits;
        Store<Sample>(t, s);
    };

    for (int k = 0; 2 * k < r; ++k) {
        // The lower row of a pair is the one with the larger row number.
        uint8_t* topLower = row(r - 1 - 2 * k);
        uint8_t* topUpper = row(r - 2 - 2 * k);
        uint8_t* bottomLower = row(r + 1 + 2 * k);
        uint8_t* bottomUpper = row(r + 2 * k);
        for (int j = 0; j < steps; ++j) {
            const int left = kGroupColumns * j, right = width - kGroupColumns - kGroupColumns * j;
            next({topLower, topUpper, left});
            next({topLower, topUpper, right});
            next({bottomLower, bottomUpper, left});
            next({bottomLower, bottomUpper, right});
        }
    }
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
