// Legend: c the unfiltered copy (scratch), T a target sample, R its reference,
// four columns nearer the frame's edge; up and down the gains applied when the
// reference is darker or brighter than the target; p a frame's samples, i a
// sample's index and v its new value; t the target's value.
#include "imaging/filters/j6_post_filters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr uint32_t kSmoothingLimit = 4096;  // one above the 12-bit range, as the camera's own filter
constexpr uint32_t kSmoothingDivisor = 6;
constexpr int32_t kTailLimit = 4095;
constexpr int kGainShift = 10;  // gains in 1/1024
constexpr int32_t kTailDistance = 4;
constexpr uint32_t kTailMinWidth = 10;
// Coefficient slots: 10 per (top or bottom half, left or right pass); within
// them row parity adds 1, column parity 4, and the falling gain sits 2 above the
// rising one. The highest read is 30 + 1 + 4 + 2.
constexpr int32_t kTopLeft = 0, kTopRight = 10, kBottomLeft = 20, kBottomRight = 30;
constexpr int32_t kOddRow = 1, kOddColumn = 4, kFalling = 2;
constexpr int32_t kTailCoefficients = kBottomRight + kOddRow + kOddColumn + kFalling + 1;

// 16-bit samples of a byte buffer, in the host's order.
uint16_t At(const uint8_t* p, size_t i) { return LoadLE16(p + 2 * i); }
void Put(uint8_t* p, size_t i, uint32_t v) { StoreLE16(p + 2 * i, static_cast<uint16_t>(v)); }

size_t Samples(uint32_t width, uint32_t height) { return static_cast<size_t>(width) * height; }

int32_t CorrectTail(int32_t target, int32_t reference, int32_t up, int32_t down) {
    // The products are taken in 32 bits, as the camera's own filter does.
    const auto gained = [](int32_t difference, int32_t gain) {
        return static_cast<int32_t>(static_cast<int64_t>(difference) * gain) >> kGainShift;
    };
    int32_t v = target;
    if (reference < target)
        v = target + gained(target - reference, up);
    else if (reference > target)
        v = target - gained(reference - target, down);
    if (v <= 0) return 0;
    return std::min(v, kTailLimit);
}

}  // namespace

void J6PostFiltering(uint8_t* image, uint8_t* scratch, uint32_t width, uint32_t height, int32_t horizontal) {
    if (horizontal != 0) {
        if (width < 5) return;
        std::memcpy(scratch, image, 2 * Samples(width, height));
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* c = scratch + 2 * Samples(width, y);
            uint8_t* out = image + 2 * Samples(width, y);
            for (uint32_t x = 2; x + 2 < width; ++x) {
                const uint32_t v = (At(c, x - 2) + 4u * At(c, x) + At(c, x + 2)) / kSmoothingDivisor;
                Put(out, x, std::min(v, kSmoothingLimit));
            }
        }
        return;
    }
    if (width < 3 || height < 3) return;
    std::memcpy(scratch, image, 2 * Samples(width, height));
    for (uint32_t y = 1; y + 1 < height; ++y) {
        const uint8_t* above = scratch + 2 * Samples(width, y - 1);
        const uint8_t* c = scratch + 2 * Samples(width, y);
        const uint8_t* below = scratch + 2 * Samples(width, y + 1);
        uint8_t* out = image + 2 * Samples(width, y);
        for (uint32_t x = 1; x + 1 < width; ++x) {
            const uint32_t v =
                (At(above, x - 1) + At(above, x + 1) + At(below, x - 1) + At(below, x + 1) + 2u * At(c, x)) /
                kSmoothingDivisor;
            Put(out, x, std::min(v, kSmoothingLimit));
        }
    }
}

void RemoveTailEffect(uint8_t* image, uint8_t* scratch, uint32_t width, uint32_t height, int32_t,
                      const uint32_t* coefficients, int32_t count) {
    // Every slot up to the highest must be there: a shorter table would be read past its end.
    if (count < kTailCoefficients) return;
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += coefficients[i];
    if (sum == 0) return;
    std::memcpy(scratch, image, 2 * Samples(width, height));
    if (width < kTailMinWidth) return;

    const auto gain = [&](int32_t slot) { return static_cast<int32_t>(coefficients[slot]); };
    const uint32_t half = width / 2;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* c = scratch + 2 * Samples(width, y);
        uint8_t* out = image + 2 * Samples(width, y);
        const bool top = y < height / 2;
        const int32_t row = (y & 1) != 0 ? kOddRow : 0;
        const auto correct = [&](uint32_t target, uint32_t reference, int32_t base) {
            const int32_t t = At(c, target);
            if (t == 0) return;
            Put(out, target, CorrectTail(t, At(c, reference), gain(base), gain(base + kFalling)));
        };
        // Left half: targets 4 .. width / 2 - 1 against the column four to the left.
        for (uint32_t x = 0; x + kTailDistance + 1 <= half; ++x)
            correct(x + kTailDistance, x, (top ? kTopLeft : kBottomLeft) + row + ((x & 1) != 0 ? kOddColumn : 0));
        // Right half: targets width - 5 down to width - width / 2 against the column four to the right.
        for (uint32_t l = 1; l + kTailDistance <= half; ++l)
            correct(width - l - kTailDistance, width - l,
                    (top ? kTopRight : kBottomRight) + row + ((l & 1) == 0 ? kOddColumn : 0));
    }
}
