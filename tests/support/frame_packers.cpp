/*
 * Builds packed camera frames from plain 16-bit samples, giving tests input whose correct decoding
 * is known. One routine does the bit packing: the Pelinor encoder reorders a raster and hands it
 * the whole list, while the group packer calls it on runs of ten or four samples and places the
 * resulting bytes itself. No state is kept between calls.
 */
#include "tests/support/frame_packers.h"

#include <algorithm>
#include <random>

namespace qvtest {

std::vector<uint8_t> PackSamples(std::span<const uint16_t> samples, int bits) {
    // Rounds up, so a stream ending inside a byte is padded with zero bits: 10 samples of 10 bits
    // take 13 bytes.
    std::vector<uint8_t> out((samples.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (uint16_t s : samples)
        for (int b = 0; b < bits; ++b, ++bit)
            if ((s >> b) & 1) out[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    return out;
}

std::vector<uint8_t> PelinorEncode(std::span<const uint16_t> raster, int width, int height, int bits) {
    const int c = width / 2, r = height / 2;
    const auto at = [&](int y, int x) { return raster[static_cast<size_t>(y) * width + x]; };
    std::vector<uint16_t> order;
    // Lower row first: the row with the larger number.
    const auto group = [&](int lower, int upper, int x0) {
        for (int i = 0; i < 4; ++i) {
            order.push_back(at(lower, x0 + i));
            order.push_back(at(upper, x0 + i));
        }
    };
    // With height 8, r is 4: k = 0 takes rows 3 and 2, then 5 and 4; k = 1 takes 1 and 0, then 7
    // and 6. An odd r would make the last upper row negative.
    for (int k = 0; 2 * k < r; ++k)
        for (int j = 0; 4 * j + 4 <= c; ++j) {
            group(r - 1 - 2 * k, r - 2 - 2 * k, 4 * j);
            group(r - 1 - 2 * k, r - 2 - 2 * k, width - 4 - 4 * j);
            group(r + 1 + 2 * k, r + 2 * k, 4 * j);
            group(r + 1 + 2 * k, r + 2 * k, width - 4 - 4 * j);
        }
    return PackSamples(order, bits);
}

std::vector<uint8_t> PackQvGroups(std::span<const uint16_t> samples, QvPacking packing) {
    constexpr size_t kGroupSamples = 40, kRunSamples = 10, kRunBytes = 12, kGroupBytes = 50;
    std::vector<uint8_t> out;
    // Samples beyond the last whole group of 40 are dropped.
    for (size_t g = 0; g + kGroupSamples <= samples.size(); g += kGroupSamples) {
        uint8_t group[kGroupBytes] = {};
        uint32_t nibbles = 0;
        for (size_t k = 0; k < 4; ++k) {
            const std::span<const uint16_t> s = samples.subspan(g + k * kRunSamples, kRunSamples);
            uint8_t* run = group + k * kRunBytes;
            uint32_t nibble = 0;
            if (packing == QvPacking::Qv3) {
                const std::vector<uint8_t> bits = PackSamples(s, 10);  // 100 bits: the first 96 are the run
                std::copy_n(bits.begin(), kRunBytes, run);
                nibble = (s[9] >> 6) & 0xF;
            } else {
                const uint16_t even[] = {s[0], s[2], s[4], s[6]}, odd[] = {s[1], s[3], s[5], s[7]};
                const std::vector<uint8_t> e = PackSamples(even, 10), o = PackSamples(odd, 10);
                for (size_t i = 0; i < 5; ++i) {
                    run[2 * i] = e[i];
                    run[2 * i + 1] = o[i];
                }
                // For s[8] = 0x2A5 and s[9] = 0x1FF the bytes are A5 and FF, and the nibble is 2 |
                // (1 << 2) = 6.
                run[10] = static_cast<uint8_t>(s[8]);
                run[11] = static_cast<uint8_t>(s[9]);
                nibble = ((s[8] >> 8) & 3) | (((s[9] >> 8) & 3) << 2);
            }
            nibbles |= nibble << (4 * k);
        }
        group[48] = static_cast<uint8_t>(nibbles);
        group[49] = static_cast<uint8_t>(nibbles >> 8);
        out.insert(out.end(), group, group + kGroupBytes);
    }
    return out;
}

std::vector<uint16_t> RandomSamples(size_t count, int bits, uint32_t seed) {
    std::mt19937 gen(seed);
    // Both bounds are inclusive, so 10 bits give 0 to 1023. A seed repeats its values within one
    // standard library, but another library's distribution may map them differently.
    std::uniform_int_distribution<int> value(0, (1 << bits) - 1);
    std::vector<uint16_t> v(count);
    for (auto& s : v) s = static_cast<uint16_t>(value(gen));
    return v;
}

}  // namespace qvtest
