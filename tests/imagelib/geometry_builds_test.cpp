// The turns, the transpose and the mirror of three-byte pixels (block by block
// with byte shuffles where the level allows) the same under every
// instruction-set level: every size around the 4-pixel blocks and the 64-pixel
// tiles, in both directions.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagelib/geometry.h"
#include "tests/support/isa_levels.h"

namespace {

constexpr int kBgrBpp = 24;
constexpr size_t kBgrBytes = 3;
// Around the blocks, and around one and two tiles.
constexpr int kTurnSides[] = {1, 2, 3, 4, 5, 7, 8, 9, 63, 64, 65, 67, 68, 127, 128, 129, 131};
constexpr int kLongestSide = 131;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

}  // namespace

TEST(GeometryBuilds, TurnsAndTransposeAreTheSameAtEveryLevel) {
    const auto image = RandomBytes(kLongestSide * kLongestSide * kBgrBytes, 61);
    for (const int w : kTurnSides)
        for (const int h : kTurnSides) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            for (const int angle : {90, 180, 270, -90})
                ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                    std::vector<uint8_t> out(w * h * kBgrBytes, 0x5A);
                    pixform::Rotate(w, h, kBgrBpp, image.data(), out.data(), angle);
                    return out;
                })) << size
                    << " angle " << angle;
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                std::vector<uint8_t> out(w * h * kBgrBytes, 0x5A);
                pixform::Transpose(w, h, kBgrBytes, image.data(), out.data());
                return out;
            })) << size
                << " transposed";
        }
}

// Rows of every length to two 64-pixel steps and one more: four pixels from
// each end at a time meet in the middle at every remainder.
TEST(GeometryBuilds, MirrorIsTheSameAtEveryLevel) {
    constexpr int kLongestRow = 2 * 64 + 1;
    const auto image = RandomBytes(kLongestRow * 3 * kBgrBytes, 62);
    for (int w = 1; w <= kLongestRow; ++w)
        for (const int h : {1, 3})
            for (const bool flip : {false, true})
                ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                    std::vector<uint8_t> data(image.begin(), image.begin() + w * h * kBgrBytes);
                    pixform::Flip(w, h, kBgrBpp, data.data(), true, flip);
                    return data;
                })) << w
                    << "x" << h << (flip ? " mirrored and flipped" : " mirrored");
}
