#include "imaging/decompress/legacy_expansion.h"

#include <cstring>

#include "imagelib/packed_samples.h"
#include "imaging/decompress/pelinor.h"

namespace {

constexpr int kBayerRowGroup = 4;  // a Bayer frame grows by groups of two cell rows

// Output row 2k + 1 from source row k, for k from the last row up, then the
// even rows as the means of their neighbours; row 0 repeats row 1. Runs in
// place: every output row lies at or beyond the source rows still to be read.
template <typename Sample>
void ExpandGrey(Sample* pixels, int width, int height) {
    const int w2 = width / 2, h2 = height / 2;
    const size_t rowLength = static_cast<size_t>(width);
    for (int k = h2 - 1; k >= 0; --k) {
        const Sample* src = pixels + static_cast<size_t>(k) * w2;
        Sample* out = pixels + (2 * static_cast<size_t>(k) + 1) * rowLength;
        for (int j = 0; j < w2 - 1; ++j) {
            out[2 * j] = src[j];
            out[2 * j + 1] = static_cast<Sample>((src[j] + src[j + 1]) >> 1);
        }
        out[2 * (w2 - 1)] = out[2 * (w2 - 1) + 1] = src[w2 - 1];
    }
    for (int k = h2 - 1; k >= 1; --k) {
        const Sample* above = pixels + (2 * static_cast<size_t>(k) - 1) * rowLength;
        const Sample* below = pixels + (2 * static_cast<size_t>(k) + 1) * rowLength;
        Sample* out = pixels + 2 * static_cast<size_t>(k) * rowLength;
        for (size_t j = 0; j < rowLength; ++j) out[j] = static_cast<Sample>((above[j] + below[j]) >> 1);
    }
    std::memmove(pixels, pixels + rowLength, rowLength * sizeof(Sample));
}

// Source row k as output row `to`: each pair of bytes written twice, from the
// end of the row back, so that an output row over its own source row works.
void RepeatPairs(uint8_t* pixels, int w2, int k, size_t to, size_t rowLength) {
    const uint8_t* src = pixels + static_cast<size_t>(k) * w2;
    uint8_t* out = pixels + to * rowLength;
    for (int pair = w2 / 2 - 1; pair >= 0; --pair) {
        const uint8_t first = src[2 * pair], second = src[2 * pair + 1];
        out[4 * pair] = out[4 * pair + 2] = first;
        out[4 * pair + 1] = out[4 * pair + 3] = second;
    }
}

// Source rows r and r + 1 become output rows 2r and 2r + 1 (the second first:
// its source row lies inside the first output row), for r from the last pair
// up; then rows 4m + 2 and 4m + 3 are the means of the cell rows above and
// below, the last group's copies of those above.
void ExpandBayer(uint8_t* pixels, int width, int height) {
    const int w2 = width / 2, h2 = height / 2;
    const size_t rowLength = static_cast<size_t>(width);
    for (int r = h2 - 2; r >= 0; r -= 2) {
        RepeatPairs(pixels, w2, r + 1, 2 * static_cast<size_t>(r) + 1, rowLength);
        RepeatPairs(pixels, w2, r, 2 * static_cast<size_t>(r), rowLength);
    }
    for (int m = 0; kBayerRowGroup * m < height; ++m) {
        const size_t top = static_cast<size_t>(kBayerRowGroup) * m;
        uint8_t* out = pixels + (top + 2) * rowLength;
        const uint8_t* above = pixels + top * rowLength;
        if (top + kBayerRowGroup >= static_cast<size_t>(height)) {
            std::memcpy(out, above, 2 * rowLength);
            continue;
        }
        const uint8_t* below = pixels + (top + kBayerRowGroup) * rowLength;
        for (size_t j = 0; j < 2 * rowLength; ++j) out[j] = static_cast<uint8_t>((above[j] + below[j]) >> 1);
    }
}

// Bytes to 16-bit samples, scaled to the output's bits.
void Widen(const uint8_t* bytes, size_t count, uint16_t* samples, int bitsPerPixel) {
    constexpr int kNineBits = 9, kNineBitColour = 27;
    const uint16_t factor = bitsPerPixel == kNineBits || bitsPerPixel == kNineBitColour ? 2 : 4;
    for (size_t i = count; i-- > 0;) samples[i] = static_cast<uint16_t>(bytes[i] * factor);
}

uint16_t* Words(std::span<uint8_t> buffer) { return reinterpret_cast<uint16_t*>(buffer.data()); }

void DecodeJ6(std::span<uint8_t> work0, const LegacyExpansion& e) {
    if (e.data == nullptr || e.size <= 0) return;
    if (e.frame == LegacyFrame::J6Pelinor) {
        constexpr int32_t kByteSampleBits = 8;
        const size_t sampleBytes = e.bitsPerPixel > kByteSampleBits ? sizeof(uint16_t) : 1;
        if (e.width <= 0 || e.height <= 0 ||
            static_cast<size_t>(e.width) * static_cast<size_t>(e.height) * sampleBytes > work0.size())
            return;
        PelinorDecompress(work0.data(), e.data, e.size, e.width, e.height, e.bitsPerPixel);
        return;
    }
    // Whole groups of three bytes, then a last group with its missing bytes as 0.
    const size_t whole = static_cast<size_t>(e.size) / packed::kGroup12.bytes;
    const size_t tail = static_cast<size_t>(e.size) % packed::kGroup12.bytes;
    const size_t groups = whole + (tail != 0 ? 1 : 0);
    if (groups * packed::kGroup12.samples * sizeof(uint16_t) > work0.size()) return;
    packed::UnpackGroups12(e.data, whole, work0.data());
    if (tail != 0) {
        uint8_t last[3] = {};
        std::memcpy(last, e.data + whole * packed::kGroup12.bytes, tail);
        packed::UnpackGroups12(last, 1, work0.data() + whole * packed::kGroup12.samples * sizeof(uint16_t));
    }
}

}  // namespace

void DecompressLegacyImage(std::span<uint8_t> work0, std::span<uint8_t> work1, const LegacyExpansion& e) {
    if (e.frame == LegacyFrame::J6Pelinor || e.frame == LegacyFrame::J6Packed12) {
        DecodeJ6(work0, e);
        return;
    }
    const bool bayer = e.frame == LegacyFrame::HalfBayer;
    if (e.width <= 0 || e.height <= 0 || e.size < 0 || e.width % 2 != 0) return;
    if (bayer && (e.height % kBayerRowGroup != 0 || (e.width / 2) % 2 != 0)) return;
    const size_t pixels = static_cast<size_t>(e.width) * static_cast<size_t>(e.height);
    const size_t size = static_cast<size_t>(e.size);
    if (!e.sixteenBits) {
        if (pixels > work0.size()) return;
        if (bayer)
            ExpandBayer(work0.data(), e.width, e.height);
        else
            ExpandGrey(work0.data(), e.width, e.height);
        return;
    }
    if (bayer) {
        // The mosaic is expanded in bytes, then its first 4 x size bytes widened.
        const size_t expanded = 4 * size;
        if (pixels > work1.size() || expanded > work1.size() || expanded * sizeof(uint16_t) > work0.size()) return;
        ExpandBayer(work1.data(), e.width, e.height);
        Widen(work1.data(), expanded, Words(work0), e.bitsPerPixel);
        return;
    }
    if (size > work1.size() || pixels * sizeof(uint16_t) > work0.size() || size * sizeof(uint16_t) > work0.size())
        return;
    Widen(work1.data(), size, Words(work0), e.bitsPerPixel);
    ExpandGrey(Words(work0), e.width, e.height);
}
