// Legend: F the frame rate of the period, Fmax the highest rate of the current
// settings (frames per second); r the J6 calibration window.
#include "imaging/readout/j6_background_index.h"

#include <algorithm>

#include "camera/camera_view.h"
#include "camera/clock_steps.h"
#include "camera/min_period.h"
#include "camera/roi_j6.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
// Slots a window owns in the bank: one per rate class.
constexpr int32_t kSlotsPerWindow = 3;
// The old generation's top class starts this many frames per second below the
// highest rate.
constexpr int64_t kOldTopClassMargin = 49;

uint32_t RateOf(uint32_t periodNs) { return periodNs == 0 ? 0 : static_cast<uint32_t>(kNsPerSecond / periodNs); }

// Binned size of the current region, kept within 32 bits: a size that large
// fits no window anyway.
uint32_t Binned(uint32_t binning, uint32_t size) {
    const uint64_t binned = (uint64_t{binning} + 1) * size;
    return static_cast<uint32_t>(std::min<uint64_t>(binned, UINT32_MAX));
}

}  // namespace

int32_t J6BackgroundSlot(bool newGen, int32_t r, uint32_t F, uint32_t Fmax) {
    if (r < 0) return -1;
    // 64 bits: the rate of a 1 ns period times 95 would not fit a signed word.
    const int64_t rate = F, top = Fmax;
    const int32_t first = kSlotsPerWindow * r;
    if (newGen) {
        if (rate > (95 * top) / 100) return first + 6;
        if (rate > (4 * top) / 5) return first + 3;
        return first;
    }
    if (rate >= top - kOldTopClassMargin) return first + 2;
    if (rate > (8 * top) / 10) return first + 1;
    return first;
}

J6BackgroundChoice ComputeBackgroundIndex(const CameraView& cam, uint32_t periodSteps) {
    J6BackgroundChoice choice;
    const _CAMERA_SETTINGS& current = cam.file.Settings;
    const bool newGen = cam.id.newGen != 0;
    const uint32_t F = RateOf(Steps2NS(cam.file.nClockHz, cam.file.nClockDivider, periodSteps));
    const int32_t r =
        J6ROIIndexEx(newGen, static_cast<int>(cam.file.bRealSize), Binned(current.nBinning, current.nRoiWidth),
                     Binned(current.nBinning, current.nRoiHeight), choice.offset, choice.rowStep);
    const uint32_t Fmax = RateOf(ComputeMinPeriod(cam, current, 0));
    choice.index = J6BackgroundSlot(newGen, r, F, Fmax);
    return choice;
}
