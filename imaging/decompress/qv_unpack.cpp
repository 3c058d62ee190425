// Both unpackers take a group into a local copy first (the in-place unpack
// writes over the packed bytes), then each run with two 64-bit loads: four
// samples at a time become four 16-bit words with one shift-and-mask pass.
#include "imaging/decompress/qv_unpack.h"

#include <cstring>

#include "imagelib/packed_samples.h"
#include "platform/byte_order.h"

namespace {

constexpr size_t kRuns = 4;
constexpr size_t kRunBytes = 12;
constexpr size_t kRunSamples = 10;
constexpr size_t kExtensionOffset = kRuns * kRunBytes;  // the word of the four nibbles
constexpr uint32_t kSampleMask = 0x3FF;
static_assert(kExtensionOffset + 2 == kQvGroupBytes && kRuns * kRunSamples == kQvGroupSamples);

using packed::FourWords;
using packed::StoreFourWords;

void StoreWord(uint8_t* out, uint32_t sample) { StoreLE16(out, static_cast<uint16_t>(sample)); }

// QV3: samples 0-8 whole from the run's bits, sample 9's low 6 bits from bits 90-95.
void UnpackQv3Run(const uint8_t* run, uint32_t nibble, uint8_t* out) {
    const uint64_t low = LoadLE64(run);
    const uint64_t high = LoadLE32(run + 8);  // bits 64-95
    StoreFourWords(out, FourWords<10>(low));
    StoreFourWords(out + 8, FourWords<10>((low >> 40) | (high << 24)));
    StoreWord(out + 16, static_cast<uint32_t>(high >> 16) & kSampleMask);
    StoreWord(out + 18, (static_cast<uint32_t>(high >> 26) & 0x3F) | (nibble << 6));
}

// The even (odd) bytes of eight, packed into the low four bytes.
constexpr uint64_t EvenBytes(uint64_t v) {
    v &= 0x00FF00FF00FF00FFull;
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    return (v | (v >> 16)) & 0xFFFFFFFFull;
}
// 16-bit lanes 0 and 1 of v moved to lanes 0 and 2.
constexpr uint64_t SpreadLanes(uint64_t v) {
    v &= 0xFFFFFFFFull;
    return (v | (v << 16)) & 0x0000FFFF0000FFFFull;
}

// QV3C: two interleaved 40-bit streams for samples 0-7, bytes 10 and 11 with
// the nibble for samples 8 and 9.
void UnpackQv3CRun(const uint8_t* run, uint32_t nibble, uint8_t* out) {
    const uint64_t low = LoadLE64(run);
    const uint64_t even = FourWords<10>(EvenBytes(low) | (uint64_t{run[8]} << 32));      // s0 s2 s4 s6
    const uint64_t odd = FourWords<10>(EvenBytes(low >> 8) | (uint64_t{run[9]} << 32));  // s1 s3 s5 s7
    StoreFourWords(out, SpreadLanes(even) | (SpreadLanes(odd) << 16));
    StoreFourWords(out + 8, SpreadLanes(even >> 32) | (SpreadLanes(odd >> 32) << 16));
    StoreWord(out + 16, run[10] + (nibble & 3) * 256);
    StoreWord(out + 18, run[11] + ((nibble >> 2) & 3) * 256);
}

template <void (*UnpackRun)(const uint8_t*, uint32_t, uint8_t*)>
void UnpackGroups(const uint8_t* src, size_t groups, uint16_t* dst) {
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (size_t g = 0; g < groups; ++g) {
        uint8_t group[kQvGroupBytes];
        std::memcpy(group, src + g * kQvGroupBytes, kQvGroupBytes);
        const uint32_t nibbles = LoadLE16(group + kExtensionOffset);
        uint8_t* samples = out + g * kQvGroupSamples * 2;
        for (size_t k = 0; k < kRuns; ++k)
            UnpackRun(group + k * kRunBytes, (nibbles >> (4 * k)) & 0xF, samples + k * kRunSamples * 2);
    }
}

}  // namespace

void UnpackQv3Groups(const uint8_t* src, size_t groups, uint16_t* dst) { UnpackGroups<UnpackQv3Run>(src, groups, dst); }

void UnpackQv3CGroups(const uint8_t* src, size_t groups, uint16_t* dst) {
    UnpackGroups<UnpackQv3CRun>(src, groups, dst);
}
