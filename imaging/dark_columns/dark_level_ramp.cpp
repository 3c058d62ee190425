#include "imaging/dark_columns/dark_level_ramp.h"

#include <cstdlib>
#include <cstring>

#include "platform/isa_level.h"

namespace {

constexpr int kLanes = 16;  // columns of a block; even, so a lane keeps its parity

// The exact level of column j, for the columns after the last whole block.
int32_t LevelAt(int32_t left, int32_t right, int64_t column, int64_t divisor) {
    return left + static_cast<int32_t>(column * (right - left) / divisor);
}

// A block of columns as one vector of 32-bit lanes (the compiler splits it
// where the build's vectors are narrower), and the samples it loads and
// stores. Built for each instruction-set level (AVX-512, AVX2, the baseline);
// a row takes the build of the process's level.
using Lanes = int32_t __attribute__((vector_size(kLanes * sizeof(int32_t))));
template <typename Sample>
struct SampleVector;
template <>
struct SampleVector<uint8_t> {
    typedef uint8_t Type __attribute__((vector_size(kLanes)));
};
template <>
struct SampleVector<uint16_t> {
    typedef uint16_t Type __attribute__((vector_size(kLanes * sizeof(uint16_t))));
};
template <typename Sample>
using SampleLanes = typename SampleVector<Sample>::Type;

template <typename Sample>
QV_ISA_BODY inline void SubtractLanes(const Sample* __restrict src, Sample* __restrict dst, int width,
                                      const DarkLevels& levels, int32_t addend, int32_t limit) {
    if (width <= 0) return;
    const int64_t divisor = width >= 2 ? width - 1 : 1;
    // Four blocks advance side by side, so that the steps of one block's
    // quotients do not wait for the others'. Per lane: the left level, the sign
    // of the slope as a mask, and the quotient and remainder of column x |slope|
    // by width - 1 with their steps per pass. A few divisions per parity and
    // row: a column two further is one pair step on, a block one block step.
    constexpr int kBlocks = 4;
    constexpr int kPass = kBlocks * kLanes;  // columns of one pass
    Lanes base, negative, quotientStep, remainderStep;
    Lanes quotient[kBlocks], remainder[kBlocks];
    Lanes blockQuotient, blockRemainder;  // one block's columns further
    for (int parity = 0; parity < 2; ++parity) {
        const int32_t left = parity != 0 ? levels.firstOdd : levels.firstEven;
        const int32_t right = parity != 0 ? levels.secondOdd : levels.secondEven;
        const int64_t magnitude = std::llabs(int64_t{right} - left);
        const int64_t pairQuotient = 2 * magnitude / divisor, pairRemainder = 2 * magnitude % divisor;
        const int32_t passQuotient = static_cast<int32_t>(kPass * magnitude / divisor);
        const int32_t passRemainder = static_cast<int32_t>(kPass * magnitude % divisor);
        const int32_t oneBlockQuotient = static_cast<int32_t>(kLanes * magnitude / divisor);
        const int32_t oneBlockRemainder = static_cast<int32_t>(kLanes * magnitude % divisor);
        int64_t columnQuotient = parity * magnitude / divisor, columnRemainder = parity * magnitude % divisor;
        for (int k = parity; k < kLanes; k += 2) {
            base[k] = left;
            negative[k] = right < left ? -1 : 0;
            quotientStep[k] = passQuotient;
            remainderStep[k] = passRemainder;
            blockQuotient[k] = oneBlockQuotient;
            blockRemainder[k] = oneBlockRemainder;
            quotient[0][k] = static_cast<int32_t>(columnQuotient);
            remainder[0][k] = static_cast<int32_t>(columnRemainder);
            columnQuotient += pairQuotient;
            columnRemainder += pairRemainder;
            if (columnRemainder >= divisor) {
                columnRemainder -= divisor;
                ++columnQuotient;
            }
        }
    }
    const Lanes wrap = Lanes{} + static_cast<int32_t>(divisor);
    for (int block = 1; block < kBlocks; ++block) {
        quotient[block] = quotient[block - 1] + blockQuotient;
        remainder[block] = remainder[block - 1] + blockRemainder;
        const Lanes carry = remainder[block] >= wrap;
        remainder[block] -= wrap & carry;
        quotient[block] -= carry;
    }
    const Lanes zero = Lanes{}, top = Lanes{} + limit, added = Lanes{} + addend;
    int j0 = 0;
    for (; j0 + kPass <= width; j0 += kPass) {
        for (int block = 0; block < kBlocks; ++block) {
            // Bytes are widened through 16-bit lanes: widened at once, the
            // compiler builds the vector a byte at a time.
            SampleLanes<Sample> in;
            std::memcpy(&in, src + j0 + block * kLanes, sizeof in);
            const Lanes wide = __builtin_convertvector(__builtin_convertvector(in, SampleLanes<uint16_t>), Lanes);
            const Lanes level = base + ((quotient[block] ^ negative) - negative);
            Lanes out = wide + added - level;
            out = out < zero ? zero : out;
            out = out > top ? top : out;
            const SampleLanes<Sample> result = __builtin_convertvector(out, SampleLanes<Sample>);
            std::memcpy(dst + j0 + block * kLanes, &result, sizeof result);
            quotient[block] += quotientStep;
            remainder[block] += remainderStep;
            const Lanes carry = remainder[block] >= wrap;  // -1 where the remainder passed the divisor
            remainder[block] -= wrap & carry;
            quotient[block] -= carry;
        }
    }
    for (int j = j0; j < width; ++j) {
        const bool odd = (j & 1) != 0;
        const int32_t level = odd ? LevelAt(levels.firstOdd, levels.secondOdd, j, divisor)
                                  : LevelAt(levels.firstEven, levels.secondEven, j, divisor);
        int32_t out = static_cast<int32_t>(src[j]) + addend - level;
        out = out < 0 ? 0 : out;
        dst[j] = static_cast<Sample>(out > limit ? limit : out);
    }
}

}  // namespace

namespace dark_ramp {

void SubtractRow(const uint16_t* src, uint16_t* dst, int width, const DarkLevels& levels, int32_t addend,
                 int32_t limit) {
    RunIsaBuild([&]() QV_ISA_BODY { SubtractLanes(src, dst, width, levels, addend, limit); });
}

void SubtractRow(const uint8_t* src, uint8_t* dst, int width, const DarkLevels& levels, int32_t addend, int32_t limit) {
    RunIsaBuild([&]() QV_ISA_BODY { SubtractLanes(src, dst, width, levels, addend, limit); });
}

}  // namespace dark_ramp
