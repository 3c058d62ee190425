// Binning of B, G, R bytes written plainly, one sample at a time, as the rule
// states it: each channel of an output pixel is the sum of its f x f block
// combined by the factor (the sum, half, a third, a quarter), limited to 255.
// The vector kernels must give exactly this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A w x h image of B, G, R bytes (rows of w pixels) binned by f into
// (w / f) x (h / f) pixels; the columns and rows that do not fill a block are
// dropped.
inline std::vector<uint8_t> ReferenceBgrBinning(const std::vector<uint8_t>& image, int w, int h, int f) {
    const int outW = w / f, outH = h / f;
    std::vector<uint8_t> out(static_cast<size_t>(outW) * outH * 3);
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x)
            for (int channel = 0; channel < 3; ++channel) {
                uint32_t sum = 0;
                for (int i = 0; i < f; ++i)
                    for (int j = 0; j < f; ++j)
                        sum += image[(static_cast<size_t>(y * f + i) * w + x * f + j) * 3 + channel];
                uint32_t combined = sum;
                if (f == 2) combined = sum >> 1;
                if (f == 3) combined = sum / 3;
                if (f == 4) combined = sum >> 2;
                out[(static_cast<size_t>(y) * outW + x) * 3 + channel] =
                    static_cast<uint8_t>(combined > 255 ? 255 : combined);
            }
    return out;
}
