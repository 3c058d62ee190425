// The register runs the same course for every frame: from its start value it
// enters, after one step, a cycle of the 32767 non-zero values of its low 15
// bits. The low bytes of that cycle are laid out once, at compile time, as
// 16-bit masks of both bytes of a pair, so a frame is XORed with a table
// instead of stepping the register per pair.
#include "imaging/decompress/unscramble.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kCycle = 32767;  // the register's period once its bit 15 is clear

constexpr uint16_t PairMask(uint16_t v) {
    const auto low = static_cast<uint16_t>(v & 0xFF);
    return static_cast<uint16_t>(low | (low << 8));
}

// The masks of the cycle's pairs, from the register's value after its first
// step on.
struct CycleMasks {
    std::array<uint16_t, kCycle> masks{};
    bool periodic = false;  // the course after the first step repeats after kCycle steps
};

constexpr CycleMasks BuildCycleMasks() {
    CycleMasks c;
    const uint16_t first = DescramblerStep(kDescramblerStart);
    uint16_t v = first;
    for (size_t i = 0; i < kCycle; ++i) {
        c.masks[i] = PairMask(v);
        v = DescramblerStep(v);
    }
    c.periodic = v == first;
    return c;
}

constexpr CycleMasks kCycleMasks = BuildCycleMasks();
static_assert(kCycleMasks.periodic, "the start value must lead into the register's full 15-bit cycle");

// XORs `pairs` byte pairs at p with the masks from `masks` on.
void XorPairs(uint8_t* p, const uint16_t* masks, size_t pairs) {
    size_t i = 0;
    for (; i + 4 <= pairs; i += 4) {
        uint64_t data, mask;
        std::memcpy(&data, p + 2 * i, sizeof data);
        std::memcpy(&mask, masks + i, sizeof mask);
        data ^= mask;
        std::memcpy(p + 2 * i, &data, sizeof data);
    }
    for (; i < pairs; ++i) {
        p[2 * i] ^= static_cast<uint8_t>(masks[i]);
        p[2 * i + 1] ^= static_cast<uint8_t>(masks[i]);
    }
}

}  // namespace

void UnscrambleData(uint8_t* data, uint32_t length, uint32_t offset) {
    if (data == nullptr) return;
    size_t pairs = length / 2;
    if (pairs == 0) return;
    // The register's value for the first pair is the (offset / 2)-th after the start.
    size_t step = offset / 2;
    uint8_t* p = data;
    if (step == 0) {
        const uint16_t mask = PairMask(kDescramblerStart);
        XorPairs(p, &mask, 1);
        p += 2;
        --pairs;
        step = 1;
    }
    size_t at = (step - 1) % kCycle;
    while (pairs != 0) {
        const size_t run = std::min(pairs, kCycle - at);
        XorPairs(p, kCycleMasks.masks.data() + at, run);
        p += 2 * run;
        pairs -= run;
        at = 0;
    }
}
