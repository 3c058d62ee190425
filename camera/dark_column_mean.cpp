#include "camera/dark_column_mean.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

// Sum of the samples without the smallest and the largest, shifted right: the
// sum of all less those two, which needs no sort (the read-outs take two of
// these for every row of every frame).
template <size_t N>
int TrimmedMean(const std::array<uint16_t, N>& samples, int shift) {
    const auto [smallest, largest] = std::minmax_element(samples.begin(), samples.end());
    return (std::accumulate(samples.begin(), samples.end(), 0) - *smallest - *largest) >> shift;
}

}  // namespace

int ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5) {
    return TrimmedMean<6>({s0, s1, s2, s3, s4, s5}, 2);
}

int ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5, uint16_t s6,
                         uint16_t s7, uint16_t s8, uint16_t s9) {
    return TrimmedMean<10>({s0, s1, s2, s3, s4, s5, s6, s7, s8, s9}, 3);
}

void ComputeDarkColumnVal(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3, uint16_t s4, uint16_t s5, uint16_t s6,
                          uint16_t s7, uint16_t s8, uint16_t s9, uint16_t s10, uint16_t s11, int& first, int& second) {
    first = TrimmedMean<6>({s0, s2, s4, s6, s8, s10}, 2);
    second = TrimmedMean<6>({s1, s3, s5, s7, s9, s11}, 2);
}
