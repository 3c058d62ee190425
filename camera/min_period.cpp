// The minimum period and the periods derived from it. Legend: S the settings
// record; b S's binned ROI (W' x H'); m the row count and p the sensor rows per
// output row (2 in plus mode); dr the dark rows; hd S's HD ROI index; R the
// read-out time in steps and t in ns; K the PCI-X transfer factor, a and b its
// two rate limits; r the J6 window and k, x its row and column rates; w, h the
// binned ROI's width and height as signed numbers; b and c the minimum periods
// at clock choices 1 and 0; Nearest(x) x rounded to the nearest integer.
#include "camera/min_period.h"

#include <algorithm>
#include <cmath>

#include "camera/double_to_u32.h"
#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/j6_periods.h"
#include "camera/rate_lookup.h"
#include "camera/roi_j6.h"
#include "camera/sensor_constants.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

constexpr double kNsPerSecond = 1e9;

using Table = std::span<const _FRQ_DESCR>;

// nearest(x) = x + 0.5 truncated.
double Nearest(double x) { return std::trunc(x + 0.5); }

// Period in ns of a frame rate: halved rate in double exposure; 1 ns for a
// rate of 0.
uint32_t PeriodOfRate(const _CAMERA_SETTINGS& S, int64_t rate) {
    if (DoubleExposure(S)) rate /= 2;
    if (rate <= 0) return 1;
    return SaturateToU32(Nearest(kNsPerSecond / static_cast<double>(rate)));
}

uint32_t KfBnMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    constexpr uint32_t kNoRatePeriodNs = 10;
    const TextRate text = cam.traits.textRate;
    const Size b = Binned(S);
    const int32_t w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
    const int32_t groups = w / text.columnsPerGroup;
    const int32_t rows = h / text.rowsPerLine;
    const int32_t rate = FindMaxRatesKF(groups, rows);
    if (rate <= 0) return kNoRatePeriodNs;
    return SaturateToU32(Nearest(kNsPerSecond / rate));
}

uint32_t PciXMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t m = RowCount(cam, S);
    const double K = cam.traits.pciXRateFactor;
    // Rates rounded down to a multiple of 5 frames per second.
    const auto fives = [](double fps) { return 5 * static_cast<int64_t>(Nearest(fps) / 5); };
    const int64_t a = fives(kNsPerSecond / (16.0 * (41.0 * (m + 2.0) + 160.0)));
    const int32_t area = static_cast<int32_t>((Binned(S).width + 32) * m);  // the camera's signed product
    const int64_t b = area > 0 ? fives(cam.pcxSpeedLimit * K / area) : 0;
    int64_t rate = std::min(a - 5, b);
    if (S.nExpMode == kExpModeDouble) rate /= 2;
    if (rate <= 0) return 1;
    return SaturateToU32(std::trunc(kNsPerSecond / static_cast<double>(rate)));
}

// The J6 sensor: a predefined window has its own period; any other window
// combines a row rate with a column factor.
uint32_t J6MinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S, Table rows) {
    const int newGen = cam.id.newGen != 0;
    const uint32_t m = RowCount(cam, S);
    Size r{Binned(S).width, m};
    J6ResizedToRealSize(newGen, static_cast<int>(cam.file.bRealSize), r.width, m, r.width, r.height);
    const int index = J6ROIIndex(newGen, r.width, r.height);
    if (index >= 0) {
        // A predefined window whose entry is 0 (a class the table does not
        // fill) takes the rate tables like any other window.
        const size_t slot = 3 * static_cast<size_t>(index) + (newGen ? 8 : 2);
        const std::span<const int32_t> periods = J6Periods(cam.j6Tables);
        if (slot < periods.size() && periods[slot] > 0) return static_cast<uint32_t>(periods[slot]);
    }
    const Table columns = newGen ? Table(g_afdJ6_Ey) : Table(g_afdJ6_Ex);
    const int64_t k = FindMaxRate(rows, static_cast<int32_t>(r.height));
    const int64_t x = FindMaxRate(columns, static_cast<int32_t>(r.width));
    return PeriodOfRate(S, x * k / 10000);
}

