// Legend: v the IRIG sync values being made and f the IRIG period in steps; s
// the camera's settings record, h the real height of its frame, c the steps
// from the sync to the exposure's end and e the steps to the sync's end.
#include "camera/irig_registers.h"

#include <algorithm>
#include <cmath>

#include "camera/frame_size.h"
#include "camera/time_stamps.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;
constexpr double kFractionScale = 4294967296.0;  // 2^32

constexpr uint32_t kEndMargin = 2;

}  // namespace

uint32_t ClockCycles(uint32_t clockHz, uint64_t ns) {
    return static_cast<uint32_t>(uint64_t{clockHz} * ns / kNsPerSecond);
}

IrigSyncValues IrigSync(uint32_t periodSteps, uint32_t periodNs, uint32_t jitterSteps, uint32_t marginPct) {
    IrigSyncValues v{};
    v.framesPerSecond = FramesPerSecond(periodNs);
    const double f = periodSteps - static_cast<double>(jitterSteps) / v.framesPerSecond;
    const int64_t irigSteps = std::llround(f);
    v.periodSteps = static_cast<uint32_t>(irigSteps);
    v.syncOffset = static_cast<uint32_t>(int64_t{marginPct} * (int64_t{periodSteps} - irigSteps) / 100);
    const double fraction = f * kFractionScale;
    v.periodFraction =
        fraction >= 0 ? static_cast<uint64_t>(fraction) : static_cast<uint64_t>(static_cast<int64_t>(fraction));
    return v;
}

IrigEnds IrigEndsOf(const CameraView& cam) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t h = ComputeRealDimensions(cam, s).height;
    uint32_t rows = h - 1;
    switch (SensorTypeRowOf(cam.id.sensorType).readOut) {
    case RowReadOut::RowPairs: rows = h / 2 - 1; break;
    case RowReadOut::RowQuads: rows = h / 4 - 1; break;
    case RowReadOut::EveryRow: break;
    }
    uint32_t c = rows * cam.RowTime() + cam.SensorRegWord(SensorReg::ExposureDelay);
    // The double-exposure modes take the span half as long again.
    if (s.nExpMode == kExpModeDouble || s.nExpMode == kExpModeExdr) c = c * 3 / 2;
    const uint32_t e = s.nPeriodSteps - cam.file.nIrigSyncOffset - cam.SensorRegWord(SensorReg::SyncDelay) -
                       cam.SensorRegWord(SensorReg::ReadOutDelay) - kEndMargin;
    return {.syncEnd = e, .exposureEnd = std::min(e, s.nExposureSteps + c - kEndMargin)};
}
