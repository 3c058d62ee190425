// Legend: s the settings record; b the read-out time in steps; P, E the real
// period and exposure in steps; T the steps a frame's exposure and read-out
// may take (the period, less a read-out for a pair); r the rows the time left
// covers; dr the dark rows.
#include "camera/shutter_row.h"

#include "camera/exposure_timing.h"
#include "camera/size_rules.h"

namespace {

constexpr int64_t kRowPairsOffset = 8, kRowPairsFirst = 3;

}  // namespace

int32_t ShutterLineRow(const CameraView& cam, uint32_t rows) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const int64_t b = CalculateCameraReadOut(cam, static_cast<int>(rows), static_cast<int>(cam.file.nExtraRows), 0);
    const PeriodAndExposure pe = CameraGetRealPeriodAndExposure(cam);
    const bool pairs = sizes::DoubleExposure(s);
    const int64_t P = pe.periodSteps, E = pe.exposureSteps;
    const int64_t T = pairs ? P - b : P;
    if (b + E <= T) return kNoShutterRow;

    // The row time and delays come from the camera: a row time of 0 or delays
    // longer than the time left place no line.
    const int64_t rowTime = cam.RowTime();
    int64_t left = T - cam.SensorRegWord(SensorReg::ReadOutDelay) - E - cam.SensorRegWord(SensorReg::ExposureDelay);
    if (pairs) left -= cam.SensorRegWord(SensorReg::SecondExposure);
    if (rowTime == 0 || left < 0) return kNoShutterRow;
    const int64_t r = left / rowTime;
    const int64_t dr = cam.darkRows;
    int64_t row = 0;
    switch (SensorTypeRowOf(cam.id.sensorType).shutter) {
    case ShutterRow::RowPairs: row = r <= kRowPairsFirst ? 0 : 2 * r - kRowPairsOffset; break;
    case ShutterRow::RowPairsLess1: row = 2 * r - 1; break;
    case ShutterRow::RowPairsPlus3: row = 2 * r + 3; break;
    case ShutterRow::AfterDarkRowsPlus: row = r - dr + 2; break;
    case ShutterRow::AfterDarkRows: row = r - dr + 1; break;
    }
    if (row < 0 || row >= int64_t{rows}) return kNoShutterRow;
    return static_cast<int32_t>(row);
}