uint32_t FormulaMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t clock = cam.file.nClockHz;
    const uint32_t m = RowCount(cam, S);
    if (cam.traits.trMini) {
        const double base = cam.traits.trFrameRate;  // frames per second
        const uint32_t rows = cam.RealSize() ? m : SensorWindow(cam, S, {Binned(S).width, m}).height;
        const uint32_t clocks = (cam.darkCols + cam.file.nMaxWidth) * 10 * rows;  // 32-bit, as the camera counts
        return SaturateToU32(std::trunc(clocks / base) * 100.1 / 100);
    }
    if (clock == 0) return 0;
    const double mhz = clock / 1e6;
    if (IsNewFamily(cam)) {
        const uint32_t R = CalculateCameraReadOut(cam, static_cast<int>(m), static_cast<int>(cam.file.nExtraRows),
                                                  static_cast<int>(Binned(S).width));
        const double t = R / mhz * 1000;
        const double syncDelay = cam.SensorRegWord(SensorReg::SyncDelay);
        const uint32_t readOutDelay = cam.SensorRegWord(SensorReg::ReadOutDelay);
        const uint32_t secondExposure = cam.SensorRegWord(SensorReg::SecondExposure);
        const double ns = DoubleExposure(S) ? 2 * t + (syncDelay + readOutDelay + secondExposure) / mhz * 1000
                                            : t + (syncDelay + readOutDelay) / mhz * 1000;
        return SaturateToU32(ns * SensorTypeRowOf(cam.id.sensorType).periodMarginPct / 100);
    }
    const double ns = OldFamilyReadOutNs(clock, m + cam.file.nExtraRows, cam.file.nClocksPerRow, DoubleExposure(S));
    return SaturateToU32(cam.traits.timing == TimingRule::D ? ns * 100.5 / 100 : ns * 101 / 100);
}

}  // namespace

uint32_t RateLookupSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    // The sensor's margin rows: 8 below a full-height window, 16 below any other.
    constexpr uint32_t kFullHeightMarginRows = 8, kMarginRows = 16;
    const uint32_t hd = S.nHdRoi;
    const uint32_t m = RowCount(cam, S), p = PlusRows(S), dr = cam.darkRows;
    const Size b = Binned(S);
    if (cam.traits.rateRowMargins && cam.id.newGen != 0) {
        if (cam.file.bSuper1024 != 0) return m;
        return (b.height + (S.nRoiHeight == cam.file.nMaxHeight ? kFullHeightMarginRows : kMarginRows)) / p;
    }
    if (cam.RealSize()) return m;
    if (J3IndexRule(cam, S)) return J3Index(hd, b).height;
    switch (cam.traits.frame) {
    case FrameFamily::J3SOrHd: return (SensorWindow(cam, S, b).height + dr) / p;
    case FrameFamily::P5: return hd > 1 ? P5Index(hd, b).height : m;
    case FrameFamily::Z5: return ((hd > 1 ? Z5Index(hd, b) : SensorWindow(cam, S, b)).height + dr) / p;
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: return ((hd > 1 ? J10Index(hd, b) : SensorWindow(cam, S, b)).height + dr) / p;
    case FrameFamily::Z7: return SensorWindow(cam, S, b).height / p;
    case FrameFamily::Z9:
    case FrameFamily::Z16: return SensorWindow(cam, S, b).height;
    case FrameFamily::J3:
    case FrameFamily::J4:
    case FrameFamily::J6:
    case FrameFamily::Other: break;
    }
    return m;
}

uint32_t ComputeMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const ModelGroup group = cam.traits.group;
    if (group == ModelGroup::KF || group == ModelGroup::BN) return KfBnMinPeriod(cam, S);
    if (group == ModelGroup::PciX) return PciXMinPeriod(cam, S);
    const Table table = cam.noRateTables != 0 ? Table() : ChooseRateTable(cam, S, useClockSpeed);
    if (table.empty()) return FormulaMinPeriod(cam, S);
    if (cam.traits.frame == FrameFamily::J6) return J6MinPeriod(cam, S, table);
    return PeriodOfRate(S, FindMaxRate(table, static_cast<int32_t>(RateLookupSize(cam, S))));
}

void ComputeClockSpeed(const CameraView& cam, uint32_t requestedPeriodNs, _CAMERA_SETTINGS& S) {
    if (!cam.traits.selectableClock || cam.file.nSensorVariant == 0) {
        S.nClockSpeed = 0;
        return;
    }
    _CAMERA_SETTINGS trial = S;
    trial.nClockSpeed = 1;
    const uint32_t b = ComputeMinPeriod(cam, trial, 1);
    trial.nClockSpeed = 0;
    const uint32_t c = ComputeMinPeriod(cam, trial, 1);
    if (cam.id.firmware <= 129 && c <= requestedPeriodNs)
        S.nClockSpeed = 0;
    else
        S.nClockSpeed = requestedPeriodNs < b ? 2 : 1;
}

uint32_t ComputeStreamToDiskPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    constexpr uint32_t kNoDisk = 100000000;
    const uint32_t ssd = cam.file.nSsdSpeed;
    if (cam.traits.group != ModelGroup::Z || ssd == 0) return kNoDisk;
    const uint32_t frame = ComputeFrameSize(cam, S, 0);
    const uint32_t fps = frame != 0 ? ssd / frame : 0;
    uint32_t p = kNoDisk;
    if (fps != 0) {
        p = 1000 * (SaturateToU32(Nearest(kNsPerSecond / fps)) / 1000);
        if (S.nExpMode == kExpModeDouble || S.nExpMode == kExpModeExdr) p *= 2;  // two exposures per frame
    }
    const uint32_t minimum = ComputeMinPeriod(cam, S, 0);
    return p > minimum ? p : minimum;
}
