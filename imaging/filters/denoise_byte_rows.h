// The walk over the rows of a Denoise byte job for the vector kernels:
// steps of a fixed number of pixels along each row of the processed area, the
// last one ending at the area's end (going again over pixels already done,
// which come out the same), and areas narrower than a step pixel by pixel.
// Colour rows are split once into planes (B, G, R and the luma's high and low
// bytes) held in a ring of the five rows the window spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/filters/denoise_byte_kernels.h"

namespace denoise_rows {

constexpr int32_t kReach = 2;  // the 5 x 5 window
constexpr int32_t kRows = 2 * kReach + 1;
constexpr int32_t kChannels = 3;
constexpr int kLumaByteBits = 8;

// The source rows y - 2 .. y + 2 of a grey job.
struct GreyRows {
    const uint8_t* row[kRows];
};

enum Plane { kBlue, kGreen, kRed, kLumaHigh, kLumaLow, kPlanes };

// Planes of the rows y - 2 .. y + 2 of a colour job.
struct PlaneRows {
    const uint8_t* plane[kPlanes][kRows];
    int32_t Luma(int32_t k, int32_t x) const { return plane[kLumaHigh][k][x] << kLumaByteBits | plane[kLumaLow][k][x]; }
};

inline void GreyPixel(const GreyRows& rows, uint8_t* out, int32_t x, const int32_t* table) {
    const int32_t c = rows.row[kReach][x];
    int32_t weights = 0, weighted = 0;
    for (int32_t k = 0; k < kRows; ++k)
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const int32_t v = rows.row[k][x + dx];
            const int32_t w = table[kDenoiseReach + c - v];
            weights += w;
            weighted += w * v;
        }
    out[x] = static_cast<uint8_t>(weighted / weights);  // the centre's own weight is never 0
}

inline void ColourPixel(const PlaneRows& rows, uint8_t* out, int32_t x, const int32_t* table) {
    const int32_t c = rows.Luma(kReach, x);
    int32_t weights = 0, weighted[kChannels] = {};
    for (int32_t k = 0; k < kRows; ++k)
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const int32_t w = table[kDenoiseReach + ((c - rows.Luma(k, x + dx)) >> kLumaByteBits)];
            weights += w;
            for (int32_t s = 0; s < kChannels; ++s) weighted[s] += w * rows.plane[s][k][x + dx];
        }
    for (int32_t s = 0; s < kChannels; ++s)
        out[static_cast<size_t>(x) * kChannels + s] = static_cast<uint8_t>(weighted[s] / weights);
}

template <int32_t kStep, class Step, class Pixel>
void ForEachStep(const DenoiseByteJob& job, Step step, Pixel pixel) {
    if (job.endColumn - job.firstColumn < kStep) {
        for (int32_t x = job.firstColumn; x < job.endColumn; ++x) pixel(x);
        return;
    }
    int32_t x = job.firstColumn;
    for (; x + kStep <= job.endColumn; x += kStep) step(x);
    if (x < job.endColumn) step(job.endColumn - kStep);
}

// step(rows, out, x) filters the kStep pixels from x of the row `out`.
template <int32_t kStep, class Step>
void WalkGrey(const DenoiseByteJob& job, Step step) {
    const auto width = static_cast<size_t>(job.width);
    for (int32_t y = job.firstRow; y < job.endRow; ++y) {
        GreyRows rows;
        for (int32_t k = 0; k < kRows; ++k) rows.row[k] = job.source + static_cast<size_t>(y - kReach + k) * width;
        uint8_t* out = job.destination + static_cast<size_t>(y) * width;
        ForEachStep<kStep>(
            job, [&](int32_t x) { step(rows, out, x); }, [&](int32_t x) { GreyPixel(rows, out, x, job.table); });
    }
}

inline void SplitRow(const uint8_t* px, int32_t width, uint8_t* const* planes) {
    for (int32_t x = 0; x < width; ++x, px += kChannels) {
        const int32_t luma = kDenoiseLumaRed * px[2] + kDenoiseLumaGreen * px[1] + kDenoiseLumaBlue * px[0];
        planes[kBlue][x] = px[0];
        planes[kGreen][x] = px[1];
        planes[kRed][x] = px[2];
        planes[kLumaHigh][x] = static_cast<uint8_t>(luma >> kLumaByteBits);
        planes[kLumaLow][x] = static_cast<uint8_t>(luma);
    }
}

// step(rows, out, x) filters the kStep pixels from x of the row `out` (B, G,
// R bytes). Leaves the copy of the source when the ring cannot be had.
template <int32_t kStep, class Step>
void WalkColour(const DenoiseByteJob& job, Step step) {
    const auto width = static_cast<size_t>(job.width);
    // Five rows of every plane, the row y at slot y % 5.
    const std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[width * kPlanes * kRows]);
    if (!ring) return;
    const auto slot = [&](int32_t y, int32_t plane) {
        return ring.get() + (static_cast<size_t>(plane) * kRows + static_cast<size_t>(y % kRows)) * width;
    };
    const size_t rowBytes = width * kChannels;
    int32_t nextRow = job.firstRow - kReach;
    for (int32_t y = job.firstRow; y < job.endRow; ++y) {
        for (; nextRow <= y + kReach; ++nextRow) {
            uint8_t* planes[kPlanes];
            for (int32_t p = 0; p < kPlanes; ++p) planes[p] = slot(nextRow, p);
            SplitRow(job.source + static_cast<size_t>(nextRow) * rowBytes, job.width, planes);
        }
        PlaneRows rows;
        for (int32_t p = 0; p < kPlanes; ++p)
            for (int32_t k = 0; k < kRows; ++k) rows.plane[p][k] = slot(y - kReach + k, p);
        uint8_t* out = job.destination + static_cast<size_t>(y) * rowBytes;
        ForEachStep<kStep>(
            job, [&](int32_t x) { step(rows, out, x); }, [&](int32_t x) { ColourPixel(rows, out, x, job.table); });
    }
}

}  // namespace denoise_rows
