// Legend as in kf_reduce.h: W x H the sensor area, w x h the output, c the
// bytes per pixel; b = binning + 1 the block side.
#include "imaging/readout/kf_reduce.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t kMaxSample = 255;

uint8_t Limited(uint32_t v) { return static_cast<uint8_t>(std::min(v, kMaxSample)); }

// Half frame (W / 2 x H / 2) to W x H by column midpoints and row averages.
// The odd rows come from the delivered rows, bottom row first and each row from
// its right end, so that no delivered byte is overwritten before it is read;
// then the even rows between them.
void EnlargeHalfFrame(uint8_t* image, uint32_t W, uint32_t H, uint32_t c) {
    const uint32_t dw = W / 2, dh = H / 2;
    const size_t outRow = size_t{W} * c, inRow = size_t{dw} * c;
    for (uint32_t r = dh; r-- > 0;) {
        const uint8_t* in = image + r * inRow;
        uint8_t* out = image + (2 * size_t{r} + 1) * outRow;
        for (uint32_t x = dw; x-- > 0;) {
            for (uint32_t k = c; k-- > 0;) {
                const uint32_t p = in[size_t{x} * c + k];
                const uint32_t next = x + 1 < dw ? in[(size_t{x} + 1) * c + k] : p;  // the last pixel doubled
                out[(2 * size_t{x} + 1) * c + k] = static_cast<uint8_t>((p + next) >> 1);
                out[2 * size_t{x} * c + k] = static_cast<uint8_t>(p);
            }
        }
    }
    for (uint32_t r = 1; r < dh; ++r) {
        const uint8_t* above = image + (2 * size_t{r} - 1) * outRow;
        const uint8_t* below = image + (2 * size_t{r} + 1) * outRow;
        uint8_t* out = image + 2 * size_t{r} * outRow;
        for (size_t i = 0; i < outRow; ++i) out[i] = static_cast<uint8_t>((above[i] + below[i]) >> 1);
    }
    std::copy(image + outRow, image + 2 * outRow, image);  // row 0 = row 1
}

// Half frame to W x H by writing each pixel twice and each row twice, bottom
// first and from the right, in place.
void DoubleHalfFrame(uint8_t* image, uint32_t W, uint32_t H, uint32_t c) {
    const uint32_t dw = W / 2, dh = H / 2;
    const size_t outRow = size_t{W} * c, inRow = size_t{dw} * c;
    for (uint32_t r = dh; r-- > 0;) {
        const uint8_t* in = image + r * inRow;
        uint8_t* out = image + 2 * size_t{r} * outRow;
        for (uint32_t x = dw; x-- > 0;)
            for (uint32_t k = c; k-- > 0;) {
                const uint8_t p = in[size_t{x} * c + k];
                out[(2 * size_t{x} + 1) * c + k] = p;
                out[2 * size_t{x} * c + k] = p;
            }
        std::copy(out, out + outRow, out + outRow);
    }
}

// Sums of b x b blocks of a width x height frame into (width / b) x (height / b)
// pixels, each sum divided as `divide` says and limited to 255. The output is
// written over the frame in raster order: an output byte never lies beyond a
// source byte still to be read.
template <typename Divide>
void BinBlocks(uint8_t* image, uint32_t width, uint32_t height, uint32_t c, uint32_t b, Divide divide) {
    const uint32_t w = width / b, h = height / b;
    const size_t row = size_t{width} * c;
    uint8_t* out = image;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                uint32_t sum = 0;
                for (uint32_t dy = 0; dy < b; ++dy) {
                    const uint8_t* p = image + (size_t{y} * b + dy) * row + size_t{x} * b * c + k;
                    for (uint32_t dx = 0; dx < b; ++dx) sum += p[size_t{dx} * c];
                }
                *out++ = Limited(divide(sum));
            }
}

}  // namespace

void ReduceDecodedFrame(uint8_t* image, const DecodedShape& f) {
    const uint32_t c = f.c;
    switch (f.binning) {
    case 0:
        if (f.half) EnlargeHalfFrame(image, f.W, f.H, c);
        return;
    case 1:
        if (f.half) {
            const size_t n = size_t{f.W / 2} * (f.H / 2) * c;
            for (size_t i = 0; i < n; ++i) image[i] = Limited(2u * image[i]);
        } else {
            BinBlocks(image, f.W, f.H, c, 2, [](uint32_t s) { return s >> 1; });
        }
        return;
    case 2:
        if (f.half) DoubleHalfFrame(image, f.W, f.H, c);
        BinBlocks(image, f.W, f.H, c, 3, [](uint32_t s) { return s / 3; });
        return;
    case 3:
        if (f.half)
            BinBlocks(image, f.W / 2, f.H / 2, c, 2, [](uint32_t s) { return s; });
        else
            BinBlocks(image, f.W, f.H, c, 4, [](uint32_t s) { return s >> 2; });
        return;
    default: return;
    }
}

void BgrToGrey(uint8_t* image, uint64_t pixels) {
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint8_t* p = image + 3 * i;
        const double grey = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
        image[i] = static_cast<uint8_t>(static_cast<int>(grey));
    }
}

void DecodedToBgr(const uint8_t* from, uint32_t c, uint64_t pixels, uint32_t channelBits, uint8_t* to) {
    constexpr uint32_t kChannels = 3, kByteBits = 8;
    // Sample k of pixel i: its own byte in colour, the one byte in grey.
    auto sample = [&](uint64_t i, uint32_t k) { return from[i * c + (c == kChannels ? k : 0)]; };
    if (channelBits <= kByteBits) {
        for (uint64_t i = 0; i < pixels; ++i)
            for (uint32_t k = 0; k < kChannels; ++k) to[kChannels * i + k] = sample(i, k);
        return;
    }
    const uint32_t shift = channelBits - kByteBits;
    for (uint64_t i = 0; i < pixels; ++i)
        for (uint32_t k = 0; k < kChannels; ++k) {
            const auto word = static_cast<uint16_t>(sample(i, k) << shift);
            std::memcpy(to + sizeof word * (kChannels * i + k), &word, sizeof word);
        }
}
