// The camera object's image processing: its image-library handle, the merger
// of double-exposure pairs, the tone table and colour matrix the read-outs
// apply, and the random numbers of their dither. The handle is the object's own: it is closed when the object goes,
// whether or not Close ran.
//
// Lock: none. Open and Close set and clear the handle; the read-outs use it and
// the tables under the port lock, under which COrvCamera::InitMatrixTables
// publishes new tables whole; the dither draws its numbers under it too.
#pragma once

#include <cstdint>

#include "Pixform.h"
#include "camera/xdr_ratio.h"
#include "imaging/dark_columns/dark_level_scratch.h"
#include "imaging/xdr/dither.h"
#include "imaging/xdr/xdr_merge.h"

// The tone table covers samples of up to 16 bits (grey output of 16 bits).
constexpr uint32_t kToneTableEntries = 65536;

// Merger of a double-exposure pair (imaging/xdr/xdr_merge.h); it holds no state.
class CXdr {
public:
    CXdr() = default;

    // Exposure-ratio class (1, 2, 4 or 8) of a double exposure.
    static int ComputeXRatio(int first, int second) { return XdrRatioCode(first, second); }

    // imageB is the shorter exposure; the same buffer twice is an image the camera merged.
    static void BuildImage(void* out, const void* imageA, const void* imageB, uint32_t width, uint32_t height,
                           uint32_t bits, int ratioCode, uint32_t outBits, int gainMode) {
        MergeXdrImages(out, imageA, imageB, width, height, bits, ratioCode, outBits, gainMode);
    }
    static void BuildImage(void* out, const void* first, const void* second, uint32_t width, uint32_t height,
                           uint32_t bits, int firstNs, int secondNs, uint32_t outBits, int gainMode) {
        MergeXdrPair(out, first, second, width, height, bits, firstNs, secondNs, outBits, gainMode);
    }
};

struct ImageProcessing {
    // The tables start neutral (the index table, the identity without
    // offsets), as every settings write that turns the adjustments off leaves them.
    ImageProcessing();
    ~ImageProcessing();
    ImageProcessing(const ImageProcessing&) = delete;
    ImageProcessing& operator=(const ImageProcessing&) = delete;

    // Closes the image-library handle, if one is held.
    void CloseImage();

    HIMG m_hImg = nullptr;  // image-library handle
    CXdr m_Xdr;
    DitherRandom m_Dither;            // seeded from the clock when the object is made
    DarkLevelScratch m_DarkLevels;    // per-row dark levels of the J host pipeline, sized at open
    double m_adColorMatrix[12] = {};  // 3 x 3 row-major and three offsets
    uint16_t m_anToneTable[kToneTableEntries] = {};
};
