// A camera object for the host pipeline's tests: white-balance words and an
// image handle the test sets, the row-level scratch of the real camera
// object, a dither generator the test may feed, and a lookup table that
// counts its calls and leaves the image as it is.
#pragma once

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
        lutRaw = true;
        lutWidth = width;
        lutHeight = height;
        lutBits = bitsPerPixel;
        return lutResult;
    }
    void ApplyLookupTable(void*, int width, int height, int bitsPerPixel) override {
        ++lutCalls;
        lutRaw = false;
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
    QV_ERROR SetMemoryCounters(int start, int64_t first, int64_t last, int postTrigger) override {
        counterWrites.push_back({start, first, last, postTrigger});
        return counterResult;
    }

    HIMG handle = nullptr;
    uint32_t wb[9] = {};
    DitherRandom dither{1};
    DarkLevelScratch levels;
    bool refuseLevels = false;  // the row levels cannot be had
    int32_t lutResult = 0;
    int lutCalls = 0, lutWidth = 0, lutHeight = 0, lutBits = 0;
    bool lutRaw = false;  // the last table applied was the raw read-outs' one
    // The memory-counter writes asked for, in order, and what each answers.
    struct CounterWrite {
        int start;
        int64_t first, last;
        int postTrigger;
        friend bool operator==(const CounterWrite&, const CounterWrite&) = default;
    };
    std::vector<CounterWrite> counterWrites;
    QV_ERROR counterResult = QV_ERR_NONE;
};

}  // namespace qvtest
