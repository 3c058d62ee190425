/*
 * Corrects raw TR-M rasters in place on the host and picks the sensitivity planes for a later
 * polynomial step. TrmCurrentCalibration drives the path: background off the whole raster, then,
 * row by row, levels from the dark samples and the image samples levelled and scaled. It
 * overwrites the dark samples too, so TrmStoreDarkSamples yields them as sent only when it runs
 * first.
 */
#include "imaging/readout/trm_calibration.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPedestal = 1024;  // what the background subtraction adds back
constexpr uint32_t kGainShift = 10;  // gains count in 1/1024
constexpr uint32_t kLargestSample = 1023;
// Sixty-four dark samples: the first and last sixteen are kept, the first
// replaced by the third (the sensor's first dark sample is unreliable).
constexpr uint32_t kWideDarkColumns = 64, kWideGroup = 16;
constexpr uint32_t kUnreliable = 0, kReplacement = 2;
constexpr uint32_t kPlanesPerGain = 4;

}  // namespace

void TrmStoreDarkSamples(std::span<uint16_t> xcal, const uint16_t* raster, uint32_t W, uint32_t D, uint32_t H) {
    const size_t rows = std::min<size_t>(H, xcal.size() / kXCalSamplesPerRow);
    const size_t pitch = size_t{W} + D;
    for (size_t r = 0; r < rows; ++r) {
        const uint16_t* row = raster + r * pitch;
        uint16_t* out = xcal.data() + r * kXCalSamplesPerRow;
        std::fill(out, out + kXCalSamplesPerRow, 0);
        if (D == kWideDarkColumns) {
            std::copy(row, row + kWideGroup, out);
            out[kUnreliable] = row[kReplacement];
            std::copy(row + D - kWideGroup, row + D, out + kWideGroup);
        } else {
            std::copy(row, row + std::min<size_t>(D, kXCalSamplesPerRow), out);
        }
    }
}

// The sum is signed and clamped, so a sample under its background keeps its distance below 1024: v
// 50 with bg 60 gives 1014, while v 100 with bg 1200 gives 0 instead of wrapping.
void TrmSubtractCurrentBackground(std::span<uint16_t> v, const uint16_t* bg) {
    for (size_t i = 0; i < v.size(); ++i) {
        const int32_t s = int32_t{v[i]} + kPedestal - int32_t{bg[i]};
        v[i] = static_cast<uint16_t>(std::clamp<int32_t>(s, 0, UINT16_MAX));
    }
}

int32_t TrmColumnLevel(int32_t a, int32_t c, uint32_t j, uint32_t W, const TrmLevelling& l) {
    int32_t level = kPedestal;
    // The difference becomes a double before the product; a negative c - a times the unsigned j
    // would wrap. With a 1000, c 1010 and W 4, column 1 gets 1000 + int(2.5 + 0.5) = 1003.
    if (l.dcMode > 0 && W != 0) level = a + static_cast<int32_t>(static_cast<double>(c - a) * j / W + 0.5);
    return level - l.dcsOffset;
}

void TrmLevelRow(uint16_t* image, uint32_t W, int32_t a, int32_t c, const uint16_t* gainRow, const TrmLevelling& l) {
    for (uint32_t j = 0; j < W; ++j) {
        const int32_t level = TrmColumnLevel(a, c, j, W, l);
        const int64_t v = image[j];
        // Also keeps v - level positive for the unsigned cast below.
        if (v <= level) {
            image[j] = 0;
            continue;
        }
        // With level 1024, K 2048 and g 1536, a sample of 1300 gives 276, then 552, then 828.
        uint64_t x = (static_cast<uint64_t>(v - level) * l.bkgGain) >> kGainShift;
        if (gainRow != nullptr) x = (x * gainRow[j]) >> kGainShift;
        image[j] = static_cast<uint16_t>(std::min<uint64_t>(x, kLargestSample));
    }
}

void TrmCurrentCalibration(uint16_t* raster, uint32_t W, uint32_t D, uint32_t H, const uint16_t* bg,
                           const uint16_t* gain, const DarkColumnCamera& dark, const TrmLevelling& l) {
    const size_t pitch = size_t{W} + D;
    TrmSubtractCurrentBackground({raster, pitch * H}, bg);
    for (size_t r = 0; r < H; ++r) {
        uint16_t* row = raster + r * pitch;
        // Read after the subtraction, so the levels carry the same 1024 pedestal as the image
        // samples they are taken from.
        const DarkLevels levels = ComputeDarkColumnsValues(dark, row);
        TrmLevelRow(row + D, W, levels.firstEven, levels.secondEven, gain != nullptr ? gain + r * pitch + D : nullptr,
                    l);
    }
}

TrmPlanes ChooseTrmPlanes(const CalibrationStore& store, uint32_t gain, uint64_t origin, uint32_t pitch, uint32_t W,
                          uint32_t D, uint32_t H) {
    TrmPlanes out;
    const uint64_t first = uint64_t{gain} * kPlanesPerGain;
    const uint64_t row = uint64_t{W} + D;
    // Gain step 14 is the last to fit (planes 56 to 59). The other tests keep H - 1 and pitch -
    // row from wrapping.
    if (first + kPlanesPerGain > kMultiPointSlots || H == 0 || row == 0 || pitch < row) return out;
    // The last sample the walk reads.
    const uint64_t extent = origin + uint64_t{H - 1} * pitch + row;
    for (uint32_t i = 0; i < kPlanesPerGain; ++i) {
        const BufferSlot<float>& slot = store.m_apMultiPscBuf[first + i];
        // On this return some planes may already be set, so callers must go by present.
        if (slot.Count() < extent) return out;
        out.planes[i] = slot.Data() + origin;
    }
    out.walk = {.p = nullptr, .W = static_cast<uint32_t>(row), .rowStep = pitch - static_cast<uint32_t>(row)};
    out.present = true;
    return out;
}
