// A camera object for the read-outs' tests: white-balance words and an
// image handle the test sets, the row-level scratch of the real camera
// object, a dither generator the test may feed, a lookup table that
// counts its calls and leaves the image as it is, and an identity tone table
// and colour matrix the test may change.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/dark_columns/dark_level_scratch.h"
#include "imaging/readout/readout_host.h"

namespace qvtest {

class FakeReadOutHost final : public ReadOutHost {
public:
    HIMG ImageHandle() override { return handle; }
    int32_t ApplyLookupTableRaw(void*, int width, int height, int bitsPerPixel) override {
        ++lutCalls;
        lutWidth = width;
        lutHeight = height;
        lutBits = bitsPerPixel;
        return lutResult;
    }
    void ApplyLookupTable(void*, int width, int height, int bitsPerPixel) override {
        ++lutCalls;
        lutWidth = width;
        lutHeight = height;
        lutBits = bitsPerPixel;
    }
    void WhiteBalance(uint32_t (&words)[9]) override { std::memcpy(words, wb, sizeof wb); }
    DitherRandom& Dither() override { return dither; }
    DarkLevelArrays DarkLevelRows(uint32_t rows) override {
        if (refuseLevels) return {nullptr, nullptr, nullptr, nullptr};
        return levels.Rows(rows);
    }

    const uint16_t* ToneTable() override { return toneTable.data(); }
    const double* ColourMatrix() override { return colourMatrix.data(); }

    HIMG handle = nullptr;
    uint32_t wb[9] = {};
    DitherRandom dither{1};
    DarkLevelScratch levels;
    bool refuseLevels = false;  // the row levels cannot be had
    int32_t lutResult = 0;
    int lutCalls = 0, lutWidth = 0, lutHeight = 0, lutBits = 0;
    // The identity tone table (each sample its own value) and the identity
    // matrix without offsets, as a camera with neutral settings holds them.
    std::vector<uint16_t> toneTable = [] {
        std::vector<uint16_t> t(kReadOutToneTableEntries);
        for (uint32_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint16_t>(i);
        return t;
    }();
    std::array<double, kReadOutColourMatrixEntries> colourMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

}  // namespace qvtest
