#include "tests/support/frame_packers.h"

#include <random>

namespace qvtest {

std::vector<uint8_t> PackSamples(std::span<const uint16_t> samples, int bits) {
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
    for (int k = 0; 2 * k < r; ++k)
        for (int j = 0; 4 * j + 4 <= c; ++j) {
            group(r - 1 - 2 * k, r - 2 - 2 * k, 4 * j);
            group(r - 1 - 2 * k, r - 2 - 2 * k, width - 4 - 4 * j);
            group(r + 1 + 2 * k, r + 2 * k, 4 * j);
            group(r + 1 + 2 * k, r + 2 * k, width - 4 - 4 * j);
        }
    return PackSamples(order, bits);
}

std::vector<uint16_t> RandomSamples(size_t count, int bits, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> value(0, (1 << bits) - 1);
    std::vector<uint16_t> v(count);
    for (auto& s : v) s = static_cast<uint16_t>(value(gen));
    return v;
}

}  // namespace qvtest
